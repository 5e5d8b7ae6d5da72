/*
 * Runs animation scripts on a widget: a script is a tree of commands, and the widget walks it with
 * a position, a stack of open lists and a stack of loops. PlayAnimation replaces the script,
 * CallAnimation queues one behind it, and RunScript executes commands until one waits, the budget
 * is spent or the script ends. UpdateSmooth polls waits and timeouts, while button, click and
 * removal callbacks can end a wait directly. Positions are raw pointers into shared records, so
 * pins keep those records alive, and a generation number tells an outer run that its script was
 * replaced.
 */
#include "ui/script/AnimationWidget.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <typeinfo>

#include "core/StringUtil.h"
#include "data/ExpressionProgram.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AssetCollector.h"
#include "ui/script/ButtonWidget.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/WidgetManager.h"

using namespace std::literals;

namespace {

// Shared by every animation widget. GetRunBudget hands the command limits to the manager's budget
// at each run, so a change takes hold with the next run.
ScriptLimits gLimits;
// Levels a new widget may bring below itself.
constexpr int kNewWidgetLevels = 8;

// Counts a scope in and out, on early returns and exceptions too. RunScript uses it on m_runDepth,
// which is above 0 while a command of this widget is on the stack.
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

}  // namespace


const ScriptLimits& GetScriptLimits() { return gLimits; }
void SetScriptLimits(const ScriptLimits& limits) { gLimits = limits; }

// The widget has no manager yet, so PlayAnimation only sets the position; the first command runs
// once OnAddedToManager is called.
AnimationWidget::AnimationWidget(const std::wstring& script, int x, int y, bool removeWhenFinished)
    : DynamicWidget(x, y, nullptr, 1.0f), m_layer(this), m_removeWhenFinished(removeWhenFinished) {
    DefineSelf();
    PlayAnimationByName(script);
}

// The empty name stands for no script and is exempt from the unknown-animation warning; the widget
// can be given a script later.
AnimationWidget::AnimationWidget(int x, int y, Image* image, float opacity)
    : DynamicWidget(x, y, image, opacity), m_layer(this) {
    DefineSelf();
    PlayAnimationByName(std::wstring());
}

AnimationWidget::~AnimationWidget() {
    // Children first, while this object can still take their removal callbacks. The manager holds
    // a raw listener pointer, which has to go as well.
    RemoveSpawnedObjects(true);
    if (m_clickManager) m_clickManager->RemoveClickListener(this);
}

// Lets expressions name their own widget. RemoveSpawnedObjects(true) clears this variable along
// with the others.
void AnimationWidget::DefineSelf() { SetVariable(L"self", WidgetValue(this)); }

// ---- Script control ----

void AnimationWidget::Pin(const std::shared_ptr<AnimationScript>& script) {
    if (!script) return;
    for (const auto& pinned : m_pins) {
        if (pinned == script) return;
    }
    // The position and the call frames are raw pointers into a record's command list. The pin
    // keeps that list alive when the library replaces or drops the record; one pin serves however
    // many calls of the same script.
    m_pins.push_back(script);
}

// Puts the record aside instead of freeing it. UpdateSmooth empties this list once no run of the
// widget is on the stack.
void AnimationWidget::RetirePin(std::shared_ptr<AnimationScript> script) {
    m_retiredPins.push_back(std::move(script));
    m_pinsRetired = true;
}

// Leaves the current script as the only pin. Frames into other scripts have to be cleared by then,
// as StopAnimation does, because their records live only until the next update.
void AnimationWidget::ReleasePins() {
    // A command of a released script may still be running up the stack: its record stays until
    // the next update.
    for (auto& pin : m_pins) {
        if (pin != m_script) RetirePin(std::move(pin));
    }
    m_pins.clear();
    if (m_script) m_pins.push_back(m_script);
}

// Replaces the script and everything queued behind it. The old run is stopped before the new
// position is set, as StopAnimation moves the position to the end of the script it finds.
void AnimationWidget::PlayAnimation(std::shared_ptr<AnimationScript> script) {
    StopAnimation();
    // A RunScript further up the stack compares this number after its command and returns when it
    // changed, instead of going on at a position that now belongs to another script.
    ++m_generation;
    // The command that asked for the change may itself belong to the old record, so the record
    // must outlive this call.
    if (m_script) RetirePin(m_script);
    m_script = std::move(script);
    ReleasePins();
    if (m_script) {
        EnterList(m_script->commands);
    } else {
        m_at = m_end = nullptr;
    }
    // An empty or null script goes to OnScriptEmpty and not to OnAnimationFinished, which only a
    // script that ran to its end, or FinishAnimation, reaches.
    if (m_at == m_end) {
        OnScriptEmpty();
        return;
    }
    // False, because the command at the position has not run yet. Without a manager the start is
    // left to OnAddedToManager.
    if (GetManager()) RunScript(false);
}

std::shared_ptr<AnimationScript> AnimationWidget::FindAnimation(const std::wstring& name) {
    bool known = false;
    std::shared_ptr<AnimationScript> script = gAnimationRegistry.Find(name, &known);
    // The registry returns an empty record for an unknown name, never null, so only the flag tells
    // a missing animation from an empty one. The warning comes once per widget, whatever further
    // names are missing.
    if (!known && !name.empty() && !m_warnedUnknownAnimation) {
        m_warnedUnknownAnimation = true;
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: the widget '" + GetIdName() +
                                                          L"' asks for the animation '" + name +
                                                          L"', which the library lacks; it plays nothing");
    }
    return script;
}

