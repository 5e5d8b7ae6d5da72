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
INSTANTIATE_TEST_SUITE_P(Cases, CursorShapeTest, testing::ValuesIn(kShapeCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(CursorsTest, EveryShapeAndAnImageUnderTheDummyDriver) {
    auto cursors = platform::MakeCursors();
    for (int s = 0; s <= static_cast<int>(CursorShape::Hidden); ++s) cursors->SetShape(static_cast<CursorShape>(s));
    // The dummy driver has no cursors of its own: an image is refused, so the caller draws it.
    std::vector<uint32_t> pixels(32 * 32, 0xFF000000u);
    EXPECT_FALSE(cursors->SetImage(pixels.data(), 32, 32, 32, 4, 4));
    EXPECT_FALSE(cursors->SetImage(pixels.data(), 0, 32, 32, 0, 0));
    EXPECT_FALSE(cursors->SetImage(nullptr, 32, 32, 32, 0, 0));
    cursors->SetShape(CursorShape::Arrow);
}

}  // namespace
