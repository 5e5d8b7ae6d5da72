/*
 * Brings a 3D device up, keeps it running and tears it down again, and carries the finished
 * picture from an off-screen draw buffer to the window or display. Init picks formats and a mode,
 * creates the device, works out where the picture lands and makes the surfaces. Drawing then opens
 * scenes through BeginScene, and Present copies the draw buffer to the back buffer, adds a drawn
 * cursor and counts the frame. Cleanup and Shutdown release everything in dependency order. The
 * device lock guards this state and is taken again by nested calls, so it must be re-entrant.
 */
#include "render/D3DInterface.h"

#include <cstdio>

#include "core/StringUtil.h"
#include "platform/Cursor.h"
#include "render/DeviceHost.h"
#include "render/Graphics.h"
#include "render/ImageSurface.h"
#include "render/ScratchSurfacePool.h"
#include "render/ShaderProgram.h"
#include "render/SysFont.h"

namespace d3d = platform::sw3d;

// Set by the constructor and cleared by the destructor of the object it points to. It is null
// outside that span, which CurrentTextureLimits allows for.
D3DInterface* gD3DInterface = nullptr;

namespace {

// Matches no mode a draw asks for, so the next draw applies its whole state.
constexpr DrawMode kNoDrawMode = DrawModeFromNumber(-1);

// Formats one log line, such as "1920 x 1080 [16: 9]" after the label. The widths in the format
// keep the columns aligned, and snprintf cuts an overlong label instead of running past the
// buffer.
std::string SizeLine(const char* label, uint32_t w, uint32_t h, const AspectRatio& r) {
    char line[160];
    std::snprintf(line, sizeof line, "%s%4lu x %4lu [%2d:%2d]\n", label, static_cast<unsigned long>(w),
                  static_cast<unsigned long>(h), r.numerator, r.denominator);
    return line;
}

}  // namespace

// Returns a reference, not a copy. While a device layer exists it points into that object, so it
// follows later changes of the limits and must not be kept beyond the object's life.
const TextureLimits& CurrentTextureLimits() {
    static const TextureLimits kDefaults;
    return gD3DInterface ? gD3DInterface->Capabilities().textureLimits : kDefaults;
}

// Becomes the global instance at once, though no device exists until Init. The constructing thread
// is also the one OnDeviceThread will recognise.
D3DInterface::D3DInterface(DeviceHost& host) : m_host(host) { gD3DInterface = this; }

// The shader programs go first, while the device still exists; Shutdown then releases the device
// itself.
D3DInterface::~D3DInterface() {
    // Each program leaves the registry as it goes.
    for (ShaderProgram* program : m_shaders.Snapshot()) delete program;
    Shutdown();
    // Cleared only if it still points here, so destroying an older instance leaves a newer one in
    // place.
    if (gD3DInterface == this) gD3DInterface = nullptr;
}

// Takes the first combination that passes, with the adapter as the outermost choice: a 16-bit
// display on adapter 0 wins over a 32-bit one on adapter 1. The members change only on success, so
// a false result leaves the previous choice standing.
bool D3DInterface::ChooseFormats() {
    static const d3d::Format kDisplay[] = {d3d::kFormatX8R8G8B8, d3d::kFormatR5G6B5};
    static const d3d::Format kSurface[] = {d3d::kFormatA8R8G8B8, d3d::kFormatA4R4G4B4};
    for (uint32_t adapter = 0; adapter < m_d3d->GetAdapterCount(); ++adapter) {
        for (d3d::Format display : kDisplay) {
            if (d3d::Failed(m_d3d->CheckDeviceType(adapter, d3d::kDeviceHal, display, display, m_windowed))) continue;
            for (d3d::Format surface : kSurface) {
                if (d3d::Failed(m_d3d->CheckDeviceFormat(adapter, d3d::kDeviceHal, display, 0, d3d::kResourceSurface,
                                                         surface)))
                    continue;
                m_adapter = adapter;
                m_displayFormat = display;
                m_surfaceFormat = surface;
                return true;
            }
        }
    }
    return false;
}

