// The shop's day: starting and stopping it, the customer loader thread and its flags, the props and
// the mouse, the employees, the level's task, the goals, and the values scripts read.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "WorldRig.h"
#include "data/AssetLoaders.h"
#include "gamedata/LevelStats.h"
#include "render/ImageSurface.h"
#include "world/GridFilters.h"

namespace {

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
    std::string list = "<assets><dynamic path=\"images/dynamic\"/><game/>";
    for (const char* type : {"shopper", "browser"})
        for (int i = 0; i < 20; ++i)
            list += std::string("<image path=\"images/dynamic/customers\" name=\"") + type + "_" +
                    std::to_string(i) + "\"/>";
    return list + "<image path=\"images/dynamic/staff\" name=\"clerk_0\"/></assets>";
}

// Image loading that waits until it is let through, so a test can hold the loader thread inside
// an asset while it acts on the main thread.
class LoaderGate {
public:
    LoaderGate() {
        AssetLoaders loaders = CurrentAssetLoaders();
        loaders.createImage = [this](const ImageDefinition&) -> Image* {
            ++m_entered;
            std::unique_lock<std::mutex> lock(m_lock);
            m_changed.wait(lock, [this] { return m_open; });
            ++m_made;
            return new ImageSurface();
        };
        m_previous = SetAssetLoaders(std::move(loaders));
        AssetManager::ForgetAll();
        WriteScratchFile("properties/assets.xml", CustomerAssets());
        WorkingFolder here(ScratchFolder());
        AssetManager(false).Load();
    }
    ~LoaderGate() {
        Open();
        AssetManager::ForgetAll();
        SetAssetLoaders(m_previous);
    }
    LoaderGate(const LoaderGate&) = delete;
    LoaderGate& operator=(const LoaderGate&) = delete;

    void Open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }
    // Until the loader thread is inside its first image.
    void AwaitFirstImage() const {
        for (int i = 0; i < 5000 && m_entered == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_GT(m_entered.load(), 0);
    }
    int Made() const { return m_made; }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    std::atomic<int> m_entered{0};
    std::atomic<int> m_made{0};
    AssetLoaders m_previous;
};

int LoadedCustomerImages() {
    int loaded = 0;
    for (const std::wstring type : {L"shopper", L"browser"})
        for (int i = 0; i < 20; ++i) loaded += AssetManager::GetImage(type + L"_" + std::to_wstring(i)) != nullptr;
    return loaded;
}

// Counts the level tasks the grid makes, and the actions that reach it from below.
class CountingGrid final : public CorvaneGrid {
public:
    Task* CreateTask(const std::wstring& name) override {
        if (name == GetLevel()->name) ++levelTasks;
        return CorvaneGrid::CreateTask(name);
    }
    int levelTasks = 0;
};

// Keeps the actions raised below it.
class ActionProbe final : public AnimationWidget {
public:
    ActionProbe() : AnimationWidget(L"", 0, 0, false) {}
    void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue&) override {
        actions.push_back(action + L" " + parameter);
    }
    std::vector<std::wstring> actions;
};

struct DayTest : testing::Test {
    WorldRig rig{kShop, false, kShopItems};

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
        for (int i = 0; i < 5000 && grid->IsLoaderPending(); ++i) {
            rig.Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(grid->IsLoaderPending());
    }
};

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
    EXPECT_TRUE(grid->IsLoaderPending());
    TickUntilLoaded(grid);
    EXPECT_EQ(grid->levelTasks, 2) << "the level's task starts again once the customers are loaded";
    EXPECT_EQ(LoadedCustomerImages(), 40);
    EXPECT_EQ(AssetManager::GetImage(L"clerk_0"), nullptr) << "only the expected customers' assets";
    ASSERT_NE(grid->GetTaskSequence(), nullptr);
    ASSERT_NE(grid->GetTaskSequence()->GetCurrent(), nullptr);
    EXPECT_EQ(grid->GetTaskSequence()->GetCurrent()->GetName(), L"shop");
    EXPECT_EQ(grid->GetTaskSequence()->GetPending().size(), 0u) << "the old level task was cleared";

    grid->AddItem(L"shopper", 0, 3, 0, L"");
    grid->AddItem(L"browser", 1, 3, 0, L"");
    grid->AddItem(L"shopper", 2, 3, 0, L"");
    rig.Tick();
    grid->StopDay();
    EXPECT_EQ(Count(grid, L"customer"), 0);
    EXPECT_EQ(Count(grid, L"employee"), 1);
    EXPECT_EQ(rig.Level().day, 2);
    EXPECT_EQ(grid->GetProperty(L"is_day"), PropertyValue(false));
    EXPECT_EQ(LoadedCustomerImages(), 0) << "the customers' assets are released";
    EXPECT_EQ(grid->levelTasks, 3);
    rig.Tick();
    EXPECT_EQ(grid->levelTasks, 3) << "a stopped day takes up no loader end";
    EXPECT_EQ(grid->GetItems().size(), 4u) << "rack, vase, crate and the clerk";
}

