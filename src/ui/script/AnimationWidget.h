#pragma once
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/ExpressionEvaluator.h"
#include "data/VariableMap.h"
#include "ui/script/FrameStack.h"
#include "ui/script/ScriptCall.h"
#include "ui/script/ScriptCommand.h"
#include "ui/script/ScriptHost.h"
#include "ui/script/ScriptVocabulary.h"
#include "ui/widgets/ClickListener.h"
#include "ui/widgets/DynamicWidget.h"
#include "ui/widgets/RemovalListener.h"
#include "ui/widgets/ScriptBudget.h"

class EasingCurve;
class Font;
class AnimationWidget;
class ButtonWidget;

// What a button made by "add-button" does on press (or on release with depress): "launch" plays
// the target script, "call" runs it and then the current command again, "action" sends the target
// up the tree as a named action.
enum class ButtonActionKind { kNone, kLaunch, kCall, kAction };

// What a button made by "add-button" does: scripts launched on enter and leave, and its action.
struct ButtonAction {
    ButtonWidget* button = nullptr;
    std::wstring hover;
    std::wstring leave;
    std::wstring target;
    ButtonActionKind kind = ButtonActionKind::kNone;
    std::wstring parameter;
    PropertyValue object;
    bool depress = false;
};

// Bounds that keep a faulty script from holding or flooding the program; each is logged once per
// widget when reached.
struct ScriptLimits {
    // Commands of one update's run (with the runs it starts) before the rest waits for the next;
    // a command that makes long strings counts as more than one.
    int commandsPerRun = 100000;
    // Commands of every script run in one update pass together, counted as above: past it each
    // script waits for the next update, so that many widgets each within their own budget cannot
    // hold one update for minutes.
    int commandsPerUpdate = 200000;
    // Live widgets beyond which "play", "spawn" and "overlay" make none.
    size_t widgets = 100000;
    // Commands of one asset collection, sub-animations included; a walk that runs longer is cut
    // there.
    int dryRunCommands = 1000000;
};
const ScriptLimits& GetScriptLimits();
void SetScriptLimits(const ScriptLimits& limits);

// The scriptable widget: it plays animation scripts of the library. Its interpreter runs commands
// one after another until one waits, the script ends or another script takes over; the smooth
// update ends waits and resumes it. Every attribute is evaluated when it is read, in the
// widget's own variables.
class AnimationWidget : public DynamicWidget, public ClickListener, public RemovalListener {
public:
    // What the interpreter is waiting for; ranges of these are tested.
    enum WaitState : int {
        kNotWaiting = 0,
        kPersisting = 1,
        kWaitNotice = 2,
        kWaitCondition = 3,
        kWaitObjects = 4,
        kWaitAnimations = 5,
        kWaitObject = 6,
        kWaitAnimation = 7,
        kWaitController = 8,
        kWaitMouseUp = 9,
        kWaitMouseDown = 10,
        kWaitMouseHover = 11,
        kWaitMouseLeave = 12,
        kWaitSound = 13,
        kWaitTrack = 14,
        // A run cut short (too many commands without a wait, or runs nested too deeply) goes on
        // at the next update.
        kWaitNextUpdate = 15,
    };
    // The answers of the command hooks.
    enum HookAnswer : int { kNotHandled = 0, kHandledSuspend = 1, kHandledGoOn = 2 };

    // Plays the named script once the widget is in a widget manager.
    AnimationWidget(const std::wstring& script, int x, int y, bool removeWhenFinished);
    AnimationWidget(int x, int y, Image* image, float opacity);
    ~AnimationWidget() override;

