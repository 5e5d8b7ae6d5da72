// The golden comparison's own report, checked directly so that no golden test has to fail for it:
// one planted wrong pixel is counted, placed and measured, and both pictures are left to look at.
#include "support/GoldenImage.h"

#include <gtest/gtest.h>

#include "support/TempFolder.h"

namespace {

TEST(GoldenImageTest, OnePlantedWrongPixelIsCountedPlacedAndPictured) {
    constexpr int kSide = 16;
    const std::vector<uint32_t> golden(kSide * kSide, 0xFF336699u);
    EXPECT_EQ(ComparePixels(golden, golden, kSide).Describe(), "the pictures are equal");

    std::vector<uint32_t> drawn = golden;
    drawn[5 * kSide + 3] = 0xFF3366FFu;  // blue 0x99 became 0xFF
    const PixelDifference difference = ComparePixels(golden, drawn, kSide);
    EXPECT_EQ(difference.count, 1);
    EXPECT_EQ(difference.box, Rect(3, 5, 1, 1));
    EXPECT_EQ(difference.largestChannel, 0x66);
    EXPECT_EQ(difference.Describe(), "1 pixel differs within x 3..3, y 5..5; the largest channel difference is 102");

    TempFolder folder;
    const auto [drawnPath, differencePath] =
        WriteGoldenFailurePictures("fixtures/planted.png", golden, drawn, kSide, kSide, folder / "failures");
    EXPECT_EQ(drawnPath, folder / "failures/planted.drawn.png");
    const std::unique_ptr<ImageData> written = ReadPNGImage(drawnPath);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(written->GetBits(), written->GetBits() + written->GetPixelCount()), drawn);
    const std::unique_ptr<ImageData> marked = ReadPNGImage(differencePath);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ(marked->GetBits()[5 * kSide + 3], 0xFFFF00FFu) << "the wrong pixel stands out";
    EXPECT_EQ(marked->GetBits()[0], 0xFF0C1926u) << "the rest is the golden, darkened";
}

}  // namespace
