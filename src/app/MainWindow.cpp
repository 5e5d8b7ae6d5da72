/*
 * Builds the window and its drawing device for the wanted screen mode, then keeps the cursor and
 * the mouse speed in step with that mode. CreateMainWindow remakes the window and starts the
 * device in it; when the device refuses the mode, it calls SwitchScreenMode, which leads back into
 * CreateMainWindow for the other mode. ScreenMode carries the state between them: what is wanted,
 * what is running, and which modes have been refused. Cursor changes all end in EnforceCursor,
 * while a separate thread passes the pointer's position to the device until the run shuts down.
 */
#include "app/MainWindow.h"

#include <algorithm>

#include "app/AppDevice.h"
#include "app/MainLoop.h"
#include "app/PlatformServices.h"
#include "app/ToviAppBase.h"
#include "app/WidgetRoot.h"
#include "app/WindowInput.h"
#include "media/SoundManager.h"
#include "platform/Cursor.h"
#include "platform/MouseSpeed.h"
#include "platform/Threads.h"
#include "platform/Clock.h"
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
// How often a stop looks whether the pointer's follower has ended.
constexpr int kFollowerPollMs = 10;

}  // namespace

// The window and device objects are made once and reused; a later call destroys and creates the
// window inside the same object. The call can nest through SwitchScreenMode when the device
// refuses a mode.
void MainWindow::CreateMainWindow() {
    Host& app = m_app;
    ScreenMode& screen = app.Screen();
    if (app.Device()) app.Device()->ReleaseDeviceObjects();
    if (!app.Window()) app.SetWindow(MakeWindow());
    platform::Window& window = *app.Window();
    window.Destroy();
    WidgetRoot& widgets = app.Widgets();
    // The widgets must not keep the old draw buffer while the device is rebuilt; they get the new
    // one after InitDevice.
    widgets.SetDrawImage(nullptr);
    app.Input().OnWindowDestroyed();

    WindowSpec windowSpec;
    windowSpec.title = m_title;
    windowSpec.width = screen.width;
    windowSpec.height = screen.height;
    // A changed display mode forces full screen even when a window is wanted, so windowedWanted
    // and runningWindowed can differ.
    const bool windowed = screen.windowedWanted && !screen.displayModeChanged;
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
    // Set before InitDevice and ApplyMouseSpeed, which both read it.
    screen.runningWindowed = windowed;
    if (windowed) {
        const FrameBorders b = window.GetBorders();
        const ScreenRect work = window.GetWorkArea();
        const int outerW = screen.width + b.left + b.right;
        const int outerH = screen.height + b.top + b.bottom;
        const int right = work.x + work.width - kWorkAreaMargin, bottom = work.y + work.height - kWorkAreaMargin;
        int x, y;
        // Only -1 in both coordinates means no saved position. With a work area of 1920 by 1040 at
        // the origin and an outer size of 800 by 640, x is 560 and y is 152 (0.382 * 400, cut to a
        // whole number).
        if (screen.preferredX == -1 && screen.preferredY == -1) {
            x = work.x + (work.width - outerW) / 2;
            y = work.y + static_cast<int>(kAboveMiddle * (work.height - outerH));
        } else {
            // The left and top limits come first, so the right and bottom ones win when they
            // conflict. With a work area 1920 wide at 0, a saved x of 1500 and an outer width of
            // 800 reach 2300, past 1916, so x becomes 1116.
            x = std::max(screen.preferredX, work.x + kWorkAreaMargin);
            y = std::max(screen.preferredY, work.y + kWorkAreaMargin);
            if (x + outerW >= right) x = right - outerW;
            if (y + outerH >= bottom) y = bottom - outerH;
        }
        // x and y place the outer frame; Move gets the corner inside the borders.
        window.Move(x + b.left, y + b.top);
    }

    if (!app.Device()) app.SetDevice(MakeWindowDevice(screen.width, screen.height));
    AppDevice& device = *app.Device();
    const int r = InitDevice();
    if (r != AppDevice::kOk) {
        // A refused window is recorded before full screen is tried. If full screen was refused
        // earlier, neither mode is left and the run ends with the message.
        if (screen.runningWindowed && r == AppDevice::kWindowedDepthUnusable) {
            if (screen.fullscreenUnavailable) {
                app.ShowFatalErrorNarrow("Please set your desktop color depth to 16 bit.");
                app.ExitWithCode(ToviAppBase::kExitNoWindow);
                return;
            }
            screen.windowedUnavailable = true;
            app.SwitchScreenMode(false, false);
            return;
        }
        if (!screen.runningWindowed &&
            (r == AppDevice::kFullscreenModeUnusable || r == AppDevice::kFullscreenDepthUnusable)) {
            screen.fullscreenUnavailable = true;
            app.SwitchScreenMode(true, false);
        } else {
            app.ShowFatalErrorNarrow("Failed to initialize Direct3D: " + AppDevice::ResultToString(r) + " " +
                                     device.GetLastErrorText());
            app.ExitWithCode(ToviAppBase::kExitNoWindow);
            return;
        }
    }

    app.Input().OnWindowCreated(window.HasFocus());
    widgets.SetDrawImage(device.GetDrawBuffer());
    widgets.MarkAllDirty();

    // Zero means no speed was chosen yet, so a speed already set survives later window changes.
    if (m_gameMouseSpeed == 0) {
        const int system = m_systemMouseSpeed;
        m_gameMouseSpeed = system;
        const double ratio = device.GetPresentationRatio();
        if (ratio > kEnlargedRatio) {
            // The float threshold is slightly above 1.2, which matters before the cut to a whole
            // number: a ratio of 2.0 gives just under 4, so 3 steps, and a desktop speed of 10
            // becomes 13.
            const int faster = static_cast<int>((ratio - double(kEnlargedRatioFloat)) * kSpeedPerRatio);
            m_gameMouseSpeed = std::min(faster + system, kFastestMouseSpeed);
        }
    }
    app.ApplyMouseSpeed(false);
    window.SetTimer(kFrameTimerId, app.Loop().GetTimer().GetFrameTime());
}