void AnimationWidget::PlayAnimationByName(const std::wstring& name) { PlayAnimation(FindAnimation(name)); }

// Plays a script after all that is already open or queued, without replacing the current one. An
// idle widget starts it at once; a running or waiting one reaches it when its other lists have
// ended.
void AnimationWidget::CallAnimation(std::shared_ptr<AnimationScript> script) {
    if (!script) return;
    const bool idle = IsScriptDone();
    // An empty script queued would only be passed over; one of a made-up name is no record to pin.
    if (script->commands.empty()) {
        if (!idle) return;
        m_waitState = kNotWaiting;
        OnScriptEmpty();
        return;
    }
    Pin(script);
    // The stack's top is at the back, so the front is reached last. Calling A and then B gives [B,
    // A]: A is popped first and B follows, in the order of the calls.
    m_calls.push_front(CallFrame{script->commands.data(), script->commands.data() + script->commands.size()});
    // The new frame lies beneath all open ones, so each loop's recorded depth moves up with it. A
    // loop opened at depth 0 with its body running has 1 frame; after the call there are 2, and
    // when the body is popped the 1 left matches the new depth 1.
    for (LoopFrame& loop : m_loops) ++loop.depth;
    if (!idle) return;
    m_waitState = kNotWaiting;
    // The position is at an end, so the first advance closes that list and pops the frame just
    // queued.
    if (GetManager()) RunScript(false);
}

void AnimationWidget::CallAnimationByName(const std::wstring& name) { CallAnimation(FindAnimation(name)); }

void AnimationWidget::LaunchAnimation(std::shared_ptr<AnimationScript> script) {
    // A persisting script would never reach its end and the queued call would never start, so it
    // is stopped first. A script that is running or in another wait is left to finish.
    if (m_waitState == kPersisting || (m_waitState == kNotWaiting && IsScriptDone())) StopAnimation();
    CallAnimation(std::move(script));
}

void AnimationWidget::LaunchAnimationByName(const std::wstring& name) {
    LaunchAnimation(FindAnimation(name));
}

// Compares only the script given to PlayAnimation, not the called ones queued behind it. The
// restart replays the record the widget holds, even if the library has a newer one under that
// name.
bool AnimationWidget::RestartIfCurrent(const std::wstring& name) {
    if (!m_script || m_script->name != name) return false;
    RestartAnimation();
    return true;
}

void AnimationWidget::RestartAnimation() {
    // Variables survive a restart; those that refer to a removed child are dropped by
    // OnWidgetRemoved.
    RemoveSpawnedObjects(false);
    if (m_script) PlayAnimation(m_script);
}

void AnimationWidget::RemoveSpawnedObjects(bool clearVariables) {
    // Starts from the beginning each time, because RemoveSelf can come back through
    // OnWidgetRemoved and erase entries, which would invalidate a running iterator. The id is
    // copied beforehand for the same reason, and erasing it twice does no harm.
    while (!m_spawned.empty()) {
        const auto first = m_spawned.begin();
        const int id = first->first;
        DynamicWidget* child = first->second;
        if (IsLive(child, id)) child->RemoveSelf();
        // A child outside any parent reports nothing, and a dead one cannot: it goes anyway.
        m_spawned.erase(id);
    }
    if (clearVariables) m_variables.clear();
}

void AnimationWidget::FinishAnimation() {
    StopAnimation();
    OnAnimationFinished();
}

// Ends the script without reporting it: OnAnimationFinished is left to FinishAnimation. Spawned
// children and variables stay.
void AnimationWidget::StopAnimation() {
    m_waitState = kNotWaiting;
    if (m_script) {
        // The position may lie in a nested body or in a called script whose pin is released below.
        // It is moved to the end of the script's own top list, which stays pinned.
        EnterList(m_script->commands);
        m_at = m_end;
    }
    m_calls.clear();
    m_loops.clear();
    m_pressed = false;
    ReleasePins();
}

void AnimationWidget::OnAnimationFinished() {
    if (m_removeWhenFinished) RemoveSelf();
}

int AnimationWidget::ExecuteCustomCommand(const ScriptCommand& command) {
    // kNotHandled lets RunScript go on to the host and then to the built-in commands. The
    // vocabulary is looked up for each command, so one that cannot be found counts as not
    // answering.
    if (m_vocabularyName.empty()) return kNotHandled;
    const ScriptVocabulary* vocabulary = GetScriptHost().FindScriptVocabulary(m_vocabularyName);
    return vocabulary ? vocabulary->Answer(*this, command) : kNotHandled;
}

bool AnimationWidget::AnySpawnedObjectBusy() const {
    for (const auto& [id, child] : m_spawned) {
        if (IsLive(child, id) && child->IsAnimating()) return true;
    }
    return false;
}

// A waiting script is not done, since its position stays on the waiting command. Neither is one at
// the end of a body, since the frame of the enclosing list is still open.
bool AnimationWidget::IsScriptDone() const { return m_at == m_end && m_calls.empty(); }

// With advance set, the command at the position has run: its children come next if it has any,
// otherwise its neighbour. Without it, the command at the position is the next to run, but a list
// that has ended is closed either way.
void AnimationWidget::AdvanceCommand(bool advance) {
    if (advance && m_at != m_end) {
        if (!m_at->GetChildren().empty()) {
            EnterBody();
            return;
        }
        ++m_at;
    }
    if (m_at == m_end && !m_calls.empty()) CloseLists();
}

