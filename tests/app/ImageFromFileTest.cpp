/*
 * Checks turning picture files and existing images into new surfaces through the application
 * object. The first test writes a small PNG and one broken file to a temporary folder, then asks
 * the application to load them with various cel counts. The second builds surfaces in memory,
 * copies them and compares the pixels, first for whole images and then for a single atlas piece.
 * The results are held in unique_ptr, so the caller owns what these calls return.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "render/ImageAtlasPiece.h"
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
    // The surface keeps the full path it was loaded from as well as the name it was given, and
    // both are compared unchanged.
    EXPECT_EQ(image->m_path, temp.str() + "pic.png");
    EXPECT_EQ(image->m_name, L"pic");
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    EXPECT_EQ(image->m_columns, 3);
    EXPECT_EQ(image->m_rows, 1);
    EXPECT_TRUE(image->GetFlags() & 0x100);
    // Pixels are stored row by row, so index 4 in a picture 3 wide is row 1, column 1 (1 * 3 + 1),
    // the fifth value written.
    EXPECT_EQ(image->GetBits()[4], 0xFF000000u);
    EXPECT_EQ(rig.app.GetLiveImages().size(), 1u);

    // Cel counts from a list are kept within the picture: at least one cel, none under a pixel.
    std::unique_ptr<ImageSurface> odd(
        rig.app.CreateImageFromFile(temp.str() + "pic.png", L"odd", false, 70000, -5, 0x08, {}));
    ASSERT_NE(odd, nullptr);
    // 70000 columns come down to 3, one per pixel of width, and -5 rows go up to 1.
    EXPECT_EQ(odd->m_columns, 3);
    EXPECT_EQ(odd->m_rows, 1);

    EXPECT_EQ(rig.app.CreateImageFromFile(temp.str() + "bad.png", L"bad", false, 1, 1, 0, {}), nullptr);
    EXPECT_EQ(rig.app.CreateImageFromFile(temp.str() + "missing.png", L"missing", false, 1, 1, 0, {}), nullptr);
}

// The copy holds the source's pixels exactly, whether or not they are premultiplied, and draws
// them the same way; a piece of an atlas copies only its own frame.
TEST(ImageFromFileTest, CopyToNewSurfaceKeepsThePixels) {
    FakeDeviceHost host(64, 48);
    D3DInterface di(host);
    ASSERT_EQ(di.Init(nullptr, true, false), 0);
    AppRig rig;
    const std::vector<uint32_t> pixels = {0x80402010, 0xFF00FF00, 0x00000000, 0x40FFFFFF, 0xFF000000, 0xC0808080};
    for (bool premultiply : {false, true}) {
        ImageSurface source;
        source.SetBits(pixels.data(), 3, 2, premultiply);
        // The expected pixels are read back from the source after SetBits, not taken from the
        // input array, so the comparison holds for whatever form the source stores.
        const std::vector<uint32_t> expected(source.GetBits(), source.GetBits() + pixels.size());
        std::unique_ptr<ImageSurface> copy(rig.app.CopyImageToNewSurface(&source));
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->GetWidth(), 3);
        ASSERT_EQ(copy->GetHeight(), 2);
        EXPECT_EQ(copy->m_premultiplied, premultiply);
        ASSERT_NE(copy->GetBits(), nullptr);
        EXPECT_EQ(std::vector<uint32_t>(copy->GetBits(), copy->GetBits() + pixels.size()), expected);
    }

    ImageSurface atlas;
    std::vector<uint32_t> sheet(8 * 4, 0xFFFF0000);
    // Only columns 4 and 5 of rows 0 and 1 are blue in a sheet that is otherwise red, so a copy
    // taken from a wrong offset would bring in red pixels.
    for (int y = 0; y < 2; ++y)
        for (int x = 4; x < 6; ++x) sheet[y * 8 + x] = 0xFF0000FF;
    atlas.SetBits(sheet.data(), 8, 4, true);
    atlas.SetAtlasPieces({AtlasPieceInfo{L"gem", 1, 1, 0, {CelFrame{4, 0, 2, 2, 0, 0, 2, 2}}}});
    ImageAtlasPiece gem(0, &atlas);
    std::unique_ptr<ImageSurface> copy(rig.app.CopyImageToNewSurface(&gem));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetWidth(), 2);
    // The frame starts at x 4, y 0 and is 2 by 2, which gives exactly four blue pixels.
    EXPECT_EQ(std::vector<uint32_t>(copy->GetBits(), copy->GetBits() + 4), std::vector<uint32_t>(4, 0xFF0000FF));

    EXPECT_EQ(rig.app.CopyImageToNewSurface(nullptr), nullptr);
}

}  // namespace
