#include "ui/script/AnimationWidget.h"

#include <algorithm>
#include <cstdlib>

#include "core/StringUtil.h"
#include "data/ExpressionProgram.h"
#include "data/GlobalValues.h"
#include "data/ScriptServices.h"
#include "media/SoundManager.h"
#include "media/TrackInterface.h"
#include "render/FontRegistry.h"
#include "ui/script/AnimationLibrary.h"
#include "ui/script/ButtonWidget.h"
#include "ui/widgets/CurveFactory.h"
#include "ui/script/ScriptOutput.h"
#include "ui/widgets/UiHost.h"
#include "ui/widgets/WidgetManager.h"

using namespace std::literals;

namespace {

ScriptLimits gLimits;
// Runs started inside runs (a child that plays at once and spawns another...) stop nesting here;
// deeper ones start at the next update instead of overflowing the stack.
constexpr int kMaxNestedRuns = 48;
// "call" deeper than this is refused: a script that calls itself would grow without end.
constexpr size_t kMaxCallDepth = 1000;

thread_local int gNestedRuns = 0;
// Commands of the outermost run and every run started inside it.
thread_local int gRunCommands = 0;
// The budget of a FreshScriptRunScope; 0 outside one, where the update's budget holds.
thread_local int gScopeBudget = 0;

const std::wstring kEmptyText;

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

std::wstring Describe(const AnimationWidget& widget, const AnimationScript* script) {
    return L"'" + (script ? script->name : std::wstring()) + L"' on the widget '" + widget.m_idName + L"'";
}

}  // namespace

const ScriptLimits& GetScriptLimits() { return gLimits; }
void SetScriptLimits(const ScriptLimits& limits) { gLimits = limits; }

FreshScriptRunScope::FreshScriptRunScope(int commandBudget)
    : m_nestedRuns(gNestedRuns), m_runCommands(gRunCommands), m_budget(gScopeBudget) {
    gNestedRuns = 0;
    gRunCommands = 0;
    gScopeBudget = std::max(1, commandBudget);
}

FreshScriptRunScope::~FreshScriptRunScope() {
    gNestedRuns = m_nestedRuns;
    gRunCommands = m_runCommands;
    gScopeBudget = m_budget;
}

AnimationWidget::AnimationWidget(const std::wstring& script, int x, int y, bool removeWhenFinished)
    : DynamicWidget(x, y, nullptr, 1.0f), m_layer(this), m_removeWhenFinished(removeWhenFinished) {
    DefineSelf();
    PlayAnimationByName(script);
}

AnimationWidget::AnimationWidget(int x, int y, Image* image, float opacity)
    : DynamicWidget(x, y, image, opacity), m_layer(this) {
    DefineSelf();
    PlayAnimationByName(std::wstring());
}

AnimationWidget::~AnimationWidget() {
    RemoveSpawnedObjects(true);
    if (m_clickManager) m_clickManager->RemoveClickListener(this);
}

void AnimationWidget::DefineSelf() { SetVariable(L"self", PropertyValue(static_cast<DynamicWidget*>(this))); }

// ---- Script control ----

void AnimationWidget::Pin(const std::shared_ptr<AnimationScript>& script) {
    if (!script) return;
    for (const auto& pinned : m_pins) {
        if (pinned == script) return;
    }
    m_pins.push_back(script);
}

void AnimationWidget::ReleasePins() {
    // A command of a released script may still be running up the stack: its record stays until
    // the next update.
    for (auto& pin : m_pins) {
        if (pin != m_script) m_retiredPins.push_back(std::move(pin));
    }
    m_pins.clear();
    if (m_script) m_pins.push_back(m_script);
}

void AnimationWidget::PlayAnimation(std::shared_ptr<AnimationScript> script) {
    StopAnimation();
    ++m_generation;
    if (m_script) m_retiredPins.push_back(m_script);
    m_script = std::move(script);
    ReleasePins();
    m_list = m_script ? &m_script->commands : nullptr;
    m_index = 0;
    if (ListSize() == 0) {
        OnScriptEmpty();
        return;
    }
    if (GetManager()) RunScript(false);
}

void AnimationWidget::PlayAnimationByName(const std::wstring& name) { PlayAnimation(gAnimationRegistry.Find(name)); }

void AnimationWidget::CallAnimation(std::shared_ptr<AnimationScript> script) {
    if (!script) return;
    const bool idle = m_index >= static_cast<int>(ListSize()) && m_calls.empty();
    Pin(script);
    m_calls.insert(m_calls.begin(), CallFrame{&script->commands, 0});
    for (LoopFrame& loop : m_loops) ++loop.depth;
    if (!idle) return;
    m_waitState = kNotWaiting;
    if (script->commands.empty()) {
        m_calls.erase(m_calls.begin());
        for (LoopFrame& loop : m_loops) --loop.depth;
        OnScriptEmpty();
        return;
    }
    if (GetManager()) RunScript(false);
}

void AnimationWidget::CallAnimationByName(const std::wstring& name) { CallAnimation(gAnimationRegistry.Find(name)); }

void AnimationWidget::LaunchAnimation(std::shared_ptr<AnimationScript> script) {
    if (m_waitState == kPersisting || (m_waitState == kNotWaiting && IsScriptDone())) StopAnimation();
    CallAnimation(std::move(script));
}

