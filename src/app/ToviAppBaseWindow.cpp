// The window of ToviAppBase: creation, the window procedure and its input queue, cursors.
#include <algorithm>
#include <cmath>
#include <cwctype>

#include "core/Profiler.h"
#include "core/StringUtil.h"
#include "app/ToviAppBase.h"
#include "media/SoundManager.h"
#include "platform/Clock.h"
#include "platform/Cursor.h"
#include "platform/MessageBox.h"
#include "platform/MouseSpeed.h"
#include "platform/Window.h"

using namespace platform;

namespace {

int64_t Now() { return TickCountMs(); }

// This range also covers the wheel, which IsQueuedMessage has to name separately because its own
// range stops at the buttons.
bool IsMouseMessage(uint32_t id) { return id >= WM_MOUSEFIRST && id <= WM_MOUSELAST; }

// Messages named here wait in m_inputQueue for ProcessQueuedInput; WindowProc answers others on
// the spot. An id added here also needs a branch in ProcessQueuedInput, or it is popped with no
// effect.
bool IsQueuedMessage(uint32_t id) {
    switch (id) {
        case WM_MOVE: case WM_SIZE: case WM_CLOSE: case WM_ACTIVATEAPP: case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE: case WM_KEYDOWN: case WM_KEYUP: case WM_CHAR: case WM_SYSKEYDOWN:
        case WM_SYSKEYUP: case WM_TIMER: case WM_MOUSEWHEEL:
            return true;
        default:
            return id >= WM_MOUSEMOVE && id <= WM_MBUTTONUP;
    }
}

// The sign tells the button and the size tells the clicks: 2 is a left double click, -1 a single
// right click. The middle button gives 0, so MouseDown and MouseUp must accept 0 as a press or
// release too.
int ClickCount(uint32_t id) {
    switch (id) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: return 1;
        case WM_LBUTTONDBLCLK: return 2;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: return -1;
        case WM_RBUTTONDBLCLK: return -2;
        default: return 0;
    }
}

// A pending address is judged only once the timer has ticked steadily for a while: a blocked
// loop says nothing about the browser.
constexpr int64_t kUrlCheckAfterTimerRunMs = 5000;

constexpr int VK_F2 = 0x71, VK_F3 = 0x72, VK_F5 = 0x74, VK_F8 = 0x77, VK_F11 = 0x7A;

}  // namespace

