#pragma once
// A shop world for the grid tests: the 800 x 600 test application, the process-wide tables saved
// and given back, an item catalogue and a level read from text, a current player in that level,
// and (when asked) the shop's tile images from content/.
#include <memory>
#include <string>

#include "../app/AppFakes.h"
#include "data/AssetManager.h"
#include "data/DataTestFiles.h"
#include "gamedata/CorvaneLevelStats.h"
#include "gamedata/ItemStats.h"
#include "gamedata/PlayerState.h"
#include "render/Image.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/script/AnimationLibrary.h"
#include "world/grid/GridItem.h"
#include "world/shop/CorvaneGrid.h"

// crate 1 x 1, bench 2 x 1, counter 3 x 2, all plain buildings of the category decoration (bought
// props have tests of their own); stool 2 x 1 flips its image for the other side; a clerk person.
inline const char kWorldItems[] = R"(<items>
<decoration>
  <building type="crate" auto_flip_x="false">A</building>
  <building type="bench" auto_flip_x="false">AA</building>
  <building type="counter" auto_flip_x="false">AAA
    AAA</building>
  <building type="stool" auto_flip_x="true">AA</building>
</decoration>
<employee><person type="clerk"/></employee>
</items>)";

struct WorldRig {
    AppRig app;
    SavedScriptTables tables;
    CorvaneItemStats items;
    CorvaneLevelStats levels;
    std::unique_ptr<CorvanePlayerState> player;
    ItemStats* previousItems = gItemStats;
    LevelStats* previousLevels = gLevelStats;

    explicit WorldRig(const std::string& levelsXml, bool withImages = true, const std::string& itemsXml = kWorldItems) {
        AssetManager::ForgetAll();
        EXPECT_TRUE(items.ParseFile(WriteScratchFile("items.xml", itemsXml)));
        gItemStats = &items;
        EXPECT_TRUE(levels.ParseFile(WriteScratchFile("levels.xml", levelsXml)));
        gLevelStats = &levels;
        player = std::make_unique<CorvanePlayerState>();
        player->MakeCurrent();
        player->SetCurrentLevel(levels.GetFirstLevel() ? levels.GetFirstLevel()->name : L"");
        if (withImages) LoadShopImages();
    }
    ~WorldRig() {
        app.widgets->RemoveAllWidgets(true, false);
        app.app.FlushDeferredDeletes();
        player.reset();
        gItemStats = previousItems;
        gLevelStats = previousLevels;
        AssetManager::ForgetAll();
    }
    WorldRig(const WorldRig&) = delete;
    WorldRig& operator=(const WorldRig&) = delete;

    // As assets.xml lists them.
    static void LoadShopImages() {
        WorkingFolder content(CORVANE_SOURCE_DIR "/content");
        const struct {
            const wchar_t* name;
            const char* path;
            int columns;
        } images[] = {{L"tile_materials", "images/shop/tile_materials", 8},
                      {L"tile_states", "images/shop/tile_states", 17},
                      {L"wall_materials", "images/shop/wall_materials", 4},
                      {L"wall_states", "images/shop/wall_states", 6},
                      {L"shop_background", "images/shop/shop_background", 1}};
        for (const auto& image : images) {
            Image* loaded = AssetManager::GetOrLoadImage(image.name, image.path);
            ASSERT_NE(loaded, nullptr) << image.path;
            loaded->m_columns = image.columns;
        }
    }

    // Animations of the library from text, each "<animation name=...>...</animation>".
    void DefineAnimations(const std::string& body) {
        WriteScratchFile("animations.xml", "<animations>" + body + "</animations>");
        AnimationStats(false, nullptr, "animations.xml", ScratchFolder() + "/");
    }

    CORVANE_LEVEL& Level() { return *static_cast<CORVANE_LEVEL*>(player->GetCurrentLevel()); }

    // A shop grid in the widget tree, built from the current level.
    CorvaneGrid* AddGrid() {
        auto* grid = new CorvaneGrid();
        app.widgets->AddWidget(grid);
        return grid;
    }

    void Tick() {
        app.app.UpdateOnce();
        app.app.FlushDeferredDeletes();
    }
};