void AnimationWidget::LaunchAnimationByName(const std::wstring& name) {
    LaunchAnimation(gAnimationRegistry.Find(name));
}

bool AnimationWidget::RestartIfCurrent(const std::wstring& name) {
    if (!m_script || m_script->name != name) return false;
    RestartAnimation();
    return true;
}

void AnimationWidget::RestartAnimation() {
    RemoveSpawnedObjects(false);
    if (m_script) PlayAnimation(m_script);
}

void AnimationWidget::RemoveSpawnedObjects(bool clearVariables) {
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

void AnimationWidget::StopAnimation() {
    m_waitState = kNotWaiting;
    if (m_script) {
        m_list = &m_script->commands;
        m_index = static_cast<int>(m_list->size());
    }
    m_calls.clear();
    m_loops.clear();
    m_pressed = false;
    ReleasePins();
}

void AnimationWidget::OnAnimationFinished() {
    if (m_removeWhenFinished) RemoveSelf();
}

int AnimationWidget::ExecuteCustomCommand(const ScriptCommand&) { return kNotHandled; }

bool AnimationWidget::AnySpawnedObjectBusy() const {
    for (const auto& [id, child] : m_spawned) {
        if (IsLive(child, id) && child->IsAnimating()) return true;
    }
    return false;
}

bool AnimationWidget::IsScriptDone() const { return m_index >= static_cast<int>(ListSize()) && m_calls.empty(); }

void AnimationWidget::AdvanceCommand(bool advance) {
    if (advance && m_index >= 0 && m_index < static_cast<int>(ListSize())) {
        const ScriptCommand& command = (*m_list)[static_cast<size_t>(m_index)];
        if (!command.GetChildren().empty()) {
            m_calls.push_back(CallFrame{m_list, m_index + 1});
            m_list = &command.GetChildren();
            m_index = 0;
        } else {
            ++m_index;
        }
    }
    while (!m_calls.empty() && m_index >= static_cast<int>(ListSize())) {
        const CallFrame frame = m_calls.back();
        m_calls.pop_back();
        m_list = frame.list;
        m_index = frame.index;
        if (m_loops.empty() || m_loops.back().depth != m_calls.size()) continue;
        // A loop body has ended.
        LoopFrame& loop = m_loops.back();
        if (!loop.step.empty()) {
            const std::wstring variable = loop.variable;
            SetVariable(variable, Evaluate(loop.step));
        }
        if (loop.remaining > 0) --loop.remaining;
        const bool goOn = (loop.condition.empty() || EvaluateCondition(loop.condition, true)) && loop.remaining != 0;
        if (goOn) {
            m_list = loop.list;
            m_index = loop.index;
            AdvanceCommand(true);
            return;
        }
        m_loops.pop_back();
    }
}

void AnimationWidget::HandleAction(const std::wstring& action, const std::wstring& parameter,
                                   const PropertyValue& object) {
    if (auto* parent = dynamic_cast<AnimationWidget*>(GetParent())) parent->HandleAction(action, parameter, object);
}

// ---- The interpreter ----

bool AnimationWidget::RunScript(bool advance) {
    if (gNestedRuns >= kMaxNestedRuns) {
        m_waitState = kWaitNextUpdate;
        m_resumeAdvance = advance;
        return true;
    }
    if (gNestedRuns == 0) gRunCommands = 0;
    DepthGuard nested(gNestedRuns);
    DepthGuard own(m_runDepth);
    m_waitState = kNotWaiting;
    const int generation = m_generation;
    for (;;) {
        AdvanceCommand(advance);
        advance = true;
        if (IsScriptDone()) {
            m_waitState = kNotWaiting;
            OnAnimationFinished();
            return false;
        }
        if (++gRunCommands > (gScopeBudget > 0 ? gScopeBudget : gLimits.commandsPerRun)) {
            // Inside a scope its owner tells what was cut.
            if (gScopeBudget == 0 && !m_warnedLongRun) {
                m_warnedLongRun = true;
                WriteScriptOutput(ScriptOutputKind::kWarning,
                                  L"AnimationWidget: the script " + Describe(*this, m_script.get()) +
                                      L" ran past " + std::to_wstring(gLimits.commandsPerRun) +
                                      L" commands in one update without waiting; it goes on at the next update");
            }
            m_waitState = kWaitNextUpdate;
            m_resumeAdvance = false;
            return true;
        }
        const ScriptCommand& command = (*m_list)[static_cast<size_t>(m_index)];
        Outcome outcome = Outcome::kNext;
        const bool skipped = (!command.GetIf().empty() && !EvaluateCondition(command.GetIf(), false)) ||
                             (!command.GetUnless().empty() && EvaluateCondition(command.GetUnless(), false));
        if (!skipped) {
            int answer = ExecuteCustomCommand(command);
            if (answer == kNotHandled) answer = GetScriptHost().HandleScriptCommand(command, this);
            if (answer == kHandledSuspend) return true;
            if (answer != kHandledGoOn) outcome = ExecuteBuiltIn(command);
        }
        switch (outcome) {
            case Outcome::kNext:
                break;
            case Outcome::kSkipChildren:
                ++m_index;
                advance = false;
                break;
            case Outcome::kNoAdvance:
                advance = false;
                break;
            case Outcome::kWait:
                return true;
            case Outcome::kSuspend:
                m_waitState = kNotWaiting;
                return true;
            case Outcome::kLeave:
                return false;
        }
        if (m_generation != generation) return true;
    }
}

AnimationWidget::Outcome AnimationWidget::ExecuteBuiltIn(const ScriptCommand& command) {
    using K = ScriptKeyword;
    const K keyword = command.GetKeyword();
    switch (keyword) {
        case K::kWaitFor:
            return WaitFor();
        case K::kPersist:
            m_waitState = kPersisting;
            if (AnimationListener* listener = GetAnimationListener()) listener->AnimationPersisting(m_id);
            return Outcome::kWait;
        case K::kNoticeMenu:
            return NoticeMenu();
        case K::kStop:
            // With an "id" it is the motion command of the targeted group.
            if (command.Has(L"id"sv)) break;
            FinishAnimation();
            return Outcome::kLeave;
        case K::kPlay:
            return PlayChild(false);
        case K::kSpawn:
            return PlayChild(true);
        case K::kOverlay:
            return Overlay();
        case K::kCall:
            return Call();
        case K::kLoadAfter:
            CallAnimationByName(GetStringParameter(L"animation"sv));
            return Outcome::kNext;
        case K::kDefine:
            for (const auto& [name, expression] : command.GetAttributes()) SetVariable(name, Evaluate(expression));
            return Outcome::kNext;
        case K::kDefineGlobal:
            for (const auto& [name, expression] : command.GetAttributes()) {
                // Evaluated before the table's lock is taken: the expression may read globals.
                PropertyValue value = Evaluate(expression);
                gGlobalValues.Set(name, std::move(value));
            }
            return Outcome::kNext;
        case K::kAssign: {
            const std::wstring name = GetStringParameter(L"name"sv);
            SetVariable(name, EvaluateParameter(L"value"sv));
            return Outcome::kNext;
        }
        case K::kAssignGlobal: {
            const std::wstring name = GetStringParameter(L"name"sv);
            PropertyValue value = EvaluateParameter(L"value"sv);
            gGlobalValues.Set(name, std::move(value));
            return Outcome::kNext;
        }
        case K::kAdd:
            return Add();
        case K::kAddButton:
            return AddButton();
        case K::kAddLabel:
            return AddLabel();
        case K::kAddRect:
            return AddRect();
        default:
            break;
    }
    DynamicWidget* target = command.Has(L"id"sv) ? GetWidgetParameter(L"id"sv) : nullptr;
    if (target) return ExecuteTargeted(keyword, *target);
    return ExecuteUntargeted(keyword);
}

AnimationWidget::Outcome AnimationWidget::ExecuteTargeted(ScriptKeyword keyword, DynamicWidget& target) {
    using K = ScriptKeyword;
    auto* animated = dynamic_cast<AnimationWidget*>(&target);
    switch (keyword) {
        case K::kSet:
            return SetProperties(target);
        case K::kConfigButton:
            if (auto* button = dynamic_cast<ButtonWidget*>(&target)) {
                ConfigureButton(*button);
                button->RequestRedraw();
            }
            return Outcome::kNext;
        case K::kConfigLabel:
            return ConfigLabel(target);
        case K::kDefineIn:
            if (animated) SetParametersOf(*animated, {L"id"});
            return Outcome::kNext;
        case K::kUndefineIn:
            if (animated) animated->EraseVariable(GetParameterText(L"name"sv));
            return Outcome::kNext;
        case K::kAssignIn:
            if (animated) {
                const std::wstring name = GetStringParameter(L"name"sv);
                animated->SetVariable(name, EvaluateParameter(L"value"sv));
            }
            return Outcome::kNext;
        case K::kPlayIn:
            if (animated) {
                SetParametersOf(*animated, {L"id", L"animation"});
                // Another widget's script: this run goes on unless the target is this widget.
                animated->PlayAnimationByName(GetStringParameter(L"animation"sv));
            }
            return Outcome::kNext;
        case K::kSetLayer:
            m_layer = &target;
            return Outcome::kNext;
        default:
            return ExecuteWidgetCommand(keyword, target);
    }
}

AnimationWidget::Outcome AnimationWidget::ExecuteUntargeted(ScriptKeyword keyword) {
    using K = ScriptKeyword;
    switch (keyword) {
        case K::kDo: {
            const std::wstring action = GetStringParameter(L"action"sv);
            const std::wstring parameter = GetStringParameter(L"parameter"sv);
            HandleAction(action, parameter, EvaluateParameter(L"object"sv));
            return Outcome::kNext;
        }
        case K::kPushLayer:
            m_layerStack.push_back(m_layer);
            return Outcome::kNext;
        case K::kPopLayer:
            if (!m_layerStack.empty()) {
                m_layer = m_layerStack.back();
                m_layerStack.pop_back();
            }
            return Outcome::kNext;
        case K::kLoop:
            return Loop();
        case K::kFor:
            return For();
        case K::kBreak:
            return BreakOrContinue(true);
        case K::kContinue:
            return BreakOrContinue(false);
        case K::kIf:
            return GetBoolParameter(L"cond"sv) ? Outcome::kNext : Outcome::kSkipChildren;
        case K::kUnless:
            return GetBoolParameter(L"cond"sv) ? Outcome::kSkipChildren : Outcome::kNext;
        case K::kPrint:
            WriteScriptOutput(ScriptOutputKind::kPrint, GetStringParameter(L"message"sv));
            return Outcome::kNext;
        case K::kUndefine:
            EraseVariable(GetParameterText(L"name"sv));
            return Outcome::kNext;
        case K::kUndefineGlobal:
            gGlobalValues.Erase(GetParameterText(L"name"sv));
            return Outcome::kNext;
        case K::kSignal:
            return Signal();
        case K::kBreakpoint:
            return Outcome::kNext;
        default:
            return ExecuteSoundCommand(keyword);
    }
}

// ---- Commands ----

AnimationWidget::Outcome AnimationWidget::WaitFor() {
    m_waitTimer = GetRealParameterOr(L"time"sv, 0);
    if (HasParameter(L"time"sv) && m_waitTimer == 0) return Outcome::kNext;
    if (GetBoolParameterOr(L"click"sv, false)) SetClickListening(true);
    const std::wstring& event = GetParameterText(L"event"sv);
    if (event == L"animations") {
        m_waitState = kWaitAnimations;
        return Outcome::kWait;
    }
    if (event == L"objects") {
        if (!AnySpawnedObjectBusy()) return Outcome::kNext;
        m_waitState = kWaitObjects;
        return Outcome::kWait;
    }
    DynamicWidget* object = HasParameter(L"id"sv) ? GetWidgetParameter(L"id"sv) : nullptr;
    if (object) {
        m_waitObject = object;
        m_waitObjectId = object->m_id;
        static constexpr std::pair<const wchar_t*, int> kMouseWaits[] = {
            {L"mouse_up", kWaitMouseUp},
            {L"mouse_down", kWaitMouseDown},
            {L"mouse_hover", kWaitMouseHover},
            {L"mouse_leave", kWaitMouseLeave},
        };
        for (const auto& [name, state] : kMouseWaits) {
            if (event == name) {
                m_waitState = state;
                return Outcome::kWait;
            }
        }
        if (event == L"animation") {
            auto* animated = dynamic_cast<AnimationWidget*>(object);
            if (!animated || animated->IsScriptDone()) return Outcome::kNext;
            m_waitState = kWaitAnimation;
            return Outcome::kWait;
        }
        if ((event.empty() || event == L"controller") && HasParameter(L"controller"sv)) {
            m_waitController = GetStringParameter(L"controller"sv);
            m_waitState = kWaitController;
            return Outcome::kWait;
        }
        if (event.empty() || event == L"object") {
            if (!object->IsAnimating()) return Outcome::kNext;
            m_waitState = kWaitObject;
            return Outcome::kWait;
        }
        return Outcome::kNext;
    }
    if (HasParameter(L"sound"sv) || HasParameter(L"track"sv)) {
        const bool sound = HasParameter(L"sound"sv);
        m_waitSoundId = sound ? GetSoundParameter(L"sound"sv) : GetTrackParameter(L"track"sv);
        if (m_waitSoundId == -1) {
            m_waitState = kWaitCondition;
        } else {
            // Until it ends, however long that is.
            m_waitTimer = 0;
            m_waitState = sound ? kWaitSound : kWaitTrack;
        }
        return Outcome::kWait;
    }
    if (GetBoolParameterOr(L"cond"sv, false)) return Outcome::kNext;
    m_waitState = kWaitCondition;
    return Outcome::kWait;
}

AnimationWidget::Outcome AnimationWidget::NoticeMenu() {
    if (IsLiveWidget(m_noticeMenu)) m_noticeMenu->RemoveSelf();
    m_noticeMenu = nullptr;
    const std::wstring key = GetStringParameter(L"text"sv);
    NoticeMenuMaker* maker = GetScriptHost().FindNoticeMenuMaker();
    if (!maker) return Outcome::kNext;
    m_noticeMenu = maker->ShowNoticeMenu(key, *this);
    if (!m_noticeMenu) return Outcome::kNext;
    RemovalListener::AttachWidget(m_noticeMenu);
    if (GetBoolParameterOr(L"continue"sv, false)) return Outcome::kLeave;
    m_unpause = GetBoolParameterOr(L"unpause"sv, true);
    if (m_unpause) m_savedPause = maker->SetPauseWithPopups(GetPauseOwner(), false);
    m_waitState = kWaitNotice;
    return Outcome::kWait;
}

void AnimationWidget::SetParametersOf(AnimationWidget& target, std::initializer_list<std::wstring_view> skipped) {
    const ScriptCommand* command = GetCurrentCommand();
    if (!command) return;
    for (const auto& [name, expression] : command->GetAttributes()) {
        if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) continue;
        target.SetVariable(name, Evaluate(expression));
    }
}