void AnimationWidget::EnterBody() {
    // Taken before EnterList moves the position away from the command. The frame stores the place
    // after it, so the enclosing list continues there when the body ends.
    const ScriptCommand& command = *m_at;
    // Written in place: a frame built aside and copied in stalls on its own stores.
    CallFrame& frame = m_calls.emplace_back();
    frame.at = m_at + 1;
    frame.end = m_end;
    EnterList(command.GetChildren());
}

// Pops ended lists until one has a command left or none remain. Several can end at once, for
// instance when the last command of a body is also the last of the list around it.
void AnimationWidget::CloseLists() {
    while (!m_calls.empty() && m_at == m_end) {
        const CallFrame frame = m_calls.back();
        m_calls.pop_back();
        m_at = frame.at;
        m_end = frame.end;
        // A loop recorded the number of frames before its body was entered, so its body has just
        // ended when the count after the pop matches. Only the innermost loop can match; any other
        // frame was a plain body or a called script.
        if (m_loops.empty() || m_loops.back().depth != m_calls.size()) continue;
        // A loop body has ended.
        LoopFrame& loop = m_loops.back();
        // The step comes before the test, so the condition sees the new value of the loop
        // variable.
        if (loop.step) {
            PropertyValue value = Evaluate(*loop.step);
            SetVariable(loop.variable->name, std::move(value));
        }
        // The count is tested only after a pass. A count of 3 goes to 2, 1 and 0, which makes
        // three passes; a negative one is never lowered and leaves the end to the condition.
        if (loop.remaining > 0) --loop.remaining;
        const bool goOn = (!loop.condition || EvaluateCondition(*loop.condition, true)) && loop.remaining != 0;
        if (goOn) {
            // Back to the loop command itself, and then straight into its body: the command is not
            // executed again, so no second loop frame is pushed.
            m_at = loop.at;
            m_end = loop.end;
            AdvanceCommand(true);
            return;
        }
        m_loops.pop_back();
    }
}

void AnimationWidget::HandleAction(const std::wstring& action, const std::wstring& parameter,
                                   const PropertyValue& object) {
    // Climbs as long as each parent is an animation widget; the action is dropped at the first
    // that is not, or at the top. A derived class can take it on the way.
    if (auto* parent = dynamic_cast<AnimationWidget*>(GetParent())) parent->HandleAction(action, parameter, object);
}

// ---- The interpreter ----

ScriptBudget* AnimationWidget::GetRunBudget() {
    WidgetManager* manager = GetManager();
    if (!manager) return nullptr;
    ScriptBudget& budget = manager->GetScriptBudget();
    // The budget belongs to the manager and is shared by its widgets, so the commands of one
    // update can be limited together.
    budget.SetLimits(gLimits.commandsPerRun, gLimits.commandsPerUpdate);
    return &budget;
}

