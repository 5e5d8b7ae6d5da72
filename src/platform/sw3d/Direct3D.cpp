/*
 * Answers what an application asks before it makes a device (display modes, formats, capabilities)
 * and then makes the device. The answers come from one AdapterConfig, filled in from SDL's first
 * display or handed in by the caller, and the queries only read it. CreateDevice puts the request
 * through the same CheckDeviceType that callers can use, writes the settled size and format back
 * into the caller's parameters, and hands the device over once its back buffer is known to exist.
 */
#include "platform/sw3d/Direct3D.h"

#include <SDL.h>

#include <algorithm>

namespace platform::sw3d {

AdapterConfig DefaultAdapterConfig() {
    AdapterConfig c;
    c.caps.devCaps = kDevCapsHwTransformAndLight;
    c.caps.textureCaps = 0;  // any size
    c.caps.maxTextureWidth = c.caps.maxTextureHeight = 8192;
    c.caps.maxTextureAspectRatio = 8192;
    c.caps.maxTextureBlendStages = 8;
    c.caps.maxSimultaneousTextures = kMaxTextureStages;
    c.caps.pixelShaderVersion = kPixelShaderVersion20;
    c.caps.vertexShaderVersion = kVertexShaderVersion20;
    // The display is asked only when SDL's video is already running; otherwise the config keeps
    // its own desktop size and current mode. A refresh rate of 0 means SDL does not know it: the
    // desktop then gets 60, and a listed mode gets the desktop's rate.
    SDL_DisplayMode desktop;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        c.desktopWidth = static_cast<uint32_t>(desktop.w);
        c.desktopHeight = static_cast<uint32_t>(desktop.h);
        c.current = DisplayMode{c.desktopWidth, c.desktopHeight,
                                desktop.refresh_rate > 0 ? static_cast<uint32_t>(desktop.refresh_rate) : 60, kFormatX8R8G8B8};
        const int n = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < n; ++i) {
            SDL_DisplayMode m;
            if (SDL_GetDisplayMode(0, i, &m) == 0 && m.w > 0 && m.h > 0)
                c.modes.push_back(DisplayMode{static_cast<uint32_t>(m.w), static_cast<uint32_t>(m.h),
                                              m.refresh_rate > 0 ? static_cast<uint32_t>(m.refresh_rate) : c.current.refreshRate,
                                              kFormatX8R8G8B8});
        }
    }
    if (c.modes.empty()) {
        // No display to ask (headless): the common modes of a 4:3 desktop.
        for (auto [w, h] : {std::pair{640u, 480u}, {800u, 600u}, {1024u, 768u}})
            c.modes.push_back(DisplayMode{w, h, c.current.refreshRate, kFormatX8R8G8B8});
        // The desktop's own size must be among the modes too: a 1920x1080 desktop makes a fourth
        // entry, an 800x600 one adds nothing.
        if (std::none_of(c.modes.begin(), c.modes.end(), [&](const DisplayMode& m) {
                return m.width == c.desktopWidth && m.height == c.desktopHeight;
            }))
            c.modes.push_back(c.current);
    }
    return c;
}

Direct3D* CreateDirect3D(uint32_t) { return new Direct3D(DefaultAdapterConfig()); }
Direct3D* CreateDirect3D(AdapterConfig config) { return new Direct3D(std::move(config)); }

// The back buffer must have the display's format or be A8R8G8B8, so X8R8G8B8 on an R5G6B5 display
// is refused. The windowed flag plays no part.
Result Direct3D::CheckDeviceType(uint32_t adapter, DeviceType type, Format displayFormat, Format backBufferFormat,
                                 bool) const {
    if (!ValidAdapter(adapter, type)) return kErrInvalidCall;
    const auto& f = m_config.displayFormats;
    if (std::find(f.begin(), f.end(), displayFormat) == f.end()) return kErrNotAvailable;
    if (backBufferFormat != displayFormat && backBufferFormat != kFormatA8R8G8B8) return kErrNotAvailable;
    return kOk;
}

Result Direct3D::CheckDeviceFormat(uint32_t adapter, DeviceType type, Format adapterFormat, uint32_t usage,
                                   ResourceType resourceType, Format checkFormat) const {
    if (!ValidAdapter(adapter, type)) return kErrInvalidCall;
    const auto& d = m_config.displayFormats;
    if (std::find(d.begin(), d.end(), adapterFormat) == d.end()) return kErrNotAvailable;
    if (resourceType != kResourceSurface && resourceType != kResourceTexture) return kErrNotAvailable;
    // Depth usage is settled here, before the texture formats are looked at, so D24S8 need not be
    // in that list.
    if (usage & kUsageDepthStencil) return checkFormat == kFormatD24S8 ? kOk : kErrNotAvailable;
    const auto& t = m_config.textureFormats;
    return std::find(t.begin(), t.end(), checkFormat) != t.end() ? kOk : kErrNotAvailable;
}

