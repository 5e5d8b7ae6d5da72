#pragma once
#include <string>

#include "core/Rect.h"
#include "render/DrawMode.h"

namespace platform {
class Cursors;
}
namespace platform::sw3d {
class Direct3D;
class PresentSink;
}  // namespace platform::sw3d
class Image;
class ShaderProgram;

// What the device layer needs of the application that owns it: the picture size, the window, the
// settings store, the cursor table and the frame's flags. The application frame implements it; tests
// use a small fake.
class DeviceHost {
public:
    virtual ~DeviceHost() = default;

    virtual int AppWidth() const = 0;
    virtual int AppHeight() const = 0;
    // The window's client size (windowed mode).
    virtual void ClientSize(void* window, int& width, int& height) const {
        width = AppWidth();
        height = AppHeight();
    }
    virtual bool IsMinimized() const { return false; }
    virtual bool SuppressPresent() const { return false; }
    // Set when the display gave no refresh rate or it had to be clamped.
    virtual void SetRefreshAdjusted(bool adjusted) { m_refreshAdjusted = adjusted; }
    virtual bool RefreshAdjusted() const { return m_refreshAdjusted; }
    virtual void SetFrameRate(int hz) {}
    // The hotspot of an image listed in the application's cursor table; false when it is not listed.
    virtual bool FindCursorHotSpot(const Image& image, int& x, int& y) const { return false; }
    virtual void WriteRegistryString(const std::string& key, const std::string& value) {}
    // Where the draw buffer lands in the window, for mapping mouse positions.
    virtual void SetScreenMapping(const Rect& source, const Rect& dest) {}
    virtual void DebugPrint(const std::string& text) {}
    // Something the player must read (a shader that does not compile). Never called while the device
    // lock is held; the default writes it to stderr.
    virtual void ShowMessage(const std::string& text);
    // The application's blend shader for a draw mode; null when it has none.
    virtual ShaderProgram* BlendShader(DrawMode mode) const { return nullptr; }

    // The adapter; the default describes the machine.
    [[nodiscard]] virtual platform::sw3d::Direct3D* CreateDirect3D();
    // Where frames go instead of the window (headless runs, tests); null for the window.
    virtual platform::sw3d::PresentSink* PresentSink() { return nullptr; }
    // The desktop's cursors; null when there is none.
    virtual platform::Cursors* Cursors() { return nullptr; }

private:
    bool m_refreshAdjusted = false;
};
