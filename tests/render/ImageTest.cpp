/*
 * Builds image surfaces in memory or from small PNG files and checks the numbers they answer with:
 * cel rectangles, premultiplied pixels, trimmed frames, atlas pieces and covered areas. Most cases
 * set the grid or frame fields directly on a surface and then ask for rectangles by index or by
 * column and row, so they test the arithmetic with no device set up. The file cases follow a
 * picture from load to its first pixel request, where decoding happens. Hostile sizes and indices
 * run through the tests, and the expected answer is an empty rectangle, a zero pixel or an
 * unchanged picture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "render/ImageChild.h"
#include "render/ImageFile.h"
#include "render/ImageSurface.h"
#include "support/TempFolder.h"

namespace {

TEST(ImageTest, CelGeometryAndProperties) {
    ImageSurface s;
    s.Create(12, 4);
    s.m_columns = 3;
    s.m_rows = 2;
    s.m_name = L"sheet";
    // A 12 x 4 sheet in 3 columns and 2 rows has cels of 4 x 2. Index 4 is column 4 % 3 = 1 of row
    // 4 / 3 = 1, so its corner is (4, 2).
    EXPECT_EQ(s.GetCelRectByIndex(4), Rect(4, 2, 4, 2));
    // The column comes before the row: column 2 starts at x = 2 * 4 = 8 and row 1 at y = 2.
    EXPECT_EQ(s.GetCelSourceRect(2, 1), Rect(8, 2, 4, 2));
    EXPECT_EQ(s.GetProperty(L"frames").ToInt(), 6);
    EXPECT_EQ(s.GetProperty(L"frame_width").ToInt(), 4);
    EXPECT_EQ(s.GetProperty(L"cols").ToInt(), 3);
    EXPECT_EQ(s.GetProperty(L"name").ToString(), L"sheet");
    EXPECT_FALSE(s.GetProperty(L"unknown").ToBool());

    // The caller owns the child. It is declared after its parent, so it is destroyed first, and it
    // answers with the parent's grid without one being set on it.
    std::unique_ptr<ImageChild> child(s.CreateChild());
    EXPECT_EQ(child->m_name, L"sheet____CHILD");
    EXPECT_EQ(child->GetCelRectByIndex(4), Rect(4, 2, 4, 2));
}

TEST(ImageTest, SetBitsPremultipliesAndGetPixelStaysInsideTheCel) {
    ImageSurface s;
    const uint32_t px[4] = {0x80FF0000u, 0x00FFFFFFu, 0xFF102030u, 0x40404040u};
    s.SetBits(px, 2, 2, true);
    const uint32_t* bits = s.GetBits();
    ASSERT_NE(bits, nullptr);
    // Each colour is multiplied by alpha / 255: red 255 at alpha 128 becomes 128, or 0x80. In the
    // last pixel 64 * 64 / 255 is about 16, or 0x10. White at alpha 0 loses its colour altogether.
    EXPECT_EQ(bits[0], 0x80800000u);
    EXPECT_EQ(bits[1], 0u);
    EXPECT_EQ(bits[2], 0xFF102030u);
    EXPECT_EQ(bits[3], 0x40101010u);
    s.m_columns = 2;
    // The arguments are x and y within the cel, then the cel number. Two columns over two pixels
    // make cel 1 start at x = 1, so (0, 1) in it is buffer pixel (1, 1), the last of the four.
    EXPECT_EQ(s.GetPixel(0, 1, 1), 0x40101010u);
    EXPECT_EQ(s.GetPixel(1, 0, 1), 0u);  // outside cel 1 (one pixel wide)
    EXPECT_EQ(s.GetPixel(-1, 0, 0), 0u);
}

// A picture from a file holds no pixels until something needs them, and then holds what the load
// decoded, whatever became of its files since: the bytes read then are decoded again.
TEST(ImageTest, AFileImageDecodesWhenFirstNeededFromTheBytesItLoaded) {
    TempFolder folder;
    const std::string path = folder / "a.png", alphaPath = folder / "_a.png";
    const uint32_t colours[6] = {0xFFFF0000u, 0xFFFFFFFFu, 0xFF102030u, 0xFF404040u, 0xFF000000u, 0xFF020304u};
    // The mask's alpha is FF and its red and green are 0 throughout, so its pixels differ in the
    // blue byte alone.
    const uint32_t mask[6] = {0xFF000080u, 0xFF000000u, 0xFF0000FFu, 0xFF000040u, 0xFF000001u, 0xFF0000C0u};
    const uint32_t other[4] = {0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u, 0xFF00FF00u};
    // ASSERT_TRUE can stand in this lambda because it returns nothing. A failure leaves the
    // lambda, not the test that called it.
    const auto writeFiles = [&] {
        ASSERT_TRUE(WritePNGImage(path, 3, 2, colours));
        ASSERT_TRUE(WritePNGImage(alphaPath, 3, 2, mask));
    };
    writeFiles();
    const std::unique_ptr<ImageData> loaded = LoadImageData(path, true);
    ASSERT_NE(loaded, nullptr);
    // The reference picture: the same files decoded and premultiplied straight away, against which
    // the late decodes below are compared.
    ImageSurface atOnce;
    atOnce.SetBits(loaded->GetBits(), 3, 2, true);
    ASSERT_NE(atOnce.GetBits()[0], colours[0]);  // the alpha came from the companion

    struct Case {
        const char* name;
        std::function<void()> afterLoad;
    };
    // The replacement files are 2 x 2 and green where the loaded ones were 3 x 2, so reading them
    // again at decode time would show up in both size and colour.
    const Case cases[] = {
        {"files_kept", [] {}},
        {"files_gone", [&] { std::remove(path.c_str()), std::remove(alphaPath.c_str()); }},
        {"files_replaced", [&] {
             ASSERT_TRUE(WritePNGImage(path, 2, 2, other));
             ASSERT_TRUE(WritePNGImage(alphaPath, 2, 2, other));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have deleted or replaced the files, so each one starts from a fresh
        // pair.
        writeFiles();
        std::unique_ptr<ImageSurface> image(CreateImageSurfaceFromFile(path, L"a", true, 3, 1, 0, {}));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->IsDecodePending());
        EXPECT_FALSE(image->HasMemoryPixels());
        // Size and cels are known while the decode is still pending, and asking for them must not
        // set it off. Three columns over three pixels make cel 2 one pixel wide at x = 2.
        EXPECT_EQ(image->GetWidth(), 3);
        EXPECT_EQ(image->GetCelRectByIndex(2), Rect(2, 0, 1, 2));
        c.afterLoad();
        // This is the first request for a pixel, so it sets off the decode. Cel 2 starts at x = 2,
        // so (0, 1) in it is buffer index 1 * 3 + 2 = 5.
        EXPECT_EQ(image->GetPixel(0, 1, 2), atOnce.GetBits()[5]);
        EXPECT_FALSE(image->IsDecodePending());
        EXPECT_EQ(std::memcmp(image->GetBits(), atOnce.GetBits(), sizeof colours), 0);
    }

    // Pixels set over a pending picture are kept; setting none keeps the loaded ones.
    writeFiles();
    std::unique_ptr<ImageSurface> replaced(CreateImageSurfaceFromFile(path, L"a", false, 1, 1, 0, {}));
    std::unique_ptr<ImageSurface> resized(CreateImageSurfaceFromFile(path, L"a", true, 1, 1, 0, {}));
    ASSERT_TRUE(replaced && resized);
    // New pixels of another size take the place of the pending decode, which must not run later
    // and overwrite them.
    replaced->SetBits(other, 2, 2, false);
    EXPECT_EQ(std::memcmp(replaced->GetBits(), other, sizeof other), 0);
    resized->SetBits(nullptr, 3, 2, true);
    EXPECT_EQ(std::memcmp(resized->GetBits(), atOnce.GetBits(), sizeof colours), 0);

    // Two threads needing it at once get the one decode.
    std::unique_ptr<ImageSurface> shared(CreateImageSurfaceFromFile(path, L"a", true, 1, 1, 0, {}));
    ASSERT_NE(shared, nullptr);
    const uint32_t* seen[2] = {};
    // Each thread writes its own slot, and the join comes before the other thread's slot is read,
    // so the test adds no race of its own.
    std::thread other1([&] { seen[0] = shared->GetBits(); });
    seen[1] = shared->GetBits();
    other1.join();
    // Equal pointers show that both threads got the same buffer; equal pixels alone would also
    // pass with two separate decodes.
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(std::memcmp(seen[1], atOnce.GetBits(), sizeof colours), 0);

    // A file that does not decode (here cut short) is still no image at all.
    std::filesystem::resize_file(path, 40);
    std::remove(alphaPath.c_str());
    std::unique_ptr<ImageSurface> cut(CreateImageSurfaceFromFile(path, L"a", true, 1, 1, 0, {}));
    EXPECT_EQ(cut, nullptr);
}

TEST(ImageTest, OversizedBuffersAreRefused) {
    ImageSurface s;
    s.Create(ImageSurface::kMaxDimension + 1, 4);
    EXPECT_EQ(s.GetWidth(), 0);
    const uint32_t px = 0xFFFFFFFFu;
    s.SetBits(&px, 1, 1, false);
    // The source is a single pixel, so the size has to be refused before anything is copied from
    // it.
    s.SetBits(&px, 1 << 20, 1 << 20, false);  // would be 4 TB: ignored, the old pixel kept
    EXPECT_EQ(s.GetWidth(), 1);
    EXPECT_EQ(s.GetBits()[0], 0xFFFFFFFFu);
}

// Columns and rows come from asset lists unchecked.
struct CompactGridCase {
    const char* name;
    int columns, rows;
    // The length expected of the cel list, where 0 means that the grid is refused as a whole and
    // not cut down to fit.
    size_t cels;
};
// GoogleTest finds this by argument type and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const CompactGridCase& c, std::ostream* os) { *os << c.name; }
// The picture is 4 x 4, so 16 cels still fit at one pixel each and 17 do not. 70000 * 70000 is
// 4,900,000,000, past what an int holds, while 40000 * 40000 is 1,600,000,000, which fits an int
// and so has to be caught by comparing it with the pixels.
const CompactGridCase kCompactGrids[] = {
    {"two_by_two", 2, 2, 4},
    {"one_pixel_cels", 4, 4, 16},
    {"more_cels_than_pixels", 17, 1, 0},
    {"product_past_int", 70000, 70000, 0},
    {"billions_of_cels", 40000, 40000, 0},
    {"negative_columns", -3, 2, 0},
};
class CompactGridTest : public testing::TestWithParam<CompactGridCase> {};
TEST_P(CompactGridTest, KeepsOneCelPerCellOrNone) {
    const CompactGridCase& c = GetParam();
    ImageSurface s;
    s.m_flags = kImageCompactCels;
    s.m_columns = c.columns;
    s.m_rows = c.rows;
    const std::vector<uint32_t> px(4 * 4, 0xFF112233u);
    s.SetBits(px.data(), 4, 4, false);
    EXPECT_EQ(s.CompactCels().size(), c.cels);
    // A refused grid costs the cel list alone; the picture itself is kept.
    EXPECT_EQ(s.GetWidth(), 4);
}
// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Grids, CompactGridTest, testing::ValuesIn(kCompactGrids),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageTest, HugeGridsSaturateTheCountAndIndexNothing) {
    ImageSurface s;
    s.Create(8, 8);
    s.m_columns = 70000;
    s.m_rows = 70000;
    EXPECT_EQ(s.CelCount(), INT_MAX);
    EXPECT_EQ(s.GetProperty(L"frames").ToInt(), INT_MAX);
    s.m_frames = {CelFrame{0, 0, 8, 8, 0, 0, 8, 8}};
    // Row 70000 of 70000 columns would be frame 4,900,000,000, which wraps to 605,032,704 in 32
    // bits. Neither number may be used to index the single frame.
    EXPECT_EQ(s.GetCelSourceRect(0, 70000), Rect());
}

// A cel number from content past what the sheet holds lies past int: no cel, whichever way it is
// asked for.
TEST(ImageTest, CelsWhoseCornerIsPastIntAreNoCels) {
    ImageSurface s;
    s.Create(12, 4);
    s.m_columns = 1;
    s.m_rows = 2;
    // The cels are 12 x 2, so row INT_MAX would start at y = INT_MAX * 2, which does not fit an
    // int. The column case below does the same with x = INT_MIN * 12.
    EXPECT_EQ(s.GetCelRectByIndex(INT_MAX), Rect());
    EXPECT_EQ(s.GetCelSourceRectByIndex(INT_MIN), Rect());
    EXPECT_EQ(s.GetCelSourceRect(0, INT_MAX), Rect());
    EXPECT_EQ(s.GetCelRect(INT_MIN, 0), Rect());
    EXPECT_EQ(s.GetCelRectByIndex(1), Rect(0, 2, 12, 2)) << "a cel inside stays as it was";
}

TEST(ImageTest, RenderTargetIsDeviceOnly) {
    ImageSurface target(true);
    target.Create(4, 4);
    EXPECT_EQ(target.GetFlags() & 3, 3);
    // Creating the target succeeds, yet there is no pointer to its pixels, so callers must be
    // ready for null here.
    EXPECT_EQ(target.GetBits(), nullptr);
    EXPECT_FALSE(target.CanGetBits());
}

TEST(ImageTest, TrimmedFrameMovesTheDrawAndBadIndicesDrawNothing) {
    ImageSurface s;
    s.Create(32, 32);
    // A 10 x 8 frame whose 4 x 3 visible pixels sit at (2, 1) in the frame and (20, 5) in the buffer.
    s.m_frames = {CelFrame{20, 5, 4, 3, 2, 1, 10, 8}};
    // The width reported is that of the whole frame, 10, not of the 4 pixels left after trimming.
    EXPECT_EQ(s.GetCelWidth(), 10);
    float x = 100, y = 50;
    FRect src(0, 0, 10, 8);
    // The source asks for the whole frame and comes back as the part in the buffer. The draw
    // position moves by the trimmed margin, from (100, 50) to (102, 51), so the visible pixels
    // land where they would have without trimming.
    s.ResolveCel(0, &x, &y, &src, nullptr);
    EXPECT_EQ(src, FRect(20, 5, 4, 3));
    EXPECT_FLOAT_EQ(x, 102);
    EXPECT_FLOAT_EQ(y, 51);

    Matrix4 m;
    FRect whole(0, 0, 10, 8);
    // With a matrix the shift is between centres, since transformed images are placed by their
    // middle. The frame's centre is (5, 4) and that of the visible part (2 + 2, 1 + 1.5) = (4,
    // 2.5), so the translation is (-1, -1.5).
    s.ResolveCel(0, nullptr, nullptr, &whole, &m);
    EXPECT_FLOAT_EQ(m[3], 2 + (4 - 10) * 0.5f);
    EXPECT_FLOAT_EQ(m[7], 1 + (3 - 8) * 0.5f);

    FRect bad(0, 0, 10, 8);
    s.ResolveCel(7, &x, &y, &bad, nullptr);
    EXPECT_EQ(bad, FRect());
    EXPECT_EQ(s.GetCelRectByIndex(-1), Rect());
}

}  // namespace

#include "render/ImageAtlasPiece.h"

namespace {

TEST(ImageAtlasPieceTest, PiecesIndexTheirOwnFramesAndStayInBounds) {
    ImageSurface atlas;
    atlas.Create(64, 64);
    atlas.m_path = "images/atlas";
    AtlasPieceInfo a{L"coin", 2, 1, 0, {CelFrame{0, 0, 8, 8, 0, 0, 8, 8}, CelFrame{8, 0, 8, 8, 0, 0, 8, 8}}};
    AtlasPieceInfo b{L"gem", 1, 1, 0, {CelFrame{16, 32, 6, 5, 1, 2, 10, 10}}};
    // The frames of all pieces are joined into one list in order: coin takes 0 and 1, so gem's
    // first cel is 2.
    atlas.SetAtlasPieces({a, b});
    ASSERT_EQ(atlas.m_frames.size(), 3u);
    EXPECT_EQ(atlas.m_atlasPieces[1].firstCel, 2);
    EXPECT_TRUE(atlas.IsAtlas());

    // A piece works through a pointer to its atlas, so the atlas must outlive it. Gem's cel 0 is
    // the atlas's frame 2.
    ImageAtlasPiece gem(1, &atlas);
    EXPECT_EQ(gem.m_path, "images/atlas/gem");
    EXPECT_EQ(gem.GetWidth(), 10);
    EXPECT_EQ(gem.GetCelSourceRectByIndex(0), Rect(16, 32, 6, 5));
    float x = 0, y = 0;
    FRect src(0, 0, 10, 10);
    // The returned image is the one to draw from, which is the atlas and not the piece. The source
    // becomes gem's trimmed area and x moves by its left margin of 1.
    EXPECT_EQ(gem.ResolveCel(0, &x, &y, &src, nullptr), &atlas);
    EXPECT_EQ(src, FRect(16, 32, 6, 5));
    EXPECT_FLOAT_EQ(x, 1);

    ImageAtlasPiece coin(0, &atlas);
    EXPECT_EQ(coin.GetCelRect(1, 0), Rect(8, 0, 8, 8));
    // Cels past the piece never reach a neighbour's frames.
    EXPECT_EQ(coin.GetCelRectByIndex(2), Rect());
    EXPECT_EQ(coin.GetPixel(0, 0, 5), 0u);
    // There are two pieces, so number 9 matches none and acts as an empty image.
    ImageAtlasPiece none(9, &atlas);
    EXPECT_EQ(none.GetWidth(), 0);
    EXPECT_EQ(none.GetCelRectByIndex(0), Rect());
}

// The part of a source that holds every pixel not 0, on a 12 x 8 picture that is clear but for
// a block at (3, 2)-(6, 5), a lone faint pixel at (10, 1) whose alpha is 0 but colour is not (drawn
// over, it still adds its colour), and a pixel at (1, 7).
struct CoveredCase {
    const char* name;
    Rect source, covered;
};
void PrintTo(const CoveredCase& c, std::ostream* os) { *os << c.name; }
// The whole picture's bounds run from x = 1 to 10 and y = 1 to 7, hence 10 x 7 at (1, 1). A clear
// source keeps its own corner with no size, and a source hanging over the edge is first cut to the
// picture.
const CoveredCase kCovered[] = {
    {"whole_picture", Rect(0, 0, 12, 8), Rect(1, 1, 10, 7)},
    {"the_block_alone", Rect(2, 2, 6, 4), Rect(3, 2, 4, 4)},
    {"cut_through_the_block", Rect(4, 3, 8, 2), Rect(4, 3, 3, 2)},
    {"the_faint_pixel", Rect(8, 0, 4, 2), Rect(10, 1, 1, 1)},
    {"clear_part", Rect(8, 3, 4, 5), Rect(8, 3, 0, 0)},
    {"past_the_picture", Rect(-4, 6, 8, 8), Rect(1, 7, 1, 1)},
    {"outside_the_picture", Rect(20, 20, 4, 4), Rect(0, 0, 0, 0)},
};
class CoveredRectTest : public testing::TestWithParam<CoveredCase> {};
TEST_P(CoveredRectTest, BoundsEveryPixelNotZero) {
    std::vector<uint32_t> px(12 * 8, 0);
    for (int y = 2; y <= 5; ++y)
        for (int x = 3; x <= 6; ++x) px[static_cast<size_t>(y * 12 + x)] = 0xFF102030u;
    px[1 * 12 + 10] = 0x00000001u;
    px[7 * 12 + 1] = 0x80404040u;
    ImageSurface s;
    // The pixels are stored as given, because premultiplying would turn the faint pixel with alpha
    // 0 into plain 0.
    s.SetBits(px.data(), 12, 8, false);
    const Rect covered = s.CoveredRect(GetParam().source);
    EXPECT_EQ(covered, GetParam().covered);
    EXPECT_EQ(s.CoveredRect(GetParam().source), covered) << "asked again";
    // Found for the pixels as they are: a change to them is seen.
    std::fill(px.begin(), px.end(), 0xFF000000u);
    s.SetBits(px.data(), 12, 8, false);
    const Rect all = Rect::Intersect(GetParam().source, Rect(0, 0, 12, 8));
    // A source wholly outside has no area to compare once the picture is filled, so it is left
    // out.
    if (all.width > 0 && all.height > 0) {
        EXPECT_EQ(s.CoveredRect(GetParam().source), all);
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, CoveredRectTest, testing::ValuesIn(kCovered),
                         [](const auto& c) { return std::string(c.param.name); });

}  // namespace
