/*
 * Builds grids from level text through a WorldRig and checks what they do with it: tiles and
 * items, placement, depth order, dragging, goals, finders and writing the level back. The rig
 * reads the levels into a player state, AddGrid makes a grid from the current level,
 * SortItemsByDepth puts the item list in drawing order and SaveToLevel writes that list to the
 * player state. A footprint runs back from an item's tile toward lower columns and rows, and
 * several of the expected positions rest on that.
 */
#include <algorithm>
#include <climits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "WorldRig.h"
#include "core/FileUtil.h"
#include "core/Random.h"
#include "gamedata/ProfileManager.h"
#include "render/D3DInterface.h"
#include "render/FakeDeviceHost.h"
#include "support/CapturedLog.h"
#include "support/WidgetShot.h"
#include "world/shop/CorvaneTile.h"

namespace {

// An 8 x 8 floor of shop tiles; a crate at (1, 1) facing +x; a goal on "sold".
const char kShop[] = R"(<levels>
<level name="shop" grid_x="100" grid_y="50" camera_x="10" camera_y="20" background="shop_background">
  <goal name="few" metric="sold" below="3"/>
  <item type="crate" col="1" row="1" orientation="1"/>
  <tiles>
    oooooooo
    oooooooo
    oooooooo
    oooooooo
    oooooooo
    oooooooo
    oooooooo
    aaaaaaaa
  </tiles>
</level>
</levels>)";

// An item wide enough on screen that its neighbours overlap it horizontally.
GridItem* Place(Grid* grid, const wchar_t* type, int col, int row) {
    // AddItem already puts the item on its tile; the position is set again after the size changes,
    // so nothing rests on the size it had when added.
    GridItem* item = grid->AddItem(type, col, row, 0, L"");
    item->SetSize(160, 64);
    item->SetTilePosition(col, row);
    return item;
}

// Returns a copy of the list, so a later sort does not change an order already taken.
std::vector<GridItem*> DrawOrder(Grid* grid) {
    grid->SortItemsByDepth();
    return grid->GetItems();
}

// Two levels show the same backdrop, listed outside the dynamic folders as the shop's images are.
// A grid of the first still up when the second becomes current goes on hit-testing and drawing a
// live backdrop (the sanitizer sees any use of a freed one).
TEST(GridLevelChangeTest, AGridUpAcrossTheChangeKeepsTheSharedBackdrop) {
    WorldRig rig(R"(<levels>
<level name="one" background="shop_background"><tiles>oo</tiles></level>
<level name="two" background="shop_background"><tiles>oo</tiles></level>
</levels>)", false);
    const std::string shop = CORVANE_SOURCE_DIR "/content/images/shop";
    std::string list = "<assets><game/>";
    for (const char* image : {R"(name="tile_materials" cols="8")", R"(name="tile_states" cols="17")",
                              R"(name="wall_materials" cols="4")", R"(name="wall_states" cols="6")",
                              R"(name="shop_background")"})
        list += "<image path=\"" + shop + "\" " + image + "/>";
    WriteScratchFile("properties/assets.xml", list + "</assets>");
    {
        WorkingFolder here(ScratchFolder());
        AssetManager(false).Load();
    }
    // The grid is added after the load, when the backdrop can be found by name; the checks on the
    // pointer below rest on that.
    CorvaneGrid* grid = rig.AddGrid();
    Image* backdrop = AssetManager::GetImage(L"shop_background");
    ASSERT_NE(backdrop, nullptr);
    ASSERT_EQ(grid->GetImage(), backdrop);
    const bool hit = grid->HitTest(20, 20);

    rig.player->SetCurrentLevel(L"two");
    EXPECT_EQ(AssetManager::GetImage(L"shop_background"), backdrop);
    EXPECT_EQ(grid->HitTest(20, 20), hit);
    FakeDeviceHost host{800, 600};
    D3DInterface device{host};
    // The picture drawn next is thrown away; drawing serves to make the first grid use its
    // backdrop again.
    ASSERT_EQ(device.Init(nullptr, true, false), 0);
    (void)DrawWidgetsAndCapture(device, *rig.app.widgets, 0xFF000000u, 800, 600);
}