// Picks the full-screen size in three steps: the desktop's exact size, else the widest mode of the
// desktop's shape, else the largest mode. With a 1920x1080 desktop and modes 1280x720, 1600x900
// and 1600x1200, the result is 1600x900, because the largest mode counts only when no shape
// matched. Needs the adapter, display format, desktop size and refresh rate set beforehand.
void D3DInterface::ChooseDisplayMode() {
    m_displayWidth = m_displayHeight = 0;
    uint32_t largestW = 0, largestH = 0;
    const uint32_t count = m_d3d->GetAdapterModeCount(m_adapter, m_displayFormat);
    for (uint32_t i = 0; i < count; ++i) {
        d3d::DisplayMode mode;
        if (d3d::Failed(m_d3d->EnumAdapterModes(m_adapter, m_displayFormat, i, &mode))) continue;
        // Modes at another refresh rate are skipped, unless the host's flag says the rate is not
        // the monitor's real one. Init sets that flag before this call when the current mode could
        // not be read.
        if (static_cast<int>(mode.refreshRate) != m_refreshRate && !m_host.RefreshAdjusted()) continue;
        if (mode.width == m_desktopWidth && mode.height == m_desktopHeight) {
            m_displayWidth = mode.width;
            m_displayHeight = mode.height;
            break;
        }
        if (AspectRatio(mode.width, mode.height) == m_desktopRatio && mode.width > m_displayWidth) {
            m_displayWidth = mode.width;
            m_displayHeight = mode.height;
        }
        // Both sides must be at least as large as the best so far: after 1600x1200, a 1920x1080
        // mode does not replace it, since 1080 is less than 1200.
        if (mode.width >= largestW && mode.height >= largestH) {
            largestW = mode.width;
            largestH = mode.height;
        }
    }
    if (m_displayWidth == 0) {
        m_displayWidth = largestW;
        m_displayHeight = largestH;
    }
    m_displayRatio = AspectRatio(m_displayWidth, m_displayHeight);
}

