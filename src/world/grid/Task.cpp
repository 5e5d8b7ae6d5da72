/*
 * Runs scripted tasks one at a time. A task turns each stage of its life into playing an animation
 * named after it, and a sequence, itself a task, picks whose turn it is. A sequence held by no
 * other ticks itself from Update and passes the tick down to its current task. Ending takes two
 * stages: a sequence tick sees the finished flag and calls Finish, and the end of the closing
 * script removes the task. An owner must start its root sequence before it is given tasks.
 */
#include "world/grid/Task.h"

#include <algorithm>

#include "ui/script/AnimationLibrary.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/UiHost.h"
#include "world/grid/WorldPlayedNames.h"

// ---- Task ----

Task::Task(std::wstring name, TaskOwner* owner) : AnimationWidget(L"", 0, 0, false), m_name(std::move(name)), m_owner(owner) {
    SetScriptVocabulary(kVocabulary);
}

bool Task::PlayStep(std::wstring_view suffix) {
    const std::wstring script = m_name + std::wstring(suffix);
    if (!AnimationStats::HasAnimation(script)) return false;
    PlayAnimationByName(script);
    return true;
}

void Task::Update() {
    AnimationWidget::Update();
    // A task in a sequence is ticked by it, so a paused sequence freezes its tasks' logic.
    if (!m_sequence) Tick();
}

// Tests the same idle-or-persisting condition as Tick, so the two must change together; otherwise
// an "_update" that is due could be slept through.
int Task::OwnQuietTicks() const {
    if (m_finished) return 0;
    const bool idle = GetWaitState() == kNotWaiting && IsScriptDone();
    if ((idle || GetWaitState() == kPersisting) && AnimationStats::HasAnimation(m_name + world_names::TaskStep(L"_update"))) return 0;
    return AnimationWidget::OwnQuietTicks();
}

void Task::OnAnimationFinished() {
    if (m_removeWhenFinished) {
        RemoveSelf();
        return;
    }
    AnimationWidget::OnAnimationFinished();
}

void Task::Tick() {
    const bool idle = GetWaitState() == kNotWaiting && IsScriptDone();
    if (idle || GetWaitState() == kPersisting) PlayStep(world_names::TaskStep(L"_update"));
}

void Task::Start() { PlayStep(world_names::TaskStep(L"_start")); }

void Task::Finish() {
    // Set before anything plays, because OnAnimationFinished reads it to tell the closing script's
    // end from that of an ordinary step.
    m_removeWhenFinished = true;
    if (!PlayStep(world_names::TaskStep(L"_finish"))) FinishAnimation();
}

void Task::Pause() {
    m_paused = true;
    if (!PlayStep(world_names::TaskStep(L"_pause"))) StopAnimation();
}

// Unlike Pause this has no fallback: without a "_resume" script nothing plays here, and the task
// goes on through the "_update" of its later ticks.
void Task::Resume() {
    m_paused = false;
    PlayStep(world_names::TaskStep(L"_resume"));
}

bool TaskExists(const std::wstring& name) {
    return AnimationStats::HasAnimation(name + world_names::TaskStep(L"_start")) ||
           AnimationStats::HasAnimation(name + world_names::TaskStep(L"_update"));
}

// ---- TaskSequence ----
//
// Every step that plays a script may run scripts that add, finish or remove tasks of this very
// sequence before it returns, so the sequence's state is settled before each such call.

TaskSequence::TaskSequence(TaskOwner* owner) : Task(std::wstring(), owner) {}

void TaskSequence::RemoveWidget(Widget* widget) {
    // The sequence forgets the task before the base class lets it go. If it was the current one,
    // the next tick finds the place free and starts the first pending task.
    if (widget == m_current) m_current = nullptr;
    std::erase_if(m_pending, [widget](const Task* task) { return task == widget; });
    if (auto* task = dynamic_cast<Task*>(widget); task && task->m_sequence == this) task->m_sequence = nullptr;
    Task::RemoveWidget(widget);
}

void TaskSequence::Tick() {
    if (IsTaskPaused()) return;
    if (Task* current = m_current) {
        if (current->IsFinished()) {
            // The place is freed before Finish, so a task added by the closing script starts at
            // once. The finished task keeps its m_sequence until it is removed, so its own Update
            // does not tick it and "_update" cannot cut into "_finish".
            m_current = nullptr;
            current->Finish();
        } else {
            current->Tick();
        }
    }
    // Tested afresh, since the calls above may have filled or emptied the place. With A finished
    // and B, C pending, this one tick ends A and starts B, while C waits.
    if (!m_current && !m_pending.empty()) {
        Task* next = m_pending.front();
        m_pending.pop_front();
        m_current = next;
        next->Start();
    }
}