// Whatever ends a day early waits for the loader before the assets go: an image the loader made
// after the release would stay loaded for ever.
struct InterruptCase {
    const char* name;
    std::function<CorvaneGrid*(DayTest&)> make;
    std::function<void(DayTest&, CorvaneGrid*)> interrupt;
    int loadedAfter;  // images resident once everything has settled
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.name; }

CorvaneGrid* InTree(DayTest& t) { return t.AddGrid(); }
CorvaneGrid* Loose(DayTest&) { return new CorvaneGrid(); }

const InterruptCase kInterruptCases[] = {
    {"stop_day", InTree, [](DayTest&, CorvaneGrid* grid) { grid->StopDay(); }, 0},
    {"removed_from_tree", InTree,
     [](DayTest& t, CorvaneGrid* grid) {
         t.rig.app.widgets->RemoveWidget(grid);
         t.rig.app.app.FlushDeferredDeletes();
     },
     0},
    {"destroyed", Loose, [](DayTest&, CorvaneGrid* grid) { delete grid; }, 0},
    {"second_start_day", InTree, [](DayTest&, CorvaneGrid* grid) { grid->StartDay(); }, 40},
};

class LoaderInterruptTest : public DayTest, public testing::WithParamInterface<InterruptCase> {};

TEST_P(LoaderInterruptTest, WaitsForTheLoaderBeforeReleasing) {
    const InterruptCase& c = GetParam();
    LoaderGate gate;
    CorvaneGrid* grid = c.make(*this);
    grid->StartDay();
    gate.AwaitFirstImage();
    // Lets the held image through only once the main thread is already waiting for the loader.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        gate.Open();
    });
    c.interrupt(*this, grid);
    opener.join();
    EXPECT_EQ(gate.Made(), 1) << "the loader stopped after the image it was in";
    if (c.loadedAfter == 0) {
        EXPECT_EQ(LoadedCustomerImages(), 0);
        return;
    }
    EXPECT_EQ(LoadedCustomerImages(), 0) << "the first day's set is released before the second loads";
    TickUntilLoaded(grid);
    EXPECT_EQ(LoadedCustomerImages(), c.loadedAfter);
}

INSTANTIATE_TEST_SUITE_P(Cases, LoaderInterruptTest, testing::ValuesIn(kInterruptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DayQuietTest, ALevelWithoutCustomersRestartsItsTaskOnTheNextUpdate) {
    WorldRig rig{kQuietShop, false, kShopItems};
    auto* grid = new CountingGrid();
    rig.app.widgets->AddWidget(grid);
    grid->StartItems();
    grid->SetWaitForLoader(true);
    for (int day = 0; day < 3; ++day) {
        grid->StartDay();
        const int before = grid->levelTasks;
        rig.Tick();
        EXPECT_FALSE(grid->IsLoaderPending());
        EXPECT_EQ(grid->levelTasks, before + 1);
        EXPECT_TRUE(grid->GetCustomerAssets().IsEmpty());
        grid->StopDay();
    }
    EXPECT_EQ(rig.Level().day, 4);
}

TEST_F(DayTest, PropsAndTheMouse) {
    CorvaneGrid* grid = AddGrid();
    auto byCategory = [&](const wchar_t* category) {
        AcceptItemByCategory filter(category);
        return grid->FindItem(&filter, false);
    };
    GridItem* rack = byCategory(L"shelf");
    GridItem* vase = byCategory(L"ornament");
    GridItem* crate = byCategory(L"decoration");
    GridItem* clerk = byCategory(L"employee");
    ASSERT_TRUE(rack && vase && crate && clerk);
    const bool clerkMouse = clerk->IsMouseVisible(), clerkDrag = clerk->IsDraggable();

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

TEST_F(DayTest, TheDayTimerIsAnimatableAndAMetGoalIsRaisedOnce) {
    auto* probe = new ActionProbe();
    rig.app.widgets->AddWidget(probe);
    auto* grid = new CorvaneGrid();
    probe->AddWidget(grid);
    int bits = 0;
    float* timer = grid->FindAnimatableProperty(L"day_timer", bits);
    ASSERT_NE(timer, nullptr);
    *timer = 0.25f;
    EXPECT_EQ(grid->GetProperty(L"day_timer"), PropertyValue(0.25f));
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(probe->actions, std::vector<std::wstring>{L"complete_goal few"});
    EXPECT_TRUE(rig.Level().goals[0]->completed);
}

TEST_F(DayTest, SavingKeepsEmployeesOutOfTheLevelsItems) {
    CorvaneGrid* grid = AddGrid();
    ASSERT_EQ(Count(grid, L"employee"), 1);
    grid->SaveToLevel();
    ASSERT_EQ(rig.Level().items.size(), 3u);
    for (const auto& record : rig.Level().items) EXPECT_NE(record->type, L"clerk");
    EXPECT_EQ(Count(grid, L"employee"), 1) << "placed again after the save";
    EXPECT_EQ(rig.Level().styles.size(), 6u);
}

TEST_F(DayTest, ShelvesAreCounted) {
    CorvaneGrid* grid = AddGrid();
    grid->AddItem(L"rack", 4, 2, 0, L"");
    EXPECT_EQ(grid->GetProperty(L"shelves"), PropertyValue(2));
}

}  // namespace
