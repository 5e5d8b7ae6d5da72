// The interpreter's own commands: waiting, persisting, notices and stopping; playing, spawning and
// calling scripts; variables in this widget, in another and in the global table; blocks, loops and
// the jumps out of them; layers; printing and signals.
#include <algorithm>
#include <cstdlib>

#include "core/StringUtil.h"
#include "data/GlobalValues.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/AnimationWidget.h"
#include "ui/script/BuiltInCommands.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/WidgetManager.h"

using namespace std::literals;

namespace {

using enum ScriptGroup;

// "call" deeper than this is refused: a script that calls itself would grow without end.
constexpr size_t kMaxCallDepth = 1000;

// Ends this widget's own animation. The row stands in the always group, which is tried before "id"
// is considered, so the function itself has to turn the targeted form away.
ScriptOutcome Stop(ScriptCall& call) {
    // With an "id" it is the motion command of the targeted group.
    if (call.HasParameter(ScriptKey::kId)) return ScriptOutcome::kNotHandled;
    call.GetWidget().FinishAnimation();
    return ScriptOutcome::kLeave;
}

// The name is evaluated but not checked here, and the run goes on to the next command whatever the
// call finds.
ScriptOutcome LoadAfter(ScriptCall& call) {
    call.GetWidget().CallAnimationByName(call.GetStringParameter(ScriptKey::kAnimation));
    return ScriptOutcome::kNext;
}

// Each attribute is a variable to set. They are taken in name order, not as written, because the
// command sorted them at load: with b="1" a="2", a is set first. "if" and "unless" are held apart
// from the list and so do not become variables.
ScriptOutcome Define(ScriptCall& call) {
    AnimationWidget& self = call.GetWidget();
    for (const auto& [name, expression] : call.GetCommand()->GetAttributes()) self.SetVariableTo(name, expression);
    return ScriptOutcome::kNext;
}

// Works through the attributes one at a time, storing each before the next is evaluated, so a
// later expression can read a global set by an earlier one.
ScriptOutcome DefineGlobal(ScriptCall& call) {
    for (const auto& [name, expression] : call.GetCommand()->GetAttributes()) {
        // Evaluated before the table's lock is taken: the expression may read globals.
        PropertyValue value = call.GetWidget().Evaluate(expression);
        gGlobalValues.Set(name, std::move(value));
    }
    return ScriptOutcome::kNext;
}

// The name is itself evaluated, so a script can compute which variable it sets. "undefine"
// differs: it takes the raw text of "name".
ScriptOutcome Assign(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(ScriptKey::kName);
    call.GetWidget().SetVariable(name, call.EvaluateParameter(ScriptKey::kValue));
    return ScriptOutcome::kNext;
}

ScriptOutcome AssignGlobal(ScriptCall& call) {
    const std::wstring name = call.GetStringParameter(ScriptKey::kName);
    // Held in a local so that evaluation is over before the table is entered, the same order
    // DefineGlobal keeps.
    PropertyValue value = call.EvaluateParameter(ScriptKey::kValue);
    gGlobalValues.Set(name, std::move(value));
    return ScriptOutcome::kNext;
}

// GetTarget dereferences the target without a test, so this must stay a targeted row, run after
// SetTarget.
ScriptOutcome SetLayer(ScriptCall& call) {
    call.GetWidget().SetLayer(&call.GetTarget());
    return ScriptOutcome::kNext;
}

ScriptOutcome UndefineIn(ScriptCall& call) {
    // Variables belong to animation widgets; a target of another kind is passed over without a
    // message.
    if (auto* animated = dynamic_cast<AnimationWidget*>(&call.GetTarget())) {
        animated->EraseVariable(call.GetParameterText(ScriptKey::kName));
    }
    return ScriptOutcome::kNext;
}

ScriptOutcome AssignIn(ScriptCall& call) {
    if (auto* animated = dynamic_cast<AnimationWidget*>(&call.GetTarget())) {
        const std::wstring name = call.GetStringParameter(ScriptKey::kName);
        // Name and value are both evaluated in the running widget's variables; the target just
        // receives the result.
        animated->SetVariable(name, call.EvaluateParameter(ScriptKey::kValue));
    }
    return ScriptOutcome::kNext;
}

// Action and parameter are passed as text, while "object" is passed as the evaluated value, so it
// keeps its kind. An attribute left out arrives as empty text.
ScriptOutcome Do(ScriptCall& call) {
    const std::wstring action = call.GetStringParameter(L"action"sv);
    const std::wstring parameter = call.GetStringParameter(L"parameter"sv);
    call.GetWidget().HandleAction(action, parameter, call.EvaluateParameter(L"object"sv));
    return ScriptOutcome::kNext;
}

// The command form of a condition, read from "cond" and deciding over the children. An absent
// "cond" reads as false, so the children are skipped.
ScriptOutcome If(ScriptCall& call) {
    return call.GetBoolParameter(ScriptKey::kCond) ? ScriptOutcome::kNext : ScriptOutcome::kSkipChildren;
}

// The reverse of If: with "cond" absent, the children run.
ScriptOutcome Unless(ScriptCall& call) {
    return call.GetBoolParameter(ScriptKey::kCond) ? ScriptOutcome::kSkipChildren : ScriptOutcome::kNext;
}

ScriptOutcome Print(ScriptCall& call) {
    WriteScriptOutput(ScriptOutputKind::kPrint, call.GetStringParameter(ScriptKey::kMessage));
    return ScriptOutcome::kNext;
}

ScriptOutcome Undefine(ScriptCall& call) {
    call.GetWidget().EraseVariable(call.GetParameterText(ScriptKey::kName));
    return ScriptOutcome::kNext;
}

ScriptOutcome UndefineGlobal(ScriptCall& call) {
    gGlobalValues.Erase(call.GetParameterText(ScriptKey::kName));
    return ScriptOutcome::kNext;
}

ScriptOutcome Signal(ScriptCall& call) {
    AnimationWidget& self = call.GetWidget();
    // Read before a listener runs, so nothing a listener does to the variables can change the
    // outcome.
    const bool stop = call.GetBoolParameter(ScriptKey::kStop);
    if (self.GetAnimationListener()) {
        const std::wstring message = call.GetStringParameter(ScriptKey::kMessage);
        // The listener is fetched again for each notice, because the code it runs may detach or
        // replace it. Holding one pointer across both calls could leave it dangling.
        if (AnimationListener* listener = self.GetAnimationListener()) listener->OnSignal(self.m_id, message);
        // "complete" reports a finished animation on top of the plain signal, and after it. The
        // run itself goes on unless "stop" is true.
        if (message == L"complete") {
            if (AnimationListener* listener = self.GetAnimationListener()) listener->AnimationFinished(self.m_id);
        }
    }
    return stop ? ScriptOutcome::kSuspend : ScriptOutcome::kNext;
}

// "breakpoint", and "requires", which only names assets for the collector.
ScriptOutcome Nothing(ScriptCall&) { return ScriptOutcome::kNext; }

}  // namespace