// Needs the window and the device to exist already. The timer takes the refresh rate whatever the
// result, but OnDeviceInitialized runs only on success.
int MainWindow::InitDevice() {
    m_app.OnBeforeDeviceInit();
    AppDevice& device = *m_app.Device();
    const ScreenMode& screen = m_app.Screen();
    const int r = device.InitDevice(*m_app.Window(), screen.runningWindowed, screen.stretchScreen);
    m_app.Loop().GetTimer().SetRefreshRate(device.GetRefreshRate(), device.RefreshRateExact());
    if (r == AppDevice::kOk) m_app.OnDeviceInitialized();
    return r;
}

// Compares with the wanted mode, not the running one; force rebuilds the window even when nothing
// changes. A window mode refused before turns the request into full screen.
void MainWindow::SwitchScreenMode(bool windowed, bool force) {
    ScreenMode& screen = m_app.Screen();
    if (screen.windowedUnavailable) windowed = false;
    if (windowed == screen.windowedWanted && !force) return;
    screen.windowedWanted = windowed;
    m_app.CreateMainWindow();
    platform::Window& window = *m_app.Window();
    // While a web address is being opened, the window must not take the focus: SettleUrl reads an
    // inactive application as the sign that the address opened.
    if (!m_app.Services().IsUrlPending()) {
        window.Show(ShowCommand::ShowNormal);
        window.SetForeground();
    } else {
        window.Show(ShowCommand::ShowNoActivate);
    }
    if (SoundManager* sounds = m_app.GetSoundManager()) {
        sounds->SetWindow(window.Handle(), screen.runningWindowed);
    }
}

void MainWindow::SetStretchScreen(bool stretch) {
    ScreenMode& screen = m_app.Screen();
    const bool changed = stretch != screen.stretchScreen;
    screen.stretchScreen = stretch;
    // In a window the flag is only stored, and the next InitDevice passes it on.
    if (changed && !screen.runningWindowed && m_app.Device() && m_app.Window() && m_app.Run().initialized) {
        // A device that refuses the new mapping is gone: the next present fails and its recovery
        // makes the device again.
        (void)InitDevice();
    }
}

