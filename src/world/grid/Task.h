#pragma once
#include <deque>
#include <string>
#include <string_view>

#include "ui/script/AnimationWidget.h"

class TaskOwner;
class TaskSequence;

// A named piece of scripted work: it plays the library's "<name>_start", "<name>_update",
// "<name>_finish", "<name>_pause" and "<name>_resume" animations, each only when defined. Tasks
// run one at a time in their owner's sequence, which ticks them; "_update" plays again whenever
// the task's script is idle, so it is the task's loop body.
class Task : public AnimationWidget {
public:
    // The vocabulary every task answers ("add-task", "finish-task"), registered at start-up.
    static constexpr std::wstring_view kVocabulary = L"task";

    Task(std::wstring name, TaskOwner* owner);

    // Widget and AnimationWidget.
    void Update() override;
    // Busy when its next tick plays a step: it is done and its sequence ends it, or its script has
    // run out (or persists) and "_update" plays again; otherwise as its script.
    int OwnQuietTicks() const override;
    void OnAnimationFinished() override;

    virtual bool IsFinished() const { return m_finished; }
    virtual void Tick();
    virtual void Start();
    virtual void Finish();
    virtual void Pause();
    virtual void Resume();

    const std::wstring& GetName() const { return m_name; }
    // The sequence that holds the task; null for one in none (a root sequence).
    TaskSequence* GetSequence() const { return m_sequence; }
    TaskOwner* GetOwner() const { return m_owner; }
    float GetPriority() const { return m_priority; }
    bool IsTaskPaused() const { return m_paused; }
    // As "finish-task" does: the sequence finishes the task at its next tick.
    void SetFinished() { m_finished = true; }

protected:
    // Plays "<name><suffix>" when the library defines it.
    bool PlayStep(std::wstring_view suffix);

private:
    friend class TaskSequence;

    std::wstring m_name;
    TaskSequence* m_sequence = nullptr;
    TaskOwner* m_owner;
    float m_priority = 0.5f;
    bool m_paused = false;
    bool m_finished = false;
    // Set by Finish: the task leaves its sequence when its script ends.
    bool m_removeWhenFinished = false;
};

// The tasks of one owner: the current one and the pending ones by priority, highest first, equal
// priorities in order of arrival. A more urgent task interrupts the current one, which goes back
// to the front of the list and is started again once it comes up. The tasks are the sequence's
// child widgets; a sequence plays no scripts of its own.
class TaskSequence : public Task {
public:
    explicit TaskSequence(TaskOwner* owner);

    // WidgetContainer: a task that leaves by any road is forgotten.
    void RemoveWidget(Widget* widget) override;

    bool IsFinished() const override { return !m_current && m_pending.empty(); }
    void Tick() override;
    // Busy when its next tick ends the current task or starts a pending one; the current task, a
    // child, answers for its own.
    int OwnQuietTicks() const override;
    void Start() override {}
    void Finish() override { RemoveSelf(); }
    void Pause() override;
    void Resume() override;

    // Priorities above 1.0 are stored as 1.0, after the task found its place.
    void AddTask(Task* task, float priority);
    // Removes every task; only an already finished current task is finished.
    void Clear();

    Task* GetCurrent() const { return m_current; }
    const std::deque<Task*>& GetPending() const { return m_pending; }

private:
    std::deque<Task*> m_pending;
    Task* m_current = nullptr;
};

// Whatever owns tasks: the grid and its items. The root sequence is a child widget of the
// container it was started in, which owns it; until then the owner takes no tasks.
class TaskOwner {
public:
    virtual ~TaskOwner() = default;

    // Not adopted without a root sequence: the task is deleted instead.
    virtual void AddTask(Task* task, float priority);
    // A new task of this owner, in no sequence yet.
    [[nodiscard]] virtual Task* CreateTask(const std::wstring& name);
    virtual void ClearTasks();
    virtual void PauseTasks();
    virtual void ResumeTasks();

    // A new, empty root sequence in the container, in place of the one there was.
    void StartTaskSequence(WidgetContainer& container);
    void DeleteTaskSequence();
    // Null until started, and once it is gone.
    TaskSequence* GetTaskSequence() const;

private:
    // The root as it was when made: checked among the live widgets before use.
    TaskSequence* m_root = nullptr;
    const Widget* m_rootWidget = nullptr;
    int m_rootId = 0;
};

// The library defines "<name>_start" or "<name>_update": a task of that name can do something.
bool TaskExists(const std::wstring& name);