// Also serves to rebuild: the old Direct3D object, device and surfaces are replaced as their
// successors are made. The order matters, as formats decide which modes are listed, the display
// size feeds the present parameters, and the surfaces need the device. Each failure returns at
// once with its own code.
DeviceResult D3DInterface::Init(void* window, bool windowed, bool stretch) {
    CriticalSectionGuard deviceGuard(m_deviceLock);
    // Held until the end, after the device lock as the lock order demands. Present and CountFrame
    // below take both locks again on this thread.
    CriticalSectionGuard listGuard(m_imageSurfaces.Lock());
    m_windowed = windowed;
    if (m_d3d) m_d3d->Release();
    m_d3d = m_host.CreateDirect3D();
    if (!m_d3d) return kDeviceNotCreated;
    if (!ChooseFormats()) return kDeviceInvalidColorDepth;

    const int appW = m_host.AppWidth(), appH = m_host.AppHeight();
    if (windowed) {
        int w = 0, h = 0;
        m_host.ClientSize(window, w, h);
        // Negative sizes become 0 before the cast; -1 would otherwise turn into 4294967295.
        m_requestedWidth = static_cast<uint32_t>(std::max(w, 0));
        m_requestedHeight = static_cast<uint32_t>(std::max(h, 0));
    } else {
        m_requestedWidth = static_cast<uint32_t>(appW);
        m_requestedHeight = static_cast<uint32_t>(appH);
    }
    m_requestedRatio = AspectRatio(m_requestedWidth, m_requestedHeight);
    m_desktopWidth = m_d3d->DesktopWidth();
    m_desktopHeight = m_d3d->DesktopHeight();
    m_desktopRatio = AspectRatio(m_desktopWidth, m_desktopHeight);
    // A windowed picture fills the client area, so these values stand. In full screen
    // ChooseDisplayMode replaces them.
    m_displayWidth = m_requestedWidth;
    m_displayHeight = m_requestedHeight;
    m_displayRatio = m_requestedRatio;

    d3d::DisplayMode current;
    if (d3d::Failed(m_d3d->GetAdapterDisplayMode(m_adapter, &current))) {
        m_host.SetRefreshAdjusted(true);
        // The real rate is unknown here, so 60 is assumed, and the raised flag lets
        // ChooseDisplayMode accept modes at other rates.
        m_refreshRate = 60;
    } else {
        m_host.SetRefreshAdjusted(false);
        m_refreshRate = static_cast<int>(current.refreshRate);
    }
    if (!windowed) ChooseDisplayMode();
    // The rate is held between 60 and 100 only after the mode was chosen, so the mode search still
    // compared against the rate the adapter reported. A 144 Hz display runs at 100 here, a 50 Hz
    // one at 60.
    if (m_refreshRate < 60) {
        m_refreshRate = 60;
        m_host.SetRefreshAdjusted(true);
    } else if (m_refreshRate > 100) {
        m_refreshRate = 100;
        m_host.SetRefreshAdjusted(true);
    }
    // Whole milliseconds, rounded down: 60 gives 16 and 100 gives 10. The clamp above also rules
    // out a division by zero.
    m_refreshInterval = 1000 / m_refreshRate;
    m_host.SetFrameRate(m_refreshRate);

    m_d3d->GetDeviceCaps(m_adapter, d3d::kDeviceHal, &m_caps);
    // SetFixedRenderStates sets up texture stages 0 and 1, so a device with fewer than two is
    // refused.
    if (m_caps.maxTextureBlendStages < 2) return kDeviceNotCreated;

    d3d::PresentParameters params;
    params.backBufferWidth = m_displayWidth;
    params.backBufferHeight = m_displayHeight;
    params.backBufferFormat = m_displayFormat;
    params.backBufferCount = 2;
    params.window = window;
    params.windowed = windowed;
    params.sink = m_host.PresentSink();
    const uint32_t behaviour = ((m_caps.devCaps & d3d::kDevCapsHwTransformAndLight)
                                    ? d3d::kCreateHardwareVertexProcessing
                                    : d3d::kCreateSoftwareVertexProcessing) |
                               d3d::kCreateMultithreaded;
    // The old device is let go before the new one is created, and the pointer is cleared so that a
    // failed creation does not leave it dangling.
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (d3d::Failed(m_d3d->CreateDevice(m_adapter, d3d::kDeviceHal, window, behaviour, &params, &m_device)) ||
        !m_device) {
        m_device = nullptr;
        return kDeviceNotCreated;
    }

    const d3d::Matrix identity{};
    // Starts from all zeros and sets the diagonal. With world and view both identity, vertex
    // positions reach the projection unchanged.
    d3d::Matrix id = identity;
    for (int i = 0; i < 4; ++i) id.m[i][i] = 1.0f;
    m_device->SetTransform(d3d::kTransformWorld, id);
    m_device->SetTransform(d3d::kTransformView, id);
    m_capabilities.shadersAvailable =
        m_caps.pixelShaderVersion >= d3d::kPixelShaderVersion20 && m_caps.vertexShaderVersion >= d3d::kVertexShaderVersion20;

    // Must be set before LogDisplayInfo, which fits this rectangle onto the display.
    m_drawRect = Rect(0, 0, appW, appH);
    LogDisplayInfo(stretch);
    SetFixedRenderStates();
    ReadTextureLimits();

    // Without textures of this format the device is kept, but the method ends before any surface
    // is made or m_ready is raised.
    if (d3d::Failed(m_d3d->CheckDeviceFormat(m_adapter, d3d::kDeviceHal, m_displayFormat, 0, d3d::kResourceTexture,
                                             d3d::kFormatA8R8G8B8)))
        return kDeviceOk;

    m_device->SetFVF(d3d::kFvfXyz | d3d::kFvfDiffuse | d3d::kFvfTex1);
    d3d::Surface* backBuffer = nullptr;
    if (CheckD3DError("GetBackBuffer", m_device->GetBackBuffer(0, 0, d3d::kBackBufferMono, &backBuffer)))
        return kDeviceFailed;

    // The screen surface wraps the device's own back buffer, while the cursor and draw buffers are
    // created at the application's size. The reference obtained from GetBackBuffer is given up
    // once the surface is attached.
    delete m_screenSurface;
    m_screenSurface = new ImageSurface(false);
    m_screenSurface->AttachDeviceSurface(backBuffer);
    backBuffer->Release();
    delete m_cursorBuffer;
    m_cursorBuffer = new ImageSurface(true);
    m_cursorBuffer->Create(appW, appH);
    delete m_drawBuffer;
    m_drawBuffer = new ImageSurface(true);
    m_drawBuffer->Create(appW, appH);
    for (ImageSurface* s : {m_screenSurface, m_cursorBuffer, m_drawBuffer}) {
        s->SetDeviceOwned(true);
        s->m_name = L"D3DInterface";
    }

    m_currentRenderTarget = m_drawBuffer;
    m_scissorEnabled = false;
    // Raised only now that all three surfaces exist, because Present and PresentToScreen use them
    // on the strength of this flag.
    m_ready = true;
    for (ImageSurface* s : m_imageSurfaces.Snapshot()) s->PurgeBits();
    // The device is made either way; a picture that cannot be shown yet is the frame's to notice.
    (void)Present();
    return kDeviceOk;
}