struct GridTest : testing::Test {
    WorldRig rig{kShop};
};

TEST_F(GridTest, BuildsTilesAndItemsFromTheLevel) {
    CorvaneGrid* grid = rig.AddGrid();
    EXPECT_EQ(grid->GetCols(), 8);
    EXPECT_EQ(grid->GetRows(), 8);
    ASSERT_EQ(grid->GetItems().size(), 1u);
    GridItem* crate = grid->GetItems()[0];
    EXPECT_EQ(crate->GetTilePosition(), (TilePoint{1, 1}));
    EXPECT_EQ(crate->GetOrientation(), 1);
    EXPECT_EQ(crate->GetTiles().size(), 1u);
    EXPECT_TRUE(grid->GetTile(1, 1)->HasItem(crate));
    EXPECT_EQ(grid->GetTile(0, 7)->material, L'a');
    EXPECT_EQ(grid->GetTile(8, 0), nullptr);
    EXPECT_EQ(grid->GetTile(0, -1), nullptr);
    EXPECT_FALSE(grid->IsTilePassable(-1, 0));
    EXPECT_TRUE(grid->IsTilePassable(0, 7));
    // The camera: the grid's own image is scrolled to it.
    EXPECT_EQ(grid->GetX(), -10.0f);
    EXPECT_EQ(grid->GetY(), -20.0f);
}

TEST_F(GridTest, RectsAndPlacement) {
    CorvaneGrid* grid = rig.AddGrid();
    // 8 by 8 at (7, 7) reaches back to column and row 0 and fits exactly, while a width of 9 would
    // reach column -1.
    EXPECT_TRUE(grid->RectInGrid(7, 7, 8, 8));
    EXPECT_FALSE(grid->RectInGrid(7, 7, 9, 1));
    EXPECT_FALSE(grid->RectInGrid(8, 0, 1, 1));
    GridFootprint f;
    f.SetRect(3, 3, 2, 2);
    EXPECT_TRUE(grid->CanPlace(f));
    f.SetRect(3, 7, 2, 2);  // the street row is not shop floor
    EXPECT_FALSE(grid->CanPlace(f));
    f.SetRect(1, 1, 1, 1);
    grid->GetTile(1, 1)->state = L'x';
    EXPECT_FALSE(grid->CanPlace(f));
}

// A script's "set-origin" may send an item anywhere: the walks over its tiles stay short.
TEST_F(GridTest, AnItemMovedToTheEndsOfIntCoversNoTile) {
    CorvaneGrid* grid = rig.AddGrid();
    GridItem* ghost = grid->AddItem(L"ghost", 2, 2, 0, L"");  // no catalogue type: a plain item
    // Two columns running back from INT_MIN would begin below the smallest int, and a loop from
    // there up to the grid would take about two thousand million steps.
    const TilePoint ends[] = {{INT_MAX, 1}, {INT_MIN, 1}, {1, INT_MAX}, {1, INT_MIN}, {INT_MIN, INT_MAX}};
    for (const TilePoint p : ends) {
        ghost->MoveToTile(p);
        EXPECT_EQ(ghost->GetTilePosition(), p);
        EXPECT_EQ(ghost->GetTiles().size(), 0u) << p.x << ", " << p.y;
        EXPECT_FALSE(grid->RectInGrid(p.x, p.y, 2, 2)) << p.x << ", " << p.y;
        GridFootprint f;
        f.SetRect(p.x, p.y, 2, 2);
        EXPECT_FALSE(grid->CanPlace(f)) << p.x << ", " << p.y;
    }
    ghost->MoveToTile({7, 7});
    EXPECT_TRUE(grid->GetTile(7, 7)->HasItem(ghost));
}

