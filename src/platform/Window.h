#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Messages.h"

namespace platform {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Sizes of the frame the desktop draws around a window's client area.
struct FrameBorders {
    int left = 0, top = 0, right = 0, bottom = 0;
};

enum class ShowCommand { Hide, Show, ShowNormal, ShowNoActivate, Minimize, Restore };

struct WindowSpec {
    static constexpr int kCentered = INT_MIN;
    std::wstring title;
    int width = 640;   // client size when windowed
    int height = 480;
    bool fullscreen = false;  // full screen covers the desktop at its own size
    int x = kCentered;        // client-area position when windowed
    int y = kCentered;
};

// The application's main window and its messages. Creating again replaces the window (a switch
// between windowed and full screen); the handle changes with it.
class Window {
public:
    virtual ~Window() = default;

    [[nodiscard]] virtual bool Create(const WindowSpec& spec) = 0;
    virtual void Destroy() = 0;
    virtual WindowHandle Handle() const = 0;        // 0 while there is no window
    virtual const std::string& LastError() const = 0;

    virtual void Show(ShowCommand command) = 0;
    virtual void SetForeground() = 0;
    virtual void SetTitle(const std::wstring& title) = 0;
    virtual void Move(int x, int y) = 0;            // client-area position
    virtual ScreenRect GetPlacement() const = 0;    // client area of the window when not minimised
    virtual FrameBorders GetBorders() const = 0;
    virtual bool IsFullscreen() const = 0;
    virtual bool IsMinimized() const = 0;
    virtual bool HasFocus() const = 0;

    virtual bool PeekMessage(Message& out) = 0;     // the oldest message, removed
    // Waits until a message or input arrives or Wake is called, at most timeoutMs; at once when one
    // waits already.
    virtual void WaitMessage(int timeoutMs) = 0;
    virtual void PostMessage(const Message& message) = 0;  // any thread; ends a wait
    // Ends a wait in progress, or the next one; any thread. For news that is not a message.
    virtual void Wake() = 0;
    virtual void SetTimer(uint64_t id, int intervalMs) = 0;
    virtual void KillTimer(uint64_t id) = 0;

    // The pointer as last seen by this window, in client coordinates; any thread may ask.
    virtual void GetCursorPosition(int& x, int& y) const = 0;
    virtual bool IsCursorInside() const = 0;
    virtual void SetCapture(bool capture) = 0;

    virtual ScreenRect GetDesktop() const = 0;      // the whole display
    virtual ScreenRect GetWorkArea() const = 0;     // the display without panels
    virtual int GetRefreshRate() const = 0;         // Hz; 60 when the display does not say

    // Shows a picture of 32-bit ARGB pixels scaled into the target rectangle of the client area;
    // the rest of the client area is black. False when the window cannot show it.
    virtual bool Present(const uint32_t* pixels, int width, int height, int pitchPixels,
                         const ScreenRect& target) = 0;
};

std::unique_ptr<Window> MakeWindow();  // an SDL window

}  // namespace platform