// Sets the states every draw starts from. Depth, stencil, culling and lighting are off, so what is
// drawn later covers what was drawn earlier. The cache is invalidated at the end because it no
// longer describes the device.
void D3DInterface::SetFixedRenderStates() {
    for (uint32_t sampler = 0; sampler < 2; ++sampler) {
        m_device->SetSamplerState(sampler, d3d::kSampMinFilter, d3d::kFilterLinear);
        m_device->SetSamplerState(sampler, d3d::kSampMagFilter, d3d::kFilterLinear);
        m_device->SetSamplerState(sampler, d3d::kSampMipFilter, d3d::kFilterLinear);
        m_device->SetSamplerState(sampler, d3d::kSampAddressU, d3d::kAddressClamp);
        m_device->SetSamplerState(sampler, d3d::kSampAddressV, d3d::kAddressClamp);
        m_device->SetTexture(sampler, nullptr);
    }
    m_device->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopModulate);
    // Stage 1 multiplies its texture by the result of stage 0, in colour and in alpha: 0.5 from
    // stage 0 and 0.5 in the texture give 0.25.
    m_device->SetTextureStageState(1, d3d::kTssColorArg2, d3d::kTaCurrent);
    m_device->SetTextureStageState(1, d3d::kTssAlphaArg2, d3d::kTaCurrent);
    m_device->SetTextureStageState(1, d3d::kTssColorArg1, d3d::kTaTexture);
    m_device->SetTextureStageState(1, d3d::kTssAlphaArg1, d3d::kTaTexture);
    m_device->SetTextureStageState(1, d3d::kTssColorOp, d3d::kTopModulate);
    m_device->SetTextureStageState(1, d3d::kTssAlphaOp, d3d::kTopModulate);
    m_device->SetRenderState(d3d::kRsDitherEnable, 0);
    m_device->SetRenderState(d3d::kRsSpecularEnable, 0);
    m_device->SetRenderState(d3d::kRsZWriteEnable, 0);
    m_device->SetRenderState(d3d::kRsZEnable, 0);
    m_device->SetRenderState(d3d::kRsCullMode, d3d::kCullNone);
    m_device->SetRenderState(d3d::kRsLighting, 0);
    m_device->SetRenderState(d3d::kRsAlphaTestEnable, 0);
    m_device->SetRenderState(d3d::kRsStencilEnable, 0);
    InvalidateDrawState();
}

// Makes the cached state differ from what a plain draw asks for, so it is sent to the device
// again. Call it after device state was changed without going through the cache. The matrix flag
// is set so that a draw without a matrix also counts as a change.
void D3DInterface::InvalidateDrawState() {
    m_appliedState = DrawState();
    m_appliedState.drawMode = kNoDrawMode;
    m_appliedState.hasMatrix = true;
    m_appliedKind.reset();
}

void D3DInterface::ReadTextureLimits() {
    TextureLimits limits;
    // A device that takes other sizes under conditions is not treated as limited to powers of two.
    limits.powerOfTwoOnly = (m_caps.textureCaps & d3d::kTextureCapsPow2) &&
                            !(m_caps.textureCaps & d3d::kTextureCapsNonPow2Conditional);
    limits.maxWidth = static_cast<int>(m_caps.maxTextureWidth);
    limits.maxHeight = static_cast<int>(m_caps.maxTextureHeight);
    limits.minWidth = limits.minHeight = 2;
    limits.maxAspectRatio = static_cast<int>(m_caps.maxTextureAspectRatio);
    // Applies if either side is 2048 or less, and shrinks both: 2048x2048 becomes 2046x2046, while
    // 4096x4096 stays.
    if (!limits.powerOfTwoOnly && (limits.maxWidth <= 2048 || limits.maxHeight <= 2048)) {
        limits.maxWidth -= 2;
        limits.maxHeight -= 2;
    }
    // A reported width of 0 means no usable limits, so textures become exactly 64x64. This comes
    // after the subtraction above and overwrites the negative sizes it would leave.
    if (m_caps.maxTextureWidth == 0) {
        limits.maxWidth = limits.maxHeight = 64;
        limits.minWidth = limits.minHeight = 64;
        limits.maxAspectRatio = 1;
    } else if (limits.maxAspectRatio == 0) {
        // An aspect limit of 0 is taken as no limit and replaced by a value large enough not to
        // matter.
        limits.maxAspectRatio = 65536;
    }
    m_capabilities.textureLimits = limits;
}

