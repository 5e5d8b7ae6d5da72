/*
 * Builds a projection from a set of axes and checks that tiles map to the screen and back. The
 * axes are filled in first, and BuildProjection has to succeed before the two conversions are
 * compared; after a failed build a screen point is expected to read as tile (0, 0).
 */
#include <gtest/gtest.h>

#include "support/CapturedLog.h"
#include "world/grid/GridProjection.h"

namespace {

GridProjection::Axes ShopAxes() {
    GridProjection::Axes axes;
    axes.stepWidth = 64;
    axes.stepHeight = 32;
    axes.cols = 24;
    axes.rows = 20;
    axes.originX = 100;
    axes.originY = 50;
    return axes;
}

TEST(GridProjection, DefaultAxesRunDownRightAndDownLeft) {
    GridProjection p;
    ASSERT_TRUE(p.BuildProjection(ShopAxes()));
    // Half of the 64 x 32 step is 32 by 16, so tile (0, 0) lands at (740, 66) and the next column
    // at (772, 82).
    const FPoint origin = p.TileToScreen(0, 0), right = p.TileToScreen(1, 0), down = p.TileToScreen(0, 1);
    EXPECT_EQ(right.x - origin.x, 32.0f);
    EXPECT_EQ(right.y - origin.y, 16.0f);
    EXPECT_EQ(down.x - origin.x, -32.0f);
    EXPECT_EQ(down.y - origin.y, 16.0f);
    // Tile (0, 0) sits half a step below the origin, moved right by the rows' width.
    EXPECT_EQ(origin.x, 32.0f * 20 + 100);
    EXPECT_EQ(origin.y, 16.0f + 50);
}

TEST(GridProjection, ZeroOriginCentresTheGridInTheImage) {
    GridProjection::Axes axes = ShopAxes();
    axes.originX = axes.originY = 0;
    axes.imageWidth = 1601;
    axes.imageHeight = 800;
    GridProjection p;
    ASSERT_TRUE(p.BuildProjection(axes));
    // (1601 - 44 x 32) / 2 = 96.5, truncated; (800 - 44 x 16) / 2 = 48.
    EXPECT_EQ(p.TileToScreen(0, 0).x, 32.0f * 20 + 96);
    EXPECT_EQ(p.TileToScreen(0, 0).y, 16.0f + 48);
}

TEST(GridProjection, EveryPointOverATileReadsAsThatTile) {
    GridProjection p;
    ASSERT_TRUE(p.BuildProjection(ShopAxes()));
    // The ring of tiles just outside the grid is tried too, so column -1 must not be rounded into
    // column 0.
    for (int x = -1; x <= 24; ++x) {
        for (int y = -1; y <= 20; ++y) {
            const FPoint s = p.TileToScreen(x, y);
            EXPECT_EQ(p.ScreenToTile(s.x, s.y), (TilePoint{x, y})) << x << "," << y;
            // Well inside the diamond, off its centre.
            EXPECT_EQ(p.ScreenToTile(s.x + 12, s.y + 3), (TilePoint{x, y})) << x << "," << y;
            // 5/32 + 6/16 is about 0.53, and a sum below 1 lies inside the diamond.
            EXPECT_EQ(p.ScreenToTile(s.x - 5, s.y - 6), (TilePoint{x, y})) << x << "," << y;
        }
    }
}

TEST(GridProjection, SingularAxesAreLoggedAndReadAsNoTile) {
    CapturedLog log;
    GridProjection::Axes axes = ShopAxes();
    // Both axes point the same way: no inverse.
    axes.originToNextX = -10;
    // The determinant is -10 x 5 minus -10 x 5, which is 0.
    axes.prevToOriginX = -10;
    axes.originToNextY = 5;
    axes.prevToOriginY = 5;
    GridProjection p;
    EXPECT_FALSE(p.BuildProjection(axes));
    EXPECT_EQ(p.ScreenToTile(300, 200), (TilePoint{0, 0}));
    EXPECT_EQ(log.Count("the tile-to-screen matrix has no inverse"), 1);
}

}  // namespace
