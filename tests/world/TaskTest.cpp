// What owners do to their tasks outside the scripts: clearing the sequence, replacing and
// deleting the root, a task leaving by another road, and which names make a task.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "support/Files.h"
#include "support/ScriptTables.h"
#include "support/TempFolder.h"
#include "ui/GameApp.h"
#include "ui/TitleScreen.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/widgets/WidgetManager.h"
#include "world/grid/Task.h"
#include "world/grid/TaskCommands.h"
#include "support/HostScopes.h"

namespace {

using Calls = std::vector<std::string>;

class TaskGame final : public GameApp {
public:
    TaskGame() : GameApp("Tasks", "1.0", 640, 480) { GetScriptVocabularies().Register(TaskScriptVocabulary()); }
    TitleScreen* CreateLoadingScreen() override { return new TitleScreen(nullptr); }
};

// Writes "call name" for every call it receives.
class RecordingTask final : public Task {
public:
    RecordingTask(const std::wstring& name, TaskOwner* owner, Calls* calls) : Task(name, owner), m_calls(calls) {}
    void Start() override { Log("start"); }
    void Finish() override {
        Log("finish");
        Task::Finish();
    }
    void Pause() override { Log("pause"); }

private:
    void Log(const char* call) { m_calls->push_back(std::string(call) + " " + WideToNarrow(GetName())); }
    Calls* m_calls;
};

class OwnerWidget final : public Widget, public TaskOwner {
public:
    Calls calls;
    Task* CreateTask(const std::wstring& name) override { return new RecordingTask(name, this, &calls); }
};

// A library in which the tasks "a", "b" and "c" exist.
struct TaskScene {
    SavedScriptTables tables;
    TempFolder folder;
    TaskGame game;
    AppHosts hosts{game};
    WidgetManager& manager = *game.GetWidgetManager();
    OwnerWidget* owner = new OwnerWidget();

    TaskScene() {
        WriteFile(folder / "tasks.xml", R"(<animations>
            <animation name="a_start"/><animation name="b_update"/><animation name="c_start"/>
            <animation name="finish_only_finish"/></animations>)");
        AnimationStats(false, nullptr, "tasks.xml", folder.str());
        manager.AddWidget(owner);
        owner->StartTaskSequence(*owner);
    }
    ~TaskScene() {
        manager.RemoveAllWidgets(true, true);
        game.FlushDeferredDeletes();
    }
    Task* Add(const wchar_t* name, float priority) {
        Task* task = owner->CreateTask(name);
        owner->AddTask(task, priority);
        return task;
    }
};

TEST(TaskTest, ATaskExistsByItsStartOrUpdateScript) {
    TaskScene scene;
    EXPECT_TRUE(TaskExists(L"a"));
    EXPECT_TRUE(TaskExists(L"b"));
    EXPECT_FALSE(TaskExists(L"finish_only")) << "a finish script alone does nothing";
    EXPECT_FALSE(TaskExists(L"nonesuch"));
}

// Clearing removes the pending tasks unfinished, pauses an unfinished current one and finishes a
// finished one; every one goes through the deferred deletion.
TEST(TaskTest, ClearRemovesEveryTask) {
    TaskScene scene;
    Task* a = scene.Add(L"a", 0.5f);
    Task* b = scene.Add(L"b", 0.5f);
    scene.Add(L"c", 0.4f);
    TaskSequence* root = scene.owner->GetTaskSequence();
    ASSERT_EQ(root->GetCurrent(), a);
    scene.owner->ClearTasks();
    EXPECT_EQ(scene.owner->calls, (Calls{"start a", "pause a"}));
    EXPECT_TRUE(root->IsFinished());
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_TRUE(IsLiveWidget(b)) << "deleted only after the update";
    scene.game.FlushDeferredDeletes();
    EXPECT_FALSE(IsLiveWidget(b));

    scene.owner->calls.clear();
    Task* done = scene.Add(L"a", 0.5f);
    done->SetFinished();
    scene.owner->ClearTasks();
    EXPECT_EQ(scene.owner->calls, (Calls{"start a", "finish a"}));
    EXPECT_EQ(root->GetChildCount(), 0u);
    EXPECT_EQ(scene.owner->GetTaskSequence(), root) << "clearing keeps the sequence";
}

// A task that leaves its sequence by another road is forgotten there; the next one starts at the
// next tick.
TEST(TaskTest, ARemovedTaskLeavesItsSequence) {
    TaskScene scene;
    Task* a = scene.Add(L"a", 0.5f);
    Task* b = scene.Add(L"b", 0.5f);
    Task* c = scene.Add(L"c", 0.5f);
    TaskSequence* root = scene.owner->GetTaskSequence();
    b->RemoveSelf();
    EXPECT_EQ(root->GetPending().size(), 1u);
    a->RemoveSelf();
    EXPECT_EQ(root->GetCurrent(), nullptr);
    EXPECT_EQ(a->GetSequence(), nullptr);
    scene.manager.UpdateWidgets();
    EXPECT_EQ(root->GetCurrent(), c);
    EXPECT_EQ(scene.owner->calls, (Calls{"start a", "start c"}));
}

// A new root replaces the old one, whose tasks go with it; without a root the owner adopts nothing
// and deletes what it was given.
TEST(TaskTest, TheRootSequenceIsReplacedAndDeleted) {
    TaskScene scene;
    Task* a = scene.Add(L"a", 0.5f);
    TaskSequence* first = scene.owner->GetTaskSequence();
    scene.owner->StartTaskSequence(*scene.owner);
    TaskSequence* second = scene.owner->GetTaskSequence();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetParent(), scene.owner);
    scene.game.FlushDeferredDeletes();
    EXPECT_FALSE(IsLiveWidget(first));
    EXPECT_FALSE(IsLiveWidget(a));

    scene.owner->DeleteTaskSequence();
    EXPECT_EQ(scene.owner->GetTaskSequence(), nullptr);
    Task* stray = scene.Add(L"a", 0.5f);
    scene.owner->PauseTasks();
    scene.owner->ResumeTasks();
    scene.owner->ClearTasks();
    EXPECT_EQ(stray->GetParent(), nullptr);
    scene.game.FlushDeferredDeletes();
    EXPECT_FALSE(IsLiveWidget(stray));
    EXPECT_FALSE(IsLiveWidget(second));
}

}  // namespace