// Does more than log: it computes where the picture lands on the display, whether it must be
// stretched, and passes the mapping to the host. It must therefore run again after the draw
// rectangle or display size changes.
void D3DInterface::LogDisplayInfo(bool stretch) {
    m_shown.Forget();  // the picture goes elsewhere on the screen now
    m_host.DebugPrint(SizeLine("Application requests ", m_requestedWidth, m_requestedHeight, m_requestedRatio));
    m_presentRect = Rect(0, 0, static_cast<int>(m_displayWidth), static_cast<int>(m_displayHeight));
    if (m_windowed) {
        m_host.DebugPrint(SizeLine("Window is            ", m_displayWidth, m_displayHeight, m_displayRatio));
    } else {
        m_host.DebugPrint(SizeLine("Desktop is           ", m_desktopWidth, m_desktopHeight, m_desktopRatio));
        m_host.DebugPrint(SizeLine("Display is           ", m_displayWidth, m_displayHeight, m_displayRatio));
        if (!stretch && m_drawRect.width > 0 && m_drawRect.height > 0) {
            const AspectRatio b(static_cast<uint32_t>(m_drawRect.width), static_cast<uint32_t>(m_drawRect.height));
            const int64_t bn = b.numerator, bd = b.denominator;
            const int64_t dn = m_desktopRatio.numerator, dd = m_desktopRatio.denominator;
            const int64_t dispW = m_displayWidth, dispH = m_displayHeight;
            const int64_t appW = m_drawRect.width, appH = m_drawRect.height;
            // The picture is narrower than the desktop, so it takes the full height and is centred
            // sideways. An 800x600 picture on 1920x1080 gets width 800 * 1080 / 600 = 1440, with a
            // bar of (1920 - 1440) / 2 = 240 on each side. The shapes are compared using the
            // desktop, the sizes using the display.
            if (dd * bn / bd < dn || dn * bd / dd > bn) {
                const int64_t w = appW * dispH / appH;
                m_presentRect = Rect(static_cast<int>((dispW - w) / 2), 0, static_cast<int>(w), static_cast<int>(dispH));
            } else if (dn * bd / dd < bn || dn < dd * bn / bd) {
                // The picture is wider than the desktop, so it takes the full width with bars
                // above and below: 1280x720 on 1280x1024 keeps height 720 and starts at y = 152.
                const int64_t h = appH * dispW / appW;
                m_presentRect = Rect(0, static_cast<int>((dispH - h) / 2), static_cast<int>(dispW), static_cast<int>(h));
            }
        }
    }
    m_host.DebugPrint(SizeLine("Draw buffer is       ", static_cast<uint32_t>(m_drawRect.width),
                               static_cast<uint32_t>(m_drawRect.height), m_requestedRatio));
    // The two flags differ when the picture is only moved: 1280x720 placed at y = 152 needs no
    // stretch, but it still needs the bars cleared.
    m_stretchNeeded = m_presentRect.width != m_drawRect.width || m_presentRect.height != m_drawRect.height;
    m_separatePresent = !(m_presentRect == m_drawRect);
    m_host.SetScreenMapping(m_drawRect, m_presentRect);
}

// Returns whether the picture reached the screen. It gives false when the surfaces are not ready,
// or in full screen while the host holds presenting back.
bool D3DInterface::Present() {
    CriticalSectionGuard guard(m_deviceLock);
    if (!m_ready || (!m_windowed && m_host.SuppressPresent())) return false;
    if (m_softwareCursor && m_cursorBuffer && m_drawBuffer) {
        // With a drawn cursor the picture is copied first and presented from the copy. The cursor
        // itself goes onto the screen surface, so the draw buffer does not contain it and captures
        // stay free of it.
        Graphics g(m_cursorBuffer);
        g.SetDrawMode(DrawMode::Copy);
        g.DrawImageRegion(m_drawBuffer, 0, 0, FRect(0, 0, float(m_drawRect.width), float(m_drawRect.height)));
    }
    const bool shown = PresentToScreen() >= 0;
    CountFrame();
    return shown;
}

