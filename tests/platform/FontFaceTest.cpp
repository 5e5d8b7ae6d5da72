/*
 * Opens a real font through FreeType-style file access and through a system lookup, and checks
 * metrics, advances and glyph bitmaps in whole pixels. The expected numbers belong to the DejaVu
 * Sans file named below, so that font has to be installed. A file that cannot be opened as a font
 * gives a null face, which is why each test asserts the pointer before using it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/FontFace.h"
#include "support/Files.h"
#include "support/TempFolder.h"

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(FontFaceTest, AFontFileAtAnEmGivesTheDesktopsWholePixelMetrics) {
    auto face = platform::OpenFontFile(kDejaVuSans, 16);
    ASSERT_NE(face, nullptr);
    // win ascent 1901 and descent 483 of 2048 units
    EXPECT_EQ(face->Metrics().emPixels, 16);
    // Units scale by em over units per em and end up as whole pixels: 1901 * 16 / 2048 = 14.85
    // gives 15, 483 * 16 / 2048 = 3.77 gives 4, and the height is their sum, 19.
    EXPECT_EQ(face->Metrics().ascent, 15);
    EXPECT_EQ(face->Metrics().descent, 4);
    EXPECT_EQ(face->Metrics().height, 19);
    EXPECT_GT(face->Advance(U'W'), face->Advance(U'i'));
    platform::GlyphBitmap glyph;
    ASSERT_TRUE(face->Render(U'A', glyph));
    // One coverage entry per pixel, with no padding at the end of a row.
    EXPECT_EQ(glyph.coverage.size(), size_t(glyph.width) * size_t(glyph.height));
    EXPECT_GT(glyph.top, 8);
    EXPECT_EQ(glyph.advance, face->Advance(U'A'));
}

TEST(FontFaceTest, CodePointsPastTheBasicPlaneAreLookedUpWhole) {
    auto face = platform::OpenFontFile(kDejaVuSans, 16);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->HasGlyph(U'A'));
    // Cut to 16 bits, 0x10041 would become 0x41, which is 'A'.
    EXPECT_FALSE(face->HasGlyph(char32_t(0x10041)));  // not 'A'
    EXPECT_EQ(face->Advance(char32_t(0x10041)), 0);
    platform::GlyphBitmap glyph;
    EXPECT_FALSE(face->Render(char32_t(0x10041), glyph));
    EXPECT_TRUE(glyph.coverage.empty());
}

TEST(FontFaceTest, AFileThatIsNoFontOpensNothing) {
    TempFolder folder;
    WriteFile(folder / "fake.ttf", "not a font at all");
    EXPECT_EQ(platform::OpenFontFile(folder / "fake.ttf", 16), nullptr);
    EXPECT_EQ(platform::OpenFontFile(folder / "missing.ttf", 16), nullptr);
}

TEST(FontFaceTest, TheSystemFacesResolveAFamilyAndACellHeight) {
    platform::FontRequest request;
    request.family = "DejaVu Sans";
    // A negative height asks for the em size, a positive one for the whole cell.
    request.height = -16;
    auto byEm = platform::SystemFontFaces().Open(request);
    ASSERT_NE(byEm, nullptr);
    EXPECT_EQ(byEm->Metrics().height, 19);
    request.height = 19;  // a cell of 19 pixels is the same face at an em of 16
    auto byCell = platform::SystemFontFaces().Open(request);
    ASSERT_NE(byCell, nullptr);
    EXPECT_EQ(byCell->Metrics().emPixels, 16);
    EXPECT_EQ(byCell->Kerning(U'A', U'V'), byEm->Kerning(U'A', U'V'));
}

}  // namespace