bool AnimationWidget::MayMakeWidget() {
    if (LiveWidgets().Size() < gLimits.widgets) return true;
    if (!m_warnedWidgets) {
        m_warnedWidgets = true;
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: the script " + Describe(*this, m_script.get()) +
                                                          L" makes no more widgets: " +
                                                          std::to_wstring(gLimits.widgets) + L" live already");
    }
    return false;
}

AnimationWidget::Outcome AnimationWidget::PlayChild(bool spawn) {
    const std::wstring name = GetStringParameter(L"animation"sv);
    if (!AnimationStats::HasAnimation(name) || !MayMakeWidget()) return Outcome::kNext;
    AnimationWidget* child = nullptr;
    if (spawn) {
        child = new AnimationWidget(name, 0, 0, GetBoolParameterOr(L"remove"sv, true));
    } else {
        const int x = GetIntParameter(L"x"sv);
        const int y = GetIntParameter(L"y"sv);
        child = new AnimationWidget(name, x, y, GetBoolParameterOr(L"remove"sv, true));
        child->m_zOrder = GetIntParameter(L"depth"sv);
    }
    m_runningIds[child->m_id] = child;
    AnimationListener::AttachWidget(child);
    if (spawn) {
        child->SetLayer(GetLayer());
        child->m_variables = m_variables;
        child->DefineSelf();
        SetParametersOf(*child, {L"id", L"animation", L"remove"});
    } else {
        SetParametersOf(*child, {L"id", L"animation", L"x", L"y", L"depth", L"remove"});
    }
    AddNamedChild(GetStringParameter(L"id"sv), child);
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::Overlay() {
    const std::wstring name = GetStringParameter(L"animation"sv);
    if (!AnimationStats::HasAnimation(name) || !MayMakeWidget()) return Outcome::kNext;
    auto* overlay = new OverlayAnimation(name);
    RemovalListener::AttachWidget(overlay);
    m_runningIds[overlay->m_id] = overlay;
    AnimationListener::AttachWidget(overlay);
    SetParametersOf(*overlay, {L"id", L"animation"});
    if (HasParameter(L"id"sv)) SetVariable(GetStringParameter(L"id"sv), PropertyValue(static_cast<DynamicWidget*>(overlay)));
    m_spawned[overlay->m_id] = overlay;
    // Above the menu this widget belongs to; without one, above everything.
    WidgetContainer* owner = GetPauseOwner();
    if (!owner) owner = GetManager();
    if (!owner) owner = GetLayer();
    owner->AddWidget(overlay);
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::Call() {
    const ScriptCommand* command = GetCurrentCommand();
    for (const auto& [name, expression] : command->GetAttributes()) {
        if (name != L"animation") SetVariable(name, Evaluate(expression));
    }
    const std::wstring name = GetStringParameter(L"animation"sv);
    if (m_calls.size() >= kMaxCallDepth) {
        WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: \"call\" of '" + name + L"' in " +
                                                          Describe(*this, m_script.get()) + L" is nested " +
                                                          std::to_wstring(kMaxCallDepth) + L" deep; it is refused");
        return Outcome::kNext;
    }
    std::shared_ptr<AnimationScript> script = gAnimationRegistry.Find(name);
    Pin(script);
    m_calls.push_back(CallFrame{m_list, m_index + 1});
    m_list = &script->commands;
    m_index = 0;
    return Outcome::kNoAdvance;
}

AnimationWidget::Outcome AnimationWidget::Loop() {
    const ScriptCommand& command = *GetCurrentCommand();
    const int count = GetIntParameterOr(L"count"sv, -1);
    const ScriptExpression* condition = command.Find(L"cond"sv);
    if (count == 0 || !EvaluateCondition(condition ? *condition : ScriptExpression(), true)) {
        return Outcome::kSkipChildren;
    }
    LoopFrame* frame = PushLoopFrame(count);
    if (frame && condition) frame->condition = *condition;
    return Outcome::kNext;
}

AnimationWidget::LoopFrame* AnimationWidget::PushLoopFrame(int count) {
    const ScriptCommand* command = GetCurrentCommand();
    // A loop without a body has nothing to repeat, and its frame would never be closed.
    if (!command || command->GetChildren().empty()) return nullptr;
    LoopFrame frame;
    frame.list = m_list;
    frame.index = m_index;
    frame.depth = m_calls.size();
    frame.remaining = count;
    m_loops.push_back(std::move(frame));
    return &m_loops.back();
}

void AnimationWidget::EnterLoop(int count) { PushLoopFrame(count); }

AnimationWidget::Outcome AnimationWidget::For() {
    const ScriptCommand& command = *GetCurrentCommand();
    const std::wstring& variable = GetParameterText(L"name"sv);
    const ScriptExpression* condition = command.Find(L"cond"sv);
    SetVariable(variable, EvaluateParameter(L"from"sv));
    if (!EvaluateCondition(condition ? *condition : ScriptExpression(), true)) return Outcome::kSkipChildren;
    const bool hasTo = HasParameter(L"to"sv);
    if (hasTo && GetIntParameter(L"to"sv) == GetIntParameter(L"from"sv)) return Outcome::kSkipChildren;
    LoopFrame frame;
    frame.list = m_list;
    frame.index = m_index;
    frame.depth = m_calls.size();
    frame.variable = variable;
    if (condition) frame.condition = *condition;
    if (hasTo) {
        const int from = GetIntParameter(L"from"sv);
        const int to = GetIntParameter(L"to"sv);
        const int inc = GetIntParameterOr(L"inc"sv, from < to ? 1 : -1);
        if (inc == 0) {
            WriteScriptOutput(ScriptOutputKind::kWarning, L"AnimationWidget: \"for\" of '" + variable + L"' in " +
                                                              Describe(*this, m_script.get()) +
                                                              L" has an increment of 0; its body is skipped");
            return Outcome::kSkipChildren;
        }
        frame.step = ScriptExpression(WideFormat(L"%s%+d", variable.c_str(), inc));
        // Counted in 64 bits: the ends may lie a whole int range apart.
        const int64_t span = std::llabs(int64_t(to) - int64_t(from));
        const int64_t step = std::llabs(int64_t(inc));
        frame.remaining = static_cast<int>(std::min<int64_t>((span + step - 1) / step, INT32_MAX));
    } else if (const ScriptExpression* step = command.Find(L"step"sv)) {
        frame.step = *step;
    }
    if (command.GetChildren().empty()) return Outcome::kNext;
    m_loops.push_back(std::move(frame));
    return Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::BreakOrContinue(bool isBreak) {
    if (m_loops.empty()) return Outcome::kNext;
    LoopFrame& loop = m_loops.back();
    while (m_calls.size() > loop.depth + 1) {
        m_list = m_calls.back().list;
        m_index = m_calls.back().index;
        m_calls.pop_back();
    }
    m_index = static_cast<int>(ListSize());
    if (isBreak) loop.remaining = 0;
    return Outcome::kNoAdvance;
}

AnimationWidget::Outcome AnimationWidget::Signal() {
    const bool stop = GetBoolParameter(L"stop"sv);
    if (GetAnimationListener()) {
        const std::wstring message = GetStringParameter(L"message"sv);
        if (AnimationListener* listener = GetAnimationListener()) listener->OnSignal(m_id, message);
        if (message == L"complete") {
            if (AnimationListener* listener = GetAnimationListener()) listener->AnimationFinished(m_id);
        }
    }
    return stop ? Outcome::kSuspend : Outcome::kNext;
}

AnimationWidget::Outcome AnimationWidget::SetProperties(DynamicWidget& target) {
    const std::vector<PropertyValue> names = GetValueListParameter(L"property"sv, true);
    const std::vector<PropertyValue> values = GetValueListParameter(L"value"sv, false);
    const std::vector<PropertyValue> offsets = values.empty() ? GetValueListParameter(L"offset"sv, false)
                                                              : std::vector<PropertyValue>();
    const std::vector<PropertyValue> align = values.empty() ? std::vector<PropertyValue>()
                                                            : GetValueListParameter(L"align"sv, false);
    int bits = 0;
    std::vector<float*> properties;
    for (const PropertyValue& name : names) properties.push_back(target.FindAnimatableProperty(name.ToString(), bits));
    auto number = [](const PropertyValue& value) { return StringToFloat(value.ToString()); };
    target.UnapplyFilters();
    for (size_t i = 0; i < properties.size(); ++i) {
        float* property = properties[i];
        if (!property) continue;
        if (!values.empty()) {
            *property = number(values[std::min(i, values.size() - 1)]);
            if (i < align.size()) {
                const std::wstring how = align[i].ToString();
                if (property == &target.m_x) {
                    if (how == L"center") *property -= float(target.m_width / 2);
                    if (how == L"right") *property -= float(target.m_width);
                } else if (property == &target.m_y) {
                    if (how == L"center") *property -= float(target.m_height / 2);
                    if (how == L"bottom") *property -= float(target.m_height);
                }
            }
        } else if (!offsets.empty()) {
            *property += number(offsets[std::min(i, offsets.size() - 1)]);
        }
    }
    target.ApplyFilters(0);
    target.NotifyChanged(bits);
    return Outcome::kNext;
}

// ---- Waits ----

bool AnimationWidget::IsLive(const DynamicWidget* widget, int id) const {
    return IsLiveWidget(widget) && widget->m_id == id;
}

bool AnimationWidget::TestWaitEnd() {
    switch (m_waitState) {
        case kWaitCondition:
            return GetBoolParameterOr(L"cond"sv, false);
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
            SoundManager* sound = GetScriptHost().FindSoundManager();
            return !sound || !sound->IsSoundPlaying(m_waitSoundId);
        }
        case kWaitTrack: {
            TrackInterface* tracks = GetScriptHost().FindTrackInterface();
            return !tracks || !tracks->IsTrackPlaying(m_waitSoundId);
        }
        default:
            return false;
    }
}

void AnimationWidget::EndWait(bool timedOut) {
    if (GetBoolParameter(L"click"sv)) SetClickListening(false);
    if (HasParameter(L"clicked"sv)) SetVariable(GetParameterText(L"clicked"sv), PropertyValue(false));
    if (HasParameter(L"timed_out"sv)) SetVariable(GetParameterText(L"timed_out"sv), PropertyValue(timedOut));
    RunScript(true);
}

void AnimationWidget::EndButtonWait(int state, int id, int generation) {
    if (m_waitState != state || m_waitObjectId != id || !m_spawned.contains(id)) return;
    if (generation != m_generation) return;
    EndWait(false);
}

void AnimationWidget::UpdateSmooth(float elapsed) {
    DynamicWidget::UpdateSmooth(elapsed);
    if (m_runDepth == 0) m_retiredPins.clear();
    if (m_waitState == kWaitNextUpdate) {
        RunScript(m_resumeAdvance);
        return;
    }
    if (m_waitState < kWaitCondition || m_waitState > kWaitTrack) return;
    bool timedOut = false;
    if (!TestWaitEnd()) {
        if (!(m_waitTimer > 0)) return;
        m_waitTimer -= elapsed;
        if (m_waitTimer > 0) return;
        timedOut = true;
    }
    EndWait(timedOut);
}

// ---- Clicks, buttons, children ----

void AnimationWidget::SetClickListening(bool on) {
    if (on == m_clickListening) return;
    m_clickListening = on;
    m_pressed = false;
    if (on && GetManager() && !m_clickManager) {
        m_clickManager = GetManager();
        m_clickManager->AddClickListener(this);
    } else if (!on && m_clickManager) {
        m_clickManager->RemoveClickListener(this);
        m_clickManager = nullptr;
    }
}

void AnimationWidget::OnPress() { m_pressed = true; }

void AnimationWidget::OnRelease() {
    if (!m_pressed || m_waitState < kWaitCondition || m_waitState > kWaitTrack) return;
    if (!GetBoolParameter(L"click"sv)) return;
    if (HasParameter(L"clicked"sv)) SetVariable(GetParameterText(L"clicked"sv), PropertyValue(true));
    if (HasParameter(L"timed_out"sv)) SetVariable(GetParameterText(L"timed_out"sv), PropertyValue(false));
    SetClickListening(false);
    RunScript(true);
}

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
        const ButtonAction copy = *action;
        LaunchAnimationByName(copy.leave);
        SetVariable(L"button_id", PropertyValue(copy.button->m_idName));
        LaunchAnimationByName(copy.hover);
    }
    EndButtonWait(kWaitMouseHover, id, generation);
}