void D3DInterface::CountFrame() {
    // A present of the picture shown already (a window uncovered, a lost device) is no frame.
    const d3d::Surface* drawn = m_drawBuffer ? m_drawBuffer->DeviceSurface() : nullptr;
    // The surface's version tells a new picture from a repeated one, so presenting the same
    // picture twice counts once.
    if (!drawn || drawn->Version() == m_countedVersion) return;
    m_countedVersion = drawn->Version();
    // fetch_add returns the number before the increase, the frame just finished. At frame 150 the
    // limit passed below is 150 - 120 + 1 = 31, so textures last drawn in frames 31 to 150 stay.
    // The early return also keeps the unsigned subtraction from wrapping.
    const uint64_t frame = m_frame.fetch_add(1, std::memory_order_relaxed);
    if (frame < kFramesBeforeTexturesGo) return;
    CriticalSectionGuard listGuard(m_imageSurfaces.Lock());
    for (ImageSurface* s : m_imageSurfaces.Snapshot()) s->ReleaseTexturesUndrawnSince(frame - kFramesBeforeTexturesGo + 1);
}

// Returns -1 when not ready, otherwise the device's own result, where a negative value means
// failure. The caller must hold the device lock.
int D3DInterface::PresentToScreen() {
    if (!m_ready) return -1;
    ImageSurface* source = m_softwareCursor ? m_cursorBuffer : m_drawBuffer;
    // A stretch costs milliseconds: a picture the screen holds already (a window uncovered, a present
    // with nothing drawn since) is shown again as it is. A cursor drawn over it may have moved, so then
    // the picture is drawn anew.
    d3d::Surface* const from = m_stretchNeeded && !(m_softwareCursor && m_cursorImage) ? source->DeviceSurface() : nullptr;
    d3d::Surface* const screen = m_screenSurface->EnsureDeviceSurface();
    if (from && screen) {
        m_device->Flush();
        if (m_shown.Holds(*from, *screen)) {
            EndScene();
            screen->Touch();  // shown again all the same: a window just uncovered wants its picture back
            m_shown.Note(*from, *screen);
            return m_device->Present();
        }
    }
    // The picture does not cover the display exactly, so the whole surface is filled with 0 first;
    // otherwise old contents would remain in the bars.
    if (m_separatePresent && screen) {
        EndScene();
        CheckD3DError("Clear Screen", m_device->ColorFill(screen, nullptr, 0));
    }
    {
        // Confined to this block, so it is destroyed before the scene is closed and the picture
        // presented.
        Graphics g(m_screenSurface);
        g.SetDrawMode(DrawMode::Copy);
        const FRect drawRect(0, 0, float(m_drawRect.width), float(m_drawRect.height));
        if (!m_stretchNeeded)
            g.DrawImageRegion(source, float(m_presentRect.x), float(m_presentRect.y), drawRect);
        else
            g.DrawImageStretched(source, drawRect,
                                 FRect(float(m_presentRect.x), float(m_presentRect.y), float(m_presentRect.width),
                                       float(m_presentRect.height)));
        if (m_softwareCursor) {
            // SetCursorPosition may store new values from another thread without the lock, so the
            // position is read once and that copy is used for drawing.
            m_lastPresentCursorX = m_cursorX.load(std::memory_order_relaxed);
            m_lastPresentCursorY = m_cursorY.load(std::memory_order_relaxed);
            if (m_cursorImage) {
                g.SetDrawMode(DrawMode::Normal);
                // The hot spot, not the corner, lies on the cursor position: at 100,50 with hot
                // spot 8,8 the image starts at 92,42. It is drawn after the stretch, in screen
                // pixels and at its own size.
                g.DrawImageCel(m_cursorImage, 0, float(m_lastPresentCursorX - m_hotX),
                               float(m_lastPresentCursorY - m_hotY));
            }
        }
    }
    // Only a stretched picture without a drawn cursor is remembered. Anything else clears the
    // record, so a later present cannot mistake the screen for holding that picture.
    if (from && screen)
        m_shown.Note(*from, *screen);
    else
        m_shown.Forget();
    EndScene();
    return m_device->Present();
}

// Releases the device resources of every registered image, font and shader, but leaves the objects
// registered so that a later Init can serve them again. Their resources go before Shutdown
// releases the device they came from.
void D3DInterface::Cleanup() {
    CriticalSectionGuard deviceGuard(m_deviceLock);
    CriticalSectionGuard listGuard(m_imageSurfaces.Lock());
    m_ready = false;
    m_currentRenderTarget = nullptr;
    for (ImageSurface* s : m_imageSurfaces.Snapshot()) s->ReleaseDeviceObjects();
    for (SysFont* font : m_sysFonts.Snapshot()) font->ReleaseDeviceFont();
    DisableShaders();
    for (ShaderProgram* program : m_shaders.Snapshot()) program->ReleaseDeviceObjects();
    Shutdown();
}

