#pragma once
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/FpsOverlay.h"
#include "app/FrameState.h"
#include "app/FrameTimer.h"

class WindowInput;
class Widget;

// The application's main loop. One step either pumps the window's messages and applies one queued
// input, or runs one frame: a due tick, the catch-up after it, a draw, or a sleep until the next.
// Steps nest (a modal box runs the loop inside an update), so a widget queued for deletion waits
// until the loop is back at the step depth where it was queued.
class MainLoop {
public:
    // What the loop drives and reads of the application. The operations are the application's
    // own, so that a derived application's overrides take part.
    class Host : public FrameParts {
    public:
        virtual bool RunUntilUpdated() = 0;
        virtual bool RunApplicationStep(bool* updated) = 0;
        virtual bool ProcessFrame(bool allowSleep) = 0;
        virtual bool UpdateStep() = 0;
        virtual void UpdateSmooth(float ticksPerFrame) = 0;
        // The due deletions, and after a run that deleted something, the device's spare copies.
        virtual void FlushDeletesAndDevice() = 0;
        virtual bool DrawFrame() = 0;
        virtual void PresentFrame() = 0;
        virtual int QuietTicks() const = 0;
        virtual void Shutdown() = 0;
        virtual void SwitchScreenMode(bool windowed, bool force) = 0;
        virtual void ShowFatalErrorNarrow(const std::string& text) = 0;
        [[nodiscard]] virtual int InitDevice() = 0;
        virtual const LoadingState& Loading() const = 0;
        virtual WindowInput& Input() = 0;
        // True when a second start of the program knocked since the last call.
        virtual bool TakeSecondStartKnock() = 0;

    protected:
        ~Host() = default;
    };

    // The step's state: pump the input, wait for a due tick, catch up after one, frame done.
    enum class StepState { PumpInput = 0, AwaitTick = 1, CatchUp = 2, FrameDone = 3 };
    // Single stepping from the debug keys: run freely, run one more tick, hold.
    enum class StepMode { Run = 0, StepOnce = 1, Hold = 2 };

    MainLoop(Host& app, int64_t now);

    // One step of the loop for as long as it lives: a widget queued for deletion meanwhile waits
    // until the loop is back below it. Each step holds one; so may code that runs widgets as a
    // step does.
    class StepScope {
    public:
        explicit StepScope(MainLoop& loop) : m_depth(loop.m_stepDepth) { ++m_depth; }
        ~StepScope() { --m_depth; }
        StepScope(const StepScope&) = delete;
        StepScope& operator=(const StepScope&) = delete;

    private:
        int& m_depth;
    };

    // The application's operations of the same names.
    void RunMainLoop();
    bool RunUntilUpdated();
    bool RunApplicationStep(bool* updated);
    bool ProcessFrame(bool allowSleep);
    bool DrawFrame();
    void PresentFrame();
    void UpdateIdleState(int64_t now);

    // Due once the loop is back at the step depth of the call; queued outside every step, due at
    // the next flush.
    void QueueWidgetDelete(Widget* widget);
    // True when it deleted a widget.
    bool FlushDeferredDeletes() { return DeleteDueWidgets(m_stepDepth); }
    // Deletes the widgets of the deferred list whose depth is at least `depth`; true when there were any.
    bool DeleteDueWidgets(int depth);
    // At the end the remaining dialogs join the list, due at any depth; one already queued (it
    // asked for its own deletion while still a dialog) stays a single entry.
    void QueueFinalDelete(Widget* widget);

    FrameTimer& GetTimer() { return m_timer; }
    const FrameTimer& GetTimer() const { return m_timer; }
    int GetStepDepth() const { return m_stepDepth; }
    StepState GetStepState() const { return m_stepState; }
    // A lost device is tried again at once while the application is active, otherwise (windowed)
    // no sooner than a while after the last try.
    void SetLastRecoveryAttemptMs(int64_t time) { m_lastRecoveryAttempt = time; }
    bool IsIdle() const { return m_idle; }
    void SetStepMode(StepMode mode) { m_stepMode = mode; }
    // The next frame is drawn even when no widget is dirty (the device's cursor changed).
    void ForceRedraw() { m_forceRedraw = true; }
    // Shows or hides the frames-per-second figure; with nextMode it is shown in its next form.
    void ToggleFpsDisplay(bool nextMode);
    bool IsFpsDisplayShown() const { return m_fpsDisplay; }
    int GetFpsMode() const { return m_fpsMode; }
    FpsOverlay& GetFpsOverlay() { return m_fpsOverlay; }
    // The run's steps end at once (the application shuts down); RunMainLoop starts them again.
    void InterruptSteps() { m_stepInterrupted = true; }
    // Counts the pointer's moves as the loop takes them from the window: a thread that follows
    // the pointer waits on it instead of polling. WakePointerWatchers wakes it without a move.
    const std::atomic<uint32_t>& GetPointerMoves() const { return m_pointerMoves; }
    void WakePointerWatchers();

private:
    static constexpr int kDueAtAnyFlush = std::numeric_limits<int>::max();

    void PumpMessages();
    // How long nothing is due but input (0: sleep the frame as usual); the wait for it.
    int64_t QuietWait(const FrameTimer::Pace& pace);
    void WaitForInput(int64_t ms);
    void QueueDelete(Widget* widget, int depth);  // nothing when the widget is queued already

    Host& m_app;
    FrameTimer m_timer;
    std::atomic<bool> m_stepInterrupted{false};
    std::atomic<uint32_t> m_pointerMoves{0};
    StepState m_stepState = StepState::PumpInput;
    StepMode m_stepMode = StepMode::Run;
    int m_stepDepth = 0;
    bool m_drawing = false;
    bool m_forceRedraw = false;
    bool m_fpsDisplay = false;
    int m_fpsMode = 0;
    FpsOverlay m_fpsOverlay;
    int64_t m_lastRecoveryAttempt = 0;
    bool m_idle = false;
    int64_t m_idleThresholdMs = 0;
    bool m_systemScreenSaverActive = false;
    int64_t m_lastIdleCheck = 0;
    int64_t m_lastIdleSettingsRead = INT64_MIN / 2;
    // The pointer's place when the cursor thread was last woken.
    int m_cursorX = 0, m_cursorY = 0;
    bool m_firstPresentTold = false;
    std::vector<std::pair<Widget*, int>> m_deferredDeletes;
    // The widgets on the list above: a widget is queued once, found without a walk of the list.
    std::unordered_set<const Widget*> m_queuedForDelete;
};