// The commands that change the interpreter's own state: its waits, its call and loop stacks, its
// layers and the children it keeps count of.
struct ScriptFlow {
    // Chooses one wait from the attributes, trying in turn the widget-wide events, the widget in
    // "id", a sound or track, and last a condition. m_waitState is set on just the paths that
    // return kWait; where there is nothing to wait for, the result is kNext and the state is left
    // as it was.
    static ScriptOutcome WaitFor(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        self.m_waitTimer = call.GetRealParameterOr(ScriptKey::kTime, 0);
        // A time that evaluates to 0 is no wait at all. An absent time also leaves the timer at 0,
        // but there the other attributes decide, hence the test for the attribute itself.
        if (call.HasParameter(ScriptKey::kTime) && self.m_waitTimer == 0) return ScriptOutcome::kNext;
        // Stands after the zero-time exit, so a wait passed over there does not turn click
        // listening on.
        if (call.GetBoolParameterOr(ScriptKey::kClick, false)) self.SetClickListening(true);
        // The raw text, not evaluated: the event must be written out literally in the script.
        const std::wstring& event = call.GetParameterText(ScriptKey::kEvent);
        if (event.empty()) {
            // The common wait: for a time, a condition, a widget's animating, a sound.
        } else if (event == L"animations") {
            self.m_waitState = AnimationWidget::kWaitAnimations;
            return ScriptOutcome::kWait;
        } else if (event == L"objects") {
            // With no spawned object busy there is nothing whose end could release the wait.
            if (!self.AnySpawnedObjectBusy()) return ScriptOutcome::kNext;
            self.m_waitState = AnimationWidget::kWaitObjects;
            return ScriptOutcome::kWait;
        }
        DynamicWidget* object = call.HasParameter(ScriptKey::kId) ? call.GetWidgetParameter(ScriptKey::kId) : nullptr;
        // GetWidgetParameter returns null both for a widget that is gone and for a name that holds
        // none. Testing the attribute keeps these cases apart from a wait without "id", which goes
        // on to the sounds and the condition.
        if (call.HasParameter(ScriptKey::kId) && !object) {
            // Gone already: the wait ends at once, as when the widget dies during it.
            self.EndWaitVariables(false);
            return ScriptOutcome::kNext;
        }
        if (object) {
            // Pointer and id are kept as a pair, as in the widget references ScriptCall resolves:
            // the pointer alone cannot show whether the widget still lives.
            self.m_waitObject = object;
            self.m_waitObjectId = object->m_id;
            static constexpr std::pair<const wchar_t*, int> kMouseWaits[] = {
                {L"mouse_up", AnimationWidget::kWaitMouseUp},
                {L"mouse_down", AnimationWidget::kWaitMouseDown},
                {L"mouse_hover", AnimationWidget::kWaitMouseHover},
                {L"mouse_leave", AnimationWidget::kWaitMouseLeave},
            };
            // The mouse waits start without looking at the widget's present state, unlike the
            // animation and object waits below, which go on at once if their end has already come.
            for (const auto& [name, state] : kMouseWaits) {
                if (event == name) {
                    self.m_waitState = state;
                    return ScriptOutcome::kWait;
                }
            }
            if (event == L"animation") {
                auto* animated = dynamic_cast<AnimationWidget*>(object);
                // A widget that runs no script, or whose script is done, has no end left to wait
                // for.
                if (!animated || animated->IsScriptDone()) return ScriptOutcome::kNext;
                self.m_waitState = AnimationWidget::kWaitAnimation;
                return ScriptOutcome::kWait;
            }
            // Tested before the object wait, so with no event given a "controller" attribute takes
            // precedence over waiting for the widget's animating to end.
            if ((event.empty() || event == L"controller") && call.HasParameter(ScriptKey::kController)) {
                self.m_waitController = call.GetStringParameter(ScriptKey::kController);
                self.m_waitState = AnimationWidget::kWaitController;
                return ScriptOutcome::kWait;
            }
            if (event.empty() || event == L"object") {
                if (!object->IsAnimating()) return ScriptOutcome::kNext;
                self.m_waitState = AnimationWidget::kWaitObject;
                return ScriptOutcome::kWait;
            }
            // Reached by an event unknown for a widget, and by "controller" without its attribute:
            // the script goes on. Without an "id", an unknown event instead falls through to the
            // sound and condition waits.
            return ScriptOutcome::kNext;
        }
        if (call.HasParameter(ScriptKey::kSound) || call.HasParameter(ScriptKey::kTrack)) {
            // When both are given, "sound" wins and "track" is not read.
            const bool sound = call.HasParameter(ScriptKey::kSound);
            self.m_waitSoundId = sound ? call.GetSoundParameter(ScriptKey::kSound) : call.GetTrackParameter(ScriptKey::kTrack);
            // An unknown name has no sound whose end could be awaited, so the wait becomes a
            // condition wait and keeps its timer: with time="2" the timer stays at 2.
            if (self.m_waitSoundId == -1) {
                self.m_waitState = AnimationWidget::kWaitCondition;
            } else {
                // Until it ends, however long that is.
                self.m_waitTimer = 0;
                self.m_waitState = sound ? AnimationWidget::kWaitSound : AnimationWidget::kWaitTrack;
            }
            return ScriptOutcome::kWait;
        }
        // Tested once up front, so a condition that already holds costs no wait. An absent "cond"
        // counts as false here, which leaves a plain timed wait to start.
        if (call.GetBoolParameterOr(ScriptKey::kCond, false)) return ScriptOutcome::kNext;
        self.m_waitState = AnimationWidget::kWaitCondition;
        return ScriptOutcome::kWait;
    }