// Executes commands from the current position until something stops the run. Pass true when the
// command at the position is finished, as after a wait, and false when it has yet to run. The
// result is false once the script finished, failed or was left, and true when it waits, was put
// off or was replaced.
bool AnimationWidget::RunScript(bool advance) {
    // Outside a manager (and a collection) a run has a budget of its own.
    std::optional<ScriptBudget> ownBudget;
    ScriptBudget* budget = GetRunBudget();
    if (!budget) budget = &ownBudget.emplace(gLimits.commandsPerRun, 0);
    WidgetManager* manager = GetManager();
    // The characters a walk asked for by a command makes are the walk's, not the run's.
    const auto charactersMade = [] { return PropertyValue::CharactersMade() - CharactersMadeByWalks(); };
    // A refused run is put off to the next update with its advance flag kept; otherwise a wait
    // that had just ended would be executed again.
    if (!budget->BeginRun(manager ? manager->GetUpdatePass() : 0, m_id, charactersMade())) {
        m_waitState = kWaitNextUpdate;
        m_resumeAdvance = advance;
        return true;
    }
    // A command can start another run on the same widget, so the budget pointer is restored to the
    // outer run's and not cleared. Declared after ownBudget, the guard is destroyed before the
    // budget it refers to.
    struct RunGuard {
        ScriptBudget& budget;
        ScriptBudget*& current;
        ScriptBudget* outer;
        RunGuard(ScriptBudget& b, ScriptBudget*& c) : budget(b), current(c), outer(c) { current = &budget; }
        ~RunGuard() {
            budget.EndRun();
            current = outer;
        }
    } run(*budget, m_runBudget);
    DepthGuard own(m_runDepth);
    m_waitState = kNotWaiting;
    const int generation = m_generation;
    uint64_t cuts = PropertyValue::StringsCut();
    for (;;) {
        AdvanceCommand(advance);
        advance = true;
        if (IsScriptDone()) {
            m_waitState = kNotWaiting;
            OnAnimationFinished();
            return false;
        }
        // Charged before the command executes, so a command that no longer fits is not run now but
        // first in the next update.
        const uint64_t made = charactersMade();
        if (const ScriptBudget::Spent spent = budget->Charge(made); spent != ScriptBudget::Spent::kNo) {
            const bool passSpent = spent == ScriptBudget::Spent::kPass;
            // The first cut of a pass is told (once per widget), the many after it in the same pass
            // are not.
            const bool firstOfPass = budget->NoteCut(spent, m_id);
            if (TellsOfCuts() && !m_warnedLongRun && (!passSpent || firstOfPass)) {
                m_warnedLongRun = true;
                WriteScriptOutput(ScriptOutputKind::kWarning,
                                  passSpent ? L"AnimationWidget: the scripts of this update ran past " +
                                                  std::to_wstring(budget->GetPerPass()) +
                                                  L" commands together; the script " + DescribeRun() +
                                                  L" goes on at the next update"
                                            : L"AnimationWidget: the script " + DescribeRun() + L" ran past " +
                                                  std::to_wstring(budget->GetPerRun()) +
                                                  (budget->RunCountsCharacters(made)
                                                       ? L" commands' worth of work (long strings count by their length)"
                                                       : L" commands") +
                                                  L" in one update without waiting; it goes on at the next update");
            }
            m_waitState = kWaitNextUpdate;
            // AdvanceCommand has already moved to the command that was cut off; advancing again
            // would skip it.
            m_resumeAdvance = false;
            return true;
        }
        const ScriptCommand& command = *m_at;
        ScriptOutcome outcome = ScriptOutcome::kNext;
        try {
            // An empty attribute sets no condition. The attributes gate the command alone: a
            // skipped one keeps the outcome kNext, so the next advance still enters its children.
            const bool skipped =
                command.IsConditional() &&
                ((!command.GetIf().empty() && !EvaluateCondition(command.GetIf(), false)) ||
                 (!command.GetUnless().empty() && EvaluateCondition(command.GetUnless(), false)));
            if (!skipped) {
                int answer = kNotHandled;
                // The widget's vocabulary is asked first, then the host, and the built-in commands
                // last, so either of the first two can override a built-in one.
                if (command.MayBeAnswered() || m_askEveryCommand) {
                    answer = ExecuteCustomCommand(command);
                    if (answer == kNotHandled) answer = GetScriptHost().HandleScriptCommand(command, this);
                }
                // The wait state is left as the handler set it; if it set none, no update resumes
                // the script and something has to call RunScript.
                if (answer == kHandledSuspend) return true;
                if (answer != kHandledGoOn) outcome = RunBuiltIn(command);
            }
        } catch (const std::exception& failure) {
            // Out of memory, most likely: the script ends here rather than the game.
            WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: the command '" + command.GetName() +
                                                              L"' of " + DescribeRun() + L" failed (" +
                                                              NarrowToWide(failure.what()) + L"); the script ends");
            // Called scripts and loops are dropped too, and the end is reported as for a script
            // that finished.
            FinishAnimation();
            return false;
        }
        // The counter is a running total over all strings, so a change since the last look means
        // that this step made a cut.
        if (PropertyValue::StringsCut() != cuts) {
            cuts = PropertyValue::StringsCut();
            if (!m_warnedLongString) {
                m_warnedLongString = true;
                WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: the script " + DescribeRun() +
                                                                  L" made a string longer than " +
                                                                  std::to_wstring(PropertyValue::kMaxStringLength) +
                                                                  L" characters; it was cut there");
            }
        }
        switch (outcome) {
            case ScriptOutcome::kNotHandled:
            case ScriptOutcome::kNext:
                break;
            case ScriptOutcome::kSkipChildren:
                // Steps over the command here, because an advance would enter its children.
                ++m_at;
                advance = false;
                break;
            case ScriptOutcome::kNoAdvance:
                // The command at the position runs next as it stands, whether it was moved there
                // or is to run again.
                advance = false;
                break;
            case ScriptOutcome::kWait:
                // The command has set the wait state and what it waits for; the position stays on
                // it, because its parameters are read again when the wait is tested and ended.
                return true;
            case ScriptOutcome::kSuspend:
                // With no wait state no update resumes the script; that is left to a later call of
                // RunScript.
                m_waitState = kNotWaiting;
                return true;
            case ScriptOutcome::kLeave:
                return false;
        }
        // The command replaced the script through PlayAnimation, which already ran the new one as
        // far as it goes.
        if (m_generation != generation) return true;
    }
}

ScriptOutcome AnimationWidget::RunBuiltIn(const ScriptCommand& command) {
    ScriptCall call(*this, &command);
    if (const ScriptVerbs* verbs = command.GetBuiltIns()) {
        const ScriptOutcome outcome = verbs->Run(call);
        if (outcome != ScriptOutcome::kNotHandled) return outcome;
        // The name is known but no row handled this call, so the fallback for unknown names does
        // not apply.
        if (verbs->targeted || verbs->untargeted) return ScriptOutcome::kNext;
    }
    // A name no row took: its "id" is read all the same, as for every command past the always
    // group, and nothing more happens.
    if (command.Has(ScriptKey::kId)) call.GetWidgetParameter(ScriptKey::kId);
    return ScriptOutcome::kNext;
}

// Names the script given to PlayAnimation, even while a called one is running.
std::wstring AnimationWidget::DescribeRun() const {
    return L"'" + (m_script ? m_script->name : std::wstring()) + L"' on the widget '" + GetIdName() + L"'";
}

// Passes the attributes of the current command on as variables of the target, except the skipped
// ones. The expressions are evaluated in this widget, so they see the caller's variables and not
// the target's.
void AnimationWidget::SetParametersOf(AnimationWidget& target, std::initializer_list<std::wstring_view> skipped) {
    const ScriptCommand* command = GetCurrentCommand();
    if (!command) return;
    for (const auto& [name, expression] : command->GetAttributes()) {
        if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) continue;
        target.SetVariable(name, Evaluate(expression));
    }
}

