/*
 * Runs the program's window on SDL and turns SDL events into messages. PeekMessage pumps the
 * display, passes each waiting event through Dispatch into the message queue, then takes one
 * message out. WaitMessage sleeps until an event, a wake-up or the timeout, and PostMessage wakes
 * it after queueing. Frames drawn in memory reach the screen through Present. Create must succeed
 * before the window calls have an effect; the cursor position is kept in atomics because another
 * thread reads it.
 */
#include <SDL.h>
#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/Clock.h"
#include "platform/KeyMap.h"
#include "platform/MessageQueue.h"
#include "platform/Utf8.h"
#include "platform/Window.h"

namespace platform {
namespace {

// Whether the machine has a GPU that SDL could show frames through: a render node of the kernel's
// graphics drivers.
bool HasRenderNode() {
    DIR* dir = opendir("/dev/dri");
    // Without this directory there is no render node to find.
    if (!dir) return false;
    bool found = false;
    while (const dirent* entry = readdir(dir))
        if (std::strncmp(entry->d_name, "renderD", 7) == 0) found = true;
    closedir(dir);
    return found;
}

// Each SDL mask covers the left and the right key, so either one sets the flag.
uint32_t Modifiers(uint16_t mod) {
    uint32_t out = 0;
    if (mod & KMOD_SHIFT) out |= InputEvent::kShift;
    if (mod & KMOD_CTRL) out |= InputEvent::kControl;
    if (mod & KMOD_ALT) out |= InputEvent::kAlt;
    return out;
}

class SdlWindow final : public Window {
public:
    SdlWindow() {
        // Only the window's own close message may end the program, never SDL on its own.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Our frames are drawn in memory; SDL would show them through an OpenGL texture, which pays only
        // where a GPU draws it. Without one, X's own framebuffer is the cheaper road: the software GL
        // SDL would find instead costs a share of a core per frame and some 100 MB. The variable
        // SDL_FRAMEBUFFER_ACCELERATION in the environment still decides over this.
        if (!HasRenderNode()) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        m_videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!m_videoReady) m_error = std::string("SdlWindow: no video: ") + SDL_GetError();
        // SDL returns Uint32(-1) when it has no event number left, which equals kNoEvent and turns
        // the event-based wake-up off.
        if (m_videoReady) m_wakeEvent = SDL_RegisterEvents(1);
    }

    ~SdlWindow() override {
        // The window has to go before the subsystem it belongs to.
        Destroy();
        if (m_videoReady) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // Replaces the window there is, if any. On failure no window is left and LastError holds the
    // reason; without video that is still the constructor's message. The new window is hidden
    // until Show.
    bool Create(const WindowSpec& spec) override {
        // A new window goes on the display of the one it replaces.
        m_display = DisplayIndex();
        Destroy();
        if (!m_videoReady) return false;
        const std::string title = WideToUtf8(spec.title);
        Uint32 flags = SDL_WINDOW_HIDDEN;
        int x = spec.x == WindowSpec::kCentered ? int(SDL_WINDOWPOS_CENTERED) : spec.x;
        int y = spec.y == WindowSpec::kCentered ? int(SDL_WINDOWPOS_CENTERED) : spec.y;
        int width = spec.width, height = spec.height;
        if (spec.fullscreen) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            // The old window is gone by now, so GetDesktop measures the display remembered in
            // m_display, and the position below names the same one.
            const ScreenRect desktop = GetDesktop();
            x = y = int(SDL_WINDOWPOS_CENTERED_DISPLAY(m_display));
            width = desktop.width;
            height = desktop.height;
        }
        // This also catches a fullscreen request when the desktop size could not be read, as
        // GetDesktop then returns an empty rectangle.
        if (width <= 0 || height <= 0) {
            m_error = "SdlWindow::Create: size " + std::to_string(width) + " x " + std::to_string(height) + " is empty";
            return false;
        }
        m_window = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
        if (!m_window) {
            m_error = std::string("SdlWindow::Create: ") + SDL_GetError();
            return false;
        }
        m_fullscreen = spec.fullscreen;
        m_handle = SDL_GetWindowID(m_window);
        m_queue.Reset(m_handle);
        m_minimized = false;
        m_cursorInside = false;
        return true;
    }

