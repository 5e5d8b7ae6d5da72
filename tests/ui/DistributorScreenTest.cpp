// The distributor screen on the 800 x 600 test application, with pictures written for each test
// into a temporary folder and named without their extension, as the application names its splash
// pictures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../app/AppFakes.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/ImageFile.h"
#include "support/WidgetShot.h"
#include "ui/DistributorScreen.h"

namespace {

// The size of the test application's screen; the screen under test is expected to take it over,
// and captured pixels are indexed with it.
constexpr int kWidth = 800, kHeight = 600;
// Colours are ARGB. kBlack is also used as a mask that forces a captured pixel's alpha to opaque
// before comparison.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u, kRed = 0xFFE02020u;

struct FitCase {
    const char* name;
    int imageWidth, imageHeight, screenWidth, screenHeight;
    Rect expected;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// The side that limits the picture fills the screen; the other is scaled, truncated and centred.
// For 800 x 600 on 1280 x 800 the width is 800 x 800 / 600 = 1066 and the left edge (1280 - 1066)
// / 2 = 107. For 1920 x 800 on 1024 x 768 the height is 426 and the top 171. A single spare pixel
// halves to 0, so it ends up on the right or at the bottom. A picture without height gets the
// whole screen.
const FitCase kFits[] = {
    {"four_three_on_sixteen_ten_pillarbox", 800, 600, 1280, 800, Rect(107, 0, 1066, 800)},
    {"square_on_four_three_pillarbox", 300, 300, 1024, 768, Rect(128, 0, 768, 768)},
    {"a_pixel_narrower_pillarbox", 1279, 800, 1280, 800, Rect(0, 0, 1279, 800)},
    {"wide_on_four_three_letterbox", 1920, 800, 1024, 768, Rect(0, 171, 1024, 426)},
    {"sixteen_nine_on_sixteen_ten_letterbox", 1920, 1080, 1280, 800, Rect(0, 40, 1280, 720)},
    {"a_pixel_wider_letterbox", 1025, 768, 1024, 768, Rect(0, 0, 1024, 767)},
    // The screen's own shape, whatever the size: the whole screen.
    {"same_ratio_larger_fills", 1600, 1000, 1280, 800, Rect(0, 0, 1280, 800)},
    {"same_ratio_equal_fills", 1024, 768, 1024, 768, Rect(0, 0, 1024, 768)},
    {"same_ratio_smaller_fills", 640, 480, 1024, 768, Rect(0, 0, 1024, 768)},
    {"sixteen_nine_on_its_own_screen", 1920, 1080, 1280, 720, Rect(0, 0, 1280, 720)},
    {"no_pixels_no_division_by_zero", 640, 0, 1024, 768, Rect(0, 0, 1024, 768)},
};

class DistributorFitTest : public testing::TestWithParam<FitCase> {};

TEST_P(DistributorFitTest, KeepsThePictureShape) {
    const FitCase& c = GetParam();
    // Fit is static and works on sizes alone, so these cases need neither an application nor a
    // picture file.
    const Rect r = DistributorScreen::Fit(c.imageWidth, c.imageHeight, c.screenWidth, c.screenHeight);
    EXPECT_EQ(std::vector<int>({r.x, r.y, r.width, r.height}),
              std::vector<int>({c.expected.x, c.expected.y, c.expected.width, c.expected.height}));
}

INSTANTIATE_TEST_SUITE_P(Cases, DistributorFitTest, testing::ValuesIn(kFits),
                         [](const auto& info) { return std::string(info.param.name); });

struct DistributorRig {
    // Declared before the rig, so the folder with the pictures is destroyed after the application
    // that uses them.
    TempFolder folder;
    AppRig rig;

