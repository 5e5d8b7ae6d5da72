// The demo's shop floor on whole pixels: the grid's points fall on whole pixels only when half a
// tile step is whole, and a cel drawn centred on a point only when its width (and, for a tile, its
// height) is even. Off by half a pixel, a wall or a standing prop is filtered, blurred and drawn
// through the renderer's slow path.
#include <gtest/gtest.h>

#include <string>

#include "GameRig.h"
#include "core/StringUtil.h"
#include "data/AssetManager.h"
#include "gamedata/ItemStats.h"
#include "render/Image.h"
#include "world/grid/GridTile.h"

namespace {

TEST(ShopPixels, TilesWallsAndPropsLandOnWholePixels) {
    GameRig run;
    ASSERT_TRUE(run.Start());
    for (int i = 0; i < 3000 && !run.app->AreResourcesLoaded(); ++i) run.Update();
    ASSERT_TRUE(run.app->AreResourcesLoaded());
    TileImages tiles;
    tiles.Load();
    ASSERT_TRUE(tiles.materials && tiles.states && tiles.wallMaterials && tiles.wallStates);
    // A point steps half a step per tile; walls and props stand half a step below theirs.
    EXPECT_EQ(tiles.stepWidth % 2, 0) << "tile step width " << tiles.stepWidth;
    EXPECT_EQ(tiles.stepHeight % 2, 0) << "tile step height " << tiles.stepHeight;

    struct Centred {
        std::string name;
        Image* image;
        bool heightToo;
    };
    std::vector<Centred> centred{{"tile_materials", tiles.materials, true},
                                 {"tile_states", tiles.states, true},
                                 {"wall_materials", tiles.wallMaterials, false},
                                 {"wall_states", tiles.wallStates, false}};
    ASSERT_NE(gItemStats, nullptr);
    for (const auto& [type, record] : gItemStats->GetTypes())
        if (dynamic_cast<const PROP_TYPE*>(record.get()))
            centred.push_back({WideToNarrow(type), AssetManager::GetImage(type), false});
    for (const Centred& c : centred) {
        ASSERT_NE(c.image, nullptr) << c.name;
        EXPECT_EQ(c.image->GetCelWidth() % 2, 0) << c.name << " cel width " << c.image->GetCelWidth();
        if (c.heightToo) {
            EXPECT_EQ(c.image->GetCelHeight() % 2, 0) << c.name << " cel height " << c.image->GetCelHeight();
        }
    }
}

}  // namespace