// Checks the depth below the layer first and then the number of live widgets; each refusal is
// reported once per widget. Were kMaxTreeDepth 100, a layer at depth 91 would pass with 99 and one
// at 92 would be refused with 100.
bool AnimationWidget::MayMakeWidget() {
    // Room under the layer for the new widget and a few levels of its own.
    if (GetLayer()->GetDepth() + kNewWidgetLevels >= kMaxTreeDepth) {
        if (!m_warnedDepth) {
            m_warnedDepth = true;
            WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: the script " + DescribeRun() +
                                                              L" makes no more widgets here: the tree is " +
                                                              std::to_wstring(GetLayer()->GetDepth()) + L" levels deep");
        }
        return false;
    }
    if (LiveWidgets().Size() < gLimits.widgets) return true;
    if (!m_warnedWidgets) {
        m_warnedWidgets = true;
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: the script " + DescribeRun() +
                                                          L" makes no more widgets: " +
                                                          std::to_wstring(gLimits.widgets) + L" live already");
    }
    return false;
}

// Records the loop but does not enter its body: the advance after the command does that. The
// pointer lets the caller add a condition, a variable or a step, and is good only until m_loops
// changes; null means there is no body.
AnimationWidget::LoopFrame* AnimationWidget::PushLoopFrame(int count) {
    const ScriptCommand* command = GetCurrentCommand();
    // A loop without a body has nothing to repeat, and its frame would never be closed.
    if (!command || command->GetChildren().empty()) return nullptr;
    LoopFrame& frame = m_loops.emplace_back();
    frame.at = m_at;
    frame.end = m_end;
    // Taken before the body's own frame is pushed, so it equals the frame count right after that
    // frame is popped, which is how CloseLists recognises the end of a pass.
    frame.depth = uint32_t(m_calls.size());
    frame.remaining = count;
    return &frame;
}

void AnimationWidget::EnterLoop(int count) { PushLoopFrame(count); }

// Keyed by the button's id, so a second action for the same button replaces the first.
void AnimationWidget::AddButtonAction(const ButtonAction& action) { m_buttonActions[action.button->m_id] = action; }

// ---- Waits ----

bool AnimationWidget::IsLive(const DynamicWidget* widget, int id) const {
    // The address alone is not enough: a new widget can be created where a dead one stood, and
    // only the id tells them apart.
    return IsLiveWidget(widget) && widget->m_id == id;
}

// Says whether the current wait is over, apart from its timeout. An object that died, or a sound
// service that is missing, ends the wait, so a script cannot hang on something that is gone.
bool AnimationWidget::TestWaitEnd() {
    switch (m_waitState) {
        case kWaitCondition:
            // Evaluated anew at every test. Without the parameter it is false, and only the timer
            // or a click can end the wait.
            return GetBoolParameterOr(ScriptKey::kCond, false);
        case kWaitObjects:
            return !AnySpawnedObjectBusy();
        case kWaitAnimations:
            // A child that died without a word is no longer running.
            std::erase_if(m_runningIds, [this](const auto& entry) { return !IsLive(entry.second, entry.first); });
            return m_runningIds.empty();
        case kWaitObject:
            return !IsLive(m_waitObject, m_waitObjectId) || !m_waitObject->IsAnimating();
        case kWaitAnimation: {
            if (!IsLive(m_waitObject, m_waitObjectId)) return true;
            auto* animated = dynamic_cast<AnimationWidget*>(m_waitObject);
            return !animated || animated->IsScriptDone();
        }
        case kWaitController:
            return !IsLive(m_waitObject, m_waitObjectId) || !m_waitObject->HasController(m_waitController);
        case kWaitMouseUp:
        case kWaitMouseDown:
        case kWaitMouseHover:
        case kWaitMouseLeave:
            // Ended by the button's callback; a button that died ends it here.
            return !IsLive(m_waitObject, m_waitObjectId);
        case kWaitSound: {
            SoundManager* sound = GetUiHost().FindSoundManager();
            return !sound || sound->GetPlayingInstance(m_waitSoundId) == nullptr;
        }
        case kWaitTrack: {
            TrackInterface* tracks = GetUiHost().FindTrackInterface();
            return !tracks || !tracks->IsTrackPlaying(m_waitSoundId);
        }
        // States that are not polled here stay as they are until an event or a new script changes
        // them.
        default:
            return false;
    }
}

void AnimationWidget::EndWaitVariables(bool timedOut) {
    // Reads the parameters of the waiting command, so it has to run before RunScript moves the
    // position on.
    ScriptCall call = CurrentCall();
    if (call.GetBoolParameter(ScriptKey::kClick)) SetClickListening(false);
    if (call.HasParameter(ScriptKey::kClicked)) SetVariable(call.GetParameterText(ScriptKey::kClicked), PropertyValue(false));
    if (call.HasParameter(ScriptKey::kTimedOut)) SetVariable(call.GetParameterText(ScriptKey::kTimedOut), PropertyValue(timedOut));
}

void AnimationWidget::EndWait(bool timedOut) {
    EndWaitVariables(timedOut);
    RunScript(true);
}

void AnimationWidget::EndButtonWait(int state, int id, int generation) {
    // The button's action ran just before this and may have changed everything: the wait must
    // still be of this kind and for this button, and the button must still be a child.
    if (m_waitState != state || m_waitObjectId != id || !m_spawned.contains(id)) return;
    // The generation was taken before the action. If the action played another script, a wait that
    // script has begun must not be ended by the old event.
    if (generation != m_generation) return;
    EndWait(false);
}