int TaskSequence::OwnQuietTicks() const {
    const bool due = m_current ? m_current->IsFinished() : !m_pending.empty();
    return due && !IsTaskPaused() ? 0 : AnimationWidget::OwnQuietTicks();
}

void TaskSequence::Pause() {
    Task::m_paused = true;
    if (m_current) m_current->Pause();
}

void TaskSequence::Resume() {
    Task::m_paused = false;
    if (m_current) m_current->Resume();
}

void TaskSequence::AddTask(Task* task, float priority) {
    if (!task || task->m_sequence) return;
    // Neither a start nor an update script: the task could never finish, and would hold every
    // task behind it for good.
    if (!dynamic_cast<TaskSequence*>(task) && !TaskExists(task->GetName())) {
        WriteScriptOutput(ScriptOutputKind::kWarning, L"TaskSequence: the task '" + task->GetName() +
                                                          L"' has neither a '_start' nor an '_update' animation; "
                                                          L"it is not added, since it could never finish");
        if (!task->GetParent()) GetUiHost().DeleteLater(task);
        return;
    }
    // The cap applies to the stored value, while the comparisons below use the raw argument: a
    // task added with 5.0 interrupts a current 1.0, is stored as 1.0, and can itself be
    // interrupted by a later 2.0.
    task->m_priority = std::min(priority, 1.0f);
    task->m_sequence = this;
    AddWidget(task);
    if (!m_current) {
        m_current = task;
        task->Start();
        return;
    }
    if (m_current->GetPriority() < priority) {
        Task* interrupted = m_current;
        m_pending.push_front(interrupted);
        m_current = task;
        interrupted->Pause();
        // The "_pause" script may have put a still more urgent task in this place; then this one
        // is already back among the pending and starts when its turn comes.
        if (m_current == task) task->Start();
        return;
    }
    // Looks for the first strictly lower priority, which keeps equals in order of arrival: a new
    // 0.5 among 0.9, 0.5, 0.2 goes just before the 0.2.
    const auto place = std::find_if(m_pending.begin(), m_pending.end(),
                                    [priority](const Task* pending) { return pending->GetPriority() < priority; });
    m_pending.insert(place, task);
}

void TaskSequence::Clear() {
    // Moved to a local list because each RemoveSelf leads to RemoveWidget, which erases from
    // m_pending.
    const std::deque<Task*> pending = std::move(m_pending);
    m_pending.clear();
    for (Task* task : pending) task->RemoveSelf();
    if (Task* current = m_current) {
        m_current = nullptr;
        if (current->IsFinished()) {
            current->Finish();
        } else {
            current->Pause();
        }
        current->RemoveSelf();
    }
}

// ---- TaskOwner ----

void TaskOwner::AddTask(Task* task, float priority) {
    if (TaskSequence* root = GetTaskSequence()) {
        root->AddTask(task, priority);
    } else if (task && !task->GetParent()) {
        // Not adopted: nothing else would ever free it.
        GetUiHost().DeleteLater(task);
    }
}

Task* TaskOwner::CreateTask(const std::wstring& name) { return new Task(name, this); }

void TaskOwner::ClearTasks() {
    if (TaskSequence* root = GetTaskSequence()) root->Clear();
}

void TaskOwner::PauseTasks() {
    if (TaskSequence* root = GetTaskSequence()) root->Pause();
}

void TaskOwner::ResumeTasks() {
    if (TaskSequence* root = GetTaskSequence()) root->Resume();
}

void TaskOwner::StartTaskSequence(WidgetContainer& container) {
    DeleteTaskSequence();
    auto* root = new TaskSequence(this);
    m_root = root;
    m_rootWidget = root;
    m_rootId = root->m_id;
    container.AddWidget(root);
}

void TaskOwner::DeleteTaskSequence() {
    TaskSequence* root = GetTaskSequence();
    // Cleared first, so a task handed to the owner by a script that runs during the clearing is
    // turned away instead of joining a sequence about to go.
    m_root = nullptr;
    if (!root) return;
    root->Clear();
    root->RemoveSelf();
}

TaskSequence* TaskOwner::GetTaskSequence() const {
    // A new widget may sit at a freed root's address, so being live is not enough and the id must
    // match too.
    return m_rootWidget && IsLiveWidget(m_rootWidget) && m_rootWidget->m_id == m_rootId ? m_root : nullptr;
}