void AnimationWidget::OnButtonLeave(int id) {
    const int generation = m_generation;
    if (const ButtonAction* action = FindButtonAction(id); action && !action->leave.empty()) {
        LaunchAnimationByName(std::wstring(action->leave));
    }
    EndButtonWait(kWaitMouseLeave, id, generation);
}

void AnimationWidget::AnimationFinished(int id) {
    m_runningIds.erase(id);
    if (m_waitState == kWaitAnimation && m_waitObjectId == id) RunScript(true);
}

void AnimationWidget::OnWidgetRemoved(RemovalWidget* removed) {
    auto* widget = dynamic_cast<DynamicWidget*>(removed);
    if (!widget) return;
    if (widget == m_noticeMenu) {
        m_noticeMenu = nullptr;
        if (m_waitState != kWaitNotice) return;
        NoticeMenuMaker* maker = GetScriptHost().FindNoticeMenuMaker();
        if (m_unpause && maker) maker->SetPauseWithPopups(GetPauseOwner(), m_savedPause);
        RunScript(true);
        return;
    }
    const int id = widget->m_id;
    m_spawned.erase(id);
    m_runningIds.erase(id);
    m_buttonActions.erase(id);
    for (auto it = m_variables.begin(); it != m_variables.end();) {
        if (it->second.ToWidget() == widget) {
            it = m_variables.erase(it);
        } else {
            ++it;
        }
    }
    if (m_waitState >= kWaitObject && m_waitState <= kWaitMouseLeave && m_waitObjectId == id && GetManager()) {
        RunScript(true);
    }
}