    static ScriptOutcome Persist(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        // Set before the listener is told, so a listener that looks at the widget finds it
        // persisting.
        self.m_waitState = AnimationWidget::kPersisting;
        if (AnimationListener* listener = self.GetAnimationListener()) listener->AnimationPersisting(self.m_id);
        return ScriptOutcome::kWait;
    }

    // Shows one notice at a time per widget: the earlier menu is removed first, and that happens
    // even when no maker is found or the new menu is refused.
    static ScriptOutcome NoticeMenu(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        // The stored pointer may outlive its menu, so it is tested for life before it is used.
        if (IsLiveWidget(self.m_noticeMenu)) self.m_noticeMenu->RemoveSelf();
        self.m_noticeMenu = nullptr;
        const std::wstring key = call.GetStringParameter(L"text"sv);
        NoticeMenuMaker* maker = GetScriptHost().FindNoticeMenuMaker();
        if (!maker) return ScriptOutcome::kNext;
        self.m_noticeMenu = maker->ShowNoticeMenu(key, self);
        if (!self.m_noticeMenu) return ScriptOutcome::kNext;
        // Hooked up before the branches below, so the widget hears of the menu's removal whether
        // or not it waits for it.
        self.RemovalListener::AttachWidget(self.m_noticeMenu);
        // Leaves before the pause and the wait state are touched, so m_unpause and m_savedPause
        // keep their earlier values on this path.
        if (call.GetBoolParameterOr(L"continue"sv, false)) return ScriptOutcome::kLeave;
        self.m_unpause = call.GetBoolParameterOr(L"unpause"sv, true);
        // The result is kept in m_savedPause. When "unpause" is false the pause is not changed and
        // nothing new is saved.
        if (self.m_unpause) self.m_savedPause = maker->SetPauseWithPopups(self.GetPauseOwner(), false);
        self.m_waitState = AnimationWidget::kWaitNotice;
        return ScriptOutcome::kWait;
    }

