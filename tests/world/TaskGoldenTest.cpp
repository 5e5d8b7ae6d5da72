// Each row plays tests/fixtures/world/tasks/<name>.xml: an owner widget starts its root task
// sequence and adds the task "main" at the row's priority, the tree is ticked, the owner's tasks
// are paused and resumed at the row's ticks, and what the scripts printed, the warnings, every
// call a task received (with its priority and paused flag), every task deleted and the sequence
// at the end are compared with <name>.expected.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/StringUtil.h"
#include "support/ScriptTables.h"
#include "support/ScriptTranscript.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/WidgetScriptObjects.h"
#include "ui/widgets/WidgetManager.h"
#include "world/Task.h"
#include "world/TaskCommands.h"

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

}  // namespace