void AnimationWidget::AddNamedChild(const std::wstring& name, DynamicWidget* child) {
    child->m_idName = name;
    if (!child->GetListener()) child->SetListener(this);
    RemovalListener::AttachWidget(child);
    SetVariable(name, PropertyValue(child));
    m_spawned[child->m_id] = child;
    GetLayer()->AddWidget(child);
}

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
    if (m_detached) {
        m_detached = false;
    } else if (!IsScriptDone()) {
        RunScript(false);
    }
}

void AnimationWidget::OnRemovedFromManager(WidgetManager* manager) {
    if (AnimationListener* listener = GetAnimationListener()) listener->AnimationFinished(m_id);
    SetClickListening(false);
    SilenceLoops();
    DynamicWidget::OnRemovedFromManager(manager);
}

void AnimationWidget::OnAddedToParent(WidgetContainer* parent) {
    DynamicWidget::OnAddedToParent(parent);
    if (!GetAnimationListener()) {
        if (auto* listener = dynamic_cast<AnimationListener*>(parent)) listener->AttachWidget(this);
    }
}

void AnimationWidget::OnRemovedFromParent(WidgetContainer* parent) {
    if (!m_detached) StopAnimation();
    DynamicWidget::OnRemovedFromParent(parent);
}

void AnimationWidget::DetachSelf() {
    m_detached = true;
    Widget::DetachSelf();
}