// Builds or rebuilds the window and sets up the device for it. The window and device objects are
// made once and reused, so this also serves each switch of screen mode. It can re-enter itself
// through SwitchScreenMode when the device refuses the mode.
void ToviAppBase::CreateMainWindow() {
    // Device objects go before the window they were set up for, and the widgets lose their draw
    // image until the new draw buffer is handed over near the end.
    if (m_device) m_device->ReleaseDeviceObjects();
    if (!m_window) m_window = MakeWindow();
    m_window->Destroy();
    m_widgetManager->SetDrawImage(nullptr);
    m_minimizedNow = false;

    WindowSpec windowSpec;
    windowSpec.title = m_title;
    windowSpec.width = m_width;
    windowSpec.height = m_height;
    // A changed display mode forces full screen without touching the wish in m_windowedWanted.
    // m_runningWindowed records what really runs, so code that asks about the present window must
    // read that one.
    const bool windowed = m_windowedWanted && !m_displayModeChanged;
    windowSpec.fullscreen = !windowed;
    if (windowed) {
        windowSpec.x = 64;
        windowSpec.y = 64;
    }
    if (!m_window->Create(windowSpec)) {
        ShowFatalErrorNarrow("Failed to create the window: " + m_window->LastError());
        ExitWithCode(1);
        return;
    }
    m_runningWindowed = windowed;
    if (windowed) {
        // Centre on the work area (a little above the middle), or keep the saved position but at
        // least 4 pixels inside the work area.
        const FrameBorders b = m_window->GetBorders();
        const ScreenRect work = m_window->GetWorkArea();
        // The sizes here are outer ones, frame included, because the whole frame has to fit the
        // work area.
        const int outerW = m_width + b.left + b.right;
        const int outerH = m_height + b.top + b.bottom;
        int x, y;
        // Both values at -1 mean that no position was saved; a single -1 is taken as a real
        // coordinate.
        if (m_preferredX == -1 && m_preferredY == -1) {
            x = work.x + (work.width - outerW) / 2;
            // With a work area 1040 high and an outer height of 640, 400 pixels are free and the
            // window starts 152 below the top, where true centring would give 200.
            y = work.y + static_cast<int>(0.382 * (work.height - outerH));
        } else {
            x = std::max(m_preferredX, work.x + 4);
            y = std::max(m_preferredY, work.y + 4);
            // For a work area from 0 to 1920 and an outer width of 816, a saved x of 1500 would
            // end at 2316, past 1916, so x becomes 1100.
            if (x + outerW >= work.x + work.width - 4) x = work.x + work.width - 4 - outerW;
            if (y + outerH >= work.y + work.height - 4) y = work.y + work.height - 4 - outerH;
        }
        // Move is given the corner inside the frame, so the borders are added here. The WM_MOVE
        // branch subtracts them again before saving; both must change together, or the window
        // would creep by a border's width at each start.
        m_window->Move(x + b.left, y + b.top);
    }

    if (!m_device) m_device = MakeWindowDevice(m_width, m_height);
    const int r = InitDevice();
    if (r != AppDevice::kOk) {
        // The refused mode is remembered so that it is not tried again. If full screen was already
        // found unusable, no mode is left and the program ends with a message.
        if (m_runningWindowed && r == AppDevice::kWindowedDepthUnusable) {
            if (m_fullscreenUnavailable) {
                ShowFatalErrorNarrow("Please set your desktop color depth to 16 bit.");
                ExitWithCode(1);
                return;
            }
            m_windowedUnavailable = true;
            // The nested CreateMainWindow has done the remaining setup for the full-screen window,
            // so this outer call must return and not repeat it.
            SwitchScreenMode(false, false);
            return;
        }
        if (!m_runningWindowed &&
            (r == AppDevice::kFullscreenModeUnusable || r == AppDevice::kFullscreenDepthUnusable)) {
            m_fullscreenUnavailable = true;
            SwitchScreenMode(true, false);
        } else {
            ShowFatalErrorNarrow("Failed to initialize Direct3D: " + AppDevice::ResultToString(r) + " " +
                                 m_device->GetLastErrorText());
            ExitWithCode(1);
            return;
        }
    }

    // The new window's focus may differ from the old one's, and a fresh window is not minimized.
    // Both states are settled here rather than left to messages; UpdateActiveState does nothing if
    // the combined state stays the same.
    const bool wasActive = m_active;
    m_active = m_window->HasFocus();
    if (m_minimized) {
        m_minimized = false;
        if (m_muteWhileInactive) Unmute();
        UpdateActiveState();
    }
    if (wasActive != m_active) UpdateActiveState();
    m_widgetManager->SetDrawImage(m_device->GetDrawBuffer());
    m_widgetManager->MarkAllDirty();

    // Zero means that no speed has been chosen yet. The start value is the system's, raised when
    // the picture is shown enlarged.
    if (m_gameMouseSpeed == 0) {
        m_gameMouseSpeed = m_systemMouseSpeed;
        const double ratio = m_device->GetPresentationRatio();
        if (ratio > 1.2) {
            // With a ratio of 1.5 and a system speed of 10, 0.3 * 5 is cut to 1 and the result is
            // 11. The float 1.2f is slightly above 1.2, so a ratio of 1.6 also adds 1, not 2. The
            // sum stops at 20.
            m_gameMouseSpeed = std::min(static_cast<int>((ratio - double(1.2f)) * 5.0) + m_systemMouseSpeed, 20);
        }
    }
    ApplyMouseSpeed(false);
    // The ticks from this timer also drive the checks for a pending address and for the cursor
    // leaving the window, so a rebuilt window needs its timer set again.
    m_window->SetTimer(kFrameTimerId, m_loop.GetTimer().GetFrameTime());
}