TEST_F(GridTest, DepthOrderOfItemsApartContainedAndAlike) {
    CorvaneGrid* grid = rig.AddGrid();
    // Far apart on screen: no edge, the vector order stays.
    GridItem* left = Place(grid, L"crate", 0, 5);
    GridItem* right = Place(grid, L"crate", 5, 0);
    // Behind and in front of each other.
    GridItem* front = Place(grid, L"crate", 5, 5);
    GridItem* back = Place(grid, L"crate", 3, 3);
    // A crate on a counter's footprint is drawn over it.
    GridItem* onCounter = Place(grid, L"crate", 4, 6);
    // The counter runs back over column 4, so it covers the crate's tile (4, 6).
    GridItem* counter = Place(grid, L"counter", 5, 6);
    // back and counter were added after the items they must come before, so the order of adding
    // alone would fail the first two checks.
    const std::vector<GridItem*> order = DrawOrder(grid);
    const auto at = [&](GridItem* item) { return std::find(order.begin(), order.end(), item) - order.begin(); };
    EXPECT_LT(at(back), at(front));
    EXPECT_LT(at(counter), at(onCounter));
    EXPECT_LT(at(left), at(right));
    // The z-orders are the positions, and the children follow them.
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i]->GetZOrder(), int(i));
    EXPECT_FALSE(grid->IsDepthDirty());
}

TEST_F(GridTest, AlikeItemsAreOrderedByAgeTheSameInEveryBuild) {
    std::vector<std::vector<int>> builds;
    // The items' addresses may differ from one build to the next, so an order that fell back on
    // pointers could differ too.
    for (int build = 0; build < 2; ++build) {
        CorvaneGrid* grid = rig.AddGrid();
        std::map<GridItem*, int> number;
        // Even numbers go to (2, 2) and odd ones to (3, 2), three crates on each tile.
        for (int i = 0; i < 6; ++i) number[Place(grid, L"crate", 2 + i % 2, 2)] = i;
        std::vector<int> order;
        // The level's own crate has no number and is passed over.
        for (GridItem* item : DrawOrder(grid))
            if (number.contains(item)) order.push_back(number[item]);
        builds.push_back(order);
        grid->RemoveSelf();
        rig.Tick();
    }
    EXPECT_EQ(builds[0], builds[1]);
    // On one tile the older crate is drawn over the newer ones.
    const auto& order = builds[0];
    EXPECT_LT(std::find(order.begin(), order.end(), 2) - order.begin(),
              std::find(order.begin(), order.end(), 0) - order.begin());
}

TEST_F(GridTest, LiftedItemsGoOnTopAndCyclesKeepTheirOrder) {
    CorvaneGrid* grid = rig.AddGrid();
    // Each of these is drawn after the one before it, and the first after the last.
    GridItem* a = Place(grid, L"crate", 0, 1);
    GridItem* b = Place(grid, L"crate", 1, 0);
    // The bench also covers (0, 1), where a stands, so a is drawn over it and the cycle closes.
    GridItem* c = Place(grid, L"bench", 1, 1);
    GridItem* lifted = Place(grid, L"crate", 6, 6);
    // Taken before the sort: in a cycle no order satisfies all three, so the sort has to leave
    // their places as they were.
    const int before[3] = {a->GetZOrder(), b->GetZOrder(), c->GetZOrder()};
    lifted->StartDrag(0, 0);
    EXPECT_EQ(lifted->GetTiles().size(), 0u) << "a dragged item covers no tiles";
    DrawOrder(grid);
    EXPECT_EQ(lifted->GetZOrder(), Grid::kLiftedZOrder);
    EXPECT_EQ(grid->GetItems().back(), lifted);
    EXPECT_EQ(a->GetZOrder(), before[0]);
    EXPECT_EQ(b->GetZOrder(), before[1]);
    EXPECT_EQ(c->GetZOrder(), before[2]);
    // Dropped one tile toward -x: it lands on the tile under its foot point.
    const FPoint from = grid->TileToScreen(6, 6), to = grid->TileToScreen(5, 6);
    // The item moves by the distance between the two tiles on screen, so its foot point keeps its
    // place within the tile.
    lifted->SetPosition(lifted->GetX() + to.x - from.x, lifted->GetY() + to.y - from.y);
    lifted->StopDrag();
    EXPECT_EQ(lifted->GetTilePosition(), (TilePoint{5, 6}));
    EXPECT_FALSE(lifted->IsOverlay());
    EXPECT_TRUE(grid->GetTile(5, 6)->HasItem(lifted));
    // The sort above had cleared the flag; the drop sets it again, as the item now needs a place
    // among the others.
    EXPECT_TRUE(grid->IsDepthDirty());
}