// Changes no state. The assertions below tie the member order in the class to the bytes fetched
// ahead, so a member moved or added among them can stop the build.
void AnimationWidget::PrefetchForUpdate() const {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // The smooth pass asks for a widget's first kUpdateBytes ahead: what a run and a wait read at
    // every update lies in them, in this order.
    static_assert(offsetof(AnimationWidget, m_at) < offsetof(AnimationWidget, m_end) &&
                  offsetof(AnimationWidget, m_end) < offsetof(AnimationWidget, m_waitState) &&
                  offsetof(AnimationWidget, m_waitState) < offsetof(AnimationWidget, m_waitTimer) &&
                  offsetof(AnimationWidget, m_waitTimer) < offsetof(AnimationWidget, m_runBudget) &&
                  offsetof(AnimationWidget, m_runBudget) < offsetof(AnimationWidget, m_calls) &&
                  offsetof(AnimationWidget, m_calls) < offsetof(AnimationWidget, m_loops) &&
                  offsetof(AnimationWidget, m_loops) < offsetof(AnimationWidget, m_variables) &&
                  offsetof(AnimationWidget, m_variables) < offsetof(AnimationWidget, m_evaluator));
    static_assert(offsetof(AnimationWidget, m_evaluator) + sizeof(ExpressionEvaluator) <= WidgetContainer::kUpdateBytes,
                  "the per-update fields reach past the bytes the smooth pass asks for ahead");
#pragma GCC diagnostic pop
    if (m_waitState >= kWaitCondition) {
        // A wait may end in this update: what the run reads first is asked for ahead, so that it
        // comes in beside the widgets' own updates instead of one line after another.
        m_evaluator.PrefetchBindings();
        __builtin_prefetch(m_calls.data());
        __builtin_prefetch(m_loops.data());
    }
}

// Neither class adds to DynamicWidget's Update.
bool AnimationWidget::UpdateIsIdle() const {
    // The exact types are compared because another derived class may do work of its own in Update;
    // it counts as idle only if it is named here or overrides this.
    return (typeid(*this) == typeid(AnimationWidget) || typeid(*this) == typeid(OverlayAnimation)) && HasIdleUpdate();
}

void AnimationWidget::UpdateSmooth(float elapsed) {
    DynamicWidget::UpdateSmooth(elapsed);
    if (m_waitState >= kWaitCondition) m_evaluator.PrefetchBoundCode();
    // An update can be reached from within a command of this widget; the records are then still in
    // use and wait for a later update.
    if (m_pinsRetired && m_runDepth == 0) {
        m_retiredPins.clear();
        m_pinsRetired = false;
    }
    if (m_waitState == kWaitNextUpdate) {
        RunScript(m_resumeAdvance);
        return;
    }
    if (m_waitState < kWaitCondition || m_waitState > kWaitTrack) return;
    bool timedOut = false;
    // The test goes before the timer, so a wait that ends in the very update its time would run
    // out is not reported as timed out.
    if (!TestWaitEnd()) {
        // A timer that is not above 0 means no timeout. Starting from 2.5 with 1 elapsed each time
        // it goes to 1.5, 0.5 and -0.5, and the third update ends the wait.
        if (!(m_waitTimer > 0)) return;
        m_waitTimer -= elapsed;
        if (m_waitTimer > 0) return;
        timedOut = true;
    }
    EndWait(timedOut);
}

// Tells how many coming updates have nothing to do here beyond counting the timer down. The base
// class's answer is the upper bound, and 0 means that the next update is needed.
int AnimationWidget::OwnQuietTicks() const {
    const int own = DynamicWidget::OwnQuietTicks();
    if (own == 0) return 0;
    switch (m_waitState) {
        case kNotWaiting:
        case kPersisting:
        case kWaitNotice:
            return own;
        case kWaitCondition:
            // A condition has to be evaluated at every update; without one only the timer matters.
            if (HasParameter(ScriptKey::kCond)) return 0;
            break;
        case kWaitMouseUp:
        case kWaitMouseDown:
        case kWaitMouseHover:
        case kWaitMouseLeave:
            // These end through the button's callbacks or, when the button goes, through
            // OnWidgetRemoved, so they need no polling.
            break;
        default:
            return 0;
    }
    if (!(m_waitTimer > 0)) return own;
    // The smooth update that takes the timer to 0 resumes the script; the ones before only count.
    const double before = std::ceil(double(m_waitTimer)) - 1.0;
    return before < double(own) ? static_cast<int>(before) : own;
}

// ---- Clicks, buttons, children ----

void AnimationWidget::SetClickListening(bool on) {
    if (on == m_clickListening) return;
    m_clickListening = on;
    // A press from before the change must not pair with a release after it.
    m_pressed = false;
    if (on && GetManager() && !m_clickManager) {
        // The manager is remembered so that the listener is taken off the same one later. Without
        // a manager only the flag is set, and OnAddedToManager registers the widget.
        m_clickManager = GetManager();
        m_clickManager->AddClickListener(this);
    } else if (!on && m_clickManager) {
        m_clickManager->RemoveClickListener(this);
        m_clickManager = nullptr;
    }
}

void AnimationWidget::OnPress() { m_pressed = true; }

void AnimationWidget::OnRelease() {
    // The release counts only after a press seen since listening began, and only during a wait
    // that updates poll.
    if (!m_pressed || m_waitState < kWaitCondition || m_waitState > kWaitTrack) return;
    if (!GetBoolParameter(ScriptKey::kClick)) return;
    // EndWait would write false here, so the variables are set directly, and before RunScript,
    // while the position is still on the waiting command.
    if (HasParameter(ScriptKey::kClicked)) SetVariable(GetParameterText(ScriptKey::kClicked), PropertyValue(true));
    if (HasParameter(ScriptKey::kTimedOut)) SetVariable(GetParameterText(ScriptKey::kTimedOut), PropertyValue(false));
    SetClickListening(false);
    RunScript(true);
}

