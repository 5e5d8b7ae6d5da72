// The main loop of ToviAppBase: fixed 10 ms ticks, frames paced to the display, dirty-only drawing.
#include <algorithm>
#include <cmath>

#include "app/ToviAppBase.h"
#include "media/TrackInterface.h"
#include "platform/Clock.h"
#include "platform/SingleInstance.h"
#include "platform/Window.h"

namespace {
int64_t Now() { return platform::TickCountMs(); }
}  // namespace

void ToviAppBase::RunMainLoop() {
    while (!IsShuttingDown()) {
        m_stepInterrupted = false;
        RunUntilUpdated();
    }
}

bool ToviAppBase::RunUntilUpdated() {
    for (;;) {
        bool updated = false;
        if (!RunApplicationStep(&updated)) return false;
        if (updated) return true;
    }
}

bool ToviAppBase::RunApplicationStep(bool* updated) {
    if (updated) *updated = false;
    if (m_stepInterrupted) return false;
    if (m_stepState == 3) m_stepState = 0;
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_stepDepth);

    if (m_stepState == 0) {
        PumpMessages();
        ProcessQueuedInput();
        if (m_inputQueue.empty()) m_stepState = 1;
        return true;
    }
    if (m_stepMode != 0) {
        if (m_stepMode == 2) {
            platform::SleepMs(m_timer.GetFrameTime());
            m_stepState = 3;
            return true;
        }
        m_stepMode = 2;
        UpdateStep();
        UpdateSmooth(1.0f);
        DrawFrame();
        return true;
    }
    const int64_t ticksBefore = m_timer.GetUpdateCount();
    ProcessFrame(true);
    if (updated && m_timer.GetUpdateCount() != ticksBefore) *updated = true;
    return true;
}

void ToviAppBase::PumpMessages() {
    if (!m_window) return;
    // A second start of the program knocks on our socket: it means "come to the front". Asking
    // costs a system call, so it is asked a few times a second, not at every step.
    const int64_t now = Now();
    if (m_singleInstance && now - m_lastWakeupCheck >= 100) {
        m_lastWakeupCheck = now;
        if (m_singleInstance->TakeWakeups() > 0) {
            WindowProc(platform::Message{m_window->Handle(), m_notifyMessageId, 0, 0});
        }
    }
    platform::Message message;
    while (!IsShuttingDown() && m_window->PeekMessage(message)) WindowProc(message);
}

bool ToviAppBase::ProcessFrame(bool allowSleep) {
    if (m_deferredShutdownRequested) Shutdown();

    const FrameTimer::Pace pace = m_timer.GetPace(m_runningWindowed, m_waitForVsync);
    if (m_timer.IsFrozen()) {
        FlushDeferredDeletes();
        return true;
    }

    const int64_t now = Now();
    int64_t slept = 0;
    if (!pace.smooth) AccumulateElapsed();

    bool ticked = false;
    if (m_stepState == 1) {
        if (m_timer.TickDue(pace, m_loadingCompletionHandled)) {
            m_timer.NoteDueTick(now);
            if (UpdateStep()) m_stepState = 2;
            m_timer.NoteUpdated();
            ticked = true;
        }
    } else if (m_stepState == 2) {
        m_stepState = 3;
        m_timer.BeginCatchUp(pace);
        FlushDeferredDeletes();
        while (m_timer.ExtraTickDue()) {
            if (!UpdateStep()) break;
            FlushDeferredDeletes();
            m_timer.ExtraTickDone();
        }
        UpdateSmooth(static_cast<float>(pace.ticksPerFrame));
        FlushDeferredDeletes();
        m_timer.EndCatchUp(pace);
        ticked = true;
    }

    if (!ticked) {
        m_stepState = 3;
        m_timer.EndFrameWithoutTick();
        if (m_timer.IsUpdatedSinceDraw()) {
            DrawFrame();
        } else {
            if (!allowSleep) return false;
            slept = m_timer.SleepRestOfFrame(pace);
        }
    }

    if (m_drawDelayWhileLoading) {
        if (!allowSleep) return false;
        m_timer.ThrottleForLoading(now, slept);
    }
    FlushDeferredDeletes();
    return true;
}

void ToviAppBase::AccumulateElapsed() { m_timer.AccumulateElapsed(); }
void ToviAppBase::ResetElapsed() { m_timer.ResetElapsed(); }

bool ToviAppBase::UpdateStep() {
    if (m_idle) return false;
    if (m_resourcesLoaded && !m_loadingCompletionHandled) {
        m_loadingCompletionHandled = true;
        m_drawDelayWhileLoading = false;
        OnLoadingCompleted();
    }
    UpdateOnce();
    return true;
}

void ToviAppBase::UpdateOnce() {
    m_timer.CountUpdate();
    if (!m_minimized && m_widgetManager->UpdateWidgets()) m_timer.CountDirtyUpdate();
    if (GetTrackInterface()) GetTrackInterface()->Update();
}