TEST_F(GridTest, GoalBelowIsMetUpToItsRequirement) {
    CorvaneGrid* grid = rig.AddGrid();
    LEVEL_GOAL& goal = *rig.Level().goals[0];
    for (int sold = 0; sold <= 5; ++sold) {
        // Cleared each time, or a goal met at a lower count would still read as met at 4.
        goal.completed = false;
        rig.player->SetMetric(L"sold", sold, false);
        // Update judges the goals, and they are marked dirty first. The limit itself counts as
        // met: 3 passes and 4 does not.
        grid->SetGoalsDirty();
        grid->Update();
        EXPECT_EQ(goal.completed, sold <= 3) << sold;
    }
}

// Accepts items or tiles of one column or more; prefers the larger column.
template <class Candidate>
class FromColumn : public GridFilter<Candidate> {
public:
    explicit FromColumn(int column, bool prefer) : m_column(column), m_prefer(prefer) {}
    bool Accept(Candidate* c) override { return X(c) >= m_column; }
    // Null means no preference, as with equal columns or with preferring turned off.
    Candidate* Prefer(Candidate* a, Candidate* b) override {
        if (!m_prefer || X(a) == X(b)) return nullptr;
        return X(a) > X(b) ? a : b;
    }

private:
    // The two overloads let one template read the column of an item and of a tile.
    static int X(GridItem* item) { return item->GetTilePosition().x; }
    static int X(GridTile* tile) { return tile->x; }
    int m_column;
    bool m_prefer;
};

TEST_F(GridTest, FindersTakeThePreferredFirstOrAnyAtRandom) {
    CorvaneGrid* grid = rig.AddGrid();
    GridItem* crate = grid->GetItems()[0];  // column 1
    GridItem* c3 = Place(grid, L"crate", 3, 3);
    GridItem* c6 = Place(grid, L"crate", 6, 2);
    GridItem* c4 = Place(grid, L"crate", 4, 4);
    std::vector<GridItem*> found;
    grid->FindItems(found, nullptr);
    EXPECT_EQ(found, (std::vector<GridItem*>{crate, c3, c6, c4}));
    FromColumn<GridItem> plain(2, false), preferring(2, true);
    grid->FindItems(found, &plain);
    EXPECT_EQ(found, (std::vector<GridItem*>{c3, c6, c4}));
    // c4 comes after the swap: column 4 loses to column 6, so it is simply added at the end.
    grid->FindItems(found, &preferring);
    EXPECT_EQ(found, (std::vector<GridItem*>{c6, c3, c4})) << "c6 took the first place and c3 went to the end";
    EXPECT_EQ(grid->FindItem(&preferring, false), c6);
    RandomReseed(7);
    std::set<GridItem*> drawn;
    // A random pick ignores the preference and draws from all three accepted items. With an even
    // draw, missing one of them in 60 tries has a chance of about one in ten thousand million.
    for (int i = 0; i < 60; ++i) drawn.insert(grid->FindItem(&preferring, true));
    EXPECT_EQ(drawn, (std::set<GridItem*>{c3, c6, c4}));
    FromColumn<GridItem> none(9, true);
    EXPECT_EQ(grid->FindItem(&none, false), nullptr);
    EXPECT_EQ(grid->FindItem(&none, true), nullptr);

    FromColumn<GridTile> tiles(7, true);
    std::vector<GridTile*> columnSeven;
    grid->FindTiles(columnSeven, &tiles);
    ASSERT_EQ(columnSeven.size(), 8u);
    // All eight tiles tie in column 7, so no swap takes place and the first one, in row 0, stays
    // in front.
    EXPECT_EQ(grid->FindTile(&tiles, false), grid->GetTile(7, 0));
}