Result Direct3D::GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode) const {
    if (adapter >= m_config.adapterCount || !mode) return kErrInvalidCall;
    if (m_config.currentModeFails) return kErrNotAvailable;
    *mode = m_config.current;
    return kOk;
}

// Keeps the config's order, so an index below GetAdapterModeCount is valid in EnumAdapterModes for
// the same format.
std::vector<DisplayMode> Direct3D::ModesOf(Format format) const {
    std::vector<DisplayMode> out;
    for (const DisplayMode& m : m_config.modes)
        if (m.format == format) out.push_back(m);
    return out;
}

uint32_t Direct3D::GetAdapterModeCount(uint32_t adapter, Format format) const {
    if (adapter >= m_config.adapterCount) return 0;
    return static_cast<uint32_t>(ModesOf(format).size());
}

Result Direct3D::EnumAdapterModes(uint32_t adapter, Format format, uint32_t index, DisplayMode* mode) const {
    if (adapter >= m_config.adapterCount || !mode) return kErrInvalidCall;
    const std::vector<DisplayMode> modes = ModesOf(format);
    if (index >= modes.size()) return kErrInvalidCall;
    *mode = modes[index];
    return kOk;
}

Result Direct3D::GetDeviceCaps(uint32_t adapter, DeviceType type, Caps* caps) const {
    if (!ValidAdapter(adapter, type) || !caps) return kErrInvalidCall;
    *caps = m_config.caps;
    return kOk;
}

Result Direct3D::CreateDevice(uint32_t adapter, DeviceType type, void* window, uint32_t, PresentParameters* params,
                              Device** device) {
    if (!device) return kErrInvalidCall;
    *device = nullptr;
    if (!ValidAdapter(adapter, type) || !params) return kErrInvalidCall;
    // Works on a copy, so a request refused below leaves the caller's parameters as they were.
    PresentParameters p = *params;
    if (!p.window) p.window = window;
    if (p.backBufferFormat == kFormatUnknown) p.backBufferFormat = kFormatX8R8G8B8;
    // Colour is drawn and kept in 32 bits here: a 16-bit display still gets a 32-bit back buffer,
    // and the caller learns it through the parameters.
    bool sixteenBitDisplay = p.backBufferFormat == kFormatR5G6B5;
    if (sixteenBitDisplay) p.backBufferFormat = kFormatX8R8G8B8;
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0) {
        // A windowed device takes the window's client size.
        int w = 0, h = 0;
        if (p.window) SDL_GetWindowSize(static_cast<SDL_Window*>(p.window), &w, &h);
        // Each side is filled in on its own: width 0 and height 600 in an 800x500 window gives
        // 800x600. Without a usable window size the side becomes 1, never 0.
        if (p.backBufferWidth == 0) p.backBufferWidth = w > 0 ? static_cast<uint32_t>(w) : 1;
        if (p.backBufferHeight == 0) p.backBufferHeight = h > 0 ? static_cast<uint32_t>(h) : 1;
    }
    // The display format is worked back from the request: R5G6B5 if 16 bits were asked for,
    // X8R8G8B8 for an A8R8G8B8 back buffer, else the same format.
    Format displayFormat = sixteenBitDisplay ? kFormatR5G6B5
                           : p.backBufferFormat == kFormatA8R8G8B8 ? kFormatX8R8G8B8
                                                                  : p.backBufferFormat;
    // The 16-bit case passes the display format twice, because the back buffer is already X8R8G8B8
    // by now and that pair would be refused. A8R8G8B8 goes on whatever the check says.
    if (CheckDeviceType(adapter, type, displayFormat, sixteenBitDisplay ? displayFormat : p.backBufferFormat,
                        p.windowed) != kOk &&
        p.backBufferFormat != kFormatA8R8G8B8)
        return kErrNotAvailable;
    // Written before the device is made, so these values stay changed even if the back buffer then
    // turns out to be missing.
    params->backBufferWidth = p.backBufferWidth;
    params->backBufferHeight = p.backBufferHeight;
    params->backBufferFormat = p.backBufferFormat;
    Device* d = new Device(std::make_shared<DeviceShared>(), p, m_config.caps);
    Surface* back = nullptr;
    // The constructor cannot return an error, so asking for the back buffer shows whether it was
    // made. The device's destructor is private, hence Release and not delete on failure.
    if (Failed(d->GetBackBuffer(0, 0, kBackBufferMono, &back))) {
        d->Release();
        return kErrOutOfVideoMemory;
    }
    // Gives back only the reference GetBackBuffer handed out; the device keeps its own.
    back->Release();
    *device = d;
    return kOk;
}

}  // namespace platform::sw3d
