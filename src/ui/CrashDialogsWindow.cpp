/*
 * Puts the crash dialogs on the desktop with a window, a drawing device and a message loop of
 * their own. Run tries this first and falls back to the logging form when there is no display or
 * the first window cannot be set up. Each step of the loop rebuilds the window and device if the
 * dialogs changed their look, delivers the waiting messages, ticks the dialogs, draws what changed
 * and sleeps. The look serial ties the two sides together: nothing is drawn while the picture
 * still has the size of an earlier window.
 */
#include <cstdlib>
#include <ostream>

#include "app/AppD3DDevice.h"
#include "app/CrashReportProcess.h"
#include "app/HTTPTransfer.h"
#include "app/WindowInput.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Window.h"
#include "render/D3DInterface.h"
#include "ui/CrashDialogs.h"

namespace {

constexpr int kStepMs = 10;

// The device of the window on show: its picture is the window's client size.
class CrashDeviceHost final : public DeviceHost {
public:
    // The device asks its host for the size, so width and height have to be set before Init runs.
    int AppWidth() const override { return width; }
    int AppHeight() const override { return height; }
    platform::sw3d::PresentSink* PresentSink() override { return &sink; }

    int width = 0, height = 0;
    WindowPresentSink sink;
};

// The input the dialogs take: the pointer, the keys and the close box. The application's window
// procedure does much more (focus, screen saver, debug keys) for an application object, and the
// report process has none.
void Deliver(const platform::Message& m, CrashDialogs& dialogs, platform::Window& window) {
    using namespace platform;
    WidgetManager& widgets = dialogs.GetWidgets();
    // The halves are read as signed numbers because a captured pointer can lie left of or above
    // the window: a low word of 0xFFFB means x = -5.
    const int x = SignedLowWord(m.lParam), y = SignedHighWord(m.lParam);
    switch (m.id) {
        case WM_CLOSE: dialogs.CloseWindow(); break;
        case WM_MOUSEMOVE: widgets.MouseMove(x, y); break;
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: case WM_MBUTTONDOWN:
        case WM_MBUTTONDBLCLK:
            // Capture keeps the pointer's messages coming when it is dragged outside, so a press
            // does not lose its release.
            window.SetCapture(true);
            widgets.MouseDown(x, y, WindowInput::ClickCount(m.id));
            break;
        case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP:
            // wParam tells which buttons are still down. With two held, letting go of one keeps
            // the capture until the other is up as well.
            if ((m.wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0) window.SetCapture(false);
            widgets.MouseUp(x, y, WindowInput::ClickCount(m.id));
            break;
        // The high word holds the distance turned, with 120 to a notch, so 240 scrolls by 2 and
        // -120 by -1.
        case WM_MOUSEWHEEL: widgets.MouseWheel(SignedHighWord(static_cast<int64_t>(m.wParam)) / WHEEL_DELTA); break;
        case WM_KEYDOWN: case WM_SYSKEYDOWN: widgets.KeyDown(static_cast<int>(m.wParam)); break;
        case WM_KEYUP: case WM_SYSKEYUP: widgets.KeyUp(static_cast<int>(m.wParam)); break;
        case WM_CHAR: widgets.KeyChar(static_cast<wchar_t>(m.wParam)); break;
        default: break;
    }
}

class WidgetCrashWindows final : public CrashWindows {
public:
    explicit WidgetCrashWindows(std::ostream& out) : m_out(out) {}

    void Run(CrashReportState& state) override {
        // The display test comes first, and RunWindows is called only if it passes. A false from
        // RunWindows leads to the same fallback, so the report is handled once either way.
        if (!platform::DisplayAvailable(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"),
                                        std::getenv("WAYLAND_DISPLAY")) ||
            !RunWindows(state)) {
            MakeLoggingCrashWindows(m_out)->Run(state);
        }
    }

private:
    // False when no window could open; then nothing was shown.
    bool RunWindows(CrashReportState& state) {
        auto box = platform::MakeMessageBox();
        auto window = platform::MakeWindow();
        CrashDeviceHost host;
        host.sink.window = window.get();
        // The host is declared before the device that refers to it, so it is destroyed after it.
        D3DInterface device(host);
        CrashDialogs dialogs(state, gHTTPTransfer, *box);
        // The dialogs' serial is 1 from the start, so the first pass always finds a difference and
        // opens the first window.
        int serial = 0;
        while (!dialogs.IsFinished()) {
            if (serial != dialogs.GetLookSerial()) {
                // Another window: the desktop window and the picture take its size.
                serial = dialogs.GetLookSerial();
                const CrashWindowLook& look = dialogs.GetLook();
                platform::WindowSpec place;
                place.title = look.title;
                place.width = look.width;
                place.height = look.height;
                place.x = look.x;
                place.y = look.y;
                // The widgets let go of the old draw buffer before the Cleanup below takes it
                // away.
                dialogs.GetWidgets().SetDrawImage(nullptr);
                if (!window->Create(place)) {
                    if (serial > 1) break;  // the report was seen: end as when it closes
                    m_out << "The crash report window could not open: " << window->LastError() << "\n";
                    return false;
                }
                window->Show(platform::ShowCommand::Show);
                // Init reads these through the host, so the new size goes in before the device is
                // rebuilt.
                host.width = look.width;
                host.height = look.height;
                device.Cleanup();
                if (device.Init(nullptr, true, false) != 0) {
                    window->Destroy();
                    if (serial > 1) break;
                    m_out << "The crash report window has no device\n";
                    return false;
                }
                dialogs.GetWidgets().SetDrawImage(device.GetDrawBuffer());
                // The new buffer holds nothing of the window yet, so every widget has to be drawn
                // into it.
                dialogs.GetWidgets().MarkAllDirty();
            }
            platform::Message message;
            while (window->PeekMessage(message)) Deliver(message, dialogs, *window);
            dialogs.Tick(platform::TickCountMs());
            // A message or the tick may just have opened another window. Updating and drawing then
            // wait for the next step, when the buffer has that window's size.
            if (dialogs.GetLookSerial() == serial) dialogs.GetWidgets().UpdateWidgets();
            if (dialogs.GetLookSerial() == serial && dialogs.GetWidgets().DrawWidgets()) {
                device.Flush(false);
                // A picture the window refused is drawn again on the next step.
                if (!device.Present()) dialogs.GetWidgets().MarkAllDirty();
            }
            platform::SleepMs(kStepMs);
        }
        // This is the same order as for a change of window: the widgets drop the buffer, then the
        // device goes, then the window it presents to.
        dialogs.GetWidgets().SetDrawImage(nullptr);
        device.Cleanup();
        window->Destroy();
        return true;
    }

    std::ostream& m_out;
};

}  // namespace

std::unique_ptr<CrashWindows> MakeWidgetCrashWindows(std::ostream& out) {
    // The stream is kept by reference and must outlive the returned object.
    return std::make_unique<WidgetCrashWindows>(out);
}
