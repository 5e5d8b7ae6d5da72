/*
 * Checks the arithmetic of footprints, the rectangles of tiles that items cover, and the
 * projection helpers for rounding and mirroring. A footprint is anchored at its highest column and
 * row and extends toward lower ones, which the expected rectangles rely on. Turns and depth order
 * run from tables through parameterised tests, where Footprint builds the input and the result is
 * compared whole; the remaining tests check single tiles, sides and distances.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "world/grid/GridFootprint.h"
#include "world/grid/GridProjection.h"

namespace {

// The rectangle is given by anchor and size: (5, 5, 2, 1) covers (4, 5) and (5, 5).
GridFootprint Footprint(int x, int y, int w, int h, int orientation = 0) {
    GridFootprint f;
    f.SetRect(x, y, w, h);
    f.SetOrientation(orientation);
    return f;
}

// GridItemTest.cpp has a different struct of this name; the unnamed namespaces keep the two apart.
struct TurnCase {
    const char* name;
    int w, h, degrees;
    bool rotate;  // else turn
    Rect after;
    int orientation;
    // Whether the rectangle changed, not the orientation: a 1 x 1 turned by 90 gets orientation 1
    // and still reports false.
    bool changed;
};
// googletest finds this by argument type, so it must stay in the namespace of TurnCase; without it
// the parameter prints as raw bytes.
void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

// Footprints at (5, 5), orientation 0. The centre of an even side lies between tiles, so a quarter
// turn lands half a tile off and rounds toward +x and +y.
const TurnCase kTurnCases[] = {
    {"rotate_2x1_by_90", 2, 1, 90, true, {5, 6, 1, 2}, 1, true},
    {"rotate_2x1_by_180", 2, 1, 180, true, {5, 5, 2, 1}, 2, false},
    {"rotate_2x1_by_270", 2, 1, 270, true, {5, 6, 1, 2}, 3, true},
    {"rotate_2x1_by_minus_90", 2, 1, -90, true, {5, 6, 1, 2}, 3, true},
    {"rotate_3x2_by_90", 3, 2, 90, true, {5, 6, 2, 3}, 1, true},
    {"rotate_3x2_by_180", 3, 2, 180, true, {5, 5, 3, 2}, 2, false},
    {"rotate_3x2_by_270", 3, 2, 270, true, {5, 6, 2, 3}, 3, true},
    {"rotate_3x2_by_minus_90", 3, 2, -90, true, {5, 6, 2, 3}, 3, true},
    {"rotate_by_0", 3, 2, 0, true, {5, 5, 3, 2}, 0, false},
    {"rotate_by_360", 3, 2, 360, true, {5, 5, 3, 2}, 0, false},
    {"rotate_by_450_as_90", 2, 1, 450, true, {5, 6, 1, 2}, 1, true},
    {"rotate_1x1_keeps_its_tile", 1, 1, 90, true, {5, 5, 1, 1}, 1, false},
    {"turn_2x1_by_90", 2, 1, 90, false, {5, 5, 1, 2}, 1, true},
    {"turn_2x1_by_180_swaps_too", 2, 1, 180, false, {5, 5, 1, 2}, 2, true},
    {"turn_3x2_by_270", 3, 2, 270, false, {5, 5, 2, 3}, 3, true},
    {"turn_3x2_by_minus_90", 3, 2, -90, false, {5, 5, 2, 3}, 3, true},
    {"turn_1x1", 1, 1, 90, false, {5, 5, 1, 1}, 1, false},
};

// Rotate turns about the centre, Turn keeps the anchor. A 2 x 1 at (5, 5) has its centre at column
// 4.5, row 5; as 1 x 2 it would need column 4.5 and rows 4.5 and 5.5, which round up to column 5
// and rows 5 and 6, hence the anchor (5, 6).
class FootprintTurnTest : public testing::TestWithParam<TurnCase> {};

TEST_P(FootprintTurnTest, MovesSizesAndOrients) {
    const TurnCase& c = GetParam();
    GridFootprint f = Footprint(5, 5, c.w, c.h);
    // Orientation counts quarter turns modulo 4, so -90 gives 3 and 450 gives 1. Turn swaps width
    // and height even for 180 degrees, where Rotate leaves them.
    const bool changed = c.rotate ? f.Rotate(c.degrees) : f.Turn(c.degrees);
    EXPECT_EQ(f.GetRect(), c.after);
    EXPECT_EQ(f.orientation, c.orientation);
    EXPECT_EQ(changed, c.changed);
}

// Case names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, FootprintTurnTest, testing::ValuesIn(kTurnCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridFootprint, TurnedTwoByOneCoversTheColumnAboveItsAnchor) {
    GridFootprint f = Footprint(5, 5, 2, 1);
    EXPECT_TRUE(f.Contains(4, 5));
    EXPECT_TRUE(f.Contains(5, 5));
    EXPECT_TRUE(f.Turn(90));
    EXPECT_TRUE(f.Contains(5, 4));
    EXPECT_TRUE(f.Contains(5, 5));
    EXPECT_FALSE(f.Contains(4, 5));
}

TEST(GridFootprint, RoundsHalfUpOnTheHalfTileGrid) {
    EXPECT_EQ(GridProjection::RoundTile(1.24f), 1);
    // Rounds to halves first, then to whole tiles, with halves going up: 1.25 becomes 1.5 and then
    // 2, where plain rounding would give 1.
    EXPECT_EQ(GridProjection::RoundTile(1.25f), 2);
    EXPECT_EQ(GridProjection::RoundTile(1.5f), 2);
    EXPECT_EQ(GridProjection::RoundTile(-0.5f), 0);
    EXPECT_EQ(GridProjection::RoundTile(-1.3f), -1);
}

TEST(GridFootprint, MirrorSwapsOffsetsAcrossTheDiagonal) {
    TilePoint points[] = {{2, 1}, {0, 3}};
    GridProjection::MirrorPoints(FPoint(1, 1), points);
    // The offset from (1, 1) is (1, 0); swapped it is (0, 1), which gives (1, 2). The array is
    // changed in place.
    EXPECT_EQ(points[0], (TilePoint{1, 2}));
    EXPECT_EQ(points[1], (TilePoint{3, 0}));
}

struct FrontCase {
    const char* name;
    Rect a, b;
    bool aAfterB, bAfterA;
};
void PrintTo(const FrontCase& c, std::ostream* os) { *os << c.name; }

// Both directions are listed because two footprints may have no order at all, as when they
// overlap. The long shelf covers columns 2 to 4 of row 1 and meets the box at the same corner as
// in the case above it, yet its length reverses the order.
const FrontCase kFrontCases[] = {
    {"beyond_in_both_axes", {3, 3, 1, 1}, {1, 1, 1, 1}, true, false},
    {"next_along_x", {2, 1, 1, 1}, {1, 1, 1, 1}, true, false},
    {"next_along_y", {1, 2, 1, 1}, {1, 1, 1, 1}, true, false},
    {"apart_on_the_other_diagonal", {1, 3, 1, 1}, {3, 1, 1, 1}, false, false},
    {"corners_touching", {2, 1, 1, 1}, {1, 2, 1, 1}, true, false},
    {"long_shelf_beside_a_box", {4, 1, 3, 1}, {1, 2, 1, 1}, false, true},
    {"overlapping", {2, 2, 2, 2}, {3, 3, 2, 2}, false, false},
};

class FootprintFrontTest : public testing::TestWithParam<FrontCase> {};

TEST_P(FootprintFrontTest, OrdersFootprintsApart) {
    const FrontCase& c = GetParam();
    const GridFootprint a = Footprint(c.a.x, c.a.y, c.a.width, c.a.height);
    const GridFootprint b = Footprint(c.b.x, c.b.y, c.b.width, c.b.height);
    EXPECT_EQ(GridFootprint::IsInFrontOf(a, b), c.aAfterB);
    EXPECT_EQ(GridFootprint::IsInFrontOf(b, a), c.bAfterA);
}

INSTANTIATE_TEST_SUITE_P(Cases, FootprintFrontTest, testing::ValuesIn(kFrontCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridFootprint, ContainsAndSides) {
    const GridFootprint big = Footprint(5, 5, 3, 2), small = Footprint(4, 5, 1, 1), out = Footprint(6, 5, 1, 1);
    EXPECT_TRUE(GridFootprint::Contains(big, small));
    EXPECT_FALSE(GridFootprint::Contains(small, big));
    EXPECT_FALSE(GridFootprint::Contains(big, out));
    // Sides run 0 to 3 from low y by way of high x. A covered tile also gives 0, so 0 alone does
    // not mean outside.
    EXPECT_EQ(big.SideOf({4, 4}), 0);
    EXPECT_EQ(big.SideOf({6, 4}), 1);
    EXPECT_EQ(big.SideOf({4, 6}), 2);
    EXPECT_EQ(big.SideOf({2, 4}), 3);
    EXPECT_EQ(big.SideOf({4, 3}), 0);
    // Facing is the opposite of the side: the tile lies on side 1, and two quarter turns on is 3.
    EXPECT_EQ(big.FacingFrom({6, 4}), 3);
}

TEST(GridFootprint, DistanceToTheNearestCoveredTile) {
    const GridFootprint f = Footprint(5, 5, 2, 2);
    EXPECT_EQ(f.DistanceTo({4, 4}, false), 0.0f);
    EXPECT_FLOAT_EQ(f.DistanceTo({6, 6}, false), std::sqrt(2.0f));
    // With true the squared distance is returned, here 1 + 1 = 2 from the nearest covered tile (5,
    // 5).
    EXPECT_EQ(f.DistanceTo({6, 6}, true), 2.0f);
    EXPECT_EQ(f.DistanceTo({7, 5}, false), 2.0f);
    EXPECT_EQ(f.DistanceTo({7, 5}, true), 4.0f);
    EXPECT_EQ(f.DistanceTo({2, 4}, false), 2.0f);
}

}  // namespace