TEST_F(GridTest, RemovedItemsLeaveTheirTilesAndTheList) {
    CorvaneGrid* grid = rig.AddGrid();
    GridItem* bench = Place(grid, L"bench", 4, 4);
    // A bench at column 4 covers columns 3 and 4, so both tiles must let go of it at once, before
    // the next tick.
    EXPECT_TRUE(grid->GetTile(3, 4)->HasItem(bench));
    bench->RemoveSelf();
    EXPECT_FALSE(grid->GetTile(3, 4)->HasItem(bench));
    EXPECT_FALSE(grid->GetTile(4, 4)->HasItem(bench));
    EXPECT_EQ(grid->GetItems().size(), 1u);
    EXPECT_TRUE(grid->IsTilesDirty());
    rig.Tick();
}

// A level whose items are already in depth order.
const char kRoundTrip[] = R"(<levels>
<level name="trip" grid_x="100" grid_y="50">
  <item type="counter" col="3" row="2" orientation="0"/>
  <item type="crate" col="2" row="2" orientation="0"/>
  <item type="bench" col="6" row="4" orientation="1" action="open"/>
  <tiles>
    HHHHHHH
    LooooLL
    oooooo_
    ooLooo1
    aaaaaaa
  </tiles>
  <styles>
    0000000
    0123456
    789abcz
    ABCDEZ_
    0000000
  </styles>
</level>
</levels>)";

std::string Written(CorvanePlayerState& player) {
    std::string out;
    player.WriteLevels(out, "");
    return out;
}

TEST(GridLevelTest, LevelToGridToLevelIsByteIdentical) {
    WorldRig rig(kRoundTrip);
    // Taken before a grid exists, so it shows what the level text itself is written out as.
    const std::string before = Written(*rig.player);
    CorvaneGrid* grid = rig.AddGrid();
    ASSERT_EQ(grid->GetItems().size(), 3u);
    rig.Tick();
    // A draw sorts the items; they were in depth order already.
    grid->SortItemsByDepth();
    grid->SaveToLevel();
    EXPECT_EQ(Written(*rig.player), before);
    // Left and entered again: the same items, once each, and the same tiles.
    grid->SetDeleteWhenRemoved(false);
    rig.app.widgets->RemoveWidget(grid);
    EXPECT_EQ(Written(*rig.player), before);
    rig.app.widgets->AddWidget(grid);
    rig.Tick();
    // Entering again must not build the level's items on top of those the grid still holds, which
    // would make six.
    EXPECT_EQ(grid->GetItems().size(), 3u);
    EXPECT_EQ(grid->GetChildCount(), 4u) << "three items and the task sequence";
    grid->SaveToLevel();
    EXPECT_EQ(Written(*rig.player), before);
}

TEST(GridLevelTest, SaveAfterADrawWritesItemsInDepthOrder) {
    WorldRig rig(R"(<levels><level name="s" grid_x="100" grid_y="50">
  <item type="crate" col="4" row="4"/>
  <item type="crate" col="1" row="1"/>
  <tiles>ooooo ooooo ooooo ooooo ooooo</tiles></level></levels>)");
    CorvaneGrid* grid = rig.AddGrid();
    // The wider size makes the crates overlap on screen; items that do not overlap keep their
    // order, and the save would then give column 4 first.
    for (GridItem* item : grid->GetItems()) {
        item->SetSize(160, 64);
        item->SetTilePosition(item->GetTilePosition().x, item->GetTilePosition().y);
    }
    grid->SortItemsByDepth();
    grid->SaveToLevel();
    ASSERT_EQ(rig.Level().items.size(), 2u);
    EXPECT_EQ(rig.Level().items[0]->col, 1);
    EXPECT_EQ(rig.Level().items[1]->col, 4);
}