    void Destroy() override {
        // Create and the destructor both call this whether or not a window exists.
        if (!m_window) return;
        SDL_DestroyWindow(m_window);
        m_window = nullptr;
        // From here on, events still waiting for the old window no longer match the handle, and
        // IsOurs turns them away.
        m_handle = 0;
        m_queue.Reset(0);
    }

    WindowHandle Handle() const override { return m_handle; }
    const std::string& LastError() const override { return m_error; }

    void Show(ShowCommand command) override {
        if (!m_window) return;
        switch (command) {
            case ShowCommand::Hide: SDL_HideWindow(m_window); break;
            case ShowCommand::Show: SDL_ShowWindow(m_window); break;
            case ShowCommand::ShowNormal:
                SDL_ShowWindow(m_window);
                // Showing a minimized window does not bring it back up, so it needs restoring as
                // well.
                if (m_minimized) SDL_RestoreWindow(m_window);
                break;
            case ShowCommand::ShowNoActivate:
                // SDL reads this hint while showing a window, so it is on for this one call only.
                // Left on, later calls to Show would not activate the window either.
                SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
                SDL_ShowWindow(m_window);
                SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
                break;
            case ShowCommand::Minimize: SDL_MinimizeWindow(m_window); break;
            case ShowCommand::Restore: SDL_RestoreWindow(m_window); break;
        }
    }

    void SetForeground() override {
        if (m_window) SDL_RaiseWindow(m_window);
    }

    void SetTitle(const std::wstring& title) override {
        if (m_window) SDL_SetWindowTitle(m_window, WideToUtf8(title).c_str());
    }

    void Move(int x, int y) override {
        // A fullscreen window stays on the display it covers.
        if (m_window && !m_fullscreen) SDL_SetWindowPosition(m_window, x, y);
    }

    ScreenRect GetPlacement() const override {
        ScreenRect r;
        if (!m_window) return r;
        SDL_GetWindowPosition(m_window, &r.x, &r.y);
        SDL_GetWindowSize(m_window, &r.width, &r.height);
        return r;
    }

    FrameBorders GetBorders() const override {
        FrameBorders b;
        // SDL fills these in the order top, left, bottom, right. On failure the borders count as
        // zero.
        if (m_window && !m_fullscreen && SDL_GetWindowBordersSize(m_window, &b.top, &b.left, &b.bottom, &b.right) != 0) {
            b = FrameBorders{};
        }
        return b;
    }

    // The drivers that sleep in SDL's event wait until the display speaks; with any other SDL polls
    // every millisecond, which costs more than sleeping the whole time.
    static bool WaitsForEvents() {
        const char* driver = SDL_GetCurrentVideoDriver();
        return driver && (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
    }

    bool IsFullscreen() const override { return m_window && m_fullscreen; }
    // Asks SDL itself, since m_minimized changes only when the event is dispatched.
    bool IsMinimized() const override { return m_window && (SDL_GetWindowFlags(m_window) & SDL_WINDOW_MINIMIZED); }
    // A headless driver never gives any window the input focus, and nothing else can take it: a
    // game that pauses while it lacks the focus would never start.
    bool HasFocus() const override {
        if (!m_window) return false;
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)) return true;
        return (SDL_GetWindowFlags(m_window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    }

    bool PeekMessage(Message& out) override {
        if (m_videoReady) {
            // Asking the display is a round trip to it: once a millisecond is soon enough for
            // input, and frames run back to back to catch up ask once. What other threads post
            // is in SDL's queue already.
            if (const Uint64 now = SDL_GetTicks64(); now != m_lastPumpMs) {
                m_lastPumpMs = now;
                SDL_PumpEvents();
            }
            // Unlike SDL_PollEvent, this takes events out without pumping the display, so the
            // limit above holds. The loop empties SDL's queue even when the pump was skipped.
            SDL_Event event;
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) Dispatch(event);
        }
        return m_queue.Take(out);
    }

