/*
 * Receives the window's messages and turns them into calls on the widgets, the application and the
 * main loop. WindowProc answers some messages at once and appends the rest to m_queue;
 * ProcessQueuedInput later takes them out in order, one per call. Some flags, such as m_active and
 * the held Ctrl and Alt keys, change on arrival, so a handler working from the queue sees their
 * newest value, not the one at the time of its message. Focus is derived from m_active and
 * m_minimized in UpdateActiveState, which reports only real changes.
 */
#include "app/WindowInput.h"

#include <algorithm>
#include <cwctype>

#include "app/AppDevice.h"
#include "app/MainLoop.h"
#include "app/PlatformServices.h"
#include "app/WidgetRoot.h"
#include "core/Profiler.h"
#include "core/StringUtil.h"
#include "platform/Clock.h"
#include "platform/Window.h"

using namespace platform;

namespace {

bool IsMouseMessage(uint32_t id) { return id >= WM_MOUSEFIRST && id <= WM_MOUSELAST; }

// Messages that wait for ProcessQueuedInput. The range in the default case takes in mouse moves
// and the button messages up to WM_MBUTTONUP; the wheel lies outside it and is listed by name.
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

// A few distinct moves end a screen saver: the pointer settling at the start does not.
constexpr int kSaverMovesToEnd = 4;
// Timer messages further apart than this start a new run of ticks (the loop was blocked).
constexpr int64_t kTimerRunGapMs = 500;
constexpr int VK_F2 = 0x71, VK_F3 = 0x72, VK_F5 = 0x74, VK_F8 = 0x77, VK_F11 = 0x7A;
// Ctrl+F10 runs the game at a quarter of its speed.
constexpr double kSlowMotion = 0.25;

// A pending address is judged only once the timer has ticked steadily for a while: a blocked
// loop says nothing about the browser.
constexpr int64_t kUrlCheckAfterTimerRunMs = 5000;

}  // namespace

WidgetRoot& WindowInput::Widgets() const { return m_app.Widgets(); }
// Null while the application has no window, so callers test it before use; the same holds for
// Device().
platform::Window* WindowInput::Window() const { return m_app.Window(); }
AppDevice* WindowInput::Device() const { return m_app.Device(); }