// Runs the button's action if it is one for the press, not the release, and then ends a wait for
// the press. The generation is taken first so that EndButtonWait can tell whether the action
// replaced the script.
void AnimationWidget::OnButtonPress(int id) {
    m_lastButtonId = id;
    const int generation = m_generation;
    // A copy: the action may remove the button, and its record with it.
    if (const ButtonAction* action = FindButtonAction(id); action && !action->depress) OnButtonAction(ButtonAction(*action));
    EndButtonWait(kWaitMouseDown, id, generation);
}

void AnimationWidget::OnButtonRelease(int id) {
    const int generation = m_generation;
    if (const ButtonAction* action = FindButtonAction(id); action && action->depress) OnButtonAction(ButtonAction(*action));
    EndButtonWait(kWaitMouseUp, id, generation);
}

void AnimationWidget::OnButtonEnter(int id) {
    m_lastButtonId = id;
    const int generation = m_generation;
    if (const ButtonAction* action = FindButtonAction(id); action && !action->hover.empty()) {
        // Launching an animation can remove the button and its record, so the strings are used
        // from a copy.
        const ButtonAction copy = *action;
        // The leave animation goes first and the hover one queues behind it if it is still
        // running. The variable is set in between, so it holds this button's name when the hover
        // animation starts.
        LaunchAnimationByName(copy.leave);
        SetVariable(L"button_id", PropertyValue(copy.button->GetIdName()));
        LaunchAnimationByName(copy.hover);
    }
    EndButtonWait(kWaitMouseHover, id, generation);
}

void AnimationWidget::OnButtonLeave(int id) {
    const int generation = m_generation;
    if (const ButtonAction* action = FindButtonAction(id); action && !action->leave.empty()) {
        // The name is copied because the launched script may erase the record it comes from.
        LaunchAnimationByName(std::wstring(action->leave));
    }
    EndButtonWait(kWaitMouseLeave, id, generation);
}

void AnimationWidget::AnimationFinished(int id) {
    m_runningIds.erase(id);
    // Resumes a wait for this one child at once. A wait for all running children is ended by the
    // next TestWaitEnd, which finds the id gone.
    if (m_waitState == kWaitAnimation && m_waitObjectId == id) RunScript(true);
}

// Drops every reference to a widget that is going, and resumes a script that waited for it.
// References go first, so the resumed script cannot reach the widget through a variable.
void AnimationWidget::OnWidgetRemoved(RemovalWidget* removed) {
    auto* widget = dynamic_cast<DynamicWidget*>(removed);
    if (!widget) return;
    if (widget == m_noticeMenu) {
        m_noticeMenu = nullptr;
        if (m_waitState != kWaitNotice) return;
        NoticeMenuMaker* maker = GetScriptHost().FindNoticeMenuMaker();
        // The pause setting is restored before the script goes on, so its next commands already
        // run under it.
        if (m_unpause && maker) maker->SetPauseWithPopups(GetPauseOwner(), m_savedPause);
        RunScript(true);
        return;
    }
    const int id = widget->m_id;
    m_spawned.erase(id);
    m_runningIds.erase(id);
    m_buttonActions.erase(id);
    for (auto it = m_variables.begin(); it != m_variables.end();) {
        if (it->second.WidgetAddress() == widget) {
            it = m_variables.erase(it);
        } else {
            ++it;
        }
    }
    // This range of states covers the waits that are tied to a single object.
    if (m_waitState >= kWaitObject && m_waitState <= kWaitMouseLeave && m_waitObjectId == id && GetManager()) {
        RunScript(true);
    }
}

void AnimationWidget::AddNamedChild(const std::wstring& name, DynamicWidget* child) {
    AddNamedChildTo(*GetLayer(), name, child);
}

void AnimationWidget::AddNamedChildTo(Widget& parent, const std::wstring& name, DynamicWidget* child) {
    child->SetIdName(name);
    if (!child->GetListener()) child->SetListener(this);
    // The listeners, the variable and the m_spawned entry are set before the child enters the
    // tree, as entering can already run its script and even remove it. A name used twice points to
    // the newer child; the older one stays in m_spawned and is still removed with the rest.
    RemovalListener::AttachWidget(child);
    SetVariable(name, WidgetValue(child));
    m_spawned[child->m_id] = child;
    parent.AddWidget(child);
}

// A layer that was removed is replaced by the widget itself, so new children always have a parent.
Widget* AnimationWidget::GetLayer() { return IsLiveWidget(m_layer) ? m_layer : this; }

// ---- Tree events ----

void AnimationWidget::OnAddedToManager(WidgetManager* manager) {
    DynamicWidget::OnAddedToManager(manager);
    if (m_clickListening) {
        m_pressed = false;
        if (!m_clickManager) {
            m_clickManager = manager;
            manager->AddClickListener(this);
        }
    }
    // A detached widget kept its position and its wait, so it simply continues; running it with
    // false would execute the waiting command a second time.
    if (m_detached) {
        m_detached = false;
    } else if (!IsScriptDone()) {
        // This is where a script set before the widget had a manager begins.
        RunScript(false);
    }
}

void AnimationWidget::OnRemovedFromManager(WidgetManager* manager) {
    if (manager) manager->GetScriptBudget().Forget(m_id);
    // Reported even if the script had not ended, so that a parent waiting for this widget does not
    // wait on.
    if (AnimationListener* listener = GetAnimationListener()) listener->AnimationFinished(m_id);
    SetClickListening(false);
    SilenceLoops();
    DynamicWidget::OnRemovedFromManager(manager);
}