    // Widget and DynamicWidget.
    void UpdateSmooth(float elapsed) override;
    bool UpdateIsIdle() const override;
    // A wait ended by input or by other widgets is quiet, a "wait-for" on time alone until the
    // update that ends it; a wait that polls each tick is not.
    int OwnQuietTicks() const override;
    void PrefetchForUpdate() const override;
    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;
    void OnAddedToParent(WidgetContainer* parent) override;
    void OnRemovedFromParent(WidgetContainer* parent) override;
    void DetachSelf() override;
    bool FindProperty(const std::wstring& name, PropertyValue& out) override;
    static std::span<const PropertyRow<AnimationWidget>> PropertyRows();
    // ButtonListener: a mouse wait on a spawned button ends here.
    void OnButtonPress(int id) override;
    void OnButtonRelease(int id) override;
    void OnButtonEnter(int id) override;
    void OnButtonLeave(int id) override;
    // AnimationListener.
    void AnimationFinished(int id) override;
    // ClickListener.
    void OnPress() override;
    void OnRelease() override;
    // RemovalListener.
    void OnWidgetRemoved(RemovalWidget* widget) override;
    // The variable "self" is this widget.
    void DefineSelf();

    // Script control.
    virtual void PlayAnimation(std::shared_ptr<AnimationScript> script);
    virtual void PlayAnimationByName(const std::wstring& name);
    // Runs the script after everything now pending; at once on an idle widget.
    virtual void CallAnimation(std::shared_ptr<AnimationScript> script);
    virtual void CallAnimationByName(const std::wstring& name);
    // As CallAnimation, but a persisting or finished widget is stopped first.
    virtual void LaunchAnimation(std::shared_ptr<AnimationScript> script);
    virtual void LaunchAnimationByName(const std::wstring& name);
    virtual bool RestartIfCurrent(const std::wstring& name);
    virtual void RestartAnimation();
    virtual void RemoveSpawnedObjects(bool clearVariables);
    virtual void FinishAnimation();
    virtual void StopAnimation();
    // The default removes a widget made to go when its script ends.
    virtual void OnAnimationFinished();
    // Asked first for every command a registered vocabulary may answer (ScriptCommand::MayBeAnswered),
    // or for every command once AskForEveryCommand was called: kNotHandled, kHandledSuspend or
    // kHandledGoOn. The default answers from the vocabulary registered under the class's
    // vocabulary name, if it has one.
    virtual int ExecuteCustomCommand(const ScriptCommand& command);
    virtual void OnScriptEmpty() {}
    virtual bool AnySpawnedObjectBusy() const;
    virtual void AdvanceCommand(bool advance);
    // A named action travels up the tree; the default hands it to the parent animation widget.
    virtual void HandleAction(const std::wstring& action, const std::wstring& parameter, const PropertyValue& object);

    // The interpreter: true when it stopped in a wait or because another script took over.
    bool RunScript(bool advance);
    // The budget the runs of this widget spend: its manager's, or none outside a manager (a run
    // then has one of its own).
    virtual ScriptBudget* GetRunBudget();
    // Work a command does beyond itself (a widget it made), in commands' worth, charged to the
    // running script's budget.
    void ChargeWork(int64_t commands) {
        if (m_runBudget) m_runBudget->ChargeWork(commands);
    }
    bool IsScriptDone() const;
    const AnimationScript* GetCurrentScript() const { return m_script.get(); }
    int GetWaitState() const { return m_waitState; }
    float GetWaitTimer() const { return m_waitTimer; }
    bool IsClickListening() const { return m_clickListening; }
    void SetClickListening(bool on);
    bool IsRemovedWhenFinished() const { return m_removeWhenFinished; }

    // Variables.
    void SetVariable(const std::wstring& name, PropertyValue value);
    // SetVariable(name, Evaluate(expression)) for a name with a fixed address (an attribute's):
    // the variable's place is kept from one run to the next.
    void SetVariableTo(const std::wstring& name, const ScriptExpression& expression);
    void EraseVariable(const std::wstring& name) { m_variables.erase(name); }
    // Null when there is none.
    const PropertyValue* FindVariable(const std::wstring& name) const;
    const VariableMap& GetVariables() const { return m_variables; }
    ExpressionEvaluator& GetEvaluator() { return m_evaluator; }

