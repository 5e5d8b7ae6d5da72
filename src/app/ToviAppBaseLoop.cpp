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
            platform::SleepMs(m_frameTime);
            m_stepState = 3;
            return true;
        }
        m_stepMode = 2;
        UpdateStep();
        UpdateSmooth(1.0f);
        DrawFrame();
        return true;
    }
    const int64_t ticksBefore = m_updateCount;
    ProcessFrame(true);
    if (updated && m_updateCount != ticksBefore) *updated = true;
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

    const double msPerFrame = 1000.0 / (m_frameRate * m_updateMultiplier);
    const double ticksPerFrame = 1000.0 / (double(m_frameTime) * m_frameRate);
    const bool smooth = !m_drawSkipped && !m_smoothUpdatesDisabled && (!m_runningWindowed || m_waitForVsync) &&
                        m_updateMultiplier == 1.0;

    if (m_paused || !(m_updateMultiplier > 0.0)) {
        FlushDeferredDeletes();
        return true;
    }

    const int64_t now = Now();
    int64_t slept = 0;
    if (!smooth) AccumulateElapsed();

    bool ticked = false;
    if (m_stepState == 1) {
        ++m_ticksThisFrame;
        const bool capped = m_ticksThisFrame >= int(std::ceil(m_updateMultiplier * 10.0)) && m_loadingCompletionHandled;
        bool due = false;
        if (!capped) {
            if (smooth && !m_updatedSinceDraw) due = true;
            else if (smooth) due = m_elapsedAccumulator >= std::trunc(0.75 * msPerFrame);
            else due = m_elapsedAccumulator >= msPerFrame;
        }
        if (due) {
            if (m_updateMultiplier == 1.0) {
                const int window = (m_frameTime + 999) / m_frameTime;
                if (++m_fastTicksInWindow >= window) {
                    if (now - m_fastWindowStart <= 800) {
                        if (++m_fastWindowStreak >= 3) m_smoothUpdatesDisabled = true;
                    } else {
                        m_fastWindowStreak = 0;
                    }
                    m_fastWindowStart = now;
                    m_fastTicksInWindow = 0;
                }
            }
            if (UpdateStep()) m_stepState = 2;
            m_updatedSinceDraw = true;
            ticked = true;
        }
    } else if (m_stepState == 2) {
        m_stepState = 3;
        m_extraTickAccumulator += ticksPerFrame - 1.0;
        FlushDeferredDeletes();
        while (m_extraTickAccumulator >= 1.0) {
            ++m_ticksThisFrame;
            if (!UpdateStep()) break;
            FlushDeferredDeletes();
            m_extraTickAccumulator -= 1.0;
        }
        UpdateSmooth(static_cast<float>(ticksPerFrame));
        FlushDeferredDeletes();
        m_elapsedAccumulator -= msPerFrame;
        if (smooth) m_elapsedAccumulator = std::max(0.0, m_elapsedAccumulator - double(0.2f));
        ticked = true;
    }

    if (!ticked) {
        m_stepState = 3;
        m_ticksThisFrame = 0;
        if (m_updatedSinceDraw) {
            DrawFrame();
        } else {
            if (!allowSleep) return false;
            // Less than a millisecond to wait still sleeps one: waiting by spinning would keep
            // a core busy for nothing.
            const double remaining = msPerFrame - m_elapsedAccumulator;
            const int sleep = remaining > 0.0 ? std::max(1, static_cast<int>(remaining)) : 0;
            if (sleep > 0) {
                platform::SleepMs(sleep);
                ++m_sleepCount;
                slept = sleep;
            }
        }
    }

    // While the loading thread runs, give it about twice the time this step used.
    if (m_drawDelayWhileLoading) {
        if (!allowSleep) return false;
        const int64_t wait = std::min<int64_t>(2 * (Now() - slept - now) - slept, 250);
        if (wait >= 0) platform::SleepMs(static_cast<int>(wait));
    }
    FlushDeferredDeletes();
    return true;
}

void ToviAppBase::AccumulateElapsed() {
    const int64_t t = Now();
    if (m_lastTime != 0) m_elapsedAccumulator = std::min(m_elapsedAccumulator + double(t - m_lastTime), 200.0);
    m_lastTime = t;
}

void ToviAppBase::ResetElapsed() {
    m_elapsedAccumulator = 0.0;
    m_lastTime = Now();
}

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
    ++m_updateCount;
    if (!m_minimized && m_widgetManager->UpdateWidgets()) ++m_dirtyUpdateCount;
    if (GetTrackInterface()) GetTrackInterface()->Update();
}

void ToviAppBase::UpdateSmooth(float ticksPerFrame) {
    if (!m_minimized) m_widgetManager->UpdateFrameSmooth(ticksPerFrame);
}

void ToviAppBase::OnLoadingCompleted() {}

bool ToviAppBase::DrawFrame() {
    auto skip = [this] {
        PresentFrame();
        m_drawSkipped = true;
        m_updatedSinceDraw = false;
        return false;
    };
    if (!m_device || m_device->IsDeviceLost()) return skip();

    const int64_t now = Now();
    if (now - m_lastIdleCheck >= 1000) {
        m_lastIdleCheck = now;
        UpdateIdleState(now);
    }
    if (m_idle) return skip();
    // The screen is drawn whole at least once a second.
    if (now - m_lastDrawTime >= 1000) m_widgetManager->MarkAllDirty();

    m_drawing = true;
    const int64_t drawStart = Now();
    const bool drawn = m_widgetManager->DrawWidgets() || m_forceRedraw;
    const int64_t drawEnd = Now();
    m_drawing = false;
    if (!drawn || now < m_nextDrawTime) return skip();

    ++m_drawCount;
    m_drawSkipped = false;
    m_drawTime += drawEnd - drawStart;

    m_lastDrawTime = Now();
    const int64_t presentStart = m_lastDrawTime;
    PresentFrame();
    AccumulateElapsed();
    const int64_t end = Now();
    m_presentTime = end - presentStart;

    if (m_loadingThreadStarted && !m_resourcesLoaded) {
        m_nextDrawTime += std::max<int64_t>(end - drawStart, 15) + 35;
        if (m_nextDrawTime < end) m_nextDrawTime = end;
    } else {
        m_nextDrawTime = end;
    }
    m_updatedSinceDraw = false;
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
        ++m_presentCount;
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
