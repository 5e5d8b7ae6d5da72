#include "world/grid/TaskCommands.h"

#include "ui/script/ScriptOutput.h"
#include "world/grid/Task.h"

namespace {

using enum ScriptGroup;

// "add-task": the owner makes a task of the evaluated "name"; every other attribute but
// "priority" (0.5 when absent) becomes a variable of it, evaluated here; it joins this task's
// sequence. The script waits when the new task took this one's place.
ScriptOutcome AddTask(ScriptCall& call) {
    auto* self = dynamic_cast<Task*>(&call.GetWidget());
    if (!self) return ScriptOutcome::kNotHandled;
    TaskSequence* sequence = self->GetSequence();
    TaskOwner* owner = self->GetOwner();
    if (!sequence || !owner) {
        WriteScriptOutput(ScriptOutputKind::kWarning, L"add-task: the task '" + self->GetName() +
                                                          L"' is in no sequence; the command is ignored");
        return ScriptOutcome::kNext;
    }
    const std::wstring name = call.GetStringParameter(L"name");
    const float priority = call.GetRealParameterOr(L"priority", 0.5f);
    Task* task = owner->CreateTask(name);
    if (!task) return ScriptOutcome::kNext;
    for (const auto& [attribute, expression] : call.GetCommand()->GetAttributes()) {
        if (attribute != L"name" && attribute != L"priority") task->SetVariable(attribute, self->Evaluate(expression));
    }
    const bool wasCurrent = sequence->GetCurrent() == self;
    sequence->AddTask(task, priority);
    return wasCurrent && sequence->GetCurrent() != self ? ScriptOutcome::kSuspend : ScriptOutcome::kNext;
}

// "finish-task": the sequence finishes this task and starts the next at once, unless it is paused.
ScriptOutcome FinishTask(ScriptCall& call) {
    auto* self = dynamic_cast<Task*>(&call.GetWidget());
    if (!self) return ScriptOutcome::kNotHandled;
    self->SetFinished();
    if (TaskSequence* sequence = self->GetSequence()) sequence->Tick();
    return ScriptOutcome::kSuspend;
}

// Both act on live tasks: the asset collector passes over them.
constexpr ScriptVerb kTaskCommands[] = {
    {L"add-task", kAlways, AddTask, {}, DryRun::kSkip},
    {L"finish-task", kAlways, FinishTask, {}, DryRun::kSkip},
};

}  // namespace

std::span<const ScriptVerb> TaskCommands() { return kTaskCommands; }

const ScriptVocabulary& TaskScriptVocabulary() {
    static const ScriptVocabulary vocabulary(std::wstring(Task::kVocabulary), {TaskCommands()});
    return vocabulary;
}