// Runs on arrival, so it only answers what can't wait, updates the flags and fills the queue. A
// case that returns keeps its message out of the queue; one that breaks lets it go on to the queue
// test.
int64_t WindowInput::WindowProc(const Message& m) {
    const WindowHandle main = Window() ? Window()->Handle() : 0;

    if (m_app.Run().screenSaverMode && !m_saverEnded) {
        // No screen-saver host exists here: the program runs full screen and ends on input.
        bool trigger = false;
        switch (m.id) {
            case WM_MOUSEMOVE: {
                const int x = SignedLowWord(m.lParam), y = SignedHighWord(m.lParam);
                // The first move counts wherever it is, later ones only if the position differs
                // from the last. Moves to (5,5), (5,5), (6,5), (7,5) and (8,5) count 1, 1, 2, 3
                // and 4, and the last one ends the saver.
                if (m_saverMoves == 0 || x != m_saverX || y != m_saverY) {
                    m_saverX = x;
                    m_saverY = y;
                    trigger = ++m_saverMoves >= kSaverMovesToEnd;
                    if (!trigger) return 0;
                }
                break;
            }
            case WM_KEYDOWN: case WM_SYSKEYDOWN: case WM_LBUTTONDOWN: case WM_RBUTTONDOWN:
            case WM_MBUTTONDOWN: case WM_CLOSE:
                trigger = true;
                break;
            case WM_ACTIVATE: case WM_ACTIVATEAPP: case WM_NCACTIVATE:
                // A wParam of 0 means the window is being deactivated; gaining activation must not
                // end the saver.
                trigger = m.wParam == 0;
                break;
            default:
                break;
        }
        if (trigger && m.window == main) {
            // Set before the close is posted: the posted WM_CLOSE comes back through this method
            // and must get past this block to reach the queue.
            m_saverEnded = true;
            Window()->PostMessage(Message{main, WM_CLOSE, 0, 0});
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
            // Painting needs a live device and a running, visible application; in other states the
            // message is answered without drawing.
            if (const RunState& run = m_app.Run();
                run.initialized && Device() && !Device()->IsDeviceLost() && !run.hidden && run.running) {
                m_app.PresentFrame();
            }
            return 0;
        // Windows asks this before it restores a minimized window; 0 refuses.
        case WM_QUERYOPEN:
            return m_app.CanRestore() ? 1 : 0;
        // A nonzero answer says the background is already erased, so it isn't filled before the
        // picture is drawn over it.
        case WM_ERASEBKGND:
            return 1;
        // Shuts down here and not through the queue, as the process may be ended soon after this
        // message returns.
        case WM_ENDSESSION:
            m_app.Shutdown();
            return 0;
        // Answering 1 stops further cursor handling, which would otherwise replace the cursor just
        // set.
        case WM_SETCURSOR:
            if (!m_app.Run().hidden) m_app.EnforceCursor();
            return 1;
        // Pressing on the frame can start a move or resize that holds up the loop, so the timer's
        // elapsed time is reset here.
        case WM_NCLBUTTONDOWN:
            m_app.Loop().GetTimer().ResetElapsed();
            return 0;
        case WM_SYSCHAR:
            return 0;
        case WM_SYSCOMMAND:
            return 0;
        // The flag changes now, but the message is queued as well: the focus callbacks run from
        // ProcessQueuedInput.
        case WM_ACTIVATEAPP:
            m_active = m.wParam != 0;
            break;
        default:
            break;
    }

    if (IsQueuedMessage(m.id)) {
        // Tracked before the m_suppressPresent test, so a Ctrl or Alt press or release counts even
        // when its message is not queued.
        if (m.id == WM_KEYDOWN || m.id == WM_KEYUP || m.id == WM_SYSKEYDOWN || m.id == WM_SYSKEYUP) {
            const bool down = m.id == WM_KEYDOWN || m.id == WM_SYSKEYDOWN;
            if (m.wParam == uint64_t(VK_CONTROL)) m_ctrlHeld = down;
            if (m.wParam == uint64_t(VK_MENU)) m_altHeld = down;
        }
        if (!m_suppressPresent) {
            // Once a close waits in the queue nothing more is added behind it, a second close
            // included.
            const bool closeQueued = std::any_of(m_queue.begin(), m_queue.end(),
                                                 [](const Message& q) { return q.id == WM_CLOSE; });
            bool queue = !closeQueued;
            // Timer messages in a row collapse into one, so a slow loop doesn't build up a
            // backlog. A timer after another kind of message is still queued and keeps its place.
            if (queue && m.id == WM_TIMER && !m_queue.empty() && m_queue.back().id == WM_TIMER) queue = false;
            if (queue && (m.id == WM_SYSCOLORCHANGE || m.id == WM_DISPLAYCHANGE)) {
                // One waiting color or display change is enough for both kinds, since each leads
                // to the same MarkAllDirty call.
                queue = std::none_of(m_queue.begin(), m_queue.end(), [](const Message& q) {
                    return q.id == WM_SYSCOLORCHANGE || q.id == WM_DISPLAYCHANGE;
                });
            }
            if (queue) m_queue.push_back(m);
        }
        // These two act on arrival even if the message was dropped above. m_minimizedNow thus runs
        // ahead of m_minimized, which changes when the queued WM_SIZE is handled.
        if (m.id == WM_SIZE) m_minimizedNow = m.wParam == SIZE_MINIMIZED;
        if (m.id == WM_CLOSE) m_app.OnCloseRequested();
        return 0;
    }

    // An id of 0 means no notify message is set; without that test a message with id 0 would match
    // it.
    if (m_notifyMessageId != 0 && m.id == m_notifyMessageId && m.window == main) {
        m_app.BringToFront(m.wParam, m.lParam);
        return 0;
    }
    return 0;
}

// The sign tells the button and the size the number of clicks: a left double click gives 2, a
// right single click -1. Messages not listed give 0.
int WindowInput::ClickCount(uint32_t id) {
    switch (id) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: return 1;
        case WM_LBUTTONDBLCLK: return 2;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: return -1;
        case WM_RBUTTONDBLCLK: return -2;
        default: return 0;
    }
}