    // Children the script made: named, heard of when removed, added to the layer.
    void AddNamedChild(const std::wstring& name, DynamicWidget* child);
    // As AddNamedChild, into that parent instead of the layer.
    void AddNamedChildTo(Widget& parent, const std::wstring& name, DynamicWidget* child);
    // The widget new children go into; the widget itself when the layer is gone.
    Widget* GetLayer();
    void SetLayer(Widget* layer) { m_layer = layer; }
    size_t GetSpawnedCount() const { return m_spawned.size(); }
    bool IsRunning(int id) const { return m_runningIds.contains(id); }

    // The attributes of the current command (the readers of ScriptCall), each evaluated at every
    // read.
    const ScriptCommand* GetCurrentCommand() const { return m_at != m_end ? m_at : nullptr; }
    ScriptCall CurrentCall() { return ScriptCall(*this, GetCurrentCommand()); }
    bool HasParameter(ScriptName name) const { return FindParameter(name) != nullptr; }
    const std::wstring& GetParameterText(ScriptName name) const {
        const ScriptExpression* p = FindParameter(name);
        return p ? p->text : kAbsentScriptText;
    }
    PropertyValue EvaluateParameter(ScriptName name) { return CurrentCall().EvaluateParameter(name); }
    std::wstring GetStringParameter(ScriptName name) { return CurrentCall().GetStringParameter(name); }
    int GetIntParameter(ScriptName name) { return CurrentCall().GetIntParameter(name); }
    int GetIntParameterOr(ScriptName name, int fallback) { return CurrentCall().GetIntParameterOr(name, fallback); }
    float GetRealParameter(ScriptName name) { return CurrentCall().GetRealParameter(name); }
    float GetRealParameterOr(ScriptName name, float fallback) { return CurrentCall().GetRealParameterOr(name, fallback); }
    bool GetBoolParameter(ScriptName name) { return CurrentCall().GetBoolParameter(name); }
    bool GetBoolParameterOr(ScriptName name, bool fallback) { return CurrentCall().GetBoolParameterOr(name, fallback); }
    Image* GetImageParameter(ScriptName name) { return CurrentCall().GetImageParameter(name); }
    DynamicWidget* GetWidgetParameter(ScriptName name) { return CurrentCall().GetWidgetParameter(name); }
    int GetSoundParameter(ScriptName name) { return CurrentCall().GetSoundParameter(name); }
    int GetTrackParameter(ScriptName name) { return CurrentCall().GetTrackParameter(name); }
    Font* GetFontParameter(ScriptName name) { return CurrentCall().GetFontParameter(name); }
    std::vector<PropertyValue> GetValueListParameter(ScriptName name, bool splitOnly) {
        return CurrentCall().GetValueListParameter(name, splitOnly);
    }
    std::unique_ptr<EasingCurve> GetCurveParameter() { return CurrentCall().GetCurveParameter(); }
    // The fallback for an empty text.
    bool EvaluateCondition(const ScriptExpression& condition, bool fallback);
    PropertyValue Evaluate(const ScriptExpression& expression);
    // Says once per name which property no object knew while the evaluator ran the expression,
    // and where the script reads it; Evaluate does so itself.
    [[gnu::noinline]] void TellOfUnknownProperties(const ScriptExpression& expression);

    // Widgets a script makes count against the widget bound and the tree's depth; false (told
    // once) past them.
    bool MayMakeWidget();
    // Keeps what a button made by "add-button" does, under the button's id.
    void AddButtonAction(const ButtonAction& action);
    virtual void OnButtonAdded(const ButtonAction& action) {}
    void OnButtonAction(const ButtonAction& action);
    // Null when the widget made no such button or it is gone.
    const ButtonAction* FindButtonAction(int buttonId) const;
    // Starts or stops a looping sound through the pause owner's count (a menu) or the sound
    // player, and keeps this widget's own count, so that the loops it holds stop when it leaves.
    void ChangeLoopingSound(int soundId, float fade, bool start);

protected:
    // For a hook that answers 2: the current command's body runs `count` times; 0 runs it once and
    // a negative count until a "break".
    void EnterLoop(int count);
    // The vocabulary the default ExecuteCustomCommand answers from: a name with static storage,
    // registered at start-up (ScriptVocabularies).
    void SetScriptVocabulary(std::wstring_view name) { m_vocabularyName = name; }
    // For a widget whose ExecuteCustomCommand answers commands no vocabulary names.
    void AskForEveryCommand() { m_askEveryCommand = true; }
    // A run cut by its budget says so (once per widget), unless the budget's owner tells.
    virtual bool TellsOfCuts() const { return true; }

private:
    // The interpreter's own commands (ScriptFlowCommands.cpp): waits, calls, loops, layers and
    // what "play", "spawn" and "overlay" make.
    friend struct ScriptFlow;