// Shared by window creation and SetStretchScreen. The refresh rate goes to the frame timer
// whatever the result, while OnDeviceInitialized runs only on success; the caller gets the result
// code.
int ToviAppBase::InitDevice() {
    OnBeforeDeviceInit();
    const int r = m_device->InitDevice(*m_window, m_runningWindowed, m_stretchScreen);
    m_loop.GetTimer().SetRefreshRate(m_device->GetRefreshRate(), m_device->RefreshRateExact());
    if (r == AppDevice::kOk) OnDeviceInitialized();
    return r;
}

// A request for the mode already wanted does nothing unless forced. The check for an unusable
// windowed mode comes first, so such a request turns into one for full screen.
void ToviAppBase::SwitchScreenMode(bool windowed, bool force) {
    if (m_windowedUnavailable) windowed = false;
    if (windowed == m_windowedWanted && !force) return;
    m_windowedWanted = windowed;
    CreateMainWindow();
    // While an address is waiting to open, the window is shown without being activated, so that it
    // does not take the front from the browser.
    if (!m_services.IsUrlPending()) {
        m_window->Show(ShowCommand::ShowNormal);
        m_window->SetForeground();
    } else {
        m_window->Show(ShowCommand::ShowNoActivate);
    }
    // The old window handle died with the rebuild, so the sound manager must be given the new one.
    if (GetSoundManager()) GetSoundManager()->SetWindow(m_window->Handle(), m_runningWindowed);
}

void ToviAppBase::SetStretchScreen(bool stretch) {
    const bool changed = stretch != m_stretchScreen;
    m_stretchScreen = stretch;
    // In a window the new value is just stored and takes effect at the next InitDevice; in full
    // screen the device is set up again at once.
    if (changed && !m_runningWindowed && m_device && m_window && m_initialized) InitDevice();
}

void ToviAppBase::SetMouseSpeed(int speed) {
    m_gameMouseSpeed = speed;
    ApplyMouseSpeed(false);
}

// The speed is a system-wide setting, so the game's own value applies in full screen alone. With a
// game speed of 14 and a system speed of 10, a windowed game, or any call with restoreSystem true,
// sets 10.
void ToviAppBase::ApplyMouseSpeed(bool restoreSystem) {
    SetSystemMouseSpeed(!restoreSystem && !m_runningWindowed ? m_gameMouseSpeed : m_systemMouseSpeed);
}

// A number out of range is ignored and the former cursor stays. In screen-saver mode the caller's
// number is replaced.
void ToviAppBase::SetCursor(int number) {
    if (m_screenSaverMode) number = m_previewParentWindow ? 0 : 11;
    if (!IsCursorNumber(number)) return;
    m_cursorNumber = number;
    EnforceCursor();
}

void ToviAppBase::SetCustomCursorImage(int index, Image* image) {
    if (!IsCursorNumber(index)) return;
    // The pointer is kept and used at later cursor changes, so the image must outlive its place
    // here. Null brings back the standard shape for that number.
    m_customCursors[index] = image;
    EnforceCursor();
}

void ToviAppBase::EnableCustomCursors(bool enable) {
    m_customCursorsEnabled = enable;
    EnforceCursor();
}