PropertyValue AnimationWidget::GetProperty(const std::wstring& name) {
    if (name == L"layer") {
        if (auto* layer = dynamic_cast<DynamicWidget*>(GetLayer())) return PropertyValue(layer);
        return PropertyValue(false);
    }
    return DynamicWidget::GetProperty(name);
}

// ---- Variables and attributes ----

void AnimationWidget::SetVariable(const std::wstring& name, PropertyValue value) {
    m_variables.insert_or_assign(name, std::move(value));
}

const PropertyValue* AnimationWidget::FindVariable(const std::wstring& name) const {
    const auto it = m_variables.find(name);
    return it == m_variables.end() ? nullptr : &it->second;
}

const ScriptCommand* AnimationWidget::GetCurrentCommand() const {
    if (!m_list || m_index < 0 || m_index >= static_cast<int>(m_list->size())) return nullptr;
    return &(*m_list)[static_cast<size_t>(m_index)];
}

const ScriptExpression* AnimationWidget::FindParameter(std::wstring_view name) const {
    const ScriptCommand* command = GetCurrentCommand();
    return command ? command->Find(name) : nullptr;
}

bool AnimationWidget::HasParameter(std::wstring_view name) const { return FindParameter(name) != nullptr; }

const std::wstring& AnimationWidget::GetParameterText(std::wstring_view name) const {
    const ScriptExpression* p = FindParameter(name);
    return p ? p->text : kEmptyText;
}