    static ScriptOutcome Play(ScriptCall& call) { return PlayChild(call, false); }
    static ScriptOutcome Spawn(ScriptCall& call) { return PlayChild(call, true); }

    // Shared by "play" and "spawn". A played child gets its own position and depth from the
    // command; a spawned one starts at 0, 0 and takes over this widget's layer and variables. Both
    // are then registered, given the command's remaining attributes as variables, and handed to
    // AddNamedChild.
    static ScriptOutcome PlayChild(ScriptCall& call, bool spawn) {
        AnimationWidget& self = call.GetWidget();
        const std::wstring name = call.GetStringParameter(ScriptKey::kAnimation);
        // Both tests come before the widget is made, so a refusal leaves nothing to undo.
        if (!AnimationStats::HasAnimation(name) || !self.MayMakeWidget()) return ScriptOutcome::kNext;
        AnimationWidget* child = nullptr;
        if (spawn) {
            child = new AnimationWidget(name, 0, 0, call.GetBoolParameterOr(ScriptKey::kRemove, true));
        } else {
            const int x = call.GetIntParameter(ScriptKey::kX);
            const int y = call.GetIntParameter(ScriptKey::kY);
            child = new AnimationWidget(name, x, y, call.GetBoolParameterOr(ScriptKey::kRemove, true));
            child->SetZOrder(call.GetIntParameter(ScriptKey::kDepth));
        }
        // The child is entered and listened to before it gets its parameters and its name, so it
        // is already accounted for when AddNamedChild takes it.
        self.m_runningIds[child->m_id] = child;
        self.AnimationListener::AttachWidget(child);
        if (spawn) {
            child->SetLayer(self.GetLayer());
            // The order matters: this assignment replaces the child's variables as a whole, so
            // DefineSelf and the parameters must follow it or their values would be lost.
            child->m_variables = self.m_variables;
            child->DefineSelf();
            // The listed names are the ones this command uses itself. "x", "y" and "depth" are not
            // among them, since a spawn does not read them as a position.
            self.SetParametersOf(*child, {L"id", L"animation", L"remove"});
        } else {
            self.SetParametersOf(*child, {L"id", L"animation", L"x", L"y", L"depth", L"remove"});
        }
        self.AddNamedChild(call.GetStringParameter(ScriptKey::kId), child);
        return ScriptOutcome::kNext;
    }

