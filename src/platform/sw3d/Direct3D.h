#pragma once
#include <memory>
#include <vector>

#include "platform/sw3d/Device.h"
#include "platform/sw3d/RefCounted.h"
#include "platform/sw3d/Types.h"

namespace platform::sw3d {

// What the adapter reports. Tests inject their own; the default reads the SDL display when video is up.
struct AdapterConfig {
    uint32_t adapterCount = 1;
    std::vector<Format> displayFormats{kFormatX8R8G8B8};
    std::vector<Format> textureFormats{kFormatA8R8G8B8, kFormatA4R4G4B4};
    std::vector<DisplayMode> modes;  // of every display format
    DisplayMode current{1024, 768, 60, kFormatX8R8G8B8};
    bool currentModeFails = false;   // GetAdapterDisplayMode fails
    uint32_t desktopWidth = 1024, desktopHeight = 768;
    Caps caps;
};

AdapterConfig DefaultAdapterConfig();

// The adapter object: formats, modes, capabilities, and device creation.
class Direct3D final : public RefCounted {
public:
    explicit Direct3D(AdapterConfig config) : m_config(std::move(config)) {}

    uint32_t GetAdapterCount() const { return m_config.adapterCount; }
    Result CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                           bool windowed) const;
    Result CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                             ResourceType resourceType, Format checkFormat) const;
    Result GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) const;
    uint32_t GetAdapterModeCount(uint32_t adapter, Format format) const;
    Result EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayMode* mode) const;
    Result GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* caps) const;
    [[nodiscard]] Result CreateDevice(uint32_t adapter, DeviceType type, void* window, uint32_t behaviorFlags,
                        PresentParameters* params, Device** device);

    // The desktop's size, as the window system reports it.
    uint32_t DesktopWidth() const { return m_config.desktopWidth; }
    uint32_t DesktopHeight() const { return m_config.desktopHeight; }

private:
    bool ValidAdapter(uint32_t adapter, DeviceType type) const { return adapter < m_config.adapterCount && type == kDeviceHal; }
    std::vector<DisplayMode> ModesOf(Format format) const;

    AdapterConfig m_config;
};

// The usual entry point: the adapter as the machine describes it.
Direct3D* CreateDirect3D(uint32_t sdkVersion);
Direct3D* CreateDirect3D(AdapterConfig config);

}  // namespace platform::sw3d