PropertyValue AnimationWidget::Evaluate(const ScriptExpression& expression) {
    if (expression.program) {
        if (const PropertyValue* constant = expression.program->Constant()) return *constant;
        return m_evaluator.Run(*expression.program, expression.text);
    }
    return m_evaluator.Evaluate(expression.text);
}

std::wstring AnimationWidget::GetStringParameter(std::wstring_view name) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p).ToString() : std::wstring();
}

// An absent attribute reads as the empty text, whose value is the empty string: no number, false.
int AnimationWidget::GetIntParameter(std::wstring_view name) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p).ToInt() : 0;
}

float AnimationWidget::GetRealParameter(std::wstring_view name) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p).ToReal() : 0.0f;
}

bool AnimationWidget::GetBoolParameter(std::wstring_view name) {
    const ScriptExpression* p = FindParameter(name);
    return p && Evaluate(*p).ToBool();
}

PropertyValue AnimationWidget::EvaluateParameter(std::wstring_view name) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p) : m_evaluator.Evaluate(kEmptyText);
}

int AnimationWidget::GetIntParameterOr(std::wstring_view name, int fallback) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p).ToInt() : fallback;
}

float AnimationWidget::GetRealParameterOr(std::wstring_view name, float fallback) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p).ToReal() : fallback;
}

