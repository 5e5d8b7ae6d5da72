#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>

#include "platform/Messages.h"

class AppDevice;
class ToviAppBase;
class WidgetRoot;
namespace platform {
class Window;
}

// What reaches the application's windows. The window procedure handles a few messages at once and
// queues the input and window-state ones; the main loop applies one queued message per step, so
// widgets only ever see input between ticks. Also the focus the messages decide, and the
// screen-saver filter that ends a saver on input. What a message changes of the application it
// changes as its friend; what it asks for goes through the application's own operations.
class WindowInput {
public:
    explicit WindowInput(ToviAppBase& app) : m_app(app) {}

    // The application's operations of the same names.
    int64_t WindowProc(const platform::Message& message);
    // Applies the oldest queued message; true while more wait.
    bool ProcessQueuedInput();
    void UpdateActiveState();
    // Enter and Space, in either case of letter.
    static bool IsAcceptKey(int key);
    // The signed click count of a mouse message: left 1 (2 for a double click), right -1 (-2),
    // middle and the rest 0.
    static int ClickCount(uint32_t messageId);
    // F1 vsync, F2 profiling, F3 frame rate, F5 clock reset, F8 video statistics, F10 single
    // stepping and slow motion, F11 screenshot or image list. True when the key is consumed.
    bool HandleDebugKey(int key);

    size_t GetQueuedInputCount() const { return m_queue.size(); }
    const std::deque<platform::Message>& GetQueuedInput() const { return m_queue; }
    void ClearQueue() { m_queue.clear(); }
    // After a modal box nothing stays held.
    void ClearModifiers() { m_ctrlHeld = m_altHeld = false; }

    // A new main window: the focus is what the desktop says, and a minimised one is restored.
    void OnWindowCreated(bool hasFocus);
    void OnWindowDestroyed() { m_minimizedNow = false; }
    // The run starts: input and timer ticks are counted from now.
    void OnRunStarted(int64_t now);

    bool IsActive() const { return m_active; }
    bool HasFocus() const { return m_hasFocus; }
    bool IsMinimized() const { return m_minimized; }
    bool IsMouseInside() const { return m_mouseInside; }
    bool IsWindowDisabled() const { return m_windowDisabled; }
    bool IsPresentSuppressed() const { return m_suppressPresent; }
    int64_t GetLastInputTime() const { return m_lastInputTime; }

private:
    friend class AppTestAccess;

    WidgetRoot& Widgets() const;
    platform::Window* Window() const;
    AppDevice* Device() const;

    ToviAppBase& m_app;
    std::deque<platform::Message> m_queue;
    bool m_mouseInside = false;
    bool m_active = true;
    bool m_minimized = false;
    // Set at once by the procedure, before the queued copy is applied: the device layer stops
    // drawing into the draw buffer while it is set.
    bool m_minimizedNow = false;
    // While set the device does not present in full screen and nothing is queued.
    bool m_suppressPresent = false;
    bool m_hasFocus = true;
    bool m_muteWhileInactive = true;
    bool m_windowDisabled = false;
    bool m_debugKeysEnabled = false;
    bool m_ctrlHeld = false;
    bool m_altHeld = false;
    int64_t m_lastTimerTick = 0;
    int64_t m_timerRunStart = 0;
    int64_t m_lastInputTime = 0;
    int m_saverMoves = 0;
    int m_saverX = 0, m_saverY = 0;
    bool m_saverEnded = false;
};
