#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "app/FrameState.h"
#include "platform/Messages.h"

class MainLoop;
class PlatformServices;

// What reaches the application's windows. The window procedure handles a few messages at once and
// queues the input and window-state ones; the main loop applies one queued message per step, so
// widgets only ever see input between ticks. Also the focus the messages decide, and the
// screen-saver filter that ends a saver on input.
class WindowInput {
public:
    // What the input asks of the application: its own operations, so that a derived
    // application's overrides take part, and the parts a message changes.
    class Host : public FrameParts {
    public:
        virtual void KeyDown(int key) = 0;
        virtual bool HandleDebugKey(int key) = 0;
        virtual void PresentFrame() = 0;
        virtual bool CanRestore() = 0;
        virtual void Shutdown() = 0;
        virtual void EnforceCursor() = 0;
        virtual void OnCloseRequested() = 0;
        virtual void BringToFront(uint64_t wParam, int64_t lParam) = 0;
        virtual void SwitchScreenMode(bool windowed, bool force) = 0;
        virtual void Mute() = 0;
        virtual void Unmute() = 0;
        virtual void OnFocusGained() = 0;
        virtual void OnFocusLost() = 0;
        virtual void OnURLOpened(const std::wstring& url) = 0;
        virtual void OnURLOpenFailed(const std::wstring& url) = 0;
        virtual void EnableCustomCursors(bool enable) = 0;
        virtual bool AreCustomCursorsEnabled() const = 0;
        // The developer keys' answers.
        virtual int ShowMessageBox(const std::string& text, const std::string& caption) = 0;
        virtual std::string GetVideoStatsText() = 0;
        [[nodiscard]] virtual bool DumpImageList() = 0;
        [[nodiscard]] virtual std::string TakeScreenshot() = 0;
        virtual MainLoop& Loop() = 0;
        virtual PlatformServices& Services() = 0;

    protected:
        ~Host() = default;
    };

    // The invisible window has no desktop window behind it; this handle names it in messages.
    static constexpr platform::WindowHandle kInvisibleWindow = 0xFFFFFFF0u;

    explicit WindowInput(Host& app) : m_app(app) {}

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
    // The message a second start sends to bring this one to the front; 0 before it is registered.
    void SetNotifyMessageId(uint32_t id) { m_notifyMessageId = id; }
    uint32_t GetNotifyMessageId() const { return m_notifyMessageId; }

    bool IsActive() const { return m_active; }
    bool HasFocus() const { return m_hasFocus; }
    bool IsMinimized() const { return m_minimized; }
    bool IsMouseInside() const { return m_mouseInside; }
    // Mouse and timer messages tell it.
    void SetMouseInside(bool inside) { m_mouseInside = inside; }
    bool IsMinimizedNow() const { return m_minimizedNow; }
    bool IsCtrlHeld() const { return m_ctrlHeld; }
    bool IsAltHeld() const { return m_altHeld; }
    // Ctrl+Alt+D turns them on and off.
    bool AreDebugKeysEnabled() const { return m_debugKeysEnabled; }
    bool IsWindowDisabled() const { return m_windowDisabled; }
    bool IsPresentSuppressed() const { return m_suppressPresent; }
    void SetPresentSuppressed(bool suppressed) { m_suppressPresent = suppressed; }
    int64_t GetLastInputTime() const { return m_lastInputTime; }
    // The user closed the main window (as against an end the program chose).
    bool WasClosedByUser() const { return m_closedByUser; }

private:
    WidgetRoot& Widgets() const;
    platform::Window* Window() const;
    AppDevice* Device() const;

    Host& m_app;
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
    bool m_closedByUser = false;
    uint32_t m_notifyMessageId = 0;
};