// May run more than once, as after Cleanup and again from the destructor, because each pointer is
// nulled once released. The scene is ended first, while the device still exists, and the surfaces
// go before the device.
void D3DInterface::Shutdown() {
    CriticalSectionGuard guard(m_deviceLock);
    Flush(true);
    m_ready = false;
    m_shown.Forget();
    // Iterates by reference so that the array entries themselves become null.
    for (ImageSurface*& s : m_blendSurfaces) {
        delete s;
        s = nullptr;
    }
    delete m_drawBuffer;
    m_drawBuffer = nullptr;
    delete m_cursorBuffer;
    m_cursorBuffer = nullptr;
    delete m_screenSurface;
    m_screenSurface = nullptr;
    m_currentRenderTarget = nullptr;
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    if (m_d3d) {
        m_d3d->Release();
        m_d3d = nullptr;
    }
    ReleaseCursors();
    m_softwareCursor = true;
}

void D3DInterface::ReleaseCursors() { m_cursorCache.clear(); }

// Ends the scene and drops memory that can be rebuilt. During a shutdown the images are left
// alone, since their surfaces are about to go or have already released their resources.
void D3DInterface::Flush(bool shuttingDown) {
    {
        CriticalSectionGuard deviceGuard(m_deviceLock);
        EndScene();
        FreeTexturedDrawArrays();
        ClearScratchSurfacePool();
        if (!shuttingDown) {
            CriticalSectionGuard listGuard(m_imageSurfaces.Lock());
            for (ImageSurface* s : m_imageSurfaces.Snapshot()) s->ReduceMemory();
        }
    }
    // A shutdown runs under the device lock of its caller.
    if (!shuttingDown) ShowPendingShaderErrors();
}

void D3DInterface::AddImageSurface(ImageSurface* surface) { m_imageSurfaces.Add(surface); }

void D3DInterface::RemoveImageSurface(ImageSurface* surface) {
    {
        CriticalSectionGuard guard(m_deviceLock);
        // The scene is closed while its target still exists. BeginScene then refuses to draw until
        // another target is selected.
        if (m_currentRenderTarget == surface) {
            EndScene();
            m_currentRenderTarget = nullptr;
        }
        // A cursor made from this image must not outlive it: the pointer could be reused.
        m_cursorCache.erase(surface);
        if (m_cursorImage == surface) m_cursorImage = nullptr;
    }
    m_imageSurfaces.Remove(surface);
}

// Fonts and shaders come and go under the device lock too: none changes while the device is rebuilt.
void D3DInterface::AddSysFont(SysFont* font) {
    CriticalSectionGuard guard(m_deviceLock);
    m_sysFonts.Add(font);
}
void D3DInterface::RemoveSysFont(SysFont* font) {
    CriticalSectionGuard guard(m_deviceLock);
    m_sysFonts.Remove(font);
}
void D3DInterface::AddShader(ShaderProgram* shader) {
    CriticalSectionGuard guard(m_deviceLock);
    m_shaders.Add(shader);
}
void D3DInterface::RemoveShader(ShaderProgram* shader) {
    CriticalSectionGuard guard(m_deviceLock);
    m_shaders.Remove(shader);
}

// Opens the scene lazily, at the first draw, and returns true at once if one is open. The target
// is bound only on opening, so whoever changes the current target must call EndScene first, or
// drawing continues on the old one.
bool D3DInterface::BeginScene() {
    if (!m_device || !m_currentRenderTarget) return false;
    // A minimized window stops only draws into the draw buffer; drawing into other images goes on.
    if (m_host.IsMinimized() && m_currentRenderTarget == m_drawBuffer) return false;
    if (!m_sceneOpen) {
        d3d::Surface* target = m_currentRenderTarget->DeviceSurface();
        if (!target || CheckD3DError("SetRenderTarget", m_device->SetRenderTarget(0, target))) return false;
        if (CheckD3DError("BeginScene", m_device->BeginScene())) return false;
        m_sceneOpen = true;
    }
    return true;
}