// Derives the visible cursor from the current state, so every setter can change its field and call
// this. It does nothing before the device exists. A redraw is forced when SetCursorImage returns
// true.
void ToviAppBase::EnforceCursor() {
    if (!m_device) return;
    auto shape = [this](CursorShape s) {
        if (m_cursors) m_cursors->SetShape(s);
    };
    if (m_hidden || !m_mouseInside) {
        shape(CursorShape::Arrow);
        if (m_device->SetCursorImage(nullptr)) m_loop.ForceRedraw();
        return;
    }
    Image* custom = IsCursorNumber(m_cursorNumber) ? m_customCursors[m_cursorNumber] : nullptr;
    // Cursor 12 shows its image even when custom cursors are switched off.
    if (custom && (m_customCursorsEnabled || m_cursorNumber == 12)) {
        if (m_device->SetCursorImage(custom)) m_loop.ForceRedraw();
        // The system shape is hidden just when the device has a hardware cursor, since both would
        // otherwise show at once.
        if (m_device->HasHardwareCursor()) shape(CursorShape::Hidden);
        return;
    }
    shape(CursorShapeForNumber(m_cursorNumber));
    if (m_device->SetCursorImage(nullptr)) m_loop.ForceRedraw();
}

void ToviAppBase::KeyDown(int key) { m_widgetManager->KeyDown(key); }

bool ToviAppBase::IsAcceptKey(int key) {
    const int upper = static_cast<int>(std::towupper(static_cast<wint_t>(key)));
    return upper == VK_RETURN || upper == VK_SPACE;
}

// Returns true when the key is used up. On false the caller also passes it to the widgets, so F1,
// F2, F3 and F5 act here and still reach the game.
bool ToviAppBase::HandleDebugKey(int key) {
    const bool shift = m_widgetManager->IsKeyDown(VK_SHIFT);
    const bool ctrl = m_widgetManager->IsKeyDown(VK_CONTROL);
    switch (key) {
        case VK_F1:
            m_waitForVsync = !m_waitForVsync;
            return false;
        case VK_F2:
            // The first press starts profiling; the next stops it and shows the report.
            if (!IsProfiling()) {
                ResetElapsed();
                StartProfiling();
            } else {
                StopProfiling();
                ShowMessageBox(GetProfileReport(), "Perf Results");
            }
            return false;
        case VK_F3:
            m_loop.ToggleFpsDisplay(shift);
            return false;
        case VK_F5:
            ResetElapsed();
            return false;
        case VK_F8:
            ShowMessageBox(GetVideoStatsText(), "Video Stats");
            ResetElapsed();
            return true;
        case VK_F10:
            if (ctrl) {
                FrameTimer& timer = m_loop.GetTimer();
                // Ctrl+F10 switches between normal and quarter speed; any multiplier other than
                // 1.0 goes back to 1.0. Ctrl is tested before Shift, so with both held the speed
                // changes.
                timer.SetUpdateMultiplier(timer.GetUpdateMultiplier() == 1.0 ? 0.25 : 1.0);
            } else if (shift) {
                m_loop.SetStepMode(MainLoop::StepMode::Run);
                ResetElapsed();
            } else {
                m_loop.SetStepMode(MainLoop::StepMode::StepOnce);
            }
            return true;
        case VK_F11:
            if (shift) {
                DumpImageList();
            } else {
                TakeScreenshot();
            }
            ResetElapsed();
            return true;
        default:
            return false;
    }
}

