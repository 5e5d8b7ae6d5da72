#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/CriticalSection.h"
#include "core/LiveSet.h"
#include "platform/sw3d/Device.h"
#include "platform/sw3d/Direct3D.h"
#include "render/AspectRatio.h"
#include "render/DeviceResult.h"
#include "render/DrawState.h"
#include "render/ShownFrame.h"
#include "core/Rect.h"

class DeviceHost;
class Image;
class ImageSurface;
class SysFont;
class ShaderProgram;

// The device's texture limits, read at start-up.
struct TextureLimits {
    bool powerOfTwoOnly = false;
    int maxWidth = 64, maxHeight = 64;
    int minWidth = 2, minHeight = 2;
    int maxAspectRatio = 1;
};

// What the device can do, read when it is made.
struct DeviceCapabilities {
    bool shadersAvailable = false;
    TextureLimits textureLimits;
};

// The limits of the device layer's device; the defaults while there is no device layer.
const TextureLimits& CurrentTextureLimits();

// Owns the 3D device and everything that belongs to it as a whole: formats and display mode, the
// draw buffer and its mapping onto the screen, presenting, rebuilding after a loss, the registries
// of objects holding device resources, the cursor and screen capture.
class D3DInterface {
public:
    explicit D3DInterface(DeviceHost& host);
    virtual ~D3DInterface();
    D3DInterface(const D3DInterface&) = delete;
    D3DInterface& operator=(const D3DInterface&) = delete;

    [[nodiscard]] DeviceResult Init(void* window, bool windowed, bool stretch);
    void LogDisplayInfo(bool stretch);
    [[nodiscard]] bool Present();
    // Frames are counted at the present of each new picture in the draw buffer; a draw from an
    // image notes the frame it falls in. A picture from a file not drawn over this many frames
    // gives up its textures: it is decoded and uploaded again when next drawn.
    static constexpr uint64_t kFramesBeforeTexturesGo = 120;
    uint64_t FrameNumber() const { return m_frame.load(std::memory_order_relaxed); }
    // Whether the caller is the thread that made the device: only its draws may lose their
    // textures between frames.
    bool OnDeviceThread() const { return std::this_thread::get_id() == m_deviceThread; }
    void Cleanup();
    void Shutdown();
    void Flush(bool shuttingDown);
    ImageSurface* GetDrawBuffer() { return m_drawBuffer; }
    ImageSurface* GetScreenSurface() { return m_screenSurface; }

    void AddImageSurface(ImageSurface* surface);
    void RemoveImageSurface(ImageSurface* surface);
    void AddSysFont(SysFont* font);
    void RemoveSysFont(SysFont* font);
    void AddShader(ShaderProgram* shader);
    void RemoveShader(ShaderProgram* shader);

    [[nodiscard]] bool BeginScene();
    void EndScene();

    void SetCursorImage(Image* image, bool* wasSoftware = nullptr);
    void SetCursorPosition(int x, int y) {
        m_cursorX.store(x, std::memory_order_relaxed);
        m_cursorY.store(y, std::memory_order_relaxed);
    }
    [[nodiscard]] ImageSurface* CaptureScreen();
    [[nodiscard]] platform::sw3d::Result CreateDeviceRenderTarget(int width, int height, platform::sw3d::Format format,
                                                                  platform::sw3d::Surface** surface);

    // A view, not a string: it names every draw call, and a long name would be copied to the heap for each.
    bool CheckD3DError(std::string_view operation, platform::sw3d::Result hr);
    static std::string GetDirectXErrorString(platform::sw3d::Result hr);

