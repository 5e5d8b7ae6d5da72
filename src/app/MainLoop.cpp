#include "app/MainLoop.h"

#include <algorithm>

#include "app/AppDevice.h"
#include "app/WidgetRoot.h"
#include "app/WindowInput.h"
#include "core/StringUtil.h"
#include "render/ImageSurface.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace {

// The idle state is looked at once a second, and the desktop's idle settings read again every ten.
constexpr int64_t kIdleCheckMs = 1000;
constexpr int64_t kIdleSettingsMs = 10000;
// An inactive window tries to get a lost device back at most once a second.
constexpr int64_t kRecoveryRetryMs = 1000;
constexpr int kFpsDisplayModes = 2;

int64_t Now() { return platform::TickCountMs(); }

}  // namespace

MainLoop::MainLoop(Host& app, int64_t now) : m_app(app), m_timer(now) {}

void MainLoop::RunMainLoop() {
    while (!m_app.Run().shuttingDown) {
        m_stepInterrupted = false;
        m_app.RunUntilUpdated();
    }
}

bool MainLoop::RunUntilUpdated() {
    for (;;) {
        bool updated = false;
        if (!m_app.RunApplicationStep(&updated)) return false;
        if (updated) return true;
    }
}

bool MainLoop::RunApplicationStep(bool* updated) {
    if (updated) *updated = false;
    if (m_stepInterrupted) return false;
    if (m_stepState == StepState::FrameDone) m_stepState = StepState::PumpInput;
    const StepScope step(*this);

    if (m_stepState == StepState::PumpInput) {
        PumpMessages();
        m_app.Input().ProcessQueuedInput();
        if (m_app.Input().GetQueuedInputCount() == 0) m_stepState = StepState::AwaitTick;
        return true;
    }
    if (m_stepMode != StepMode::Run) {
        if (m_stepMode == StepMode::Hold) {
            platform::SleepMs(m_timer.GetFrameTime());
            m_stepState = StepState::FrameDone;
            return true;
        }
        m_stepMode = StepMode::Hold;
        m_app.UpdateStep();
        m_app.UpdateSmooth(1.0f);
        m_app.DrawFrame();
        return true;
    }
    const int64_t ticksBefore = m_timer.GetUpdateCount();
    m_app.ProcessFrame(true);
    if (updated && m_timer.GetUpdateCount() != ticksBefore) *updated = true;
    return true;
}

void MainLoop::PumpMessages() {
    platform::Window* window = m_app.Window();
    if (!window) return;
    WindowInput& input = m_app.Input();
    // A second start of the program knocks on our socket: it means "come to the front".
    if (m_app.TakeSecondStartKnock())
        input.WindowProc(platform::Message{window->Handle(), input.GetNotifyMessageId(), 0, 0});
    platform::Message message;
    while (!m_app.Run().shuttingDown && window->PeekMessage(message)) input.WindowProc(message);
    int x = 0, y = 0;
    window->GetCursorPosition(x, y);
    if (x != m_cursorX || y != m_cursorY) {
        m_cursorX = x;
        m_cursorY = y;
        m_pointerMoves.fetch_add(1);
        m_pointerMoves.notify_one();
    }
}

