/*
 * Checks how a screenshot picks its file name and that the picture can be read back as a PNG. A
 * fake device supplies a small fixed picture, the working folder is moved to a temporary one
 * because the "_screenshots" path is relative, and the debug key or a direct TakeScreenshot call
 * does the saving.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AppFakes.h"
#include "render/ImageFile.h"

namespace {

// A device whose picture is 3 x 2 pixels.
class PictureDevice final : public AppDevice {
public:
    int InitDevice(platform::Window&, bool, bool) override { return kOk; }
    int GetRefreshRate() const override { return 60; }
    bool RefreshRateExact() const override { return true; }
    bool Present() override { return true; }
    void ReleaseDeviceObjects() override {}
    bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height) override {
        pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0x80808080};
        width = 3;
        height = 2;
        return true;
    }
};

struct NumberCase {
    const char* name;
    std::vector<std::string> existing;
    std::string next;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

// The numbers count as numbers, not as text: 10 beats 7 and 3, so the next is 11, and the gaps are
// not filled. In the last case only image2.png has the right prefix, a number and the right
// ending, so the next is 3.
const NumberCase kNumberCases[] = {
    {"empty_folder", {}, "image1.png"},
    {"after_the_highest_with_gaps", {"image3.png", "image10.png", "image7.png"}, "image11.png"},
    {"other_names_ignored", {"image2.png", "imagex.png", "photo9.png", "image5.jpg", "image.png"}, "image3.png"},
};

class ScreenshotTest : public testing::TestWithParam<NumberCase> {};

TEST_P(ScreenshotTest, NumbersOnFromTheHighestAndSavesThePicture) {
    TempFolder temp;
    WorkingFolder cwd(temp.path());
    std::filesystem::create_directories("_screenshots");
    // The files hold a single letter and are no valid images, so the numbering can rest on their
    // names alone.
    for (const std::string& name : GetParam().existing) std::ofstream("_screenshots/" + name) << "x";
    AppRig rig;
    rig.app.SetDevice(std::make_unique<PictureDevice>());
    rig.EnableDebugKeys();
    rig.Owe(80);
    ASSERT_EQ(rig.app.Loop().GetTimer().GetElapsedMs(), 80.0);
    EXPECT_TRUE(rig.app.HandleDebugKey(0x7A));  // F11
    // The 80 ms owed before the key press are gone afterwards, so the loop does not try to catch
    // up on them.
    EXPECT_EQ(rig.app.Loop().GetTimer().GetElapsedMs(), 0.0);
    const std::string path = "_screenshots/" + GetParam().next;
    ASSERT_TRUE(std::filesystem::exists(path));
    const auto image = ReadPNGImage(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenshotTest, testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScreenshotTest, NothingWithoutAPicture) {
    TempFolder temp;
    WorkingFolder cwd(temp.path());
    AppRig rig;  // its device has no picture to give
    EXPECT_EQ(rig.app.TakeScreenshot(), "");
    EXPECT_FALSE(std::filesystem::exists("_screenshots/image1.png"));
}

}  // namespace
