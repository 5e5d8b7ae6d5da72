#include "app/MainWindow.h"

#include <algorithm>

#include "app/ToviAppBase.h"
#include "media/SoundManager.h"
#include "platform/Cursor.h"
#include "platform/MouseSpeed.h"
#include "platform/Window.h"

using namespace platform;

namespace {

// Where a new window first appears, before it is placed on the work area.
constexpr int kFirstWindowPosition = 64;
// A window without a saved position sits centred, a little above the middle; a saved position is
// kept but pulled at least this far inside the work area.
constexpr double kAboveMiddle = 0.382;
constexpr int kWorkAreaMargin = 4;
// A picture shown larger than this gets a faster pointer: five steps per unit of enlargement
// above the threshold (taken as a float there), up to the desktop's fastest.
constexpr double kEnlargedRatio = 1.2;
constexpr float kEnlargedRatioFloat = 1.2f;
constexpr double kSpeedPerRatio = 5.0;
constexpr int kFastestMouseSpeed = 20;

}  // namespace

void MainWindow::CreateMainWindow() {
    ToviAppBase& app = m_app;
    if (app.m_device) app.m_device->ReleaseDeviceObjects();
    if (!app.m_window) app.m_window = MakeWindow();
    platform::Window& window = *app.m_window;
    window.Destroy();
    app.m_widgetManager->SetDrawImage(nullptr);
    app.m_input.OnWindowDestroyed();

    WindowSpec windowSpec;
    windowSpec.title = app.m_title;
    windowSpec.width = app.m_width;
    windowSpec.height = app.m_height;
    const bool windowed = app.m_windowedWanted && !app.m_displayModeChanged;
    windowSpec.fullscreen = !windowed;
    if (windowed) {
        windowSpec.x = kFirstWindowPosition;
        windowSpec.y = kFirstWindowPosition;
    }
    if (!window.Create(windowSpec)) {
        app.ShowFatalErrorNarrow("Failed to create the window: " + window.LastError());
        app.ExitWithCode(ToviAppBase::kExitNoWindow);
        return;
    }
    app.m_runningWindowed = windowed;
    if (windowed) {
        const FrameBorders b = window.GetBorders();
        const ScreenRect work = window.GetWorkArea();
        const int outerW = app.m_width + b.left + b.right;
        const int outerH = app.m_height + b.top + b.bottom;
        const int right = work.x + work.width - kWorkAreaMargin, bottom = work.y + work.height - kWorkAreaMargin;
        int x, y;
        if (app.m_preferredX == -1 && app.m_preferredY == -1) {
            x = work.x + (work.width - outerW) / 2;
            y = work.y + static_cast<int>(kAboveMiddle * (work.height - outerH));
        } else {
            x = std::max(app.m_preferredX, work.x + kWorkAreaMargin);
            y = std::max(app.m_preferredY, work.y + kWorkAreaMargin);
            if (x + outerW >= right) x = right - outerW;
            if (y + outerH >= bottom) y = bottom - outerH;
        }
        window.Move(x + b.left, y + b.top);
    }

    if (!app.m_device) app.m_device = MakeWindowDevice(app.m_width, app.m_height);
    AppDevice& device = *app.m_device;
    const int r = app.InitDevice();
    if (r != AppDevice::kOk) {
        if (app.m_runningWindowed && r == AppDevice::kWindowedDepthUnusable) {
            if (app.m_fullscreenUnavailable) {
                app.ShowFatalErrorNarrow("Please set your desktop color depth to 16 bit.");
                app.ExitWithCode(ToviAppBase::kExitNoWindow);
                return;
            }
            app.m_windowedUnavailable = true;
            app.SwitchScreenMode(false, false);
            return;
        }
        if (!app.m_runningWindowed &&
            (r == AppDevice::kFullscreenModeUnusable || r == AppDevice::kFullscreenDepthUnusable)) {
            app.m_fullscreenUnavailable = true;
            app.SwitchScreenMode(true, false);
        } else {
            app.ShowFatalErrorNarrow("Failed to initialize Direct3D: " + AppDevice::ResultToString(r) + " " +
                                     device.GetLastErrorText());
            app.ExitWithCode(ToviAppBase::kExitNoWindow);
            return;
        }
    }

    app.m_input.OnWindowCreated(window.HasFocus());
    app.m_widgetManager->SetDrawImage(device.GetDrawBuffer());
    app.m_widgetManager->MarkAllDirty();

    if (app.m_gameMouseSpeed == 0) {
        const int system = app.m_systemMouseSpeed;
        app.m_gameMouseSpeed = system;
        const double ratio = device.GetPresentationRatio();
        if (ratio > kEnlargedRatio) {
            const int faster = static_cast<int>((ratio - double(kEnlargedRatioFloat)) * kSpeedPerRatio);
            app.m_gameMouseSpeed = std::min(faster + system, kFastestMouseSpeed);
        }
    }
    app.ApplyMouseSpeed(false);
    window.SetTimer(ToviAppBase::kFrameTimerId, app.m_loop.GetTimer().GetFrameTime());
}