void ToviAppBase::UpdateSmooth(float ticksPerFrame) {
    if (!m_minimized) m_widgetManager->UpdateFrameSmooth(ticksPerFrame);
}

void ToviAppBase::OnLoadingCompleted() {}

bool ToviAppBase::DrawFrame() {
    auto skip = [this] {
        PresentFrame();
        m_timer.SkipDraw();
        return false;
    };
    if (!m_device || m_device->IsDeviceLost()) return skip();

    const int64_t now = Now();
    if (now - m_lastIdleCheck >= 1000) {
        m_lastIdleCheck = now;
        UpdateIdleState(now);
    }
    if (m_idle) return skip();
    if (m_timer.FullRedrawDue(now)) m_widgetManager->MarkAllDirty();

    m_drawing = true;
    const int64_t drawStart = Now();
    const bool drawn = m_widgetManager->DrawWidgets() || m_forceRedraw;
    const int64_t drawEnd = Now();
    m_drawing = false;
    if (!drawn || !m_timer.DrawDue(now)) return skip();

    m_timer.NoteDraw(drawStart, drawEnd);
    const int64_t presentStart = m_timer.BeginPresent();
    PresentFrame();
    AccumulateElapsed();
    m_timer.EndPresent(presentStart, drawStart, m_loadingThreadStarted && !m_resourcesLoaded);
    m_forceRedraw = false;
    return true;
}

void ToviAppBase::PresentFrame() {
    if (m_drawing || IsShuttingDown() || m_idle || !m_device) return;
    if (m_device->Present()) {
        if (m_device->IsDeviceLost()) {
            m_device->SetDeviceLost(false);
            m_lastRecoveryAttempt = 0;
        }
        m_timer.NotePresent();
        return;
    }
    m_device->SetDeviceLost(true);
    if (!m_window || m_window->IsMinimized()) return;
    const int64_t now = Now();
    if (!(m_active || (now - m_lastRecoveryAttempt >= 1000 && m_runningWindowed))) return;

    m_lastRecoveryAttempt = now;
    m_widgetManager->SetDrawImage(nullptr);
    const platform::ScreenRect work = m_window->GetWorkArea();
    const bool tooBig = work.width > 0 && work.height > 0 && (m_width >= work.width || m_height >= work.height);
    if (tooBig && m_windowedWanted) {
        if (m_fullscreenUnavailable) {
            ShowFatalErrorNarrow("Please set your desktop color depth to 16 bit.");
            Shutdown();
        } else {
            m_windowedUnavailable = true;
            SwitchScreenMode(false, false);
        }
        return;
    }
    m_device->ReleaseDeviceObjects();
    if (InitDevice() == AppDevice::kOk) {
        m_widgetManager->SetDrawImage(m_device->GetDrawBuffer());
        m_widgetManager->MarkAllDirty();
    }
}

void ToviAppBase::UpdateIdleState(int64_t now) {
    if (m_screenSaverMode || !m_runningWindowed) return;
    // The desktop gives no screen-saver timeout here: the saver counts as inactive, so the
    // program never goes idle by itself.
    if (now - m_lastIdleSettingsRead >= 10000) {
        m_lastIdleSettingsRead = now;
        m_idleThresholdMs = 0;
        if (!m_systemScreenSaverActive) m_idle = false;
    }
    if (!m_systemScreenSaverActive) return;
    const int64_t idleTime = now - m_lastInputTime;
    if (m_idle) {
        if (idleTime < m_idleThresholdMs) {
            m_idle = false;
            m_widgetManager->MarkAllDirty();
        }
    } else if (idleTime > m_idleThresholdMs) {
        m_idle = true;
    }
}

void ToviAppBase::QueueWidgetDelete(Widget* widget) {
    if (!widget) return;
    for (const auto& entry : m_deferredDeletes) {
        if (entry.first == widget) return;
    }
    m_deferredDeletes.emplace_back(widget, m_stepDepth);
}

void ToviAppBase::FlushDeferredDeletes() { DeleteDueWidgets(m_stepDepth); }

void ToviAppBase::DeleteDueWidgets(int depth) {
    // Take the due entries off first: a destructor may queue more.
    std::vector<Widget*> due;
    std::erase_if(m_deferredDeletes, [&](const std::pair<Widget*, int>& entry) {
        if (entry.second < depth) return false;
        due.push_back(entry.first);
        return true;
    });
    for (Widget* widget : due) m_widgetManager->DeleteWidget(widget);
}

void ToviAppBase::FlushDeletesAndDevice() {
    FlushDeferredDeletes();
    if (m_device) m_device->Flush();
}

void ToviAppBase::DropQueuedInput() {
    m_inputQueue.clear();
    Mute();
}
