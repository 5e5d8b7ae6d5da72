#include <algorithm>
#include <atomic>
#include <vector>

#include "app/AppDevice.h"
#include "platform/Clock.h"
#include "platform/Window.h"

namespace {

class WindowDevice final : public AppDevice {
public:
    WindowDevice(int width, int height)
        : m_width(width), m_height(height), m_pixels(size_t(std::max(width, 1)) * size_t(std::max(height, 1)), kBackground) {}

    int InitDevice(platform::Window& window, bool windowed, bool stretch) override {
        m_window = &window;
        m_windowed = windowed;
        m_shown = false;
        const int rate = window.GetRefreshRate();
        m_rate = std::clamp(rate, 60, 100);
        // Showing a picture here does not wait for the display, so there is no refresh to keep
        // in step with: the loop paces itself by the clock.
        m_rateExact = false;
        (void)rate;
        return kOk;
    }

    int GetRefreshRate() const override { return m_rate; }
    bool RefreshRateExact() const override { return m_rateExact; }

    bool Present() override {
        if (!m_window) return false;
        // The picture never changes: copying it to the window a few times a second keeps the
        // window right after it was covered, without spending a core on identical frames.
        const int64_t now = platform::TickCountMs();
        if (m_shown && now - m_lastShown < kReshowMs) return true;
        if (!m_window->Present(m_pixels.data(), m_width, m_height, m_width, Target())) return false;
        m_shown = true;
        m_lastShown = now;
        return true;
    }

    void ReleaseDeviceObjects() override {}

    bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height) override {
        pixels = m_pixels;
        width = m_width;
        height = m_height;
        return true;
    }

    double GetPresentationRatio() const override {
        return m_width > 0 ? double(Target().width) / double(m_width) : 1.0;
    }

    void SetCursorPosition(int x, int y) override {
        m_cursorX.store(x, std::memory_order_relaxed);
        m_cursorY.store(y, std::memory_order_relaxed);
    }

private:
    static constexpr uint32_t kBackground = 0xFF20242C;
    static constexpr int64_t kReshowMs = 250;

    // Windowed, the picture fills the client area; full screen, it is scaled to the desktop's
    // height or width, whichever fits, and centred.
    platform::ScreenRect Target() const {
        if (m_windowed || !m_window) return {0, 0, m_width, m_height};
        const platform::ScreenRect desk = m_window->GetDesktop();
        if (desk.width <= 0 || desk.height <= 0 || m_width <= 0 || m_height <= 0) return {0, 0, m_width, m_height};
        int w = desk.width, h = desk.width * m_height / m_width;
        if (h > desk.height) {
            h = desk.height;
            w = desk.height * m_width / m_height;
        }
        return {(desk.width - w) / 2, (desk.height - h) / 2, w, h};
    }

    int m_width, m_height;
    std::vector<uint32_t> m_pixels;
    platform::Window* m_window = nullptr;
    bool m_windowed = true;
    int m_rate = 60;
    bool m_rateExact = false;
    std::atomic<int> m_cursorX{0}, m_cursorY{0};
    bool m_shown = false;
    int64_t m_lastShown = 0;
};

}  // namespace

std::unique_ptr<AppDevice> MakeWindowDevice(int width, int height) { return std::make_unique<WindowDevice>(width, height); }