    void WaitMessage(int timeoutMs) override {
        // Messages already queued must be handled before any sleep.
        if (m_queue.HasMessages()) return;
        if (m_videoReady && m_window && WaitsForEvents() && m_wakeEvent != kNoEvent) {
            // Wake pushes an event of our own, which ends SDL's wait from any thread.
            SDL_Event event;
            // SDL takes the event it returns out of its queue, so it would be lost if not
            // dispatched here. Our own wake event matches no case in Dispatch and is dropped
            // there.
            if (SDL_WaitEventTimeout(&event, timeoutMs)) Dispatch(event);
            std::lock_guard guard(m_wakeLock);
            // The wake-up has been used; left set, the flag would end a later wait on the signal
            // at once.
            m_woken = false;
            return;
        }
        std::unique_lock lock(m_wakeLock);
        // The condition makes a wake-up from before the wait count and ignores spurious ones. A
        // negative timeout becomes zero, so it does not sleep.
        m_wakeSignal.wait_for(lock, std::chrono::milliseconds(std::max(timeoutMs, 0)), [this] { return m_woken; });
        m_woken = false;
    }

    void PostMessage(const Message& message) override {
        // Queued before the wake-up, so the woken thread finds the message.
        m_queue.Post(message);
        Wake();
    }

    // Serves both kinds of wait, as the caller cannot tell which one is in use, and may be called
    // from any thread.
    void Wake() override {
        {
            // The flag changes under the lock so that a waiter cannot miss it between testing the
            // flag and falling asleep.
            std::lock_guard guard(m_wakeLock);
            m_woken = true;
        }
        m_wakeSignal.notify_all();
        if (m_videoReady && m_wakeEvent != kNoEvent) {
            SDL_Event event{};
            event.type = m_wakeEvent;
            SDL_PushEvent(&event);
        }
    }
    void SetTimer(uint64_t id, int intervalMs) override { m_queue.SetTimer(id, intervalMs); }
    void KillTimer(uint64_t id) override { m_queue.KillTimer(id); }

    void GetCursorPosition(int& x, int& y) const override {
        // Relaxed order is enough, as no other data is published through these values.
        x = m_cursorX.load(std::memory_order_relaxed);
        y = m_cursorY.load(std::memory_order_relaxed);
    }
    bool IsCursorInside() const override { return m_cursorInside.load(std::memory_order_relaxed); }

    void SetCapture(bool capture) override {
        // Not every video driver can capture; the program works without it.
        if (m_window) SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE);
    }

    ScreenRect GetDesktop() const override {
        SDL_DisplayMode mode;
        if (!m_videoReady || SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) != 0) return {};
        // Only the size follows the display; the origin is 0, 0 on every one of them.
        return ScreenRect{0, 0, mode.w, mode.h};
    }

    ScreenRect GetWorkArea() const override {
        SDL_Rect r;
        // If the usable area is unknown, the whole desktop stands in for it.
        if (!m_videoReady || SDL_GetDisplayUsableBounds(DisplayIndex(), &r) != 0) return GetDesktop();
        return ScreenRect{r.x, r.y, r.w, r.h};
    }

    int GetRefreshRate() const override {
        SDL_DisplayMode mode;
        // SDL gives a rate of 0 when the display does not state one, so callers get 60 and can
        // divide by the result.
        if (!m_videoReady || SDL_GetDesktopDisplayMode(DisplayIndex(), &mode) != 0 || mode.refresh_rate <= 0) return 60;
        return mode.refresh_rate;
    }

    bool Present(const uint32_t* pixels, int width, int height, int pitchPixels, const ScreenRect& target) override {
        // The pitch counts pixels, not bytes, and a row cannot be shorter than the picture is
        // wide.
        if (!m_window || !pixels || width <= 0 || height <= 0 || pitchPixels < width) return false;
        // Fetched anew for each frame, because a resize makes the earlier surface invalid. The
        // window owns it, so it is not freed here.
        SDL_Surface* screen = SDL_GetWindowSurface(m_window);
        if (!screen) return false;
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                                 pitchPixels * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!source) return false;
        // A surface with an alpha channel is blended by default, and pixels with alpha 0 would
        // leave no trace. The frame is to be copied as it is.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        // Blackens whatever the target leaves uncovered. An 800 x 600 target centred in a 1000 x
        // 600 window leaves a bar of 100 pixels on each side.
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
        SDL_Rect dest{target.x, target.y, target.width, target.height};
        // A plain copy is cheaper than scaling, so 800 x 600 into 800 x 600 takes the first road
        // and 1600 x 1200 the second.
        const bool same = dest.w == width && dest.h == height;
        const int blitted = same ? SDL_BlitSurface(source, nullptr, screen, &dest)
                                 : SDL_BlitScaled(source, nullptr, screen, &dest);
        // Frees only the wrapper; the pixels remain the caller's.
        SDL_FreeSurface(source);
        return blitted == 0 && SDL_UpdateWindowSurface(m_window) == 0;
    }