bool MainLoop::ProcessFrame(bool allowSleep) {
    if (m_app.Run().deferredShutdownRequested) m_app.Shutdown();

    const ScreenMode& screen = m_app.Screen();
    const FrameTimer::Pace pace = m_timer.GetPace(screen.runningWindowed, screen.waitForVsync);
    if (m_timer.IsFrozen()) {
        // A frozen game still answers: the frame ends here, so the next step takes the queued
        // input and close requests, and the time between sleeps instead of spinning.
        m_stepState = StepState::FrameDone;
        m_app.FlushDeletesAndDevice();
        if (!allowSleep) return false;
        platform::SleepMs(m_timer.GetFrameTime());
        return true;
    }

    const int64_t now = Now();
    int64_t slept = 0;
    if (!pace.smooth) m_timer.AccumulateElapsed();

    bool ticked = false;
    if (m_stepState == StepState::AwaitTick) {
        if (m_timer.TickDue(pace, m_app.Loading().completionHandled)) {
            m_timer.NoteDueTick(now);
            if (m_app.UpdateStep()) m_stepState = StepState::CatchUp;
            m_timer.NoteUpdated();
            ticked = true;
        }
    } else if (m_stepState == StepState::CatchUp) {
        m_stepState = StepState::FrameDone;
        m_timer.BeginCatchUp(pace);
        m_app.FlushDeletesAndDevice();
        while (m_timer.ExtraTickDue()) {
            if (!m_app.UpdateStep()) break;
            m_app.FlushDeletesAndDevice();
            m_timer.ExtraTickDone();
        }
        m_app.UpdateSmooth(static_cast<float>(pace.ticksPerFrame));
        m_app.FlushDeletesAndDevice();
        m_timer.EndCatchUp(pace);
        ticked = true;
    }

    if (!ticked) {
        m_stepState = StepState::FrameDone;
        m_timer.EndFrameWithoutTick();
        if (m_timer.IsUpdatedSinceDraw()) {
            m_app.DrawFrame();
        } else {
            if (!allowSleep) return false;
            if (const int64_t wait = QuietWait(pace); wait > 0)
                WaitForInput(wait);
            else
                slept = m_timer.SleepRestOfFrame(pace);
        }
    }

    if (m_app.Loading().drawDelay) {
        if (!allowSleep) return false;
        m_timer.ThrottleForLoading(now, slept);
    }
    m_app.FlushDeletesAndDevice();
    return true;
}

int64_t MainLoop::QuietWait(const FrameTimer::Pace& pace) {
    const LoadingState& loading = m_app.Loading();
    if (!loading.completionHandled || loading.drawDelay || m_app.Input().GetQueuedInputCount() > 0 ||
        m_fpsDisplay || m_forceRedraw)
        return 0;
    const int quiet = m_app.QuietTicks();
    if (quiet <= 0) return 0;
    // The wait ends on input, on a message posted from any thread, on the knock of a second start
    // and on a termination signal, all of which wake the window; the timer bounds it.
    return m_timer.QuietWait(pace, quiet);
}

void MainLoop::WaitForInput(int64_t ms) {
    m_timer.NoteSleep();
    if (platform::Window* window = m_app.Window())
        window->WaitMessage(static_cast<int>(ms));
    else
        platform::SleepMs(static_cast<int>(ms));
}

bool MainLoop::DrawFrame() {
    // A lost device is given its present, which attempts the recovery. A frame that is already on
    // the screen is not presented again: copying unchanged pictures was most of an idle game's cost.
    auto skip = [this](bool present) {
        if (present) m_app.PresentFrame();
        m_timer.SkipDraw();
        return false;
    };
    AppDevice* device = m_app.Device();
    if (!device || device->IsDeviceLost()) return skip(true);
    if (m_fpsDisplay) {
        if (m_fpsMode == 0) {
            m_fpsOverlay.PrepareFrameRate();
        } else {
            int x = 0, y = 0;
            m_app.Widgets().GetMousePosition(x, y);
            m_fpsOverlay.PreparePointer(x, y);
        }
    }

    const int64_t now = Now();
    if (now - m_lastIdleCheck >= kIdleCheckMs) {
        m_lastIdleCheck = now;
        UpdateIdleState(now);
    }
    if (m_idle) return skip(false);
    // A frame is drawn whole, and only when a widget is dirty. No redraw is forced once a second:
    // a window uncovered gets its picture back from the present on WM_PAINT, and with nothing
    // dirty the redraw only gave the same pixels again.

    m_drawing = true;
    const int64_t drawStart = Now();
    const bool drawn = m_app.Widgets().DrawWidgets() || m_forceRedraw;
    const int64_t drawEnd = Now();
    m_drawing = false;
    if (!drawn || !m_timer.DrawDue(now)) return skip(drawn);

    m_timer.NoteDraw(drawStart, drawEnd);
    if (m_fpsDisplay) {
        ImageSurface* buffer = device->GetDrawBuffer();
        if (buffer) m_fpsOverlay.Draw(buffer, buffer->GetWidth(), buffer->GetHeight());
    }
    const int64_t presentStart = m_timer.BeginPresent();
    m_app.PresentFrame();
    m_timer.AccumulateElapsed();
    m_timer.EndPresent(presentStart, drawStart, m_app.Loading().InProgress());
    m_forceRedraw = false;
    return true;
}