TEST(GridLevelTest, UnknownTypeWordStandsAsOneTileAndIsLogged) {
    CapturedLog log;
    WorldRig rig(R"(<levels><level name="s"><item type="ghost" col="2" row="2"/>
  <tiles>ooo ooo ooo</tiles></level></levels>)");
    CorvaneGrid* grid = rig.AddGrid();
    ASSERT_EQ(grid->GetItems().size(), 1u);
    GridItem* ghost = grid->GetItems()[0];
    EXPECT_EQ(ghost->GetFootprintRect(), Rect(2, 2, 1, 1));
    EXPECT_EQ(ghost->GetCategory(), L"");
    EXPECT_EQ(log.Count("the item catalogue has no type 'ghost'"), 1);
}

TEST(GridLevelTest, AnAbsurdTypeSizeIsHeldAndLogged) {
    struct Cell {
        int width, height, heldWidth, heldHeight;
    };
    // Sides below 1 are raised to 1 and those above kMaxFootprintSide are cut to it; 3 lies
    // between and stays.
    const Cell cells[] = {{2000000000, 3, GridItem::kMaxFootprintSide, 3}, {0, -7, 1, 1}, {INT_MIN, INT_MAX, 1, GridItem::kMaxFootprintSide}};
    for (const Cell& c : cells) {
        CapturedLog log;
        ITEM_TYPE type;
        type.type = L"giant";
        type.width = c.width;
        type.height = c.height;
        GridItem item(L"giant");
        const auto footprint = item.CreateFootprint(&type);
        EXPECT_EQ(footprint->width, c.heldWidth) << c.width;
        EXPECT_EQ(footprint->height, c.heldHeight) << c.height;
        // Two sides out of range still give one line, as the second and third cells show.
        EXPECT_EQ(log.Count("its footprint is held to"), 1) << c.width;
    }
}

// A level item whose footprint does not lie on the 3 x 3 floor, beside a crate that does.
struct OffGridCase {
    const char* name;
    const char* item;
    const char* logged;  // how the log names the item
};
// GoogleTest prints a parameter through this function, so a failure shows the case's name and not
// its bytes.
void PrintTo(const OffGridCase& c, std::ostream* os) { *os << c.name; }
// The last two are near misses: column 3 is one past the floor, and the bench at column 0 reaches
// back to column -1.
const OffGridCase kOffGrid[] = {
    {"largest_col", R"(<item type="crate" col="2147483647" row="1"/>)", "'crate' at (2147483647, 1)"},
    {"smallest_col", R"(<item type="bench" col="-2147483648" row="1"/>)", "'bench' at (-2147483648, 1)"},
    {"largest_row", R"(<item type="counter" col="2" row="2147483647"/>)", "'counter' at (2, 2147483647)"},
    {"smallest_row", R"(<item type="crate" col="0" row="-2147483648"/>)", "'crate' at (0, -2147483648)"},
    {"just_past_the_edge", R"(<item type="crate" col="3" row="0"/>)", "'crate' at (3, 0)"},
    {"sticking_out", R"(<item type="bench" col="0" row="2"/>)", "'bench' at (0, 2)"},
};
class OffGridItemTest : public testing::TestWithParam<OffGridCase> {};