void MainWindow::ApplyMouseSpeed(bool restoreSystem) {
    const bool game = !restoreSystem && !m_app.Screen().runningWindowed;
    SetSystemMouseSpeed(game ? m_gameMouseSpeed : m_systemMouseSpeed);
}

void MainWindow::SetCursor(int number) {
    // A screen saver overrides the requested number: the standard cursor in a preview, none
    // otherwise.
    if (const RunState& run = m_app.Run(); run.screenSaverMode)
        number = run.previewParentWindow ? kStandardCursor : kHiddenCursor;
    if (!IsCursorNumber(number)) return;
    m_cursorNumber = number;
    m_app.EnforceCursor();
}

void MainWindow::SetCustomCursorImage(int index, Image* image) {
    if (!IsCursorNumber(index)) return;
    // Only the pointer is stored, so ForgetCustomCursorImage has to clear it before the image is
    // freed.
    m_customCursors[index] = image;
    m_app.EnforceCursor();
}

void MainWindow::EnableCustomCursors(bool enable) {
    m_customCursorsEnabled = enable;
    m_app.EnforceCursor();
}

void MainWindow::EnforceCursor() {
    AppDevice* device = m_app.Device();
    if (!device) return;
    auto shape = [this](CursorShape s) {
        if (platform::Cursors* cursors = m_app.GetCursors()) cursors->SetShape(s);
    };
    if (m_app.Run().hidden || !m_app.Input().IsMouseInside()) {
        shape(CursorShape::Arrow);
        // SetCursorImage reports whether the picture must be drawn again, which would not happen
        // by itself with no widget dirty.
        if (device->SetCursorImage(nullptr)) m_app.Loop().ForceRedraw();
        return;
    }
    Image* custom = IsCursorNumber(m_cursorNumber) ? m_customCursors[m_cursorNumber] : nullptr;
    // The image-only cursor shows its image even while custom cursors are switched off.
    if (custom && (m_customCursorsEnabled || m_cursorNumber == kImageOnlyCursor)) {
        if (device->SetCursorImage(custom)) m_app.Loop().ForceRedraw();
        if (device->HasHardwareCursor()) shape(CursorShape::Hidden);
        return;
    }
    shape(CursorShapeForNumber(m_cursorNumber));
    if (device->SetCursorImage(nullptr)) m_app.Loop().ForceRedraw();
}

void MainWindow::StartFollowingPointer() {
    if (m_followerRunning || !m_app.Window()) return;
    m_followerRunning = true;
    // A follower that has ended is still joinable, and assigning over a joinable std::thread would
    // terminate the program.
    if (m_follower.joinable()) m_follower.join();
    m_follower = platform::StartThread("cursor", [this] {
        const std::atomic<uint32_t>& moves = m_app.Loop().GetPointerMoves();
        while (!m_app.Run().shuttingDown) {
            // Read before the position: a move counted after this load makes the wait below return
            // at once, where a later load could miss it.
            const uint32_t seen = moves.load();
            int x = 0, y = 0;
            m_app.Window()->GetCursorPosition(x, y);
            if ((x != m_followedX || y != m_followedY) && m_app.Device()) {
                m_app.Device()->SetCursorPosition(x, y);
                m_followedX = x;
                m_followedY = y;
            }
            // The window learns of moves only on the main thread: until it does, nothing changes.
            moves.wait(seen);
        }
        m_followerRunning = false;
    });
}

// The run's shuttingDown must be set before this call, because the follower leaves its loop only
// on that flag; the wake just ends its wait.
void MainWindow::StopFollowingPointer() {
    m_app.Loop().WakePointerWatchers();
    while (m_followerRunning) SleepMs(kFollowerPollMs);
    if (m_follower.joinable()) m_follower.join();
}
