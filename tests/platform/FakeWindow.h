/*
 * Stands in for a real window in tests, with public fields that set its answers and others that
 * record what was asked of it. Input from Feed and messages from PostMessage enter one
 * MessageQueue, and PeekMessage takes them out again, so the code under test sees a normal message
 * flow. Create must succeed before there is a handle, and both Create and Destroy reset the queue.
 * Waiting goes through the platform clock, so a test with a fake clock need not really sleep.
 */
#pragma once
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"

#include "platform/MessageQueue.h"
#include "platform/Window.h"

namespace platform {

// A window without a desktop. Input given to Feed goes through the real translation; what the
// code asked of the window is recorded.
class FakeWindow final : public Window {
public:
    // Settings the test may change.
    bool createWorks = true;
    ScreenRect desktop{0, 0, 1920, 1080};
    ScreenRect workArea{0, 0, 1920, 1040};
    FrameBorders borders{2, 24, 2, 2};
    int refreshRate = 60;
    bool focus = true;
    int cursorX = 0, cursorY = 0;
    bool cursorInside = false;

    // What happened.
    std::vector<WindowSpec> created;
    std::vector<ShowCommand> shows;
    int foregrounds = 0;
    int presents = 0;
    bool captured = false;
    ScreenRect placement;
    bool minimized = false;

    void Feed(const InputEvent& event) { m_queue.AddInput(event); }

    bool Create(const WindowSpec& spec) override {
        // Recorded before the refusal check, so failed attempts are counted too. A refusal leaves
        // any existing handle and queue as they were.
        created.push_back(spec);
        if (!createWorks) {
            m_error = "FakeWindow::Create: refused";
            return false;
        }
        // Counts on from the last handle even after Destroy, so a recreated window never shares a
        // handle with its predecessor.
        m_handle = ++m_lastHandle;
        m_queue.Reset(m_handle);
        m_fullscreen = spec.fullscreen;
        // A centred coordinate becomes 0 rather than being worked out: 640 by 480 centred on both
        // axes gives {0, 0, 640, 480}.
        placement = spec.fullscreen ? desktop
                                    : ScreenRect{spec.x == WindowSpec::kCentered ? 0 : spec.x,
                                                 spec.y == WindowSpec::kCentered ? 0 : spec.y, spec.width, spec.height};
        return true;
    }
    void Destroy() override {
        m_handle = 0;
        m_queue.Reset(0);
    }
    WindowHandle Handle() const override { return m_handle; }
    const std::string& LastError() const override { return m_error; }

    void Show(ShowCommand command) override {
        shows.push_back(command);
        // Only these three commands change the minimized state; others are just recorded.
        if (command == ShowCommand::Minimize) minimized = true;
        if (command == ShowCommand::Restore || command == ShowCommand::ShowNormal) minimized = false;
    }
    void SetForeground() override { ++foregrounds; }
    void SetTitle(const std::wstring& t) override { title = t; }
    void Move(int x, int y) override {
        placement.x = x;
        placement.y = y;
    }
    ScreenRect GetPlacement() const override { return placement; }
    FrameBorders GetBorders() const override { return m_fullscreen ? FrameBorders{} : borders; }
    // Destroy leaves m_fullscreen set, so the handle is tested as well.
    bool IsFullscreen() const override { return m_handle != 0 && m_fullscreen; }
    bool IsMinimized() const override { return minimized; }
    bool HasFocus() const override { return focus; }

    bool PeekMessage(Message& out) override { return m_queue.Take(out); }
    // A wait takes its whole time on the platform clock unless the test's hook says what happens in it.
    std::vector<int> waits;  // the timeouts asked for
    // Replaces the sleep entirely: the clock stands still unless the hook moves it. The hook can
    // also feed input to act out an event arriving during the wait.
    std::function<void(int timeoutMs)> onWait;
    void WaitMessage(int timeoutMs) override {
        // A wait with messages pending returns at once and is not recorded in waits.
        if (m_queue.HasMessages()) return;
        waits.push_back(timeoutMs);
        if (onWait)
            onWait(timeoutMs);
        else
            SleepMs(timeoutMs);
    }
    void PostMessage(const Message& message) override { m_queue.Post(message); }
    std::atomic<int> wakes{0};  // Wake calls, from any thread
    // Only counts the call; it neither posts a message nor cuts a wait short.
    void Wake() override { ++wakes; }
    void SetTimer(uint64_t id, int intervalMs) override { m_queue.SetTimer(id, intervalMs); }
    void KillTimer(uint64_t id) override { m_queue.KillTimer(id); }

    void GetCursorPosition(int& x, int& y) const override {
        x = cursorX;
        y = cursorY;
    }
    bool IsCursorInside() const override { return cursorInside; }
    void SetCapture(bool capture) override { captured = capture; }

    ScreenRect GetDesktop() const override { return desktop; }
    ScreenRect GetWorkArea() const override { return workArea; }
    int GetRefreshRate() const override { return refreshRate; }
    bool Present(const uint32_t*, int, int, int, const ScreenRect&) override {
        // Counts attempts, including those made without a window, which then return false.
        ++presents;
        return m_handle != 0;
    }

    std::wstring title;

private:
    WindowHandle m_handle = 0;
    WindowHandle m_lastHandle = 0;
    bool m_fullscreen = false;
    std::string m_error;
    // Bound to handle 0 until Create resets it with the real one.
    MessageQueue m_queue{0};
};

}  // namespace platform