// The same level read from the game's levels and from a level saved in a profile.
TEST_P(OffGridItemTest, IsLeftOutWithALogLine) {
    const std::string level = std::string(R"(<level name="s"><item type="crate" col="1" row="1"/>)") + GetParam().item +
                              "<tiles>ooo ooo ooo</tiles></level>";
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "saved in profiles.xml" : "from levels.xml");
        CapturedLog log;
        // Outlives the rig: the grid writes itself into the profile's level as it goes.
        std::unique_ptr<CorvaneProfileManager> profiles;
        // For a saved level the rig's own level has no items, so those found later can only come
        // from the profile.
        WorldRig rig(saved ? R"(<levels><level name="s"><tiles>ooo ooo ooo</tiles></level></levels>)"
                           : "<levels>" + level + "</levels>");
        if (saved) {
            TempFolder folder;
            WriteFile(folder / "profiles.xml", R"(<profiles selected="0"><profile name="p"><levels>)" + level +
                                                   "</levels></profile></profiles>");
            SetAppDataFolder(folder.str());
            profiles = std::make_unique<CorvaneProfileManager>();
            const bool loaded = profiles->Load();
            // Called before the assertion, since a failed ASSERT leaves the test at once and later
            // tests would still use the temporary folder.
            SetAppDataFolder("");
            ASSERT_TRUE(loaded);
            // The load must have made the profile's player current; otherwise the saved round
            // would test the rig's level.
            ASSERT_NE(CurrentPlayerState(), rig.player.get());
            CurrentPlayerState()->SetCurrentLevel(L"s");
        }
        // The level keeps both items, so the one left out is dropped when the grid is built and
        // not when the text is read.
        ASSERT_EQ(CurrentPlayerState()->GetCurrentLevel()->items.size(), 2u) << "both items were read";
        CorvaneGrid* grid = rig.AddGrid();
        ASSERT_EQ(grid->GetItems().size(), 1u);
        EXPECT_EQ(grid->GetItems()[0]->GetTilePosition(), (TilePoint{1, 1}));
        EXPECT_EQ(log.Count(std::string("Grid: the level 's' places ") + GetParam().logged +
                            ", where its footprint does not lie on the 3 x 3 grid; the item is left out"),
                  1);
    }
}

// GoogleTest allows letters, digits and underscores in these names, which is why the cases are
// named with underscores and no spaces.
INSTANTIATE_TEST_SUITE_P(Cases, OffGridItemTest, testing::ValuesIn(kOffGrid),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GridLevelTest, ItemsAddedBeforeTheGridEntersTheTreeGetAFootprint) {
    WorldRig rig(kRoundTrip);
    // Made by hand and not added, so no tree owns it and the test deletes it itself.
    auto* grid = new CorvaneGrid();
    GridItem* bench = grid->AddItem(L"bench", 5, 3, 0, L"");
    EXPECT_EQ(bench->GetFootprintRect(), Rect(5, 3, 2, 1));
    EXPECT_EQ(bench->GetTiles().size(), 0u) << "no tiles yet";
    delete grid;
    rig.app.app.FlushDeferredDeletes();
}

TEST(GridLevelTest, ShopTilesTakeTheirStylesAndWallJoins) {
    WorldRig rig(kRoundTrip);
    CorvaneGrid* grid = rig.AddGrid();
    auto tile = [&](int x, int y) { return static_cast<CorvaneTile*>(grid->GetTile(x, y)); };
    EXPECT_EQ(tile(1, 1)->variant, 1);
    // Digits stand for 0 to 9 and small letters go on from 10, so 'z' is 10 + 25 = 35 and 'A'
    // follows at 36; '_' gives -1.
    EXPECT_EQ(tile(6, 2)->variant, 35);
    EXPECT_EQ(tile(0, 3)->variant, 36);
    EXPECT_EQ(tile(6, 3)->variant, -1);
    EXPECT_EQ(tile(3, 0)->wallDirection, 2) << "a straight run along x";
    EXPECT_EQ(tile(0, 0)->wallMask, 7) << "the corner wall joins only the wall beside it";
    EXPECT_EQ(tile(5, 1)->wallMask, 7) << "L between L and the edge";
    // None of the four tiles around it is a wall, so there is nothing to join.
    EXPECT_EQ(tile(2, 3)->wallMask, -1) << "a lone low wall";
}

}  // namespace