    // A place in a list of commands: `at` is `end` past its last one.
    struct CallFrame {
        const ScriptCommand* at;
        const ScriptCommand* end;
    };
    // The variable a "for" sets after each pass, and the step a counted one made from "inc"; apart
    // from the frame, so that the frame stays small and the step keeps its address when it moves.
    struct LoopVariable {
        std::wstring name;
        ScriptExpression countStep;
    };
    // What the end of every pass of the body reads, in 48 bytes: the condition and a step given as
    // an attribute are the loop command's own (its list outlives the frame, as `at` does).
    struct LoopFrame {
        const ScriptCommand* at = nullptr;  // the loop command
        const ScriptCommand* end = nullptr;
        // Null when absent or empty.
        const ScriptExpression* condition = nullptr;
        // What the variable becomes after each pass: the attribute or the counted step; null for none.
        const ScriptExpression* step = nullptr;
        int remaining = -1;
        uint32_t depth = 0;
        // Set when step is.
        std::unique_ptr<LoopVariable> variable;
    };
    // Nesting deeper than these moves a stack to the heap.
    static constexpr uint32_t kInlineCalls = 3;
    static constexpr uint32_t kInlineLoops = 1;

    // The list's first command becomes the current one.
    void EnterList(const std::vector<ScriptCommand>& list) {
        m_at = list.data();
        m_end = m_at + list.size();
    }
    // The lists that have ended are left, and a loop whose body ended goes round again or ends:
    // apart from AdvanceCommand, whose common step is only the next command.
    [[gnu::noinline]] void CloseLists();
    // The current command's body becomes the current list.
    [[gnu::noinline]] void EnterBody();
    // Keeps a record alive while a list of it may be current or on a stack.
    void Pin(const std::shared_ptr<AnimationScript>& script);
    void ReleasePins();
    // Kept until the next update: a command of the script may still be running up the stack.
    void RetirePin(std::shared_ptr<AnimationScript> script);
    const ScriptExpression* FindParameter(ScriptName name) const {
        const ScriptCommand* command = GetCurrentCommand();
        return command ? command->FindAttribute(name) : nullptr;
    }
    bool IsLive(const DynamicWidget* widget, int id) const;
    bool TestWaitEnd();
    // What an ended wait tells the script: "clicked" and "timed_out".
    void EndWaitVariables(bool timedOut);
    void EndWait(bool timedOut);
    void EndButtonWait(int state, int id, int generation);
    // Every attribute of the current command but the skipped ones, evaluated here, becomes a
    // variable of the target.
    void SetParametersOf(AnimationWidget& target, std::initializer_list<std::wstring_view> skipped);
    // "'script' on the widget 'name'", for the notes on cut runs.
    std::wstring DescribeRun() const;

    // The library's record of the name; an unknown name gets an empty record the library does not
    // keep, told once per widget.
    std::shared_ptr<AnimationScript> FindAnimation(const std::wstring& name);
    // A loop over the current command's body; null when it has none.
    LoopFrame* PushLoopFrame(int count);
    // The hooks have answered 0.
    ScriptOutcome RunBuiltIn(const ScriptCommand& command);
    // Stops the loops this widget still holds.
    void SilenceLoops();