    // State read by the draw back end, the images and the frame.
    CriticalSection& DeviceLock() { return m_deviceLock; }
    platform::sw3d::Device* Device() const { return m_device; }
    platform::sw3d::Format SurfaceFormat() const { return m_surfaceFormat; }
    platform::sw3d::Format DisplayFormat() const { return m_displayFormat; }
    bool IsReady() const { return m_ready; }
    bool IsSoftwareCursor() const { return m_softwareCursor; }
    int RefreshRate() const { return m_refreshRate; }
    int RefreshInterval() const { return m_refreshInterval; }
    const Rect& PresentRect() const { return m_presentRect; }
    const Rect& DrawRect() const { return m_drawRect; }
    uint32_t DisplayWidth() const { return m_displayWidth; }
    uint32_t DisplayHeight() const { return m_displayHeight; }
    // The desktop has the shape the application asked for: stretching would change nothing.
    bool DesktopHasRequestedShape() const { return m_desktopRatio == m_requestedRatio; }
    ImageSurface* CurrentRenderTarget() const { return m_currentRenderTarget; }
    void SetCurrentRenderTarget(ImageSurface* surface) { m_currentRenderTarget = surface; }
    bool IsSceneOpen() const { return m_sceneOpen; }
    DeviceHost& Host() { return m_host; }
    const DeviceCapabilities& Capabilities() const { return m_capabilities; }
    // Tests force small limits to have images cut into pieces.
    void SetTextureLimits(const TextureLimits& limits) { m_capabilities.textureLimits = limits; }
    ImageSurface* m_blendSurfaces[2] = {nullptr, nullptr};

    // The draw back end's cache of applied state.
    DrawState m_appliedState;
    std::optional<DrawKind> m_appliedKind;
    bool m_scissorEnabled = false;
    FRect m_scissorRect;
    void InvalidateDrawState();
    // The draw back end: select a target with its projection, apply a state for a kind of draw,
    // set or clear the scissor.
    [[nodiscard]] bool SetRenderTarget(ImageSurface* surface);
    void ApplyDrawState(DrawKind kind, ImageSurface* image, const DrawState& state);
    void SetScissor(const FRect* rect);
    // The projection of the current render target, as the device takes it.
    const platform::sw3d::Matrix& Projection() const { return m_projection; }

private:
    [[nodiscard]] bool ChooseFormats();
    void ChooseDisplayMode();
    [[nodiscard]] int PresentToScreen();
    void CountFrame();
    void SetFixedRenderStates();
    void ReadTextureLimits();
    void ReleaseCursors();

    DeviceHost& m_host;
    // Taken before a registry's lock whenever both are held, never after it.
    CriticalSection m_deviceLock;
    platform::sw3d::Direct3D* m_d3d = nullptr;
    uint32_t m_adapter = 0;
    platform::sw3d::Device* m_device = nullptr;
    platform::sw3d::Caps m_caps;
    DeviceCapabilities m_capabilities;
    platform::sw3d::Format m_displayFormat = platform::sw3d::kFormatX8R8G8B8;
    platform::sw3d::Format m_surfaceFormat = platform::sw3d::kFormatA8R8G8B8;
    ImageSurface* m_screenSurface = nullptr;
    ImageSurface* m_cursorBuffer = nullptr;
    ImageSurface* m_drawBuffer = nullptr;
    ImageSurface* m_currentRenderTarget = nullptr;
    uint32_t m_requestedWidth = 0, m_requestedHeight = 0;
    AspectRatio m_requestedRatio;
    uint32_t m_desktopWidth = 0, m_desktopHeight = 0;
    AspectRatio m_desktopRatio;
    uint32_t m_displayWidth = 0, m_displayHeight = 0;
    AspectRatio m_displayRatio;
    Rect m_drawRect;
    Rect m_presentRect;
    bool m_windowed = true;
    bool m_stretchNeeded = false;
    bool m_separatePresent = false;
    ShownFrame m_shown;  // what the last stretch put on the screen
    std::atomic<uint64_t> m_frame{1};
    uint64_t m_countedVersion = 0;  // of the draw buffer at the last counted frame
    std::thread::id m_deviceThread = std::this_thread::get_id();
    int m_refreshRate = 60;
    int m_refreshInterval = 16;
    bool m_ready = false;
    bool m_sceneOpen = false;
    platform::sw3d::Matrix m_projection;

    Image* m_cursorImage = nullptr;
    bool m_softwareCursor = false;
    std::atomic<int> m_cursorX{0}, m_cursorY{0};
    int m_lastPresentCursorX = 0, m_lastPresentCursorY = 0;
    int m_hotX = 0, m_hotY = 0;
    struct CachedCursor {
        std::vector<uint32_t> pixels;
        int width = 0, height = 0;
    };
    std::map<Image*, CachedCursor> m_cursorCache;  // an entry leaves with its image

    LiveSet<ImageSurface> m_imageSurfaces;
    LiveSet<SysFont> m_sysFonts;
    LiveSet<ShaderProgram> m_shaders;
};

extern D3DInterface* gD3DInterface;