// Runs as messages arrive, possibly in the middle of other work, so it mostly notes state and
// queues the rest for ProcessQueuedInput. Painting, cursor and session messages need an answer at
// once and are handled here.
int64_t ToviAppBase::WindowProc(const Message& m) {
    const WindowHandle main = m_window ? m_window->Handle() : 0;

    if (m_screenSaverMode && !m_screenSaverGuard) {
        // No screen-saver host exists here: the program runs full screen and ends on input.
        bool trigger = false;
        switch (m.id) {
            case WM_MOUSEMOVE: {
                const int x = SignedLowWord(m.lParam), y = SignedHighWord(m.lParam);
                // The first move always counts, later ones only if the position changed, as
                // Windows can send moves without any motion. The fourth counted move ends the run;
                // the three before it are swallowed.
                if (m_screenSaverMoves == 0 || x != m_saverCursorX || y != m_saverCursorY) {
                    m_saverCursorX = x;
                    m_saverCursorY = y;
                    trigger = ++m_screenSaverMoves >= 4;
                    if (!trigger) return 0;
                }
                break;
            }
            case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN: case WM_CLOSE:
                trigger = true;
                break;
            case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_NCACTIVATE:
                // A wParam of 0 means that the window or program is being deactivated.
                trigger = m.wParam == 0;
                break;
            default:
                break;
        }
        if (trigger && m.window == main) {
            // The guard turns this whole block off, so the WM_CLOSE posted next reaches the queue.
            // Without it that message would trigger again and be posted without end.
            m_screenSaverGuard = true;
            m_window->PostMessage(Message{main, WM_CLOSE, 0, 0});
            return 0;
        }
    }

    switch (m.id) {
        case WM_DESTROY:
            OutputDebugText(NarrowFormat("DESTROYED HWND: %u\r\n", static_cast<unsigned>(m.window)));
            return 0;
        case WM_ENABLE:
            m_windowDisabled = m.wParam == 0;
            return 0;
        case WM_PAINT:
            if (m_initialized && m_device && !m_device->IsDeviceLost() && !m_hidden && m_running) PresentFrame();
            return 0;
        case WM_QUERYOPEN:
            return CanRestore() ? 1 : 0;
        case WM_ERASEBKGND:
            // Tells Windows that the background is already erased, which avoids a flash before the
            // frame is drawn.
            return 1;
        case WM_ENDSESSION:
            Shutdown();
            return 0;
        case WM_SETCURSOR:
            if (!m_hidden) EnforceCursor();
            return 1;
        case WM_NCLBUTTONDOWN:
            ResetElapsed();
            return 0;
        case WM_SYSCHAR:
            return 0;
        case WM_SYSCOMMAND:
            return 0;
        case WM_ACTIVATEAPP:
            // The flag changes on arrival, but the message goes on to the queue, where the focus
            // callbacks run. Until then m_active can be ahead of m_hasFocus.
            m_active = m.wParam != 0;
            break;
        default:
            break;
    }

    if (IsQueuedMessage(m.id)) {
        // Ctrl and Alt are tracked before the queue decides, so a key released while messages are
        // being dropped does not stay marked as held.
        if (m.id == WM_KEYDOWN || m.id == WM_KEYUP || m.id == WM_SYSKEYDOWN || m.id == WM_SYSKEYUP) {
            const bool down = m.id == WM_KEYDOWN || m.id == WM_SYSKEYDOWN;
            if (m.wParam == uint64_t(VK_CONTROL)) m_ctrlHeld = down;
            if (m.wParam == uint64_t(VK_MENU)) m_altHeld = down;
        }
        if (!m_suppressPresent) {
            // Once a close is waiting, nothing more is queued behind it.
            const bool closeQueued = std::any_of(m_inputQueue.begin(), m_inputQueue.end(),
                                                 [](const Message& q) { return q.id == WM_CLOSE; });
            bool queue = !closeQueued;
            // Timer ticks merge only when they are neighbours: after timer, key, another timer is
            // kept, but a second one right after it is dropped. A slow loop thus does not pile up
            // ticks.
            if (queue && m.id == WM_TIMER && !m_inputQueue.empty() && m_inputQueue.back().id == WM_TIMER) queue = false;
            // One waiting message of either kind is enough, since both lead to the same full
            // redraw.
            if (queue && (m.id == WM_SYSCOLORCHANGE || m.id == WM_DISPLAYCHANGE)) {
                queue = std::none_of(m_inputQueue.begin(), m_inputQueue.end(), [](const Message& q) {
                    return q.id == WM_SYSCOLORCHANGE || q.id == WM_DISPLAYCHANGE;
                });
            }
            if (queue) m_inputQueue.push_back(m);
        }
        // This reflects the window at once, while m_minimized follows when the queued WM_SIZE is
        // handled.
        if (m.id == WM_SIZE) m_minimizedNow = m.wParam == SIZE_MINIMIZED;
        if (m.id == WM_CLOSE) OnCloseRequested();
        return 0;
    }

    if (m_notifyMessageId != 0 && m.id == m_notifyMessageId && m.window == main) {
        BringToFront(m.wParam, m.lParam);
        return 0;
    }
    return 0;
}

