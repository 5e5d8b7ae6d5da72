/*
 * Checks that integer and float rectangles intersect alike and that containment is half-open. One
 * table serves both types.
 */
#include <gtest/gtest.h>

#include "core/Rect.h"

namespace {

struct RectCase {
    const char* name;
    Rect a, b, out;
};

// Rectangles that touch give a zero-width result at the shared edge, while those apart give all
// zeros. In the last row 2147483000 + 2000 exceeds the largest int, so the right edge must be
// computed in a wider type; the result still fits.
const RectCase kRectCases[] = {
    {"overlap",        {0, 0, 10, 10}, {5, 5, 10, 10},  {5, 5, 5, 5}},
    {"touching_edge",  {0, 0, 10, 10}, {10, 0, 5, 5},   {10, 0, 0, 5}},
    {"apart",          {0, 0, 10, 10}, {11, 0, 5, 5},   {0, 0, 0, 0}},
    {"inside",         {0, 0, 10, 10}, {2, 3, 4, 5},    {2, 3, 4, 5}},
    {"ends_before", {0, 0, 10, 10}, {-5, -5, 3, 30}, {0, 0, 0, 0}},
    {"huge_no_overflow", {2147483000, 0, 2000, 10}, {2147483100, 0, 100, 10}, {2147483100, 0, 100, 10}},
};

void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class RectIntersectTest : public testing::TestWithParam<RectCase> {};
TEST_P(RectIntersectTest, IntAndFloatAgree) {
    const RectCase& c = GetParam();
    EXPECT_EQ(Rect::Intersect(c.a, c.b), c.out);
    // A float holds whole numbers exactly only up to 16777216, so the row with huge coordinates is
    // tested as integers alone.
    if (c.a.x < 1000000) {
        auto f = [](const Rect& r) { return FRect(float(r.x), float(r.y), float(r.width), float(r.height)); };
        EXPECT_EQ(FRect::Intersect(f(c.a), f(c.b)), f(c.out));
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, RectIntersectTest, testing::ValuesIn(kRectCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

// Left and top edges belong to the rectangle, right and bottom do not, so a point on the border of
// two adjoining rectangles falls in just one.
TEST(FRectTest, ContainsIncludesLeftTopOnly) {
    FRect r(0, 0, 10, 10);
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(9.99f, 9.99f));
    EXPECT_FALSE(r.Contains(10, 5));
    EXPECT_FALSE(r.Contains(5, 10));
    EXPECT_FALSE(r.Contains(-0.01f, 5));
}

}  // namespace