    // Makes an overlay that this widget tracks in both m_runningIds and m_spawned, and hears from
    // through two listeners. The overlay enters its container last, when its listeners and
    // parameters are in place.
    static ScriptOutcome Overlay(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        const std::wstring name = call.GetStringParameter(ScriptKey::kAnimation);
        if (!AnimationStats::HasAnimation(name) || !self.MayMakeWidget()) return ScriptOutcome::kNext;
        auto* overlay = new OverlayAnimation(name);
        // Both listener bases have an AttachWidget, so each call names the base it means; one does
        // not stand in for the other.
        self.RemovalListener::AttachWidget(overlay);
        self.m_runningIds[overlay->m_id] = overlay;
        self.AnimationListener::AttachWidget(overlay);
        self.SetParametersOf(*overlay, {L"id", L"animation"});
        // Guarded because an absent "id" reads as empty text, which would otherwise become the
        // variable's name.
        if (call.HasParameter(ScriptKey::kId)) {
            self.SetVariable(call.GetStringParameter(ScriptKey::kId), WidgetValue(overlay));
        }
        self.m_spawned[overlay->m_id] = overlay;
        // Above the menu this widget belongs to; without one, above everything.
        WidgetContainer* owner = self.GetPauseOwner();
        if (!owner) owner = self.GetManager();
        if (!owner) owner = self.GetLayer();
        owner->AddWidget(overlay);
        return ScriptOutcome::kNext;
    }