// Handles one message per call and returns whether more are waiting, so the caller can loop on the
// result.
bool ToviAppBase::ProcessQueuedInput() {
    if (m_inputQueue.empty()) return false;
    // The message is copied and removed before it is handled, because a handler may rebuild the
    // window and so change the queue.
    const Message m = m_inputQueue.front();
    m_inputQueue.pop_front();
    const WindowHandle main = m_window ? m_window->Handle() : 0;
    const bool deviceLost = m_device && m_device->IsDeviceLost();

    if (IsMouseMessage(m.id)) {
        // Mouse input is thrown away, not kept for later, while the device is lost or the program
        // is hidden.
        if (!deviceLost && !m_hidden) {
            const int wx = SignedLowWord(m.lParam), wy = SignedHighWord(m.lParam);
            // Input is stamped with the last timer tick, not the clock, so its precision is that
            // of the timer.
            m_lastInputTime = m_lastTimerTick;
            // A cursor drawn by the device is part of the picture, so the picture must be redrawn
            // as the mouse moves.
            if (m_device && m_device->DrawsCursorItself()) m_widgetManager->SetDirty();
            if (!m_mouseInside) {
                m_mouseInside = true;
                EnforceCursor();
            }
            int x = 0, y = 0;
            m_widgetManager->WindowToScreen(wx, wy, x, y);
            const int count = ClickCount(m.id);
            switch (m.id) {
                case WM_MOUSEMOVE:
                    m_widgetManager->MouseMove(x, y);
                    break;
                case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
                    // Capture ends with the last button: letting go of the left one while the
                    // right is held keeps it, so the drag still gets its moves outside the window.
                    if ((m.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && m_window) m_window->SetCapture(false);
                    m_widgetManager->MouseUp(x, y, count);
                    break;
                case WM_MOUSEWHEEL:
                    // WHEEL_DELTA is 120, so a delta of -240 gives -2 and one of 60 is cut to 0.
                    m_widgetManager->MouseWheel(SignedHighWord(static_cast<int64_t>(m.wParam)) / WHEEL_DELTA);
                    break;
                // Single and double presses come here. Capture makes sure that the release arrives
                // even outside the window.
                default:
                    if (m_window) m_window->SetCapture(true);
                    m_widgetManager->MouseDown(x, y, count);
                    break;
            }
        }
        return !m_inputQueue.empty();
    }

    const int key = static_cast<int>(m.wParam);
    switch (m.id) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            m_lastInputTime = m_lastTimerTick;
            // Alt+Enter switches the mode, but only while both modes are usable. The key tables
            // are cleared because the releases may go to the destroyed window and the keys would
            // seem stuck.
            if (m.id == WM_SYSKEYDOWN && key == VK_RETURN && !m_windowedUnavailable && !m_fullscreenUnavailable) {
                SwitchScreenMode(!m_windowedWanted, false);
                m_widgetManager->ClearKeyTable();
                m_ctrlHeld = m_altHeld = false;
                break;
            }
            // With Ctrl held, Windows sends Alt combinations as WM_KEYDOWN, so this test relies on
            // the held flags and not on the message kind.
            if (key == 'D' && m_ctrlHeld && m_altHeld) m_debugKeysEnabled = !m_debugKeysEnabled;
            if (m.id == WM_SYSKEYDOWN && key == 'C') EnableCustomCursors(!m_customCursorsEnabled);
            if (!(m_debugKeysEnabled && HandleDebugKey(key))) KeyDown(key);
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            m_lastInputTime = m_lastTimerTick;
            m_widgetManager->KeyUp(key);
            break;
        case WM_CHAR:
            m_lastInputTime = m_lastTimerTick;
            m_widgetManager->KeyChar(static_cast<wchar_t>(m.wParam));
            break;
        case WM_TIMER:
            if (m_running && !m_hidden && !deviceLost) {
                const int64_t now = Now();
                // A gap of over 500 ms restarts the steady run. After ticks at 1000 and 1600 the
                // run starts at 1600, and a pending address is looked at only after 6600.
                if (now - m_lastTimerTick > 500) m_timerRunStart = now;
                m_lastTimerTick = now;
                if (now - m_timerRunStart > kUrlCheckAfterTimerRunMs) {
                    const auto outcome = m_services.SettleUrl(now, m_active);
                    if (outcome == PlatformServices::UrlOutcome::Opened) OnURLOpened(m_services.GetPendingUrl());
                    if (outcome == PlatformServices::UrlOutcome::Failed) OnURLOpenFailed(m_services.GetPendingUrl());
                }
                // Leaving is found by asking at each tick, as the mouse messages handled here tell
                // only that the cursor is inside.
                const bool inside = m_window && m_window->IsCursorInside();
                if (inside != m_mouseInside) {
                    if (!inside) m_widgetManager->MouseLeave();
                    m_mouseInside = inside;
                    EnforceCursor();
                }
            }
            break;
        case WM_MOVE:
            // A minimized or full-screen window has no position worth saving.
            if (m.window == main && m_runningWindowed && m_window && !m_window->IsMinimized()) {
                const ScreenRect place = m_window->GetPlacement();
                const FrameBorders b = m_window->GetBorders();
                m_preferredX = place.x - b.left;
                m_preferredY = place.y - b.top;
            }
            break;
        case WM_SIZE:
            if (m.window == main && !IsShuttingDown()) {
                const bool minimized = m.wParam == SIZE_MINIMIZED;
                // Muting and unmuting happen only on a real change, so repeated size messages do
                // not add further calls.
                if (minimized != m_minimized) {
                    m_minimized = minimized;
                    if (!minimized) {
                        if (m_muteWhileInactive) Unmute();
                        m_widgetManager->MarkAllDirty();
                    } else if (m_muteWhileInactive) {
                        Mute();
                    }
                }
                UpdateActiveState();
                // Maximizing means full screen here. It comes last because it destroys the window
                // this message was about.
                if (m.wParam == SIZE_MAXIMIZED) SwitchScreenMode(false, false);
            }
            break;
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
            m_widgetManager->MarkAllDirty();
            break;
        case WM_ACTIVATEAPP:
            if (!deviceLost && !m_hidden && !IsShuttingDown()) {
                UpdateActiveState();
                if (m_active && !m_runningWindowed) m_widgetManager->MarkAllDirty();
                // Losing the foreground while an address is pending is taken as the browser having
                // come up, so the address counts as opened.
                if (m_services.IsUrlPending() && !m_active) {
                    m_services.EndPendingUrl();
                    OnURLOpened(m_services.GetPendingUrl());
                }
            }
            break;
        default:
            break;
    }
    if (m.id == WM_CLOSE && (m.window == main || m.window == kInvisibleWindow)) {
        m_closedByUser = true;
        Shutdown();
    }
    return !m_inputQueue.empty();
}

// Focus means active and not minimized. Nothing happens unless that combined state changes, so
// callers may call this after any change to either flag and the callbacks still run once per
// change.
void ToviAppBase::UpdateActiveState() {
    const bool focused = m_active && !m_minimized;
    if (focused == m_hasFocus) return;
    m_hasFocus = focused;
    if (focused) {
        if (m_muteWhileInactive) Unmute();
        m_widgetManager->OnAppFocusGained();
        OnFocusGained();
    } else {
        if (m_muteWhileInactive) Mute();
        m_widgetManager->OnAppFocusLost();
        OnFocusLost();
        // A button held at this moment may be released over another program, so capture and
        // pressed widgets are let go now.
        if (m_window) m_window->SetCapture(false);
        m_widgetManager->ReleaseAllPointers();
    }
}
