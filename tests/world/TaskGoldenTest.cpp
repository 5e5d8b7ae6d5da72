// Each row plays tests/fixtures/world/tasks/<name>.xml: an owner widget starts its root task
// sequence and adds the task "main" at the row's priority, the tree is ticked, the owner's tasks
// are paused and resumed at the row's ticks, and what the scripts printed, the warnings, every
// call a task received (with its priority and paused flag), every task deleted and the sequence
// at the end are compared with <name>.expected.
//
// The command rows play tests/fixtures/world/commands/<name>.xml the same way on a shop grid built
// from commands/levels.xml: the task "main" of the grid or of one of its items runs, and the items,
// the tiles and the variables of the owner's tasks at the end are compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "WorldRig.h"
#include "core/StringUtil.h"
#include "support/ScriptTables.h"
#include "support/ScriptTranscript.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "world/shop/CorvaneGridTask.h"
#include "world/shop/CorvaneGridTaskCommands.h"
#include "world/shop/Customer.h"
#include "world/shop/Employee.h"
#include "world/grid/GridTaskCommands.h"
#include "world/shop/Reminder.h"
#include "world/shop/Shelf.h"
#include "world/grid/Task.h"
#include "world/grid/TaskCommands.h"
#include "support/HostScopes.h"

namespace {

const std::string kFixtures = std::string(CORVANE_FIXTURES) + "/world/tasks/";

ScriptTranscript* gTranscript = nullptr;

class TaskGame final : public GameApp {
public:
    TaskGame() : GameApp("Tasks", "1.0", 640, 480) { GetScriptVocabularies().Register(TaskScriptVocabulary()); }
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string Describe(const Task& task) {
    return "'" + WideToNarrow(task.GetName()) + "' " + Number(task.GetPriority()) +
           (task.IsTaskPaused() ? " paused" : "");
}

// Reports every call of the task's life.
class ProbeTask final : public Task {
public:
    ProbeTask(const std::wstring& name, TaskOwner* owner) : Task(name, owner) { SetIdName(name); }
    ~ProbeTask() override {
        if (gTranscript) gTranscript->Add("deleted '" + WideToNarrow(GetName()) + "'");
    }
    void Start() override { Log("start"); Task::Start(); }
    void Finish() override { Log("finish"); Task::Finish(); }
    void Pause() override { Log("pause"); Task::Pause(); }
    void Resume() override { Log("resume"); Task::Resume(); }

private:
    void Log(const char* call) {
        if (gTranscript) gTranscript->Add(std::string(call) + " " + Describe(*this));
    }
};

class OwnerWidget final : public Widget, public TaskOwner {
public:
    Task* CreateTask(const std::wstring& name) override { return new ProbeTask(name, this); }
};

enum class Setup {
    kRooted,
    // No root sequence: "main" is offered all the same, and a task outside any sequence runs.
    kNoRoot,
};

struct TaskCase {
    const char* name;
    int ticks;
    float mainPriority = 0.5f;
    Setup setup = Setup::kRooted;
    int pauseTick = 0;
    int resumeTick = 0;
};

void PrintTo(const TaskCase& c, std::ostream* os) { *os << c.name; }

const TaskCase kTaskCases[] = {
    {"pending_order", 2, 1.0f},
    {"interrupt_restart", 6, 1.0f},
    {"finish_paused", 7, 0.5f, Setup::kRooted, 2, 5},
    {"update_replayed", 12},
    {"no_root", 3, 0.5f, Setup::kNoRoot},
    {"replace_own_script", 4},
};

void AddSequenceLines(ScriptTranscript& transcript, const TaskSequence& sequence) {
    auto add = [&](const char* what, const Task& task) {
        transcript.AddUntimed(std::string(what) + " " + Describe(task));
        AddVariableLines(transcript, task.GetVariables(), "  var ");
    };
    if (sequence.GetCurrent()) {
        add("current", *sequence.GetCurrent());
    } else {
        transcript.AddUntimed("no current task");
    }
    for (const Task* task : sequence.GetPending()) add("pending", *task);
}

class TaskGolden : public testing::TestWithParam<TaskCase> {};

TEST_P(TaskGolden, MatchesExpected) {
    const TaskCase& c = GetParam();
    ScriptTranscript transcript;
    gTranscript = &transcript;
    SavedScriptTables tables;
    transcript.CaptureOutput(tables);
    {
        TaskGame game;
        AppHosts hosts{game};
        WidgetScriptObjects objects;
        tables.SetScriptObjects(&objects);
        WidgetManager& manager = *game.GetWidgetManager();
        AnimationStats library(false, nullptr, std::string(c.name) + ".xml", kFixtures, &game.GetScriptVocabularies());
        auto* owner = new OwnerWidget();
        manager.AddWidget(owner);
        if (c.setup == Setup::kRooted) owner->StartTaskSequence(*owner);
        owner->AddTask(owner->CreateTask(L"main"), c.mainPriority);
        if (c.setup == Setup::kNoRoot) {
            auto* loose = new ProbeTask(L"loose", owner);
            owner->AddWidget(loose);
            loose->Start();
        }
        game.FlushDeferredDeletes();
        for (transcript.tick = 1; transcript.tick <= c.ticks; ++transcript.tick) {
            if (transcript.tick == c.pauseTick) owner->PauseTasks();
            if (transcript.tick == c.resumeTick) owner->ResumeTasks();
            manager.UpdateWidgets();
            manager.UpdateFrameSmooth(1.0f);
            game.FlushDeferredDeletes();
        }
        transcript.tick = c.ticks;
        if (const TaskSequence* root = owner->GetTaskSequence()) {
            AddSequenceLines(transcript, *root);
        } else {
            transcript.AddUntimed("no root sequence");
        }
        gTranscript = nullptr;
        manager.RemoveAllWidgets(true, true);
        game.FlushDeferredDeletes();
        tables.SetScriptObjects(nullptr);
    }
    ExpectTranscript(transcript, kFixtures + c.name + ".expected");
}

INSTANTIATE_TEST_SUITE_P(Cases, TaskGolden, testing::ValuesIn(kTaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

const std::string kCommandFixtures = std::string(CORVANE_FIXTURES) + "/world/commands/";

enum class Runner {
    kOwner,      // the task the owner creates
    kPlainGrid,  // a shop task on a grid that is not the shop's
};

struct CommandCase {
    const char* name;
    int ticks;
    // The item type whose first item owns "main"; the grid when null.
    const char* owner = nullptr;
    Runner runner = Runner::kOwner;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

const CommandCase kCommandCases[] = {
    {"grid_commands", 2},
    {"type_list_match_all", 2},
    {"col_row_prefer", 2},
    {"building_door", 2},
    {"door_alone", 2},
    {"set_orientation", 2, "bench"},
    {"face_direction", 2, "bench"},
    {"failed_search_erases", 2},
    {"find_nearby", 2},
    {"walk_and_stop", 30, "porter"},
    {"customer_commands", 2},
    {"employee_commands", 2},
    {"reminders", 2},
    {"reminders_plain_grid", 2, nullptr, Runner::kPlainGrid},
    {"outfit_prefer", 2},
    {"outfit_bounds", 2},
    {"alert_variables", 3},
};

// Items are named after their type and their rank among items of that type, as they come.
void NameItems(const Grid& grid, std::map<std::wstring, int>& counts) {
    for (GridItem* item : grid.GetItems()) {
        if (item->GetIdName().empty()) item->SetIdName(item->GetType() + std::to_wstring(++counts[item->GetType()]));
    }
}

// What the shop's items hold beyond their place: a shelf's stock, a customer's wishes.
std::string Details(GridItem& item) {
    if (const auto* shelf = dynamic_cast<const Shelf*>(&item))
        return " holds '" + WideToNarrow(shelf->GetOutfit()) + "' " + std::to_string(shelf->GetQuantity()) + "/" +
               std::to_string(shelf->GetCapacity());
    if (auto* customer = dynamic_cast<Customer*>(&item)) {
        std::string text = " wears '" + WideToNarrow(customer->GetOutfit()) + "' desires";
        for (const std::wstring& desire : customer->GetDesires()) text += " " + WideToNarrow(desire);
        text += " satisfaction";
        for (const auto& [name, value] : customer->GetSatisfaction()) text += " " + WideToNarrow(name) + "=" + std::to_string(value);
        return text;
    }
    if (auto* employee = dynamic_cast<Employee*>(&item)) {
        std::string text = " skills";
        for (const auto& [name, value] : employee->GetSkill()) text += " " + WideToNarrow(name) + "=" + std::to_string(value);
        return text;
    }
    return "";
}

void AddGridLines(ScriptTranscript& transcript, Grid& grid) {
    for (GridItem* item : grid.GetItems()) {
        const TilePoint p = item->GetTilePosition();
        transcript.AddUntimed("item " + WideToNarrow(item->GetIdName()) + " at " + std::to_string(p.x) + "," +
                              std::to_string(p.y) + " orientation " + std::to_string(item->GetOrientation()) +
                              " action '" + WideToNarrow(item->GetAction()) + "'" + Details(*item));
    }
    for (int y = 0; y < grid.GetRows(); ++y) {
        std::wstring materials, states;
        for (int x = 0; x < grid.GetCols(); ++x) {
            materials += grid.GetTile(x, y)->material;
            states += grid.GetTile(x, y)->state;
        }
        transcript.AddUntimed("tiles " + WideToNarrow(materials) + " " + WideToNarrow(states));
    }
    if (!grid.GetParent()) return;
    for (Widget* widget : grid.GetParent()->GetChildren()) {
        if (const auto* reminder = dynamic_cast<const Reminder*>(widget)) {
            const auto* target = dynamic_cast<const DynamicWidget*>(reminder->GetTarget());
            transcript.AddUntimed("reminder over " + (target ? "'" + WideToNarrow(target->GetIdName()) + "'" : "nothing"));
        }
    }
}

// A shop grid built from commands/levels.xml, with the scripts of commands/<name>.xml and the
// grid's and the shop's command vocabularies.
class CommandScene {
public:
    CommandScene(const std::string& name, Runner runner)
        : rig(ReadTranscriptFile(kCommandFixtures + "levels.xml"), true,
              ReadTranscriptFile(kCommandFixtures + "items.xml")) {
        ScriptVocabularies& vocabularies = rig.app.app.GetScriptVocabularies();
        for (const ScriptVocabulary* vocabulary :
             {&TaskScriptVocabulary(), &GridTaskScriptVocabulary(), &CorvaneGridTaskScriptVocabulary()})
            vocabularies.Register(*vocabulary);
        rig.tables.SetScriptObjects(&objects);
        library = std::make_unique<AnimationStats>(false, nullptr, name + ".xml", kCommandFixtures, &vocabularies);
        {
            // The crate shows the floor cels: alerts over it have a frame to centre on.
            WorkingFolder content(CORVANE_SOURCE_DIR "/content");
            Image* crate = AssetManager::GetOrLoadImage(L"crate", "images/shop/tile_materials");
            if (crate) crate->m_columns = 8;
        }
        if (runner == Runner::kPlainGrid) {
            grid = new Grid();
            rig.app.widgets->AddWidget(grid);
        } else {
            grid = rig.AddGrid();
        }
        grid->SetIdName(L"grid");
    }
    ~CommandScene() {
        rig.app.widgets->RemoveAllWidgets(true, false);
        rig.app.app.FlushDeferredDeletes();
        rig.tables.SetScriptObjects(nullptr);
    }
    void Update() {
        rig.app.app.UpdateOnce();
        rig.app.app.UpdateSmooth(1.0f);
        rig.app.app.FlushDeferredDeletes();
    }

    WorldRig rig;
    WidgetScriptObjects objects;
    std::unique_ptr<AnimationStats> library;
    Grid* grid = nullptr;
};

class CommandGolden : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandGolden, MatchesExpected) {
    const CommandCase& c = GetParam();
    ScriptTranscript transcript;
    {
        CommandScene scene(c.name, c.runner);
        transcript.CaptureOutput(scene.rig.tables);
        ASSERT_NE(AssetManager::GetImage(L"crate"), nullptr);
        Grid* grid = scene.grid;
        std::map<std::wstring, int> counts;
        NameItems(*grid, counts);
        TaskOwner* owner = grid;
        if (c.owner) {
            for (GridItem* item : grid->GetItems()) {
                if (item->GetType() == NarrowToWide(c.owner)) {
                    owner = item;
                    break;
                }
            }
            ASSERT_NE(owner, grid) << "no item of type " << c.owner;
        }
        owner->AddTask(c.runner == Runner::kPlainGrid ? new CorvaneGridTask(L"main", grid, grid) : owner->CreateTask(L"main"),
                       0.5f);
        for (transcript.tick = 1; transcript.tick <= c.ticks; ++transcript.tick) {
            scene.Update();
            NameItems(*grid, counts);
        }
        transcript.tick = c.ticks;
        AddGridLines(transcript, *grid);
        if (const TaskSequence* root = owner->GetTaskSequence()) AddSequenceLines(transcript, *root);
    }
    ExpectTranscript(transcript, kCommandFixtures + c.name + ".expected");
}

// One step that asks for two thousand items makes them over several updates, as many as each
// update's budget affords, instead of holding one update for seconds.
TEST(CommandBudget, ThousandsOfItemsFromOneStepComeOverSeveralUpdates) {
    CommandScene scene("crowd_of_items", Runner::kOwner);
    Grid* grid = scene.grid;
    const size_t before = grid->GetItems().size();
    grid->AddTask(grid->CreateTask(L"main"), 0.5f);
    std::vector<size_t> made;
    size_t total = 0;
    while (total < 2000 && made.size() < 500) {
        scene.Update();
        made.push_back(grid->GetItems().size() - before - total);
        total += made.back();
    }
    EXPECT_EQ(total, 2000u) << "after " << made.size() << " updates";
    EXPECT_LE(*std::max_element(made.begin(), made.end()), 100u) << "items made in one update";
    EXPECT_GE(made.size(), 20u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CommandGolden, testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
