#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"

namespace {

TEST(ImageFromFileTest, DecodedFileBecomesANamedSurfaceAndBadFilesGiveNull) {
    TempFolder temp;
    const std::vector<uint32_t> pixels = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080};
    ASSERT_TRUE(WritePNGImage(temp.str() + "pic.png", 3, 2, pixels.data()));
    { std::ofstream(temp.str() + "bad.png") << "not a picture"; }
    AppRig rig;
    std::unique_ptr<ImageSurface> image(
        rig.app.CreateImageFromFile(temp.str() + "pic.png", L"pic", false, 3, 1, 0x100, {}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->m_path, temp.str() + "pic.png");
    EXPECT_EQ(image->m_name, L"pic");
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->m_columns, 3);
    EXPECT_EQ(image->m_rows, 1);
    EXPECT_TRUE(image->GetFlags() & 0x100);
    EXPECT_EQ(image->GetBits()[4], 0xFF000000u);
    EXPECT_EQ(rig.app.GetLiveImages().size(), 1u);

    EXPECT_EQ(rig.app.CreateImageFromFile(temp.str() + "bad.png", L"bad", false, 1, 1, 0, {}), nullptr);
    EXPECT_EQ(rig.app.CreateImageFromFile(temp.str() + "missing.png", L"missing", false, 1, 1, 0, {}), nullptr);
}

}  // namespace