    // What a run and a wait read at every update comes first, within the bytes the smooth pass asks
    // for ahead (held by PrefetchForUpdate's checks): with many widgets each line read counts.
    // The current command, in a list that ends at m_end; both null before any script.
    const ScriptCommand* m_at = nullptr;
    const ScriptCommand* m_end = nullptr;
    int m_waitState = kNotWaiting;
    float m_waitTimer = 0;
    int m_generation = 0;
    int m_runDepth = 0;
    // The budget of the run under way (null between runs).
    ScriptBudget* m_runBudget = nullptr;
    bool m_resumeAdvance = true;
    bool m_askEveryCommand = false;
    // m_retiredPins holds some: the update then frees them, and reads them only then.
    bool m_pinsRetired = false;
    FrameStack<CallFrame, kInlineCalls> m_calls;  // top at the back
    FrameStack<LoopFrame, kInlineLoops> m_loops;  // innermost at the back
    VariableMap m_variables;
    ExpressionEvaluator m_evaluator{m_variables};

    std::shared_ptr<AnimationScript> m_script;
    std::vector<std::shared_ptr<AnimationScript>> m_pins;
    // Pins of scripts replaced while a command of theirs ran; freed at the next update.
    std::vector<std::shared_ptr<AnimationScript>> m_retiredPins;
    std::wstring_view m_vocabularyName;
    bool m_warnedLongRun = false;
    bool m_warnedWidgets = false;
    bool m_warnedUnknownAnimation = false;
    bool m_warnedDepth = false;
    bool m_warnedLongString = false;

    DynamicWidget* m_waitObject = nullptr;
    int m_waitObjectId = 0;
    std::wstring m_waitController;
    int m_waitSoundId = -1;

    std::map<int, DynamicWidget*> m_spawned;
    std::map<int, DynamicWidget*> m_runningIds;
    Widget* m_layer;
    std::deque<Widget*> m_layerStack;

    bool m_clickListening = false;
    WidgetManager* m_clickManager = nullptr;
    bool m_pressed = false;
    bool m_detached = false;
    bool m_removeWhenFinished = false;
    DynamicWidget* m_noticeMenu = nullptr;
    bool m_unpause = false;
    bool m_savedPause = false;
    int m_lastButtonId = -1;
    std::map<int, ButtonAction> m_buttonActions;
    // Sound id to the loops this widget started and has not stopped.
    std::map<int, int> m_loopingSounds;
};

// ---- ScriptCall's evaluating readers ----

inline PropertyValue ScriptCall::EvaluateParameter(ScriptName name) {
    const ScriptExpression* p = Find(name);
    return p ? m_widget.Evaluate(*p) : m_widget.Evaluate(ScriptExpression());
}

inline std::wstring ScriptCall::GetStringParameter(ScriptName name) {
    const ScriptExpression* p = Find(name);
    return p ? m_widget.Evaluate(*p).ToString() : std::wstring();
}

inline int ScriptCall::GetIntParameter(ScriptName name) { return GetIntParameterOr(name, 0); }

inline int ScriptCall::GetIntParameterOr(ScriptName name, int fallback) {
    const ScriptExpression* p = Find(name);
    return p ? m_widget.Evaluate(*p).ToInt() : fallback;
}

inline float ScriptCall::GetRealParameter(ScriptName name) { return GetRealParameterOr(name, 0.0f); }

inline float ScriptCall::GetRealParameterOr(ScriptName name, float fallback) {
    const ScriptExpression* p = Find(name);
    return p ? m_widget.Evaluate(*p).ToReal() : fallback;
}

inline bool ScriptCall::GetBoolParameter(ScriptName name) { return GetBoolParameterOr(name, false); }

inline bool ScriptCall::GetBoolParameterOr(ScriptName name, bool fallback) {
    const ScriptExpression* p = Find(name);
    return p ? m_widget.Evaluate(*p).ToBool() : fallback;
}

// An animation widget that covers the screen above the widget's menu (its pause owner) and plays
// the named script there; it goes when its script ends.
// While it runs it covers exactly the screen, wherever its parent is, and takes the mouse.
class OverlayAnimation : public AnimationWidget {
public:
    static constexpr int kZOrder = 1 << 30;

    explicit OverlayAnimation(const std::wstring& script);
    void OnAddedToManager(WidgetManager* manager) override;
    void OnRemovedFromManager(WidgetManager* manager) override;
};