    // Enters another script within the same widget, like a subroutine. The arguments become
    // ordinary variables of this widget, and the pushed frame is given just the place to return
    // to, so they are still set after the script ends.
    static ScriptOutcome Call(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        for (const auto& [name, expression] : call.GetCommand()->GetAttributes()) {
            if (name != L"animation") self.SetVariableTo(name, expression);
        }
        // Evaluated after the arguments are set, so the name may be built from them.
        const std::wstring name = call.GetStringParameter(ScriptKey::kAnimation);
        // With 1000 frames on the stack the next call is refused and the run goes on after it; the
        // arguments set above stay. Frames of nested bodies count too, as they share m_calls.
        if (self.m_calls.size() >= kMaxCallDepth) {
            WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: \"call\" of '" + name + L"' in " +
                                                              self.DescribeRun() + L" is nested " +
                                                              std::to_wstring(kMaxCallDepth) + L" deep; it is refused");
            return ScriptOutcome::kNext;
        }
        std::shared_ptr<AnimationScript> script = self.FindAnimation(name);
        // Nothing to run: no frame, no pin (a loop over made-up names would pile them up).
        if (script->commands.empty()) return ScriptOutcome::kSkipChildren;
        // The run is about to hold positions inside script->commands. The pin keeps a share of the
        // script, so those positions stay good if the library drops or replaces its entry.
        self.Pin(script);
        // The saved place is the command after the call. EnterList then moves to the script's
        // first command, and kNoAdvance keeps the interpreter from stepping past it.
        self.m_calls.push_back(AnimationWidget::CallFrame{self.m_at + 1, self.m_end});
        self.EnterList(script->commands);
        return ScriptOutcome::kNoAdvance;
    }

    static ScriptOutcome DefineIn(ScriptCall& call) {
        if (auto* animated = dynamic_cast<AnimationWidget*>(&call.GetTarget())) {
            // "id" is held back because it names the target; the other attributes become the
            // target's variables.
            call.GetWidget().SetParametersOf(*animated, {L"id"});
        }
        return ScriptOutcome::kNext;
    }

    static ScriptOutcome PlayIn(ScriptCall& call) {
        if (auto* animated = dynamic_cast<AnimationWidget*>(&call.GetTarget())) {
            // Set before the animation is played, so the new script finds its parameters from its
            // first command on.
            call.GetWidget().SetParametersOf(*animated, {L"id", L"animation"});
            // Another widget's script: this run goes on unless the target is this widget.
            animated->PlayAnimationByName(call.GetStringParameter(ScriptKey::kAnimation));
        }
        return ScriptOutcome::kNext;
    }

    static ScriptOutcome PushLayer(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        // Saves the current layer without changing it; a "set-layer" that follows can then be
        // undone by "pop-layer".
        self.m_layerStack.push_back(self.m_layer);
        return ScriptOutcome::kNext;
    }

    static ScriptOutcome PopLayer(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        // A pop without a matching push leaves the layer as it is.
        if (!self.m_layerStack.empty()) {
            self.m_layer = self.m_layerStack.back();
            self.m_layerStack.pop_back();
        }
        return ScriptOutcome::kNext;
    }

    // Decides on the first pass and pushes the frame that governs the later ones. A condition that
    // is false from the start means the body does not run at all.
    static ScriptOutcome Loop(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        // An absent count becomes -1, which keeps it apart from a written 0: 0 skips the body,
        // while -1 leaves the end to the condition or a "break".
        const int count = call.GetIntParameterOr(ScriptKey::kCount, -1);
        const ScriptExpression* condition = call.GetCommand()->Find(ScriptKey::kCond);
        if (count == 0 || !self.EvaluateCondition(condition ? *condition : ScriptExpression(), true)) {
            return ScriptOutcome::kSkipChildren;
        }
        AnimationWidget::LoopFrame* frame = self.PushLoopFrame(count);
        // The frame points at the command's own expression so it can be evaluated again for later
        // passes. PushLoopFrame may return null, and an absent or empty condition leaves the frame
        // without one.
        if (frame && condition && !condition->empty()) frame->condition = condition;
        return ScriptOutcome::kNext;
    }

    // Runs in one of three ways: counted when "to" is given, stepped by the "step" expression when
    // it is not, or bare, with "cond" or a "break" to end it. The variable gets its start value
    // first, and the frame is pushed last, once every reason to skip the body has been ruled out.
    static ScriptOutcome For(ScriptCall& call) {
        AnimationWidget& self = call.GetWidget();
        const ScriptCommand& command = *call.GetCommand();
        const std::wstring& variable = call.GetParameterText(ScriptKey::kName);
        const ScriptExpression* condition = command.Find(ScriptKey::kCond);
        // Set before the condition is tested, since the condition will usually read this variable.
        self.SetVariable(variable, call.EvaluateParameter(ScriptKey::kFrom));
        if (!self.EvaluateCondition(condition ? *condition : ScriptExpression(), true)) {
            return ScriptOutcome::kSkipChildren;
        }
        const bool hasTo = call.HasParameter(ScriptKey::kTo);
        // "to" is not itself visited, so equal ends leave no pass to run.
        if (hasTo && call.GetIntParameter(ScriptKey::kTo) == call.GetIntParameter(ScriptKey::kFrom)) {
            return ScriptOutcome::kSkipChildren;
        }
        AnimationWidget::LoopFrame frame;
        frame.at = self.m_at;
        frame.end = self.m_end;
        // The call depth outside the body. LeaveLoopBody compares against it to find how many
        // nested lists to drop.
        frame.depth = uint32_t(self.m_calls.size());
        if (condition && !condition->empty()) frame.condition = condition;
        if (hasTo) {
            const int from = call.GetIntParameter(ScriptKey::kFrom);
            const int to = call.GetIntParameter(ScriptKey::kTo);
            // Without "inc" the loop counts toward "to": 1 to 5 goes up by 1, 5 to 1 goes down by
            // 1.
            const int inc = call.GetIntParameterOr(ScriptKey::kInc, from < to ? 1 : -1);
            // Must be caught here, as the pass count below divides by the increment.
            if (inc == 0) {
                WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: \"for\" of '" + variable + L"' in " +
                                                                  self.DescribeRun() +
                                                                  L" has an increment of 0; its body is skipped");
                return ScriptOutcome::kSkipChildren;
            }
            // A braced temporary: clang 14 builds no aggregate from make_unique's parentheses.
            frame.variable = std::make_unique<AnimationWidget::LoopVariable>(AnimationWidget::LoopVariable{
                variable, ScriptExpression(WideFormat(L"%s%+d", variable.c_str(), inc))});
            // Points into the heap object that frame.variable owns. Moving the frame into m_loops
            // moves the owner but not the object, so the pointer stays good.
            frame.step = &frame.variable->countStep;
            // Counted in 64 bits: the ends may lie a whole int range apart.
            const int64_t span = std::llabs(int64_t(to) - int64_t(from));
            const int64_t step = std::llabs(int64_t(inc));
            // Rounds up, so a last partial step still gets its pass: 0 to 10 by 3 gives (10 + 2) /
            // 3 = 4, for the values 0, 3, 6 and 9. The widest range by 1 would give 4294967295 and
            // is held at 2147483647.
            frame.remaining = static_cast<int>(std::min<int64_t>((span + step - 1) / step, INT32_MAX));
        } else if (const ScriptExpression* step = command.Find(ScriptKey::kStep)) {
            if (!step->empty()) {
                frame.variable =
                    std::make_unique<AnimationWidget::LoopVariable>(AnimationWidget::LoopVariable{variable, ScriptExpression()});
                // Here the step is the command's own expression, and the countStep inside
                // frame.variable stays empty. An empty "step" sets neither, so the loop then
                // changes the variable only through its body.
                frame.step = step;
            }
        }
        // With no children there is no body to repeat, so no frame is pushed and the variable
        // keeps its start value.
        if (command.GetChildren().empty()) return ScriptOutcome::kNext;
        self.m_loops.push_back(std::move(frame));
        return ScriptOutcome::kNext;
    }

    static ScriptOutcome Break(ScriptCall& call) { return LeaveLoopBody(call, true); }
    static ScriptOutcome Continue(ScriptCall& call) { return LeaveLoopBody(call, false); }

    // Shared by "break" and "continue": both go to the end of the innermost loop's body, and they
    // differ in whether passes remain. Outside a loop they do nothing.
    static ScriptOutcome LeaveLoopBody(ScriptCall& call, bool isBreak) {
        AnimationWidget& self = call.GetWidget();
        if (self.m_loops.empty()) return ScriptOutcome::kNext;
        AnimationWidget::LoopFrame& loop = self.m_loops.back();
        // The body's list sits one frame above loop.depth, and lists nested in it sit higher. For
        // a loop begun at depth 2 the body runs at 3; a "break" inside an "if" there runs at 4, so
        // one frame is dropped. Frames of called scripts go the same way, so a "break" in a called
        // script acts on the caller's loop.
        while (self.m_calls.size() > loop.depth + 1) {
            self.m_at = self.m_calls.back().at;
            self.m_end = self.m_calls.back().end;
            self.m_calls.pop_back();
        }
        // Placed at the end of the body, as if its last command had run, so the usual end of a
        // pass decides what follows. kNoAdvance is needed because one more step would pass the
        // end.
        self.m_at = self.m_end;
        // No passes are left, whether the loop was counted or not. "continue" leaves the number
        // alone.
        if (isBreak) loop.remaining = 0;
        return ScriptOutcome::kNoAdvance;
    }
};

