// The shop's day: starting and stopping it, the customer loader thread and its flags, the props and
// the mouse, the employees, the level's task, the goals, and the values scripts read.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>

#include "WorldRig.h"
#include "data/AssetLoaders.h"
#include "gamedata/LevelStats.h"
#include "render/ImageSurface.h"
#include "world/grid/Building.h"
#include "world/grid/GridFilters.h"
#include "world/shop/CorvanePerson.h"
#include "world/shop/CorvaneProp.h"
#include "world/shop/Customer.h"
#include "world/shop/Employee.h"
#include "world/shop/Flooring.h"
#include "world/shop/Ornament.h"
#include "world/shop/Outfit.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"

namespace {

// The element around a type gives its category: the tests find "rack" by filtering on "shelf",
// "vase" on "ornament" and "crate" on "decoration".
const char kShopItems[] = R"(<items>
<shelf><prop type="rack">A</prop></shelf>
<ornament><prop type="vase">A</prop></ornament>
<decoration><prop type="crate">A</prop></decoration>
<customer><person type="shopper"/><person type="browser"/></customer>
<employee><person type="clerk"/></employee>
</items>)";

// Two customer types are expected; one clerk is hired, another is not.
const char kShop[] = R"(<levels>
<level name="shop">
  <goal name="few" metric="sold" below="3"/>
  <expected_customer type="shopper" frequency="1"/>
  <expected_customer type="browser" frequency="1"/>
  <employee type="clerk" name="Ada"/>
  <employee type="clerk" name="Bo" hired="false"/>
  <item type="rack" col="1" row="1"/>
  <item type="vase" col="3" row="1"/>
  <item type="crate" col="5" row="1"/>
  <tiles>
    oooooo
    oooooo
    oooooo
    aaaaaa
  </tiles>
</level>
</levels>)";

// No customer is expected in this level, so starting its day leaves no customer images to load.
// DayQuietTest depends on that.
const char kQuietShop[] = R"(<levels>
<level name="quiet">
  <tiles>
    oo
    aa
  </tiles>
</level>
</levels>)";

// The images the customer loader looks for: twenty per expected type, on demand only.
std::string CustomerAssets() {
    // The names run from shopper_0 to shopper_19, and likewise for browser. LoadedCustomerImages
    // asks for the same forty, so the two loops have to change together.
    std::string list = "<assets><dynamic path=\"images/dynamic\"/><game/>";
    for (const char* type : {"shopper", "browser"})
        for (int i = 0; i < 20; ++i)
            list += std::string("<image path=\"images/dynamic/customers\" name=\"") + type + "_" +
                    std::to_string(i) + "\"/>";
    // The clerk's image lies in another folder and belongs to no expected customer, so it shows
    // whether the loader takes more than the customers' assets.
    return list + "<image path=\"images/dynamic/staff\" name=\"clerk_0\"/></assets>";
}

// Image loading that waits until it is let through, so a test can hold the loader thread inside
// an asset while it acts on the main thread.
class LoaderGate {
public:
    // The set starts from the current loaders and replaces just createImage. The replacement
    // captures this gate, so the gate has to outlive any loader thread that may still call it.
    LoaderGate() {
        AssetLoaders loaders = CurrentAssetLoaders();
        loaders.createImage = [this](const ImageDefinition&) -> Image* {
            // Counted before the wait, while m_made is counted after it: entered 1 with made 0
            // means that a thread is held inside its first image.
            ++m_entered;
            std::unique_lock<std::mutex> lock(m_lock);
            // The predicate lets an image pass at once if the gate was opened earlier, and sends
            // the thread back to waiting after a spurious wake-up.
            m_changed.wait(lock, [this] { return m_open; });
            ++m_made;
            return new ImageSurface();
        };
        m_previous = SetAssetLoaders(std::move(loaders));
        AssetManager::ForgetAll();
        // The asset list is found relative to the working folder, so it is written to the scratch
        // folder and loaded with that as the working folder.
        WriteScratchFile("properties/assets.xml", CustomerAssets());
        WorkingFolder here(ScratchFolder());
        AssetManager(false).Load();
    }
    ~LoaderGate() {
        // A thread still waiting has to be let go first. The previous loaders come back last,
        // because the replaced createImage refers to this object.
        Open();
        AssetManager::ForgetAll();
        SetAssetLoaders(m_previous);
    }
    // The installed createImage holds the address of this gate, so a copy would have a lock and
    // counters that no loader uses.
    LoaderGate(const LoaderGate&) = delete;
    LoaderGate& operator=(const LoaderGate&) = delete;