bool AnimationWidget::GetBoolParameterOr(std::wstring_view name, bool fallback) {
    const ScriptExpression* p = FindParameter(name);
    return p ? Evaluate(*p).ToBool() : fallback;
}

bool AnimationWidget::EvaluateCondition(const ScriptExpression& condition, bool fallback) {
    return condition.empty() ? fallback : Evaluate(condition).ToBool();
}

Image* AnimationWidget::GetImageParameter(std::wstring_view name) {
    const PropertyValue value = EvaluateParameter(name);
    if (Image* image = value.ToImage()) return image;
    const std::wstring text = value.ToString();
    return text.empty() ? nullptr : GetAssetService().GetImage(text);
}

DynamicWidget* AnimationWidget::GetWidgetParameter(std::wstring_view name) {
    const PropertyValue value = EvaluateParameter(name);
    if (value.GetTag() == PropertyValue::kWidget) {
        DynamicWidget* widget = value.ToWidget();
        return IsLiveWidget(widget) ? widget : nullptr;
    }
    const PropertyValue* variable = FindVariable(value.ToString());
    DynamicWidget* widget = variable ? variable->ToWidget() : nullptr;
    return IsLiveWidget(widget) ? widget : nullptr;
}

int AnimationWidget::GetSoundParameter(std::wstring_view name) {
    return GetAssetService().GetSoundId(GetStringParameter(name));
}

int AnimationWidget::GetTrackParameter(std::wstring_view name) {
    return GetAssetService().GetTrackId(GetStringParameter(name));
}

Font* AnimationWidget::GetFontParameter(std::wstring_view name) { return gFontRegistry.Find(GetStringParameter(name)); }

std::vector<PropertyValue> AnimationWidget::GetValueListParameter(std::wstring_view name, bool splitOnly) {
    const ScriptExpression* p = FindParameter(name);
    if (!p) return {};
    if (splitOnly || m_evaluator.IsCollecting()) return m_evaluator.SplitArgumentList(p->text);
    return m_evaluator.EvaluateList(p->text);
}

std::unique_ptr<EasingCurve> AnimationWidget::GetCurveParameter() {
    // The curve's own parameters are attributes of the same command.
    class CommandParameters final : public CurveParameters {
    public:
        explicit CommandParameters(AnimationWidget& widget) : m_widget(widget) {}
        float GetReal(const std::wstring& name, float fallback) const override {
            return m_widget.GetRealParameterOr(name, fallback);
        }
        int GetInt(const std::wstring& name, int fallback) const override {
            return m_widget.GetIntParameterOr(name, fallback);
        }

    private:
        AnimationWidget& m_widget;
    };
    return ::GetCurveParameter(GetParameterText(L"curve"sv), m_variables, CommandParameters(*this));
}

OverlayAnimation::OverlayAnimation(const std::wstring& script) : AnimationWidget(script, 0, 0, true) {
    m_zOrder = kZOrder;
    m_mouseVisible = true;
}

void OverlayAnimation::OnAddedToManager(WidgetManager* manager) {
    AnimationWidget::OnAddedToManager(manager);
    const FPoint screen = GetScreenPosition();
    // The application's screen; without one, the manager's.
    const UiHost& host = GetUiHost();
    const int width = host.GetScreenWidth() > 0 ? host.GetScreenWidth() : manager->m_width;
    const int height = host.GetScreenHeight() > 0 ? host.GetScreenHeight() : manager->m_height;
    Resize(-screen.x, -screen.y, width, height);
}

void OverlayAnimation::OnRemovedFromManager(WidgetManager* manager) {
    AnimationWidget::OnRemovedFromManager(manager);
    manager->RequestMouseRecheck();
}