namespace {

// The always group comes first for every command; then "id" decides between the targeted and the
// untargeted rows.
constexpr ScriptVerb kFlowCommands[] = {
    {L"wait-for", kAlways, ScriptFlow::WaitFor},
    {L"persist", kAlways, ScriptFlow::Persist},
    {L"notice-menu", kAlways, ScriptFlow::NoticeMenu},
    {L"stop", kAlways, Stop, {}, DryRun::kRun},
    {L"play", kAlways, ScriptFlow::Play, {.animation = ChildAnimation::kPlaced}},
    {L"spawn", kAlways, ScriptFlow::Spawn, {.animation = ChildAnimation::kSpawned}},
    {L"overlay", kAlways, ScriptFlow::Overlay, {.animation = ChildAnimation::kPlaced}},
    {L"call", kAlways, ScriptFlow::Call, {}, DryRun::kRun},
    {L"load-after", kAlways, LoadAfter},
    {L"define", kAlways, Define, {}, DryRun::kRun},
    {L"define-global", kAlways, DefineGlobal},
    {L"assign", kAlways, Assign, {}, DryRun::kRun},
    {L"assign-global", kAlways, AssignGlobal},
    {L"set-layer", kTargeted, SetLayer},
    {L"define-in", kTargeted, ScriptFlow::DefineIn},
    {L"undefine-in", kTargeted, UndefineIn},
    {L"assign-in", kTargeted, AssignIn},
    {L"play-in", kTargeted, ScriptFlow::PlayIn},
    {L"do", kUntargeted, Do},
    {L"push-layer", kUntargeted, ScriptFlow::PushLayer},
    {L"pop-layer", kUntargeted, ScriptFlow::PopLayer},
    {L"loop", kUntargeted, ScriptFlow::Loop, {}, DryRun::kCountedLoop},
    {L"for", kUntargeted, ScriptFlow::For},
    {L"break", kUntargeted, ScriptFlow::Break, {}, DryRun::kRun},
    {L"continue", kUntargeted, ScriptFlow::Continue, {}, DryRun::kRun},
    {L"if", kUntargeted, If, {}, DryRun::kRun},
    {L"unless", kUntargeted, Unless, {}, DryRun::kRun},
    {L"print", kUntargeted, Print},
    {L"undefine", kUntargeted, Undefine, {}, DryRun::kRun},
    {L"undefine-global", kUntargeted, UndefineGlobal},
    {L"signal", kUntargeted, Signal},
    {L"breakpoint", kUntargeted, Nothing},
    {L"requires", kUntargeted, Nothing, {.sound = L"sound", .track = L"track", .pattern = L"pattern"}},
};

}  // namespace

// The table has static storage, so the span stays valid for the whole run of the program.
std::span<const ScriptVerb> FlowCommands() { return kFlowCommands; }