// Handles at most one message and returns whether more are waiting, so false can also follow a
// message that was just handled.
bool WindowInput::ProcessQueuedInput() {
    if (m_queue.empty()) return false;
    // Copied and removed before it is handled, so a handler that changes the queue can't
    // invalidate the message or have it handled twice.
    const Message m = m_queue.front();
    m_queue.pop_front();
    const WindowHandle main = Window() ? Window()->Handle() : 0;
    const bool deviceLost = Device() && Device()->IsDeviceLost();

    if (IsMouseMessage(m.id)) {
        // With the device lost or the application hidden, a mouse message is taken off the queue
        // and discarded.
        if (!deviceLost && !m_app.Run().hidden) {
            const int wx = SignedLowWord(m.lParam), wy = SignedHighWord(m.lParam);
            // Input is stamped with the time of the last timer tick, not with the clock, here and
            // for the keys below.
            m_lastInputTime = m_lastTimerTick;
            // A device that draws the cursor itself needs a new frame for the cursor to move on
            // the screen.
            if (Device() && Device()->DrawsCursorItself()) Widgets().SetDirty();
            if (!m_mouseInside) {
                m_mouseInside = true;
                m_app.EnforceCursor();
            }
            int x = 0, y = 0;
            Widgets().WindowToScreen(wx, wy, x, y);
            const int count = ClickCount(m.id);
            switch (m.id) {
                case WM_MOUSEMOVE:
                    Widgets().MouseMove(x, y);
                    break;
                case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
                    // For a button-up message wParam holds the buttons still down. With left and
                    // right pressed, releasing left keeps the capture, and releasing right then
                    // ends it.
                    if ((m.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && Window()) {
                        Window()->SetCapture(false);
                    }
                    Widgets().MouseUp(x, y, count);
                    break;
                case WM_MOUSEWHEEL:
                    // The high word is a signed distance in units of WHEEL_DELTA: with 120 per
                    // notch, 240 gives 2 and -120 gives -1.
                    Widgets().MouseWheel(SignedHighWord(static_cast<int64_t>(m.wParam)) / WHEEL_DELTA);
                    break;
                default:
                    // Presses and double clicks capture the mouse, so a drag that leaves the
                    // window still delivers its moves and its release.
                    if (Window()) Window()->SetCapture(true);
                    Widgets().MouseDown(x, y, count);
                    break;
            }
        }
        return !m_queue.empty();
    }

    const int key = static_cast<int>(m.wParam);
    switch (m.id) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            m_lastInputTime = m_lastTimerTick;
            const ScreenMode& screen = m_app.Screen();
            const bool bothModes = !screen.windowedUnavailable && !screen.fullscreenUnavailable;
            // Alt+Enter switches between window and full screen, but only where both are
            // available. It breaks out before KeyDown, so the widgets don't take it for a plain
            // Enter.
            if (m.id == WM_SYSKEYDOWN && key == VK_RETURN && bothModes) {
                m_app.SwitchScreenMode(!screen.windowedWanted, false);
                // Held keys are forgotten, so that a release lost during the switch leaves none of
                // them stuck down.
                Widgets().ClearKeyTable();
                m_ctrlHeld = m_altHeld = false;
                break;
            }
            // Ctrl+Alt+D toggles the debug keys. The key then goes on like any other, as does
            // Alt+C below.
            if (key == 'D' && m_ctrlHeld && m_altHeld) m_debugKeysEnabled = !m_debugKeysEnabled;
            if (m.id == WM_SYSKEYDOWN && key == 'C') {
                m_app.EnableCustomCursors(!m_app.AreCustomCursorsEnabled());
            }
            // KeyDown gets the key when debug keys are off or when HandleDebugKey returns false.
            if (!(m_debugKeysEnabled && m_app.HandleDebugKey(key))) m_app.KeyDown(key);
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            m_lastInputTime = m_lastTimerTick;
            Widgets().KeyUp(key);
            break;
        case WM_CHAR:
            m_lastInputTime = m_lastTimerTick;
            Widgets().KeyChar(static_cast<wchar_t>(m.wParam));
            break;
        case WM_TIMER:
            if (m_app.Run().running && !m_app.Run().hidden && !deviceLost) {
                const int64_t now = TickCountMs();
                // A gap over 500 ms starts a new run. If a run starts at 10,000 and ticks stay
                // steady, the address is first judged after 15,000; a block of 600 ms on the way
                // starts the wait again.
                if (now - m_lastTimerTick > kTimerRunGapMs) m_timerRunStart = now;
                m_lastTimerTick = now;
                if (now - m_timerRunStart > kUrlCheckAfterTimerRunMs) {
                    PlatformServices& services = m_app.Services();
                    // Only a settled outcome is reported; an undecided one is asked about again on
                    // a later tick.
                    switch (services.SettleUrl(now, m_active)) {
                        case PlatformServices::UrlOutcome::Opened:
                            m_app.OnURLOpened(services.GetPendingUrl());
                            break;
                        case PlatformServices::UrlOutcome::Failed:
                            m_app.OnURLOpenFailed(services.GetPendingUrl());
                            break;
                        case PlatformServices::UrlOutcome::Undecided:
                            break;
                    }
                }
                // A pointer that has left the window may send no more moves, so the timer polls
                // for it. MouseLeave is sent once per exit, because m_mouseInside changes with it.
                const bool inside = Window() && Window()->IsCursorInside();
                if (inside != m_mouseInside) {
                    if (!inside) Widgets().MouseLeave();
                    m_mouseInside = inside;
                    m_app.EnforceCursor();
                }
            }
            break;
        case WM_MOVE:
            // The position is remembered only for a window on the desktop that isn't minimized.
            // The borders are taken off the placement: x 100 with a left border of 8 is stored as
            // 92.
            if (ScreenMode& screen = m_app.Screen();
                m.window == main && screen.runningWindowed && Window() && !Window()->IsMinimized()) {
                const ScreenRect place = Window()->GetPlacement();
                const FrameBorders b = Window()->GetBorders();
                screen.preferredX = place.x - b.left;
                screen.preferredY = place.y - b.top;
            }
            break;
        case WM_SIZE:
            if (m.window == main && !m_app.Run().shuttingDown) {
                const bool minimized = m.wParam == SIZE_MINIMIZED;
                // Acts only on a change of the minimized state. This mute is separate from the one
                // in UpdateActiveState: minimizing a focused window calls Mute twice, and
                // restoring it with focus calls Unmute twice.
                if (minimized != m_minimized) {
                    m_minimized = minimized;
                    if (!minimized) {
                        if (m_muteWhileInactive) m_app.Unmute();
                        Widgets().MarkAllDirty();
                    } else if (m_muteWhileInactive) {
                        m_app.Mute();
                    }
                }
                UpdateActiveState();
                // Maximizing means full screen here: the first argument, false, asks for the mode
                // that isn't windowed.
                if (m.wParam == SIZE_MAXIMIZED) m_app.SwitchScreenMode(false, false);
            }
            break;
        case WM_SYSCOLORCHANGE:
        case WM_DISPLAYCHANGE:
            Widgets().MarkAllDirty();
            break;
        case WM_ACTIVATEAPP:
            if (!deviceLost && !m_app.Run().hidden && !m_app.Run().shuttingDown) {
                UpdateActiveState();
                if (m_active && !m_app.Screen().runningWindowed) Widgets().MarkAllDirty();
                // Losing activation while an address is pending is taken as the browser coming to
                // the front, so the address counts as opened without waiting for the timer.
                if (PlatformServices& services = m_app.Services(); services.IsUrlPending() && !m_active) {
                    services.EndPendingUrl();
                    m_app.OnURLOpened(services.GetPendingUrl());
                }
            }
            break;
        default:
            break;
    }
    // WM_CLOSE has no case above and falls through the default to here. Closes for other windows
    // are ignored.
    if (m.id == WM_CLOSE && (m.window == main || m.window == kInvisibleWindow)) {
        m_closedByUser = true;
        m_app.Shutdown();
    }
    return !m_queue.empty();
}

