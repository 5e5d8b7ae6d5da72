#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "render/DeviceResult.h"

namespace platform {
class Window;
}
class ImageSurface;
struct VideoStats;

// What the frame needs of the 3D device layer: make the device for the window, present the draw
// buffer, notice and recover a lost device, release device objects. The full layer plugs in here.
class AppDevice {
public:
    // Results of InitDevice: the device layer's, under the names the frame tests.
    static constexpr int kOk = kDeviceOk;
    static constexpr int kFullscreenModeUnusable = kDeviceExclusiveFailed;
    static constexpr int kFullscreenDepthUnusable = kDeviceDisplayChangeFailed;
    static constexpr int kWindowedDepthUnusable = kDeviceInvalidColorDepth;

    virtual ~AppDevice() = default;

    virtual int InitDevice(platform::Window& window, bool windowed, bool stretch) = 0;
    // Hz, kept within 60..100. False from RefreshRateExact when the display gave none, it had to
    // be clamped, or presents do not wait for the display: ticks are then never paced by them.
    virtual int GetRefreshRate() const = 0;
    virtual bool RefreshRateExact() const = 0;
    // False when the picture could not be shown (a lost device).
    virtual bool Present() = 0;
    virtual void ReleaseDeviceObjects() = 0;
    virtual void Flush() {}
    virtual ImageSurface* GetDrawBuffer() { return nullptr; }
    // Width at which the picture is shown on the screen, over the application width.
    virtual double GetPresentationRatio() const { return 1.0; }
    // The desktop has the application's width:height shape, so stretching would change nothing.
    virtual bool DesktopHasAppShape() const { return false; }
    virtual std::string GetLastErrorText() const { return {}; }
    // The picture last drawn, as 0xAARRGGBB pixels. False without one.
    // The texture and surface figures of the video statistics; a device without them leaves zeros.
    virtual void GetVideoStats(VideoStats& stats) {}
    virtual bool CaptureScreen(std::vector<uint32_t>& pixels, int& width, int& height) { return false; }

    // Cursor: the position comes from the cursor thread.
    virtual void SetCursorPosition(int x, int y) {}
    // True when the device's cursor changed.
    virtual bool SetCursorImage(const void* image) { return false; }
    virtual bool DrawsCursorItself() const { return false; }
    virtual bool HasHardwareCursor() const { return false; }

    bool IsDeviceLost() const { return m_deviceLost; }
    void SetDeviceLost(bool lost) { m_deviceLost = lost; }

    static std::string ResultToString(int result);

private:
    bool m_deviceLost = false;
};

// Until the full device layer exists: a picture of one colour, shown in the window.
std::unique_ptr<AppDevice> MakeWindowDevice(int width, int height);