// Does nothing when no scene is open, so it can be called ahead of any step that needs the scene
// closed.
void D3DInterface::EndScene() {
    if (m_sceneOpen && m_device) {
        m_device->EndScene();
        m_sceneOpen = false;
    }
}

// An image for which the host knows a hot spot becomes a system cursor; another is drawn by
// Present. The optional result reports the mode as it stood on entry when the image is null or
// unchanged, and otherwise the mode just chosen.
void D3DInterface::SetCursorImage(Image* image, bool* wasSoftware) {
    CriticalSectionGuard guard(m_deviceLock);
    if (image == m_cursorImage) {
        if (wasSoftware) *wasSoftware = m_softwareCursor;
        return;
    }
    if (!image) {
        if (wasSoftware) *wasSoftware = m_softwareCursor;
        m_cursorImage = nullptr;
        m_softwareCursor = false;
        return;
    }
    m_cursorImage = image;
    int hx = 0, hy = 0;
    if (m_host.FindCursorHotSpot(*image, hx, hy)) {
        m_softwareCursor = false;
        m_hotX = hx;
        m_hotY = hy;
    } else {
        m_softwareCursor = true;
        // Without a known hot spot the middle is used, rounded down: a 33x32 image gives 16,16.
        m_hotX = image->GetWidth() / 2;
        m_hotY = image->GetHeight() / 2;
    }
    if (wasSoftware) *wasSoftware = m_softwareCursor;
    if (!m_softwareCursor) {
        // The pixels are copied at first use and kept by image address, so later changes to the
        // image do not show while the entry lives.
        auto it = m_cursorCache.find(image);
        if (it == m_cursorCache.end()) {
            CachedCursor made;
            made.width = image->GetWidth();
            made.height = image->GetHeight();
            // An image without pixels yields a block of zeros of the same size, so the pointer
            // handed on still covers width times height entries.
            if (const uint32_t* bits = image->GetSurface() ? image->GetSurface()->GetBits() : nullptr)
                made.pixels.assign(bits, bits + static_cast<size_t>(made.width) * made.height);
            else
                made.pixels.assign(static_cast<size_t>(made.width) * made.height, 0);
            it = m_cursorCache.emplace(image, std::move(made)).first;
        }
        if (platform::Cursors* cursors = m_host.Cursors())
            cursors->SetImage(it->second.pixels.data(), it->second.width, it->second.height, it->second.width, m_hotX,
                              m_hotY);
    } else {
        (void)Present();  // shows the drawn cursor now; the next frame shows it if this fails
    }
}

// The caller owns the returned image. It is null when there is no draw buffer, as before Init or
// after Shutdown.
ImageSurface* D3DInterface::CaptureScreen() {
    CriticalSectionGuard guard(m_deviceLock);
    if (!m_drawBuffer) return nullptr;
    auto* capture = new ImageSurface(false);
    capture->Create(m_drawBuffer->GetWidth(), m_drawBuffer->GetHeight());
    Graphics g(capture);
    g.SetDrawMode(DrawMode::Copy);
    g.DrawImageRegion(m_drawBuffer, 0, 0,
                      FRect(0, 0, float(m_drawBuffer->GetWidth()), float(m_drawBuffer->GetHeight())));
    EndScene();
    // Only drawn from from now on: its pixels leave the device surface for memory, and memory for the
    // textures at its first draw, so the capture holds one screenful instead of three.
    if (m_currentRenderTarget == capture) SetRenderTarget(m_drawBuffer);
    capture->PurgeBits();
    return capture;
}

// Creates the target without multisampling and not lockable. On success the caller holds the
// reference to the surface; without a device nothing is written to it.
d3d::Result D3DInterface::CreateDeviceRenderTarget(int width, int height, d3d::Format format, d3d::Surface** surface) {
    if (!m_device) return d3d::kErrNotFound;
    return m_device->CreateRenderTarget(static_cast<uint32_t>(width), static_cast<uint32_t>(height), format,
                                        d3d::kMultisampleNone, 0, false, surface);
}

// Returns true on failure, so callers use it directly as the condition for giving up. The message
// is built only then, which keeps the successful path free of allocation. The entry name is fixed,
// so a later failure replaces an earlier one.
bool D3DInterface::CheckD3DError(std::string_view operation, d3d::Result hr) {
    if (!d3d::Failed(hr)) return false;
    m_host.WriteRegistryString("Test3D\\RuntimeError", std::string(operation) + ": " + GetDirectXErrorString(hr));
    return true;
}