int MainWindow::InitDevice() {
    m_app.OnBeforeDeviceInit();
    const int r = m_app.m_device->InitDevice(*m_app.m_window, m_app.m_runningWindowed, m_app.m_stretchScreen);
    m_app.m_loop.GetTimer().SetRefreshRate(m_app.m_device->GetRefreshRate(), m_app.m_device->RefreshRateExact());
    if (r == AppDevice::kOk) m_app.OnDeviceInitialized();
    return r;
}

void MainWindow::SwitchScreenMode(bool windowed, bool force) {
    if (m_app.m_windowedUnavailable) windowed = false;
    if (windowed == m_app.m_windowedWanted && !force) return;
    m_app.m_windowedWanted = windowed;
    m_app.CreateMainWindow();
    if (!m_app.m_services.IsUrlPending()) {
        m_app.m_window->Show(ShowCommand::ShowNormal);
        m_app.m_window->SetForeground();
    } else {
        m_app.m_window->Show(ShowCommand::ShowNoActivate);
    }
    if (SoundManager* sounds = m_app.GetSoundManager()) {
        sounds->SetWindow(m_app.m_window->Handle(), m_app.m_runningWindowed);
    }
}

void MainWindow::SetStretchScreen(bool stretch) {
    const bool changed = stretch != m_app.m_stretchScreen;
    m_app.m_stretchScreen = stretch;
    if (changed && !m_app.m_runningWindowed && m_app.m_device && m_app.m_window && m_app.m_initialized) {
        // A device that refuses the new mapping is gone: the next present fails and its recovery
        // makes the device again.
        (void)m_app.InitDevice();
    }
}

void MainWindow::ApplyMouseSpeed(bool restoreSystem) {
    const bool game = !restoreSystem && !m_app.m_runningWindowed;
    SetSystemMouseSpeed(game ? m_app.m_gameMouseSpeed : m_app.m_systemMouseSpeed);
}

void MainWindow::SetCursor(int number) {
    if (m_app.m_screenSaverMode) number = m_app.m_previewParentWindow ? kStandardCursor : kHiddenCursor;
    if (!IsCursorNumber(number)) return;
    m_cursorNumber = number;
    m_app.EnforceCursor();
}

void MainWindow::SetCustomCursorImage(int index, Image* image) {
    if (!IsCursorNumber(index)) return;
    m_customCursors[index] = image;
    m_app.EnforceCursor();
}

void MainWindow::EnableCustomCursors(bool enable) {
    m_customCursorsEnabled = enable;
    m_app.EnforceCursor();
}

void MainWindow::EnforceCursor() {
    if (!m_app.m_device) return;
    auto shape = [this](CursorShape s) {
        if (m_app.m_cursors) m_app.m_cursors->SetShape(s);
    };
    if (m_app.m_hidden || !m_app.m_input.IsMouseInside()) {
        shape(CursorShape::Arrow);
        if (m_app.m_device->SetCursorImage(nullptr)) m_app.m_loop.ForceRedraw();
        return;
    }
    Image* custom = IsCursorNumber(m_cursorNumber) ? m_customCursors[m_cursorNumber] : nullptr;
    if (custom && (m_customCursorsEnabled || m_cursorNumber == kImageOnlyCursor)) {
        if (m_app.m_device->SetCursorImage(custom)) m_app.m_loop.ForceRedraw();
        if (m_app.m_device->HasHardwareCursor()) shape(CursorShape::Hidden);
        return;
    }
    shape(CursorShapeForNumber(m_cursorNumber));
    if (m_app.m_device->SetCursorImage(nullptr)) m_app.m_loop.ForceRedraw();
}