    void Open() {
        // Setting the flag under the lock closes the gap between a waiter's check and its sleep;
        // otherwise the notification could fall into that gap and be lost.
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Until the loader thread is inside its first image.
    void AwaitFirstImage() const {
        // Polls up to 5000 times, a millisecond apart, so a loader that does not start fails the
        // test after some seconds instead of hanging it. A failed ASSERT leaves just this helper;
        // the calling test goes on.
        for (int i = 0; i < 5000 && m_entered == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(m_entered.load(), 0);
    }
    int Made() const { return m_made; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock, unlike the two counters, which are atomic because the main thread reads
    // them without the lock.
    bool m_open = false;
    std::atomic<int> m_entered{0};
    std::atomic<int> m_made{0};
    AssetLoaders m_previous;
};

int LoadedCustomerImages() {
    int loaded = 0;
    // Relies on GetImage answering null for an image that is listed but not resident: 2 x 20 = 40
    // after a full load, 0 after a release.
    for (const std::wstring type : {L"shopper", L"browser"})
        for (int i = 0; i < 20; ++i) loaded += AssetManager::GetImage(type + L"_" + std::to_wstring(i)) != nullptr;
    return loaded;
}

// Counts the level tasks the grid makes, and the actions that reach it from below.
class CountingGrid final : public CorvaneGrid {
public:
    Task* CreateTask(const std::wstring& name) override {
        // The level's task carries the level's name, so tasks with other names are made as usual
        // and left out of the count.
        if (name == GetLevel()->name) ++levelTasks;
        return CorvaneGrid::CreateTask(name);
    }
    int levelTasks = 0;
};

// Keeps the actions raised below it.
class ActionProbe final : public AnimationWidget {
public:
    ActionProbe() : AnimationWidget(L"", 0, 0, false) {}
    // The base class is not called, so its own handling does not run. Action and parameter are
    // joined by a space, as in "complete_goal few", and the value is dropped.
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue&) override {
        actions.push_back(action + L" " + parameter);
    }
    std::vector<std::wstring> actions;
};

struct DayTest : testing::Test {
    WorldRig rig{kShop, false, kShopItems};

    // The grid goes into the widget tree before its items are started. By the time it is returned
    // the level's task has been made once, so counts of levelTasks begin at 1.
    CountingGrid* AddGrid() {
        auto* grid = new CountingGrid();
        rig.app.widgets->AddWidget(grid);
        grid->StartItems();
        return grid;
    }
    static int Count(Grid* grid, const wchar_t* category) {
        AcceptItemByCategory filter(category);
        std::vector<GridItem*> found;
        grid->FindItems(found, &filter);
        return int(found.size());
    }
    // Ticks until the grid took up the loader's end; the loader runs on its own time.
    void TickUntilLoaded(CorvaneGrid* grid) {
        // The tick is needed as well as the sleep: the sleep gives the loader thread time, but the
        // pending flag falls when the grid's update notices that the loader has ended.
        for (int i = 0; i < 5000 && grid->IsLoaderPending(); ++i) {
            rig.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(grid->IsLoaderPending());
    }
};

// Follows one whole day. The level's task is made three times: when the items start, when the
// loaded customers are taken up, and when the day stops.
TEST_F(DayTest, StartAndStopADay) {
    LoaderGate gate;
    gate.Open();
    rig.DefineAnimations(R"(<animation name="shop_update"><wait-for time="1"/></animation>)");
    CountingGrid* grid = AddGrid();
    EXPECT_EQ(grid->levelTasks, 1);
    EXPECT_EQ(Count(grid, L"employee"), 1) << "only the hired clerk stands";
    EXPECT_EQ(grid->GetProperty(L"is_day"), PropertyValue(false));

    grid->StartDay();
    EXPECT_EQ(grid->GetProperty(L"is_day"), PropertyValue(true));
    // No tick has run since StartDay, so this holds however quickly the loader thread finished.
    EXPECT_TRUE(grid->IsLoaderPending());
    TickUntilLoaded(grid);
    EXPECT_EQ(grid->levelTasks, 2) << "the level's task starts again once the customers are loaded";
    EXPECT_EQ(LoadedCustomerImages(), 40);
    EXPECT_EQ(AssetManager::GetImage(L"clerk_0"), nullptr) << "only the expected customers' assets";
    ASSERT_NE(grid->GetTaskSequence(), nullptr);
    ASSERT_NE(grid->GetTaskSequence()->GetCurrent(), nullptr);
    EXPECT_EQ(grid->GetTaskSequence()->GetCurrent()->GetName(), L"shop");
    EXPECT_EQ(grid->GetTaskSequence()->GetPending().size(), 0u) << "the old level task was cleared";

    // Three customers of both types go on the bottom row, so that StopDay has to clear a whole
    // category and not one item or one type.
    grid->AddItem(L"shopper", 0, 3, 0, L"");
    grid->AddItem(L"browser", 1, 3, 0, L"");
    grid->AddItem(L"shopper", 2, 3, 0, L"");
    rig.Tick();
    grid->StopDay();
    EXPECT_EQ(Count(grid, L"customer"), 0);
    EXPECT_EQ(Count(grid, L"employee"), 1);
    // The level began on day 1, and stopping the day, not starting it, moves the number on.
    EXPECT_EQ(rig.Level().day, 2);
    EXPECT_EQ(grid->GetProperty(L"is_day"), PropertyValue(false));
    EXPECT_EQ(LoadedCustomerImages(), 0) << "the customers' assets are released";
    EXPECT_EQ(grid->levelTasks, 3);
    // One more update after the stop would show a loader end left over from the day: it would
    // raise levelTasks to 4.
    rig.Tick();
    EXPECT_EQ(grid->levelTasks, 3) << "a stopped day takes up no loader end";
    EXPECT_EQ(grid->GetItems().size(), 4u) << "rack, vase, crate and the clerk";
}

// Whatever ends a day early waits for the loader before the assets go: an image the loader made
// after the release would stay loaded for ever.
struct InterruptCase {
    const char* name;
    // Gives a grid that is ready for StartDay.
    std::function<CorvaneGrid*(DayTest&)> make;
    // Runs on the main thread while the loader is held inside an image, and may destroy the grid.
    std::function<void(DayTest&, CorvaneGrid*)> interrupt;
    int loadedAfter;  // images resident once everything has settled
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

CorvaneGrid* InTree(DayTest& t) { return t.AddGrid(); }
// This grid has no parent and its items are not started; the case that uses it deletes it itself.
CorvaneGrid* Loose(DayTest&) { return new CorvaneGrid(); }

const InterruptCase kInterruptCases[] = {
    {"stop_day", InTree, [](DayTest&, CorvaneGrid* grid) { grid->StopDay(); }, 0},
    {"removed_from_tree", InTree,
     [](DayTest& t, CorvaneGrid* grid) {
         // Removal may leave the delete for later. Flushing it here makes sure the grid's end is
         // part of the interruption, before the images are counted.
         t.rig.app.widgets->RemoveWidget(grid);
         t.rig.app.app.FlushDeferredDeletes();
     },
     0},
    {"destroyed", Loose, [](DayTest&, CorvaneGrid* grid) { delete grid; }, 0},
    {"second_start_day", InTree, [](DayTest&, CorvaneGrid* grid) { grid->StartDay(); }, 40},
};

class LoaderInterruptTest : public DayTest, public testing::WithParamInterface<InterruptCase> {};

// The loader is held in its first image, the interruption begins, and a helper thread opens the
// gate a little later. An interruption that did not wait would release the assets first, and the
// held image would then turn up as loaded.
TEST_P(LoaderInterruptTest, WaitsForTheLoaderBeforeReleasing) {
    const InterruptCase& c = GetParam();
    LoaderGate gate;
    CorvaneGrid* grid = c.make(*this);
    grid->StartDay();
    // Without this the interruption could come before the loader had begun, and Made() could be 0
    // instead of 1.
    gate.AwaitFirstImage();
    // Lets the held image through only once the main thread is already waiting for the loader.
    std::thread opener([&gate] {
        // The pause gives the interruption time to tell the loader to stop. If the gate opened
        // before that, the loader could go on to a second image and Made() would exceed 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.Open();
    });
    // In two of the cases the grid no longer exists after this call, so it may be used again just
    // where images are expected to remain; the early return below keeps to that.
    c.interrupt(*this, grid);
    // Joined before any return, because the thread refers to the local gate and destroying a
    // joinable std::thread ends the program.
    opener.join();
    if (c.loadedAfter == 0) {
        EXPECT_EQ(gate.Made(), 1) << "the loader stopped after the image it was in";
        EXPECT_EQ(LoadedCustomerImages(), 0);
        return;
    }
    // The second day's loader runs at once through the open gate.
    TickUntilLoaded(grid);
    // One image from the first loader and forty from the second make 41. The first image was
    // released with the rest, so the second loader had to make it again.
    EXPECT_EQ(gate.Made(), 1 + c.loadedAfter) << "the first loader stopped after the image it was in";
    EXPECT_EQ(LoadedCustomerImages(), c.loadedAfter);
}

// The case name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LoaderInterruptTest, testing::ValuesIn(kInterruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Builds its own rig, because the DayTest fixture is tied to the shop that expects customers.
TEST(DayQuietTest, ALevelWithoutCustomersRestartsItsTaskOnTheNextUpdate) {
    WorldRig rig{kQuietShop, false, kShopItems};
    auto* grid = new CountingGrid();
    rig.app.widgets->AddWidget(grid);
    grid->StartItems();
    // Even with the wait switched on, a single tick must be enough when there is nothing to load.
    grid->SetWaitForLoader(true);
    for (int day = 0; day < 3; ++day) {
        grid->StartDay();
        // Read after StartDay, so that the tick alone accounts for the one new task. StopDay makes
        // a task too, which is why the count is read afresh on each round.
        const int before = grid->levelTasks;
        rig.Tick();
        EXPECT_FALSE(grid->IsLoaderPending());
        EXPECT_EQ(grid->levelTasks, before + 1);
        EXPECT_TRUE(grid->GetCustomerAssets().IsEmpty());
        grid->StopDay();
    }
    // Three stopped days from day 1 give day 4.
    EXPECT_EQ(rig.Level().day, 4);
}

TEST_F(DayTest, PropsAndTheMouse) {
    CorvaneGrid* grid = AddGrid();
    // Finding one item is enough, since the shop holds a single item of each category asked for.
    auto byCategory = [&](const wchar_t* category) {
        AcceptItemByCategory filter(category);
        return grid->FindItem(&filter, false);
    };
    GridItem* rack = byCategory(L"shelf");
    GridItem* vase = byCategory(L"ornament");
    GridItem* crate = byCategory(L"decoration");
    GridItem* clerk = byCategory(L"employee");
    ASSERT_TRUE(rack && vase && crate && clerk);
    // The clerk's flags are noted and compared at the end, so the test does not lay down what they
    // are, just that the prop calls leave them alone.
    const bool clerkMouse = clerk->IsMouseVisible(), clerkDrag = clerk->IsDraggable();

    // The named category and the others are treated in opposite ways: the shelf still answers the
    // mouse but cannot be dragged, while the others ignore the mouse and keep their drag flag.
    grid->DisableProps(L"shelf");
    EXPECT_TRUE(rack->IsMouseVisible());
    EXPECT_FALSE(rack->IsDraggable());
    for (GridItem* prop : {vase, crate}) {
        EXPECT_FALSE(prop->IsMouseVisible()) << WideToNarrow(prop->GetType());
        EXPECT_TRUE(prop->IsDraggable()) << WideToNarrow(prop->GetType());
    }
    grid->EnableProps();
    for (GridItem* prop : {rack, vase, crate}) {
        EXPECT_TRUE(prop->IsMouseVisible()) << WideToNarrow(prop->GetType());
        EXPECT_TRUE(prop->IsDraggable()) << WideToNarrow(prop->GetType());
    }
    grid->DisableProps(L"");
    for (GridItem* prop : {rack, vase, crate}) EXPECT_FALSE(prop->IsMouseVisible()) << WideToNarrow(prop->GetType());
    EXPECT_EQ(clerk->IsMouseVisible(), clerkMouse) << "people are not props";
    EXPECT_EQ(clerk->IsDraggable(), clerkDrag);
}

// The pointer left a prop and its menu lingers a moment, as its script says; the day opened
// meanwhile takes the menu and the selection at once: the props ignore the mouse all day.
TEST_F(DayTest, TheDayOpensWithNoPropSelected) {
    LoaderGate gate;
    gate.Open();
    rig.DefineAnimations(R"(<animation name="selection_menu"><wait time="1000"/></animation>
        <animation name="on_selection_hide"/>)");
    CorvaneGrid* grid = AddGrid();
    AcceptItemByCategory shelves(L"shelf");
    GridItem* rack = grid->FindItem(&shelves, false);
    ASSERT_NE(rack, nullptr);
    // Entering selects the rack and opens its menu. Leaving does not close the menu at once,
    // because the selection_menu script is still in its wait.
    rack->MouseEnter();
    rack->MouseLeave();
    ASSERT_NE(grid->GetSelectionMenu(), nullptr) << "its script decides when it goes";
    ASSERT_EQ(grid->GetSelectedItem(), rack);

    grid->StartDay();
    // Checked before any tick, so StartDay itself has to clear the menu and the selection rather
    // than leave them to a later update.
    EXPECT_EQ(grid->GetSelectionMenu(), nullptr);
    EXPECT_EQ(grid->GetSelectedItem(), nullptr);
    // A selected prop shows preview marks on its tiles; the mark 'x' is back once the rack counts
    // as standing there again.
    const TilePoint at = rack->GetTilePosition();
    EXPECT_EQ(grid->GetTile(at.x, at.y)->state, L'x') << "the rack stands on its tile, no preview";
    // The gate is a local and goes before the fixture's rig with the grid in it, so the loader has
    // to be finished by the end of the test.
    TickUntilLoaded(grid);
}

TEST_F(DayTest, TheDayTimerIsAnimatableAndAMetGoalIsRaisedOnce) {
    auto* probe = new ActionProbe();
    rig.app.widgets->AddWidget(probe);
    auto* grid = new CorvaneGrid();
    // The grid hangs below the probe, so the actions it raises reach the probe on their way up.
    probe->AddWidget(grid);
    int bits = 0;
    // The pointer leads to the grid's own value: what is written through it is read back by
    // GetProperty. 0.25 is exact in binary, so the comparison needs no tolerance.
    float* timer = grid->FindAnimatableProperty(L"day_timer", bits);
    ASSERT_NE(timer, nullptr);
    *timer = 0.25f;
    EXPECT_EQ(grid->GetProperty(L"day_timer"), PropertyValue(0.25f));
    // Nothing has been sold, and 0 is below the goal's 3 on both ticks. The second tick shows that
    // a completed goal is not raised again.
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(probe->actions, std::vector<std::wstring>{L"complete_goal few"});
    EXPECT_TRUE(rig.Level().goals[0]->completed);
}

TEST_F(DayTest, SavingKeepsEmployeesOutOfTheLevelsItems) {
    CorvaneGrid* grid = AddGrid();
    ASSERT_EQ(Count(grid, L"employee"), 1);
    grid->SaveToLevel();
    // The rack, the vase and the crate. Employees come from the level's own employee records, so
    // saving them as items too would place them twice.
    ASSERT_EQ(rig.Level().items.size(), 3u);
    for (const auto& record : rig.Level().items) EXPECT_NE(record->type, L"clerk");
    EXPECT_EQ(Count(grid, L"employee"), 1) << "placed again after the save";
    // Six matches the width of the level, which is 6 columns by 4 rows, so the styles are kept by
    // column.
    EXPECT_EQ(rig.Level().styles.size(), 6u);
}

TEST_F(DayTest, ShelvesAreCounted) {
    CorvaneGrid* grid = AddGrid();
    // The level already places one rack, so this makes two.
    grid->AddItem(L"rack", 4, 2, 0, L"");
    EXPECT_EQ(grid->GetProperty(L"shelves"), PropertyValue(2));
}

}  // namespace

namespace {

// One item of every kind the shop grid makes.
const char kEveryKind[] = R"(<items>
<shelf><prop type="rack" appeal="2">AA
cc<slot x="0" y="0"/></prop></shelf>
<changing_room><prop type="booth" appeal="1">A
e</prop></changing_room>
<cash_register><prop type="till">A
c</prop></cash_register>
<ornament><prop type="vase" appeal="3">A</prop></ornament>
<decoration><prop type="crate" appeal="4">A</prop></decoration>
<outfit><prop type="tee">A</prop></outfit>
<flooring><prop type="floor_brush">A</prop></flooring>
<wallpaper><prop type="wall_brush">A</prop></wallpaper>
<customer><person type="shopper"/></customer>
<employee><person type="clerk"><style name="apron" range="3"/></person></employee>
<visitor><person type="courier"/></visitor>
<counter><building type="bar">A</building></counter>
</items>)";

// 8 x 8 floor, the entrance along the bottom; one hired clerk with a style and a skill.
const char kFloor[] = R"(<levels>
<level name="floor">
  <employee type="clerk" name="Ada" apron="2" folding="3"/>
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

// The grid sits under an ActionProbe instead of directly in the root container, which gives the
// reminder tests a parent whose children they can count.
struct ShopGridTest : testing::Test {
    WorldRig rig{kFloor, false, kEveryKind};
    ActionProbe* screen = nullptr;
    CorvaneGrid* grid = nullptr;

    void SetUp() override {
        screen = new ActionProbe();
        rig.app.widgets->AddWidget(screen);
        grid = new CorvaneGrid();
        screen->AddWidget(grid);
        grid->StartItems();
    }
    // The default position leaves free floor on every side, so WallIn has room for its ring and
    // row 7 stays clear for the entrance.
    GridItem* Add(const wchar_t* type, int col = 3, int row = 3) { return grid->AddItem(type, col, row, 0, L""); }
    // Walls round the item and its doors: nothing outside reaches them.
    void WallIn(GridItem* item) {
        // The box starts inside out, so the first tile taken sets all four edges.
        int minX = 99, minY = 99, maxX = -1, maxY = -1;
        auto take = [&](int x, int y) {
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
        };
        for (const GridTile* tile : item->GetTiles()) take(tile->x, tile->y);
        // Doors are taken into the box so that they stay free inside the ring. For a box of
        // columns 3 to 4 and rows 3 to 4, the ring covers the edge of columns 2 to 5 and rows 2 to
        // 5, 12 tiles in all.
        if (auto* building = dynamic_cast<Building*>(item))
            for (const auto& door : building->GetDoors()) take(door->x, door->y);
        for (int x = minX - 1; x <= maxX + 1; ++x)
            for (int y = minY - 1; y <= maxY + 1; ++y)
                if ((x < minX || x > maxX || y < minY || y > maxY) && grid->GetTile(x, y)) grid->GetTile(x, y)->material = L'H';
    }
    // A wall across the row but for one tile.
    void WallAcross(int row, int gap) {
        for (int x = 0; x < grid->GetCols(); ++x)
            if (x != gap) grid->GetTile(x, row)->material = L'H';
    }
    void NoEntrance() {
        for (int x = 0; x < grid->GetCols(); ++x) grid->GetTile(x, grid->GetRows() - 1)->material = L'o';
    }
    TilePoint FirstDoor(GridItem* item) {
        // The cast to a reference throws std::bad_cast if the item is not a Building, so this is
        // for items with doors.
        const auto& doors = dynamic_cast<Building&>(*item).GetDoors();
        // ASSERT cannot be used in a function that returns a value, so a missing door is reported
        // here and a harmless point is returned.
        EXPECT_FALSE(doors.empty());
        return doors.empty() ? TilePoint{0, 0} : TilePoint{doors[0]->x, doors[0]->y};
    }
};

// Rows with typeid ask for exactly that class, where dynamic_cast would also accept a class
// derived from it. An unknown type still gives an item, a plain GridItem.
TEST_F(ShopGridTest, TheFactoryMakesEachKindsClass) {
    struct Row {
        const wchar_t* type;
        bool (*is)(GridItem*);
    };
    const Row rows[] = {
        {L"rack", [](GridItem* i) { return dynamic_cast<Shelf*>(i) != nullptr; }},
        {L"booth", [](GridItem* i) { return typeid(*i) == typeid(CorvaneProp); }},
        {L"vase", [](GridItem* i) { return dynamic_cast<Ornament*>(i) != nullptr; }},
        {L"crate", [](GridItem* i) { return typeid(*i) == typeid(CorvaneProp); }},
        {L"tee", [](GridItem* i) { return dynamic_cast<Outfit*>(i) != nullptr; }},
        {L"floor_brush", [](GridItem* i) { return dynamic_cast<Flooring*>(i) != nullptr; }},
        {L"wall_brush", [](GridItem* i) { return dynamic_cast<Wallpaper*>(i) != nullptr; }},
        {L"shopper", [](GridItem* i) { return dynamic_cast<Customer*>(i) != nullptr; }},
        {L"clerk", [](GridItem* i) { return dynamic_cast<Employee*>(i) != nullptr; }},
        {L"courier", [](GridItem* i) { return typeid(*i) == typeid(CorvanePerson); }},
        {L"bar", [](GridItem* i) { return typeid(*i) == typeid(Building); }},
        {L"unknown", [](GridItem* i) { return typeid(*i) == typeid(GridItem); }},
    };
    for (const Row& row : rows) {
        GridItem* item = grid->CreateItem(row.type);
        EXPECT_TRUE(row.is(item)) << WideToNarrow(row.type);
        // CreateItem does not place the item on the grid, so the test has to delete it.
        delete item;
    }
}

// The catalogue's clerk declares "apron" as a style but not "folding", so of the two attributes in
// the level's record the first ends up in the styles and the second in the skills.
TEST_F(ShopGridTest, EmployeesTakeTheirRecordOnlyWhenPlacedFromTheLevel) {
    AcceptItemByCategory employees(L"employee");
    auto* hired = dynamic_cast<Employee*>(grid->FindItem(&employees, false));
    ASSERT_NE(hired, nullptr);
    EXPECT_EQ(hired->GetName(), L"Ada");
    EXPECT_EQ(hired->GetStyle().at(L"apron"), 2);
    EXPECT_EQ(hired->GetSkill().at(L"folding"), 3);
    // A script's "add-item": no record stands behind it.
    auto* stray = dynamic_cast<Employee*>(Add(L"clerk", 5, 5));
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->GetName(), L"");
    EXPECT_TRUE(stray->GetStyle().empty());
    EXPECT_TRUE(stray->GetSkill().empty());
}

TEST_F(ShopGridTest, AppealAndShelves) {
    EXPECT_EQ(grid->GetProperty(L"appeal"), PropertyValue(0));
    auto* rack = dynamic_cast<Shelf*>(Add(L"rack", 1, 1));
    Add(L"rack", 4, 1);
    Add(L"vase", 6, 3);
    Add(L"crate", 6, 5);
    Add(L"booth", 2, 5);
    // Two racks at 2, the vase at 3 and the crate at 4 give 11; the booth's 1 is left out.
    EXPECT_EQ(grid->GetProperty(L"appeal"), PropertyValue(2 + 2 + 3 + 4)) << "props only: not the booth";
    EXPECT_EQ(grid->GetProperty(L"shelves"), PropertyValue(2));
    EXPECT_EQ(grid->GetProperty(L"empty_shelves"), PropertyValue(2));
    ASSERT_NE(rack, nullptr);
    rack->SetOutfit(L"tee");
    EXPECT_EQ(grid->GetProperty(L"empty_shelves"), PropertyValue(1));
    // The count of empty shelves stays at 1 because a shelf that has held an outfit is told apart
    // from one that was not filled yet.
    rack->RemoveOutfit();
    EXPECT_EQ(grid->GetProperty(L"empty_shelves"), PropertyValue(1)) << "sold out is not empty";
}

struct ReachCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything and work
    // through the fixture they are given.
    void (*arrange)(ShopGridTest&);
    bool reachable;
};

void PrintTo(const ReachCase& c, std::ostream* os) { *os << c.name; }

// The cases together set the rule: each door marked 'c' needs a way from an entrance tile of
// material 'a'. The booth's 'e' door is not asked for, and a shop without doors to reach counts as
// reachable even with no entrance.
const ReachCase kReachCases[] = {
    {"open_floor", [](ShopGridTest& t) { t.Add(L"rack"); }, true},
    {"shelf_walled_in", [](ShopGridTest& t) { t.WallIn(t.Add(L"rack")); }, false},
    {"till_walled_in", [](ShopGridTest& t) { t.WallIn(t.Add(L"till")); }, false},
    {"only_an_e_door_walled_in", [](ShopGridTest& t) { t.WallIn(t.Add(L"booth")); }, true},
    {"ornaments_are_not_asked_for", [](ShopGridTest& t) { t.WallIn(t.Add(L"vase")); }, true},
    {"no_entrance_with_doors",
     [](ShopGridTest& t) {
         t.Add(L"rack");
         t.NoEntrance();
     },
     false},
    {"no_entrance_no_doors",
     [](ShopGridTest& t) {
         t.Add(L"crate");
         t.NoEntrance();
     },
     true},
    {"the_door_is_the_entrance",
     [](ShopGridTest& t) {
         // The till's door is shut in and the bottom row is turned to floor, so the door's own
         // tile is the one entrance left and the way to it has no steps.
         GridItem* till = t.Add(L"till");
         t.WallIn(till);
         t.NoEntrance();
         const TilePoint door = t.FirstDoor(till);
         t.grid->GetTile(door.x, door.y)->material = L'a';
     },
     true},
    {"a_crate_in_the_only_gap",
     [](ShopGridTest& t) {
         // The rack stands above the wall in row 5 and the entrance lies below it in row 7. The
         // crate fills the gap at column 3, which is the one way through.
         t.Add(L"rack", 3, 2);
         t.WallAcross(5, 3);
         t.Add(L"crate", 3, 5);
     },
     false},
    // Under the pointer it shows on its tiles where it may stand; it stands there all the same.
    {"a_hovered_crate_in_the_only_gap",
     [](ShopGridTest& t) {
         t.Add(L"rack", 3, 2);
         t.WallAcross(5, 3);
         t.grid->SelectItem(t.Add(L"crate", 3, 5));
     },
     false},
};

class ReachableTest : public ShopGridTest, public testing::WithParamInterface<ReachCase> {};

TEST_P(ReachableTest, EveryDoorFromAnEntrance) {
    GetParam().arrange(*this);
    // The arrangements write tile materials directly, so the tiles are refreshed before anything
    // is read from them.
    grid->RefreshTiles();
    // Joins the state of all 8 x 8 = 64 tiles into one string, so a mark left behind on any tile
    // by the search shows up in a single comparison.
    auto marks = [&] {
        std::wstring all;
        for (int x = 0; x < grid->GetCols(); ++x)
            for (int y = 0; y < grid->GetRows(); ++y) all += grid->GetTile(x, y)->state;
        return all;
    };
    const std::wstring before = marks();
    EXPECT_EQ(grid->GetProperty(L"reachable"), PropertyValue(GetParam().reachable));
    EXPECT_EQ(marks(), before) << "reading it leaves the tiles as they showed";
}

INSTANTIATE_TEST_SUITE_P(Cases, ReachableTest, testing::ValuesIn(kReachCases),
                         [](const auto& info) { return std::string(info.param.name); });

int RemindersUnder(WidgetContainer& parent) {
    int count = 0;
    // Looks at direct children alone, which is where AddReminder puts them.
    for (Widget* child : parent.GetChildren()) count += dynamic_cast<Reminder*>(child) != nullptr;
    return count;
}

TEST_F(ShopGridTest, OneReminderPerTargetOnTheGridsParent) {
    GridItem* crate = Add(L"crate");
    GridItem* vase = Add(L"vase", 5, 5);
    Reminder* first = grid->AddReminder(crate, nullptr, nullptr, L"");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetParent(), screen);
    grid->AddReminder(vase, nullptr, nullptr, L"");
    Reminder* second = grid->AddReminder(crate, nullptr, nullptr, L"");
    // The replaced reminder may go at the next update and not inside AddReminder, so a tick comes
    // before the check.
    rig.Tick();
    // The pointer may already be dangling, so the test asks about it but does not follow it.
    EXPECT_FALSE(IsLiveWidget(first)) << "the second replaced it";
    EXPECT_EQ(grid->GetReminder(crate), second);
    // Three were added for two targets, so two remain.
    EXPECT_EQ(RemindersUnder(*screen), 2);
    grid->RemoveReminder(vase);
    rig.Tick();
    EXPECT_EQ(grid->GetReminder(vase), nullptr);
    EXPECT_EQ(RemindersUnder(*screen), 1);
}

TEST_F(ShopGridTest, AReminderGoesWithItsTarget) {
    GridItem* shopper = Add(L"shopper", 2, 7);
    Reminder* reminder = grid->AddReminder(shopper, nullptr, nullptr, L"");
    ASSERT_NE(reminder, nullptr);
    rig.Tick();
    // Customers leave at the day's end.
    grid->StopDay();
    // Several ticks leave room for the shopper to go first and its reminder to follow in a later
    // update.
    for (int i = 0; i < 3; ++i) rig.Tick();
    EXPECT_FALSE(IsLiveWidget(shopper));
    EXPECT_FALSE(IsLiveWidget(reminder));
    EXPECT_EQ(RemindersUnder(*screen), 0);
}

}  // namespace
