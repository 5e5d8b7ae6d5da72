// A customer walks round a changing cubicle to the door of a shelf on the software device; the
// pictures at chosen ticks are tests/fixtures/world/walk_<tick>.png.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "support/GoldenImage.h"
#include "support/WidgetShot.h"
#include "world/grid/Building.h"
#include "world/grid/GridFilters.h"
#include "world/shop/Customer.h"

namespace {

// Plays one scripted walk twice in a fresh world and compares both runs. The walking function
// builds the rig, catalogue, images and grid in that order, orders the customer to a door, then
// ticks the application while collecting pictures and tile changes. The test holds the first run
// against fixed tiles and stored pictures, and the second run against the first, so state left
// behind by one run shows up as a difference. The rig replaces process-wide tables, so one run
// must end before the next begins.
constexpr int kWidth = 800, kHeight = 600;

// Nine columns by eight rows: a back wall, the shop floor, the street in front. The cubicle stands
// between the customer and the shelf.
const char kShop[] = R"(<levels>
<level name="walk" background="shop_background" grid_x="112" grid_y="150" camera_x="100" camera_y="1">
  <item type="rack" col="6" row="2" orientation="0"/>
  <item type="cubicle" col="5" row="4" orientation="0"/>
  <item type="shopper" col="4" row="6" orientation="0"/>
  <tiles>
    HHHHHHHH
    Hooooooo
    Hooooooo
    Hooooooo
    Hooooooo
    Hooooooo
    Hooooooo
    Hooooooo
    aaaaaaaa
  </tiles>
</level>
</levels>)";

// Must stay in ascending order: the loop waits for the next entry only, so a value already passed
// would never match and the loop would not end. Tick 0 is the picture after the walk is ordered
// but before it advances.
const int kCaptureTicks[] = {0, 200, 450, 900};

// An early return leaves the shots empty and atDoor false, which the test's size assertion catches
// before anything is indexed.
struct Walked {
    std::vector<std::vector<uint32_t>> shots;
    std::vector<TilePoint> tiles;
    bool atDoor = false;
};

Walked WalkToTheShelf() {
    Walked walked;
    WorldRig rig(kShop);
    // The rig's default catalogue has no rack, cubicle or shopper, so this must come before the
    // grid is built from the level.
    EXPECT_TRUE(rig.items.ParseFile(CORVANE_SOURCE_DIR "/content/properties/items.xml"));
    {
        WorkingFolder content(CORVANE_SOURCE_DIR "/content");
        const struct {
            const wchar_t* name;
            const char* path;
            int columns, rows;
        } images[] = {{L"rack", "images/shop/rack", 4, 1},
                      {L"cubicle", "images/shop/cubicle", 4, 1},
                      {L"slot_red", "images/shop/slot_red", 1, 1},
                      {L"slot_blue", "images/shop/slot_blue", 1, 1},
                      {L"slot_gold", "images/shop/slot_gold", 1, 1},
                      {L"slot_green", "images/shop/slot_green", 1, 1},
                      {L"shopper", "images/shop/customers/shopper", 4, 4}};
        for (const auto& image : images) {
            Image* loaded = AssetManager::GetOrLoadImage(image.name, image.path);
            EXPECT_NE(loaded, nullptr) << image.path;
            // The function returns a value, so gtest's ASSERT macros cannot be used here; an
            // EXPECT followed by a return takes their place.
            if (!loaded) return walked;
            loaded->m_columns = image.columns;
            loaded->m_rows = image.rows;
        }
    }
    CorvaneGrid* grid = rig.AddGrid();
    EXPECT_EQ(grid->GetItems().size(), 3u);
    Customer* customer = nullptr;
    Building* shelf = nullptr;
    Building* cubicle = nullptr;
    for (GridItem* item : grid->GetItems()) {
        if (auto* c = dynamic_cast<Customer*>(item)) customer = c;
        if (item->GetCategory() == L"shelf") shelf = dynamic_cast<Building*>(item);
        if (item->GetCategory() == L"changing_room") cubicle = dynamic_cast<Building*>(item);
    }
    EXPECT_TRUE(customer && shelf && cubicle);
    if (!customer || !shelf || !cubicle) return walked;
    FakeDeviceHost host{kWidth, kHeight};
    D3DInterface device{host};
    EXPECT_EQ(device.Init(nullptr, true, false), 0);
    const auto tick = [&] {
        rig.app.app.UpdateOnce();
        rig.app.app.UpdateSmooth(1.0f);
        rig.app.app.FlushDeferredDeletes();
    };
    tick();
    // The filter is passed by pointer and stays alive on the stack through every tick of the walk.
    AcceptTileByDoor door(std::make_unique<AcceptItemByCategory>(L"shelf"), L'c');
    customer->WalkToFilter(&door);
    // Seeds the list with the starting tile, since the loop compares against back(), which needs a
    // non-empty vector.
    walked.tiles.push_back(customer->GetTilePosition());
    for (int t = 0, next = 0; next < int(std::size(kCaptureTicks)); ++t) {
        if (t == kCaptureTicks[next]) {
            walked.shots.push_back(DrawWidgetsAndCapture(device, *rig.app.widgets, 0xFF000000u, kWidth, kHeight));
            ++next;
        }
        tick();
        // Records a tile only on change, so many ticks on one tile give one entry.
        if (!(customer->GetTilePosition() == walked.tiles.back())) walked.tiles.push_back(customer->GetTilePosition());
    }
    EXPECT_FALSE(customer->IsFollowingPath());
    // Never through the cubicle, nor the shelf.
    for (TilePoint p : walked.tiles) EXPECT_TRUE(grid->IsTilePassable(p.x, p.y)) << p.x << ", " << p.y;
    walked.atDoor = shelf->FindDoor(customer->GetTilePosition(), L'c') != nullptr;
    // The shelf and customer are not read after this; the last tick runs while the device still
    // exists.
    grid->RemoveSelf();
    tick();
    return walked;
}

TEST(WalkGolden, ACustomerWalksRoundACubicleToAShelfsDoor) {
    const Walked first = WalkToTheShelf();
    ASSERT_EQ(first.shots.size(), std::size(kCaptureTicks));
    EXPECT_TRUE(first.atDoor);
    // Round the cubicle's right side to the door in front of the shelf.
    EXPECT_EQ(first.tiles, (std::vector<TilePoint>{{4, 6}, {5, 6}, {6, 6}, {6, 5}, {6, 4}, {6, 3}, {5, 3}, {5, 2}}));
    for (size_t i = 0; i < first.shots.size(); ++i)
        ExpectMatchesGolden(std::string(CORVANE_FIXTURES) + "/world/walk_" + std::to_string(kCaptureTicks[i]) + ".png",
                            kWidth, kHeight, first.shots[i]);
    // The same walk again in this process: the same tiles and the same pixels.
    const Walked second = WalkToTheShelf();
    EXPECT_EQ(second.tiles, first.tiles);
    ASSERT_EQ(second.shots.size(), first.shots.size());
    for (size_t i = 0; i < first.shots.size(); ++i) EXPECT_TRUE(second.shots[i] == first.shots[i]) << kCaptureTicks[i];
}

}  // namespace