private:
    int DisplayIndex() const {
        // Between windows the last known display counts. SDL's negative error value becomes
        // display 0, so the result can be passed on as an index.
        const int index = m_window ? SDL_GetWindowDisplayIndex(m_window) : m_display;
        return index < 0 ? 0 : index;
    }

    // Id 0 marks an event tied to no window. Another id can come from a window already destroyed.
    bool IsOurs(Uint32 windowId) const { return windowId == 0 || windowId == m_handle; }

    // Translates one SDL event into at most one queued input. Returning early drops the event, and
    // breaking out of the switch queues it.
    void Dispatch(const SDL_Event& e) {
        using K = InputEvent::Kind;
        InputEvent in;
        switch (e.type) {
            // With quitting on the last window's close turned off, this stands for a request from
            // outside the window, such as a termination signal SDL has caught.
            case SDL_QUIT:
                in.kind = K::SessionEnd;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (!IsOurs(e.key.windowID)) return;
                in.kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
                // A key without a counterpart is still queued, with key 0.
                in.key = VirtualKeyFromSdlKeycode(e.key.keysym.sym);
                in.repeat = e.key.repeat != 0;
                in.modifiers = Modifiers(e.key.keysym.mod);
                break;
            case SDL_TEXTINPUT:
                if (!IsOurs(e.text.windowID)) return;
                in.kind = K::Text;
                // Typed characters arrive as UTF-8 in events of their own, apart from the key
                // presses behind them.
                in.text = e.text.text;
                break;
            case SDL_MOUSEMOTION:
                if (!IsOurs(e.motion.windowID)) return;
                in.kind = K::MouseMove;
                in.x = e.motion.x;
                in.y = e.motion.y;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (!IsOurs(e.button.windowID)) return;
                // Other buttons make no message and leave the stored cursor position alone.
                if (e.button.button == SDL_BUTTON_LEFT) in.button = InputEvent::Button::Left;
                else if (e.button.button == SDL_BUTTON_RIGHT) in.button = InputEvent::Button::Right;
                else if (e.button.button == SDL_BUTTON_MIDDLE) in.button = InputEvent::Button::Middle;
                else return;
                in.kind = e.type == SDL_MOUSEBUTTONDOWN ? K::ButtonDown : K::ButtonUp;
                // SDL counts quick presses in a row, so 2 marks a double click.
                in.clicks = e.button.clicks;
                in.x = e.button.x;
                in.y = e.button.y;
                break;
            case SDL_MOUSEWHEEL:
                if (!IsOurs(e.wheel.windowID)) return;
                in.kind = K::Wheel;
                // The precise value keeps the fractions of a step that smooth wheels and touchpads
                // send.
                in.wheel = e.wheel.preciseY;
                // The system has already reversed the direction, so 1.5 becomes -1.5 to get the
                // usual sign back.
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) in.wheel = -in.wheel;
                in.x = e.wheel.mouseX;
                in.y = e.wheel.mouseY;
                break;
            case SDL_DISPLAYEVENT: {
                in.kind = K::DisplayChanged;
                // The size is read afresh for the window's display, whichever display the event
                // was about.
                const ScreenRect desktop = GetDesktop();
                in.x = desktop.width;
                in.y = desktop.height;
                break;
            }
            case SDL_WINDOWEVENT:
                if (!IsOurs(e.window.windowID) || !WindowEvent(e.window, in)) return;
                break;
            default:
                return;
        }
        // Only for these kinds are x and y a cursor position; for others they hold a window size
        // or place and must not reach the stored cursor.
        if (in.kind == K::MouseMove || in.kind == K::ButtonDown || in.kind == K::ButtonUp || in.kind == K::Wheel) {
            m_cursorX.store(in.x, std::memory_order_relaxed);
            m_cursorY.store(in.y, std::memory_order_relaxed);
            m_cursorInside.store(true, std::memory_order_relaxed);
        }
        m_queue.AddInput(in);
    }

    // False for window events that make no message.
    bool WindowEvent(const SDL_WindowEvent& w, InputEvent& in) {
        using K = InputEvent::Kind;
        switch (w.event) {
            // Only reports the wish to close; the window stays until Destroy.
            case SDL_WINDOWEVENT_CLOSE: in.kind = K::Close; return true;
            case SDL_WINDOWEVENT_MOVED:
                in.kind = K::Moved;
                in.x = w.data1;
                in.y = w.data2;
                return true;
            // SDL sends this for every change of size, including those the program makes itself,
            // where SDL_WINDOWEVENT_RESIZED would be missing.
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                in.kind = K::Resized;
                in.x = w.data1;
                in.y = w.data2;
                return true;
            case SDL_WINDOWEVENT_MINIMIZED:
                m_minimized = true;
                in.kind = K::Minimized;
                return true;
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
                m_minimized = false;
                in.kind = w.event == SDL_WINDOWEVENT_MAXIMIZED ? K::Maximized : K::Restored;
                // These events carry no size, so the window is asked for it.
                SDL_GetWindowSize(m_window, &in.x, &in.y);
                return true;
            case SDL_WINDOWEVENT_FOCUS_GAINED: in.kind = K::FocusGained; return true;
            case SDL_WINDOWEVENT_FOCUS_LOST: in.kind = K::FocusLost; return true;
            case SDL_WINDOWEVENT_EXPOSED: in.kind = K::Exposed; return true;
            // Entering and leaving only set the flag the cursor thread reads, so no message is
            // made.
            case SDL_WINDOWEVENT_ENTER: m_cursorInside.store(true, std::memory_order_relaxed); return false;
            case SDL_WINDOWEVENT_LEAVE: m_cursorInside.store(false, std::memory_order_relaxed); return false;
            default: return false;
        }
    }

    bool m_videoReady = false;
    Uint64 m_lastPumpMs = 0;
    std::string m_error;
    SDL_Window* m_window = nullptr;
    WindowHandle m_handle = 0;
    // The display of the last window, so that its successor opens on the same one.
    int m_display = 0;
    bool m_fullscreen = false;
    bool m_minimized = false;
    MessageQueue m_queue{0};
    // What ends a wait early: SDL's wait ends on an event of ours; with a driver that cannot wait
    // for events, the signal ends the sleep instead.
    static constexpr Uint32 kNoEvent = Uint32(-1);
    Uint32 m_wakeEvent = kNoEvent;
    std::mutex m_wakeLock;
    std::condition_variable m_wakeSignal;
    // Guarded by m_wakeLock, and cleared by the wait it ends.
    bool m_woken = false;
    // Read by the cursor thread.
    std::atomic<int> m_cursorX{0}, m_cursorY{0};
    std::atomic<bool> m_cursorInside{false};
};

}  // namespace

// Without video this still returns an object; its Create then fails and LastError says why.
std::unique_ptr<Window> MakeWindow() { return std::make_unique<SdlWindow>(); }

}  // namespace platform