void AnimationWidget::OnAddedToParent(WidgetContainer* parent) {
    DynamicWidget::OnAddedToParent(parent);
    // A listener set earlier is kept; otherwise a parent that can listen takes the widget on.
    if (!GetAnimationListener()) {
        if (auto* listener = dynamic_cast<AnimationListener*>(parent)) listener->AttachWidget(this);
    }
}

void AnimationWidget::OnRemovedFromParent(WidgetContainer* parent) {
    // Removal ends the script, while a detach keeps it for the next parent.
    if (!m_detached) StopAnimation();
    DynamicWidget::OnRemovedFromParent(parent);
}

void AnimationWidget::DetachSelf() {
    // Set before the detach, so that OnRemovedFromParent finds it and leaves the script alone.
    m_detached = true;
    Widget::DetachSelf();
}

std::span<const PropertyRow<AnimationWidget>> AnimationWidget::PropertyRows() {
    using Row = PropertyRow<AnimationWidget>;
    static constexpr Row kRows[] = {
        Row::Computed(L"layer",
                      [](AnimationWidget& w) {
                          if (auto* layer = dynamic_cast<DynamicWidget*>(w.GetLayer())) return WidgetValue(layer);
                          // A layer that is no DynamicWidget has no script value of its own and
                          // reads false.
                          return PropertyValue(false);
                      }),
    };
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool AnimationWidget::FindProperty(const std::wstring& name, PropertyValue& out) {
    // This class's rows come first, so a row here hides a property of the same name in the base
    // class.
    return ReadPropertyRow(PropertyRows(), *this, name, out) || DynamicWidget::FindProperty(name, out);
}

// ---- Variables and attributes ----

void AnimationWidget::SetVariable(const std::wstring& name, PropertyValue value) {
    m_variables.insert_or_assign(name, std::move(value));
}

void AnimationWidget::SetVariableTo(const std::wstring& name, const ScriptExpression& expression) {
    if (expression.program) {
        // A compiled expression is run straight into the variable, without a value handed back in
        // between; one that is only text goes through Evaluate.
        m_evaluator.RunInto(*expression.program, expression.text, name);
        if (m_evaluator.MetUnknownProperty()) [[unlikely]] TellOfUnknownProperties(expression);
    } else {
        SetVariable(name, Evaluate(expression));
    }
}

// Null for an unknown name. The pointer should not be kept across calls that set or erase
// variables, which includes running a command.
const PropertyValue* AnimationWidget::FindVariable(const std::wstring& name) const {
    const auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : &it->second;
}

// Takes the cheapest way there is: a constant is copied without running anything, a compiled
// program is run, and only an expression without one is evaluated from its text.
PropertyValue AnimationWidget::Evaluate(const ScriptExpression& expression) {
    if (expression.program) {
        if (const PropertyValue* constant = expression.program->Constant()) return *constant;
        PropertyValue value = m_evaluator.Run(*expression.program, expression.text);
        if (m_evaluator.MetUnknownProperty()) [[unlikely]] TellOfUnknownProperties(expression);
        return value;
    }
    PropertyValue value = m_evaluator.Evaluate(expression.text);
    if (m_evaluator.MetUnknownProperty()) [[unlikely]] TellOfUnknownProperties(expression);
    return value;
}

void AnimationWidget::TellOfUnknownProperties(const ScriptExpression& expression) {
    for (const std::wstring& name : m_evaluator.TakeUnknownProperties()) {
        // Declared names are tested first and so never enter the registry's list of reported ones.
        // The registry is shared, so a name is told once for all widgets until the library is
        // replaced.
        if (GetScriptHost().IsDeclaredProperty(name) || !gAnimationRegistry.FirstToTellOfProperty(name)) continue;
        const std::wstring where = expression.place ? L"on line " + std::to_wstring(expression.place->line) + L" of '" +
                                                          expression.place->file + L"'"
                                                    : L"in '" + expression.text + L"'";
        WriteScriptOutput(ScriptOutputKind::kWarning,
                          L"AnimationWidget: no object knows the property '" + name + L"' read " + where + L"; it reads false");
    }
}

// The fallback decides what a missing condition means; CloseLists passes true, so a loop with an
// empty condition goes on.
bool AnimationWidget::EvaluateCondition(const ScriptExpression& condition, bool fallback) {
    return condition.empty() ? fallback : Evaluate(condition).ToBool();
}

// The flag passed as true makes the overlay remove itself when its script finishes.
OverlayAnimation::OverlayAnimation(const std::wstring& script) : AnimationWidget(script, 0, 0, true) {
    SetZOrder(kZOrder);
    SetMouseVisible(true);
}

void OverlayAnimation::OnAddedToManager(WidgetManager* manager) {
    AnimationWidget::OnAddedToManager(manager);
    const FPoint screen = GetScreenPosition();
    // The application's screen; without one, the manager's.
    const UiHost& host = GetUiHost();
    const int width = host.GetScreenWidth() > 0 ? host.GetScreenWidth() : manager->GetWidth();
    const int height = host.GetScreenHeight() > 0 ? host.GetScreenHeight() : manager->GetHeight();
    // The position is relative to the parent, so the offset is undone to cover the screen from its
    // corner: inside a parent at (30, 20) the overlay moves to (-30, -20).
    Resize(-screen.x, -screen.y, width, height);
}

void OverlayAnimation::OnRemovedFromManager(WidgetManager* manager) {
    AnimationWidget::OnRemovedFromManager(manager);
    // Something as large as the screen has gone, so another widget may now lie under a pointer
    // that has not moved.
    manager->RequestMouseRecheck();
}
