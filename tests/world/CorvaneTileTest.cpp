/*
 * Checks how a shop tile turns its two code characters, material and state, into walking cost,
 * passability, buildability and the image cels to draw. Most tiles are built without images or a
 * grid, because these rules need neither. Wall joins depend on the surrounding tiles, so they are
 * tested on a small patch whose middle tile computes its mask once all its neighbours exist. The
 * rest covers the one-character coding of floor styles and what drawing does with a style the
 * image has no cel for.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "support/CapturedLog.h"
#include "world/shop/CorvaneTile.h"

namespace {

struct RuleCase {
    const char* name;
    wchar_t material, state;
    float cost;
    bool passable, buildable;
    // The cel to draw for the material and for the state; -1 means that nothing is drawn.
    int materialCel, stateCel;
};
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Tiles of floor style 3 on a grid with nothing dragged.
const RuleCase kRules[] = {
    {"shop_floor", L'o', L'_', 1.0f, true, true, 3, -1},
    {"shop_floor_slow", L'o', L'o', 8.0f, true, true, 3, -1},
    {"shop_floor_blocked", L'o', L'x', 1.0f, false, false, 3, -1},
    {"shop_floor_marked_X", L'o', L'X', 1.0f, true, false, 3, 0},
    {"shop_floor_in_use", L'o', L'c', 1.0f, true, false, 3, -1},
    {"shop_floor_digit", L'o', L'7', 1.0f, true, false, 3, -1},
    {"shop_floor_g", L'o', L'g', 1.0f, true, false, 3, 4},
    {"shop_floor_open", L'o', L'O', 1.0f, true, true, 3, 1},
    {"shop_floor_chosen", L'o', L'C', 1.0f, true, true, 3, 2},
    {"shop_floor_employee", L'o', L'E', 1.0f, true, true, 3, 3},
    {"shop_floor_selected", L'o', L'F', 1.0f, true, true, 3, 5},
    {"street", L'a', L'_', 1.0f, true, false, -1, -1},
    {"street_with_state_X_has_no_cel", L'a', L'X', 1.0f, true, false, -1, -1},
    {"entrance", L'e', L'e', 1.0f, true, false, 3, -1},
    {"x_floor", L'x', L'_', 1.0f, true, false, 3, -1},
    {"upper_case_floor", L'A', L'_', 1.0f, false, false, -1, -1},
    {"low_wall_alone", L'L', L'_', 1.0f, false, false, 3, 5},
    {"low_wall_marked", L'L', L'X', 1.0f, false, false, 3, 0},
    {"wall", L'H', L'_', 1.0f, false, false, -1, -1},
    {"wall_marked", L'H', L'O', 1.0f, false, false, -1, 1},
};

class CorvaneTileRuleTest : public testing::TestWithParam<RuleCase> {};

// The style is 3 throughout, so a material cel of 3 in the table means that the floor style is
// shown.
TEST_P(CorvaneTileRuleTest, CodeCharactersDecideWalkingBuildingAndCels) {
    const RuleCase& c = GetParam();
    CorvaneTile tile(c.material, 4, 4, nullptr, nullptr);
    tile.state = c.state;
    tile.variant = 3;
    // Gives the tile the join of a wall without neighbours, which is -1. That is why
    // low_wall_alone expects state cel -1 + 6 = 5, while a mark such as 'X' takes the place of the
    // join.
    tile.wallMask = CorvaneTile::WallCelIndex(0);
    EXPECT_EQ(tile.GetCost(), c.cost);
    EXPECT_EQ(tile.IsPassable(), c.passable);
    EXPECT_EQ(tile.IsBuildable(), c.buildable);
    EXPECT_EQ(tile.GetMaterialCel(), c.materialCel);
    EXPECT_EQ(tile.GetStateCel(), c.stateCel);
}

INSTANTIATE_TEST_SUITE_P(Cases, CorvaneTileRuleTest, testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

// A 3 x 3 patch of street with the middle tile and the chosen neighbours of one material.
struct Patch {
    // Owns the nine tiles; the columns below hold plain pointers to them, indexed by x and then y.
    std::vector<std::unique_ptr<CorvaneTile>> owned;
    TileColumns tiles{3, std::vector<GridTile*>(3)};
    CorvaneTile* middle = nullptr;

    Patch(wchar_t material, int neighbours) {
        // Bit i of the set picks offsets[i]. Set 5, for example, has bits 0 and 2, so the tiles at
        // (1, 0) and (0, 1) take the material and the rest stay street.
        const int offsets[4][2] = {{1, 0}, {1, 2}, {0, 1}, {2, 1}};  // y - 1, y + 1, x - 1, x + 1
        for (int x = 0; x < 3; ++x) {
            for (int y = 0; y < 3; ++y) {
                wchar_t m = L'a';
                for (int bit = 0; bit < 4; ++bit)
                    if (neighbours & (1 << bit) && offsets[bit][0] == x && offsets[bit][1] == y) m = material;
                if (x == 1 && y == 1) m = material;
                owned.push_back(std::make_unique<CorvaneTile>(m, x, y, nullptr, nullptr));
                tiles[size_t(x)][size_t(y)] = owned.back().get();
            }
        }
        middle = static_cast<CorvaneTile*>(tiles[1][1]);
        // Has to come after the loops, since the mask is worked out from neighbours that must
        // already be in the columns.
        middle->UpdateWallMask(tiles);
    }
};

TEST(CorvaneTile, WallMaskOfEveryNeighbourSet) {
    // Neighbour bits: 1 y - 1, 2 y + 1, 4 x - 1, 8 x + 1.
    const int expectedIndex[16] = {-1, 0, 0, 0, 7, 1, 2, 3, 7, 4, 5, 6, 7, 8, 9, 10};
    // Set 3, neighbours on both sides along y, gives index 0; set 12, both along x, gives index 7;
    // set 5 is a corner and gives index 1.
    for (int set = 0; set < 16; ++set) {
        const Patch low(L'L', set), wall(L'H', set);
        EXPECT_EQ(low.middle->wallMask, expectedIndex[set]) << "set " << set;
        EXPECT_EQ(wall.middle->wallMask, expectedIndex[set]) << "set " << set;
        EXPECT_EQ(low.middle->wallDirection, -1) << "set " << set;
        // A wall with neighbours along y alone has direction 1, and along x alone direction 2.
        // Corners, junctions and a wall by itself have -1 and do not count as straight.
        const int direction = expectedIndex[set] == 0 ? 1 : expectedIndex[set] == 7 ? 2 : -1;
        EXPECT_EQ(wall.middle->wallDirection, direction) << "set " << set;
        EXPECT_EQ(wall.middle->IsStraightWall(), direction >= 0) << "set " << set;
        // A low wall shows its join as state cel index + 6.
        EXPECT_EQ(low.middle->GetStateCel(), expectedIndex[set] + 6) << "set " << set;
    }
    // Other materials keep their values.
    const Patch floor(L'o', 15);
    // All four neighbours are of the same floor, yet the mask keeps its starting 0, as floors do
    // not join.
    EXPECT_EQ(floor.middle->wallMask, 0);
    EXPECT_EQ(floor.middle->wallDirection, -1);
}

TEST(CorvaneTile, StyleDigitsRoundTrip) {
    // Ten digits and twice 26 letters make 62 styles, lower case before upper case.
    const std::wstring digits = L"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int style = 0; style < 62; ++style) {
        EXPECT_EQ(CorvaneTile::EncodeVariant(style), digits[size_t(style)]);
        EXPECT_EQ(CorvaneTile::DecodeVariant(digits[size_t(style)]), style);
    }
    EXPECT_EQ(CorvaneTile::EncodeVariant(35), L'z');
    EXPECT_EQ(CorvaneTile::EncodeVariant(36), L'A');
    // Styles outside 0 to 61 are written as '_', which reads back as -1, so a tile without a style
    // survives a round trip.
    EXPECT_EQ(CorvaneTile::EncodeVariant(62), L'_');
    EXPECT_EQ(CorvaneTile::EncodeVariant(-1), L'_');
    EXPECT_EQ(CorvaneTile::DecodeVariant(L'_'), -1);
    EXPECT_EQ(CorvaneTile::DecodeVariant(L'-'), -1);
    EXPECT_EQ(CorvaneTile::EncodeVariant(CorvaneTile::DecodeVariant(L'_')), L'_');
}

TEST(CorvaneTile, StyleBeyondTheImagesCelsDrawsNothingAndIsToldOnce) {
    CapturedLog log;
    ImageSurface materials;
    materials.Create(64, 8);
    // Eight columns in one row give cels 0 to 7. Style 40 is a valid style digit but lies beyond
    // them.
    materials.m_columns = 8;
    TileImages images;
    images.materials = &materials;
    CorvaneTile tile(L'o', 2, 3, &images, nullptr);
    tile.variant = 40;
    Graphics g;
    tile.DrawMaterial(&g, 100, 100);
    // Drawn twice so that the count of 1 below shows the message is not repeated on every frame.
    tile.DrawMaterial(&g, 100, 100);
    EXPECT_EQ(log.Count("GridTile (2, 3): cel 40 of an image with 8 cels"), 1);
}

}  // namespace