    DistributorRig() {
        // The screen hands over to the last start-up screen, so a hand-over shows as the loading screen.
        rig.app.SetSplashCounter(2);
    }
    // Takes out whatever widgets the test left, then carries out the deletions that were put off,
    // while the application still exists.
    ~DistributorRig() {
        rig.widgets->RemoveAllWidgets(true, false);
        rig.app.FlushDeferredDeletes();
    }
    // A picture of one colour, written as "<name>.png"; the screen gets the bare name.
    std::string Picture(const std::string& name, int width, int height, uint32_t colour) {
        // The cast comes before the multiplication, so the pixel count is computed in size_t and
        // not in int.
        const std::vector<uint32_t> pixels(size_t(width) * height, colour);
        // Not fatal, because gtest's ASSERT macros cannot be used in a function that returns a
        // value; a failed write is recorded and the test goes on.
        EXPECT_TRUE(WritePNGImage(folder / (name + ".png"), width, height, pixels.data()));
        return folder / name;
    }
    // The application may drop the screen at its hand-over, so the returned pointer must not be
    // used after a later Tick(), which frees dropped widgets.
    DistributorScreen* Show(const std::string& fileName) {
        auto* screen = new DistributorScreen(fileName);
        rig.app.AddDialog(screen);
        return screen;
    }
    // One update, then the deferred deletions, so a screen that ended in the update is gone when
    // this returns.
    void Tick() {
        rig.app.UpdateOnce();
        rig.app.FlushDeferredDeletes();
    }
    // The counter starts at 2 in the constructor, so the difference is how often the screen has
    // handed over.
    int HandOvers() const { return rig.app.GetSplashCounter() - 2; }
    // Compares the exact child list, so a leftover distributor screen or a second loading screen
    // fails. Call it after a Tick().
    void ExpectOnlyTheLoadingScreenLeft() {
        ASSERT_NE(rig.app.GetLoadingScreen(), nullptr);
        EXPECT_EQ(rig.widgets->GetChildren(), std::vector<Widget*>{rig.app.GetLoadingScreen()});
    }
};

TEST(DistributorScreenTest, ShowsItsPictureFor400TicksThenHandsOverOnce) {
    DistributorRig d;
    DistributorScreen* screen = d.Show(d.Picture("splash", 400, 300, kRed));
    EXPECT_EQ(screen->GetWidth(), kWidth);
    EXPECT_EQ(screen->GetHeight(), kHeight);
    for (int tick = 0; tick < 400; ++tick) d.Tick();
    EXPECT_EQ(d.HandOvers(), 0);
    // The boundary is exact: 400 updates leave the screen up and the 401st ends it. The further
    // ticks show that the hand-over is not repeated.
    d.Tick();
    EXPECT_EQ(d.HandOvers(), 1);
    for (int tick = 0; tick < 5; ++tick) d.Tick();
    EXPECT_EQ(d.HandOvers(), 1);
    d.ExpectOnlyTheLoadingScreenLeft();
}

// A file that gives no picture hands over as soon as the screen is shown, once, and the screen goes.
TEST(DistributorScreenTest, NoPictureHandsOverAtOnceAndOnlyOnce) {
    for (const char* kind : {"missing", "undecodable"}) {
        SCOPED_TRACE(kind);
        DistributorRig d;
        // The file starts with a real PNG signature, so it is found and looks like a picture; only
        // decoding its contents fails.
        if (std::string(kind) == "undecodable") WriteFile(d.folder / "broken.png", "\x89PNG\r\n\x1a\nnot a picture");
        DistributorScreen* screen = d.Show(d.folder / (std::string(kind) == "missing" ? "nothing" : "broken"));
        EXPECT_EQ(d.HandOvers(), 1) << "before any update";
        // The pointer is still usable although the screen has handed over, since no Tick() has yet
        // run the deferred deletions. The click must not cause a second hand-over.
        screen->MouseDown(10, 10, 1);
        // Runs beyond the 400 ticks of a normal showing, so a display timer still counting would
        // be noticed.
        for (int tick = 0; tick < 450; ++tick) d.Tick();
        EXPECT_EQ(d.HandOvers(), 1);
        d.ExpectOnlyTheLoadingScreenLeft();
    }
}

struct ClickCase {
    const char* name;
    int ticks;   // before the click
    int clicks;  // 1 left, -1 right
    bool ends;
};
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

// The click must come after more than 100 ticks: at 100 it is ignored, at 101 it ends the screen.
// The late cases stop at 390, before the 400-tick limit, so a hand-over there can only come from
// the click.
const ClickCase kClicks[] = {
    {"at_once", 0, 1, false},
    {"half_a_second", 50, 1, false},
    {"at_tick_100", 100, 1, false},
    {"at_tick_101", 101, 1, true},
    {"late", 390, 1, true},
    {"right_late", 390, -1, false},
};

class DistributorClickTest : public testing::TestWithParam<ClickCase> {};

TEST_P(DistributorClickTest, LeftClickEndsItAfterTheFirst100Ticks) {
    DistributorRig d;
    DistributorScreen* screen = d.Show(d.Picture("splash", 40, 30, kRed));
    for (int tick = 0; tick < GetParam().ticks; ++tick) d.Tick();
    screen->MouseDown(400, 300, GetParam().clicks);
    EXPECT_EQ(d.HandOvers(), GetParam().ends ? 1 : 0);
    // The second click checks both outcomes: an ended screen does not hand over again, and an
    // ignored click does not count towards a later one. No tick runs in between, so the screen has
    // not been freed.
    screen->MouseDown(400, 300, GetParam().clicks);
    EXPECT_EQ(d.HandOvers(), GetParam().ends ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, DistributorClickTest, testing::ValuesIn(kClicks),
                         [](const auto& info) { return std::string(info.param.name); });

struct DrawCase {
    const char* name;
    int width, height;
    uint32_t colour;
    int barX, barY;  // a point beside the picture, or on it where it covers the screen
    uint32_t bar;
    uint32_t centre;
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// The probe points follow from the fitted rectangle on 800 x 600. A square picture becomes 600 x
// 600 at x = 100, so 50, 300 lies to its left; 400 x 100 becomes 800 x 200 at y = 200, so 400, 50
// lies above it. With equal shapes the size decides: a smaller picture gets a white fill beneath
// it, a larger one does not.
const DrawCase kDraws[] = {
    {"pillarbox_white_sides", 300, 300, kRed, 50, 300, kWhite, kRed},
    {"letterbox_white_top_and_bottom", 400, 100, kRed, 400, 50, kWhite, kRed},
    // A clear picture shows what lies under it: white only where the screen was filled.
    {"same_ratio_smaller_is_filled_white", 400, 300, 0x00000000u, 5, 5, kWhite, kWhite},
    {"same_ratio_larger_is_not_filled", 1600, 1200, 0x00000000u, 5, 5, kBlack, kBlack},
    {"larger_pillarbox_still_has_white_sides", 1200, 1200, kRed, 50, 300, kWhite, kRed},
};

class DistributorDrawTest : public testing::TestWithParam<DrawCase> {};

TEST_P(DistributorDrawTest, FillsWhatThePictureLeaves) {
    const DrawCase& c = GetParam();
    DistributorRig d;
    d.Show(d.Picture("splash", c.width, c.height, c.colour));
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    // The capture starts from black, so any white seen was drawn by the screen, and black under a
    // clear picture shows that no fill took place.
    const std::vector<uint32_t> shot = DrawWidgetsAndCapture(device, *d.rig.widgets, kBlack, kWidth, kHeight);
    ASSERT_EQ(shot.size(), size_t{kWidth} * kHeight);
    // Pixels are stored row by row, so the index is y x 800 + x; the mask leaves only the colour
    // to be compared.
    EXPECT_EQ(shot[size_t(c.barY) * kWidth + c.barX] | kBlack, c.bar);
    EXPECT_EQ(shot[size_t(kHeight / 2) * kWidth + kWidth / 2] | kBlack, c.centre);
}

INSTANTIATE_TEST_SUITE_P(Cases, DistributorDrawTest, testing::ValuesIn(kDraws),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
