/*
 * Checks the mapping from cursor numbers to shapes, the test for usable cursor pictures, and the
 * cursor object itself. The first two are free functions driven by tables, with one googletest
 * case per row. The last test makes a Cursors object and runs it under the dummy driver.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Cursor.h"

namespace {

using platform::CursorShape;

struct ShapeCase {
    const char* name;
    int number;
    CursorShape shape;
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// Numbers without a shape of their own fall back to Arrow, so 12 and 13 look alike here. Only
// IsCursorNumber tells them apart: 0 to 12 are valid, 13 is not.
const ShapeCase kShapeCases[] = {
    {"arrow", 0, CursorShape::Arrow},         {"hand", 1, CursorShape::Hand},
    {"dragging", 2, CursorShape::Dragging},   {"text", 3, CursorShape::IBeam},
    {"no", 4, CursorShape::No},               {"size_we", 9, CursorShape::SizeWE},
    {"second_arrow", 10, CursorShape::Arrow}, {"none", 11, CursorShape::Hidden},
    {"image_only", 12, CursorShape::Arrow},   {"past_the_table", 13, CursorShape::Arrow},
    {"negative", -1, CursorShape::Arrow},     {"far_out", 1 << 30, CursorShape::Arrow},
};

class CursorShapeTest : public testing::TestWithParam<ShapeCase> {};
TEST_P(CursorShapeTest, ForNumber) {
    EXPECT_EQ(platform::CursorShapeForNumber(GetParam().number), GetParam().shape);
    EXPECT_EQ(platform::IsCursorNumber(GetParam().number), GetParam().number >= 0 && GetParam().number <= 12);
}
// Row names become part of the test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CursorShapeTest, testing::ValuesIn(kShapeCases),
                         [](const auto& row) { return std::string(row.param.name); });

struct ImageCase {
    const char* name;
    bool pixels;
    int width, height, pitch;
    bool usable;
};
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// Pitch counts pixels, not bytes: a width of 32 fits a pitch of 32, while 31 is refused.
const ImageCase kImageCases[] = {
    {"square", true, 32, 32, 32, true},          {"wide_rows", true, 16, 8, 20, true},
    {"no_pixels", false, 32, 32, 32, false},     {"zero_width", true, 0, 32, 32, false},
    {"negative_height", true, 32, -1, 32, false}, {"rows_shorter_than_width", true, 32, 32, 31, false},
};

// Every refusal comes from the picture itself, whatever the desktop could show.
class CursorImageTest : public testing::TestWithParam<ImageCase> {};
TEST_P(CursorImageTest, Usable) {
    const std::vector<uint32_t> pixels(64 * 64, 0xFF000000u);
    const ImageCase& c = GetParam();
    EXPECT_EQ(platform::IsUsableCursorImage(c.pixels ? pixels.data() : nullptr, c.width, c.height, c.pitch), c.usable);
}
INSTANTIATE_TEST_SUITE_P(Cases, CursorImageTest, testing::ValuesIn(kImageCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CursorsTest, EveryShapeAndAnImageUnderTheDummyDriver) {
    auto cursors = platform::MakeCursors();
    // Relies on Hidden having the highest value; a shape numbered after it would not be tried.
    for (int s = 0; s <= static_cast<int>(CursorShape::Hidden); ++s) cursors->SetShape(static_cast<CursorShape>(s));
    // The dummy driver has no cursors of its own: a usable image is refused, so the caller draws it.
    std::vector<uint32_t> pixels(32 * 32, 0xFF000000u);
    // Settles that the picture is usable, so the refusal below can only come from the driver.
    ASSERT_TRUE(platform::IsUsableCursorImage(pixels.data(), 32, 32, 32));
    EXPECT_FALSE(cursors->SetImage(pixels.data(), 32, 32, 32, 4, 4));
    cursors->SetShape(CursorShape::Arrow);
}

}  // namespace
