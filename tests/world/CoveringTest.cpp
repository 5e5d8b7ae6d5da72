#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PropHelpers.h"
#include "world/shop/CorvaneTile.h"
#include "world/shop/Flooring.h"
#include "world/shop/Ornament.h"

namespace {

const char kCoveringItems[] = R"(<items>
<flooring><prop type="floor_covering">A</prop></flooring>
<wallpaper><prop type="wall_covering">A</prop></wallpaper>
<ornament><prop type="wall_clock" auto_flip_x="false">A</prop></ornament>
</items>)";

// A wall along the back row (running along x) and down the first column (along y).
const char kRoom[] = R"(<levels><level name="room"><tiles>
HHHHHHHH
Hooooooo
Hooooooo
Hooooooo
Hooooooo
Hooooooo
</tiles></level></levels>)";

struct CoveringTest : testing::Test {
    WorldRig rig{kRoom};
    CorvaneGrid* grid = AddGridWithItems(rig, "covering_items.xml", kCoveringItems);

    int Style(int x, int y) { return static_cast<CorvaneTile*>(grid->GetTile(x, y))->variant; }
    std::vector<int> Metrics(const std::wstring& category, const std::wstring& type, int style) {
        PlayerState& player = *rig.player;
        return {player.GetMetric(category + L"_bought"), player.GetMetric(type + L"_bought"),
                player.GetMetric(type + std::to_wstring(style) + L"_bought")};
    }
};

// One stroke of a brush: carried to a tile with the button up, the button pressed there or not,
// the tiles passed, then the release.
struct Stroke {
    const char* name;
    TilePoint from;
    bool pressed;
    std::vector<TilePoint> tiles;
    int bought;  // what each of the three metrics grew by
};

// The press paints the tile under the brush too, so a click in place paints one tile. A release
// counts a purchase only when a tile took a style it did not have.
TEST_F(CoveringTest, BrushesPaintTheirTilesAndCountOncePerPaintingRelease) {
    const struct {
        const wchar_t* type;
        const wchar_t* category;
        int style;
        TilePoint painted, refused;  // a tile that takes the covering, one that does not
    } brushes[] = {
        {L"floor_covering", L"flooring", 3, {3, 2}, {3, 0}},
        {L"wall_covering", L"wallpaper", 2, {0, 3}, {2, 3}},
    };
    for (const auto& b : brushes) {
        auto* brush = dynamic_cast<Flooring*>(grid->AddItem(b.type, -1, -1, 1, L""));
        ASSERT_NE(brush, nullptr) << "a covering type makes a brush";
        brush->SetStyle(b.style);
        ASSERT_NE(Style(b.painted.x, b.painted.y), b.style);
        brush->BeginPlacement();
        ASSERT_TRUE(brush->IsDragging());
        const TilePoint next{b.painted.x + (b.painted.x == 0 ? 0 : 1), b.painted.y + (b.painted.x == 0 ? 1 : 0)};
        const Stroke strokes[] = {
            {"button up", b.refused, false, {b.painted}, 0},
            {"nothing to paint", b.refused, true, {b.refused}, 0},
            {"pressed and let go on a refused tile", b.refused, true, {}, 0},
            {"a click in place", b.painted, true, {}, 1},
            {"a click on a tile of the style", b.painted, true, {}, 0},
            {"two tiles", b.refused, true, {b.painted, b.refused, next}, 1},
            {"only tiles of the style", b.refused, true, {b.painted, next}, 0},
        };
        const int unpainted = Style(b.painted.x, b.painted.y);
        int total = 0;
        for (const Stroke& stroke : strokes) {
            DragOver(brush, stroke.from);
            const int refusedStyle = Style(b.refused.x, b.refused.y);
            if (stroke.pressed) brush->MouseDown(0, 0, 1);
            for (TilePoint t : stroke.tiles) DragOver(brush, t);
            if (stroke.pressed) brush->MouseReleased(0, 0);
            total += stroke.bought;
            const bool painted = stroke.bought > 0;
            EXPECT_EQ(Style(b.painted.x, b.painted.y), painted || total > 0 ? b.style : unpainted) << stroke.name;
            EXPECT_EQ(Style(b.refused.x, b.refused.y), refusedStyle) << stroke.name;
            EXPECT_EQ(Metrics(b.category, b.type, b.style), std::vector<int>(3, total)) << stroke.name;
            EXPECT_TRUE(brush->IsDragging()) << stroke.name << ": the brush stays in hand";
            EXPECT_FALSE(brush->IsPainting()) << stroke.name;
        }
        EXPECT_EQ(Style(next.x, next.y), b.style);
        brush->RemoveSelf();
    }
}

TEST_F(CoveringTest, OrnamentsHangOnStraightWallsFacingAlongThem) {
    auto* clock = dynamic_cast<Ornament*>(grid->AddItem(L"wall_clock", 5, 5, 0, L""));
    ASSERT_NE(clock, nullptr);
    clock->StartDrag(0, 0);
    const struct {
        const char* name;
        TilePoint tile;
        bool placeable;
        int orientation;
    } cases[] = {
        {"wall along the rows", {3, 0}, true, 2},
        {"floor", {3, 3}, false, 2},
        {"wall along the columns", {0, 3}, true, 1},
        {"corner", {0, 0}, false, 1},
    };
    for (const auto& c : cases) {
        DragOver(clock, c.tile);
        EXPECT_EQ(clock->GetTilePosition(), c.tile) << c.name;
        EXPECT_EQ(clock->CanPlaceHere(), c.placeable) << c.name;
        EXPECT_EQ(clock->GetOrientation(), c.orientation) << c.name;
    }
    DragOver(clock, {4, 0});
    clock->StopDrag();
    EXPECT_EQ(clock->GetParent(), grid);
    EXPECT_EQ(clock->GetTilePosition(), (TilePoint{4, 0}));
    EXPECT_EQ(clock->GetOrientation(), 2);
}

}  // namespace