// Focus means active and not minimized. Comparing with m_hasFocus makes repeated calls harmless,
// so callers may call it after any change to either flag.
void WindowInput::UpdateActiveState() {
    const bool focused = m_active && !m_minimized;
    if (focused == m_hasFocus) return;
    m_hasFocus = focused;
    if (focused) {
        if (m_muteWhileInactive) m_app.Unmute();
        Widgets().OnAppFocusGained();
        m_app.OnFocusGained();
    } else {
        if (m_muteWhileInactive) m_app.Mute();
        Widgets().OnAppFocusLost();
        m_app.OnFocusLost();
        // Button releases may go to another window from now on, so the capture and the pressed
        // pointers are let go here.
        if (Window()) Window()->SetCapture(false);
        Widgets().ReleaseAllPointers();
    }
}

bool WindowInput::IsAcceptKey(int key) {
    const int upper = static_cast<int>(std::towupper(static_cast<wint_t>(key)));
    return upper == VK_RETURN || upper == VK_SPACE;
}

// F8, F10 and F11 return true. F1, F2, F3 and F5 return false although they have acted, which
// leaves the key free for further handling.
bool WindowInput::HandleDebugKey(int key) {
    const bool shift = Widgets().IsKeyDown(VK_SHIFT);
    const bool ctrl = Widgets().IsKeyDown(VK_CONTROL);
    switch (key) {
        case VK_F1:
            m_app.Screen().waitForVsync = !m_app.Screen().waitForVsync;
            return false;
        case VK_F2:
            // The first press starts profiling from a reset timer; the next one stops it and shows
            // the report.
            if (!IsProfiling()) {
                m_app.Loop().GetTimer().ResetElapsed();
                StartProfiling();
            } else {
                StopProfiling();
                m_app.ShowMessageBox(GetProfileReport(), "Perf Results");
            }
            return false;
        case VK_F3:
            m_app.Loop().ToggleFpsDisplay(shift);
            return false;
        case VK_F5:
            m_app.Loop().GetTimer().ResetElapsed();
            return false;
        case VK_F8:
            m_app.ShowMessageBox(m_app.GetVideoStatsText(), "Video Stats");
            m_app.Loop().GetTimer().ResetElapsed();
            return true;
        case VK_F10:
            if (ctrl) {
                FrameTimer& timer = m_app.Loop().GetTimer();
                // Any multiplier other than 1.0 goes back to 1.0, so Ctrl+F10 also leaves a speed
                // set elsewhere.
                timer.SetUpdateMultiplier(timer.GetUpdateMultiplier() == 1.0 ? kSlowMotion : 1.0);
            } else if (shift) {
                m_app.Loop().SetStepMode(MainLoop::StepMode::Run);
                m_app.Loop().GetTimer().ResetElapsed();
            } else {
                // Plain F10 asks for a single step; Shift+F10 returns to normal running.
                m_app.Loop().SetStepMode(MainLoop::StepMode::StepOnce);
            }
            return true;
        case VK_F11:
            // The developer looks for the file; a key has no other way to answer.
            if (shift) {
                (void)m_app.DumpImageList();
            } else {
                (void)m_app.TakeScreenshot();
            }
            // Writing the file takes time, which the reset keeps out of the timer's elapsed count.
            m_app.Loop().GetTimer().ResetElapsed();
            return true;
        default:
            return false;
    }
}

// Brings the state in line with a newly created window, which is taken as not minimized. If both
// tests call UpdateActiveState, the second call finds the focus unchanged and does nothing.
void WindowInput::OnWindowCreated(bool hasFocus) {
    const bool wasActive = m_active;
    m_active = hasFocus;
    if (m_minimized) {
        m_minimized = false;
        if (m_muteWhileInactive) m_app.Unmute();
        UpdateActiveState();
    }
    if (wasActive != m_active) UpdateActiveState();
}

void WindowInput::OnRunStarted(int64_t now) {
    // Both start at the same time, so input that comes before the first timer tick is stamped with
    // the start of the run.
    m_lastInputTime = now;
    m_lastTimerTick = now;
}