void MainLoop::PresentFrame() {
    AppDevice* device = m_app.Device();
    if (m_drawing || m_app.Run().shuttingDown || m_idle || !device) return;
    if (device->Present()) {
        if (device->IsDeviceLost()) {
            device->SetDeviceLost(false);
            m_lastRecoveryAttempt = 0;
        }
        m_timer.NotePresent();
        // The sign, for a developer or a check watching from outside, that the window shows the game.
        if (!m_firstPresentTold) OutputDebugText("First frame presented\r\n");
        m_firstPresentTold = true;
        return;
    }
    device->SetDeviceLost(true);
    platform::Window* window = m_app.Window();
    if (!window || window->IsMinimized()) return;
    ScreenMode& screen = m_app.Screen();
    const int64_t now = Now();
    const bool retryDue = now - m_lastRecoveryAttempt >= kRecoveryRetryMs && screen.runningWindowed;
    if (!(m_app.Input().IsActive() || retryDue)) return;

    m_lastRecoveryAttempt = now;
    WidgetRoot& widgets = m_app.Widgets();
    widgets.SetDrawImage(nullptr);
    const platform::ScreenRect work = window->GetWorkArea();
    const bool tooBig =
        work.width > 0 && work.height > 0 && (screen.width >= work.width || screen.height >= work.height);
    if (tooBig && screen.windowedWanted) {
        if (screen.fullscreenUnavailable) {
            m_app.ShowFatalErrorNarrow("Please set your desktop color depth to 16 bit.");
            m_app.Shutdown();
        } else {
            screen.windowedUnavailable = true;
            m_app.SwitchScreenMode(false, false);
        }
        return;
    }
    device->ReleaseDeviceObjects();
    if (m_app.InitDevice() == AppDevice::kOk) {
        widgets.SetDrawImage(device->GetDrawBuffer());
        widgets.MarkAllDirty();
    }
}

void MainLoop::UpdateIdleState(int64_t now) {
    if (m_app.Run().screenSaverMode || !m_app.Screen().runningWindowed) return;
    // The desktop gives no screen-saver timeout here: the saver counts as inactive, so the
    // program never goes idle by itself.
    if (now - m_lastIdleSettingsRead >= kIdleSettingsMs) {
        m_lastIdleSettingsRead = now;
        m_idleThresholdMs = 0;
        if (!m_systemScreenSaverActive) m_idle = false;
    }
    if (!m_systemScreenSaverActive) return;
    const int64_t idleTime = now - m_app.Input().GetLastInputTime();
    if (m_idle) {
        if (idleTime < m_idleThresholdMs) {
            m_idle = false;
            m_app.Widgets().MarkAllDirty();
        }
    } else if (idleTime > m_idleThresholdMs) {
        m_idle = true;
    }
}

void MainLoop::QueueWidgetDelete(Widget* widget) {
    // Queued outside every step (a caller between steps), no step can still be using it: the
    // next flush, at whatever depth, frees it.
    if (widget) QueueDelete(widget, m_stepDepth > 0 ? m_stepDepth : kDueAtAnyFlush);
}

void MainLoop::QueueFinalDelete(Widget* widget) { QueueDelete(widget, 0); }

void MainLoop::QueueDelete(Widget* widget, int depth) {
    if (m_queuedForDelete.insert(widget).second) m_deferredDeletes.emplace_back(widget, depth);
}

bool MainLoop::DeleteDueWidgets(int depth) {
    // Take the due entries off first: a destructor may queue more (a widget its children), and
    // those are due as well.
    for (bool deleted = false;; deleted = true) {
        std::vector<Widget*> due;
        std::erase_if(m_deferredDeletes, [&](const std::pair<Widget*, int>& entry) {
            if (entry.second < depth) return false;
            due.push_back(entry.first);
            m_queuedForDelete.erase(entry.first);
            return true;
        });
        if (due.empty()) return deleted;
        for (Widget* widget : due) m_app.Widgets().DeleteWidget(widget);
    }
}

void MainLoop::ToggleFpsDisplay(bool nextMode) {
    if (nextMode) {
        m_fpsDisplay = true;
        m_fpsMode = (m_fpsMode + 1) % kFpsDisplayModes;
    } else {
        m_fpsDisplay = !m_fpsDisplay;
    }
    if (m_fpsDisplay) m_fpsOverlay.Reset();
}

void MainLoop::WakePointerWatchers() {
    m_pointerMoves.fetch_add(1);
    m_pointerMoves.notify_all();
}
