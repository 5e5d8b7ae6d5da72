// The software device: every call of its table (resources, copies, state, drawing, present) in one
// file, over one set of state and the pixel helpers below; split, each part would reach into the
// others' state.
#include "platform/sw3d/Device.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sw3d/PixelMath.h"

namespace platform::sw3d {
namespace {

constexpr uint32_t kTextureMemoryBudget = 512u << 20;

// The test switch "lose the device after N presents" fires once per process, so that the rebuilt
// device keeps working.
std::atomic<bool> gLossTriggered{false};

// Reads the number of presents after which the device is to be lost, or -1 for no loss. The whole
// value must be a decimal number from 0 to 2^30 - 1: "5" gives 5, while "5x", "-1" and an empty
// value give -1. Once the loss has fired in this process the answer is -1 too.
int LossAfterFromEnvironment() {
    const char* v = std::getenv("CORVANE_SW3D_LOSE_AFTER");
    if (!v || !*v || gLossTriggered) return -1;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return (end && *end == 0 && n >= 0 && n < (1 << 30)) ? static_cast<int>(n) : -1;
}

bool IsColorFormat(Format f) { return f == kFormatA8R8G8B8 || f == kFormatX8R8G8B8 || f == kFormatA4R4G4B4; }

// Gives a texel as 32 bits whatever the surface holds: 16-bit texels are expanded, others are read
// as they lie. Coordinates are not checked, so callers keep them inside the surface.
uint32_t ReadPixel(const Surface& s, int x, int y) {
    const uint8_t* row = s.Bits() + static_cast<size_t>(y) * s.Pitch();
    if (s.GetFormat() == kFormatA4R4G4B4) return Expand4444(reinterpret_cast<const uint16_t*>(row)[x]);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

void WritePixel(Surface& s, int x, int y, uint32_t p) {
    uint8_t* row = s.Row(y);
    if (s.GetFormat() == kFormatA4R4G4B4)
        reinterpret_cast<uint16_t*>(row)[x] = Compress4444(p);
    else
        reinterpret_cast<uint32_t*>(row)[x] = p;
}

// The rectangle must already lie inside the surface, as no bounds are tested here: Clear
// intersects it with the target and ColorFill checks it with Within. For a 16-bit surface the
// colour is packed once, not per pixel.
void FillRect(Surface& s, const Rect& r, uint32_t color) {
    if (s.GetFormat() == kFormatA4R4G4B4) {
        const uint16_t c = Compress4444(color);
        for (int y = r.top; y < r.bottom; ++y) std::fill_n(reinterpret_cast<uint16_t*>(s.Row(y)) + r.left, r.right - r.left, c);
        return;
    }
    for (int y = r.top; y < r.bottom; ++y)
        BestKernels().fill(reinterpret_cast<uint32_t*>(s.Row(y)) + r.left, color, r.right - r.left);
}

Rect Intersect(const Rect& a, const Rect& b) {
    Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

Rect Whole(const Surface& s) { return Rect{0, 0, s.Width(), s.Height()}; }

bool Empty(const Rect& r) { return r.left >= r.right || r.top >= r.bottom; }

// An empty or reversed rectangle fails too, so a copy that passes this test has at least one pixel
// and StretchRect never divides by zero.
bool Within(const Rect& r, const Surface& s) {
    return r.left >= 0 && r.top >= 0 && r.right <= s.Width() && r.bottom <= s.Height() && !Empty(r);
}

// Copies a rectangle between surfaces of one size, converting formats when they differ.
void CopyRect(const Surface& src, const Rect& sr, Surface& dst, int dx, int dy) {
    const int w = sr.right - sr.left;
    // Equal formats are copied row by row, since the two surfaces may differ in pitch. Otherwise
    // each texel goes through 32 bits with ReadPixel and WritePixel. UpdateSurface and
    // GetRenderTargetData insist on equal formats, so only StretchRect can reach the conversion.
    if (src.GetFormat() == dst.GetFormat()) {
        const size_t bytes = static_cast<size_t>(w) * src.BytesPerPixel();
        for (int y = sr.top; y < sr.bottom; ++y)
            std::memmove(dst.Row(dy + y - sr.top) + static_cast<size_t>(dx) * dst.BytesPerPixel(),
                         src.Bits() + static_cast<size_t>(y) * src.Pitch() + static_cast<size_t>(sr.left) * src.BytesPerPixel(),
                         bytes);
        return;
    }
    for (int y = sr.top; y < sr.bottom; ++y)
        for (int x = sr.left; x < sr.right; ++x) WritePixel(dst, dx + x - sr.left, dy + y - sr.top, ReadPixel(src, x, y));
}

}  // namespace

// Brings the device to a drawable state: it picks the sink, creates the back buffer and makes it
// the render target, sets the default states and, last, builds the draw queue through
// SetRasterThreads. A back buffer that could not be created leaves the reference empty and raises
// no error here, so later methods test for it.
Device::Device(std::shared_ptr<DeviceShared> shared, const PresentParameters& params, const Caps& caps)
    : m_shared(std::move(shared)), m_caps(caps), m_params(params), m_kernels(&BestKernels()) {
    // A sink from the caller is only borrowed; a window sink made here is owned by m_ownSink, and
    // m_sink points at it. With neither, Present still counts but shows nothing.
    m_sink = params.sink;
    if (!m_sink && params.window) {
        m_ownSink = MakeWindowSink(params.window);
        m_sink = m_ownSink.get();
    }
    SurfaceDesc desc;
    desc.format = params.backBufferFormat == kFormatUnknown ? kFormatX8R8G8B8 : params.backBufferFormat;
    desc.usage = kUsageRenderTarget;
    desc.width = params.backBufferWidth;
    desc.height = params.backBufferHeight;
    m_backBuffer = Ref<Surface>(Surface::Create(m_shared, desc, nullptr));
    m_renderTarget = m_backBuffer;

    // Power-on defaults of the states the callers rely on.
    uint32_t* rs = m_renderStates;
    rs[kRsZEnable] = 0;
    rs[kRsZWriteEnable] = 1;
    rs[kRsSrcBlend] = kBlendOne;
    rs[kRsDestBlend] = kBlendZero;
    rs[kRsCullMode] = kCullCcw;
    rs[kRsLighting] = 1;
    rs[kRsStencilFail] = rs[kRsStencilZFail] = rs[kRsStencilPass] = kStencilKeep;
    rs[kRsStencilFunc] = kCmpAlways;
    rs[kRsStencilMask] = rs[kRsStencilWriteMask] = 0xFFFFFFFFu;
    rs[kRsBlendOp] = rs[kRsBlendOpAlpha] = kBlendOpAdd;
    rs[kRsSrcBlendAlpha] = kBlendOne;
    rs[kRsDestBlendAlpha] = kBlendZero;
    for (int k = 0; k < kMaxTextureStages; ++k) {
        m_samplerStates[k][kSampAddressU] = m_samplerStates[k][kSampAddressV] = kAddressWrap;
        m_samplerStates[k][kSampMagFilter] = m_samplerStates[k][kSampMinFilter] = kFilterPoint;
        uint32_t* ts = m_stageStates[k];
        ts[kTssColorOp] = k == 0 ? kTopModulate : kTopDisable;
        ts[kTssAlphaOp] = k == 0 ? kTopSelectArg1 : kTopDisable;
        ts[kTssColorArg1] = ts[kTssAlphaArg1] = kTaTexture;
        ts[kTssColorArg2] = ts[kTssAlphaArg2] = kTaCurrent;
    }
    m_world = m_view = m_projection = Matrix::Identity();
    if (m_backBuffer) {
        m_viewport = Viewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
        m_scissor = Whole(*m_backBuffer);
    }
    const int lossAfter = LossAfterFromEnvironment();
    m_lossAfter = lossAfter;
    std::lock_guard lock(m_shared->mutex);
    // Lets holders of the shared block run the queued draws. The hook captures this, so the
    // destructor has to take it back.
    m_shared->flush = [this] { Flush(); };
    SetRasterThreads(1);
}

// Queued draws still refer to the pixel constants inside this object, so they run before it goes.
// The flush hook is then removed, for it would call a dead device.
Device::~Device() {
    std::lock_guard lock(m_shared->mutex);
    Flush();
    m_shared->flush = nullptr;
}

void Device::LogCall(const char* format, ...) {
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    m_log.emplace_back(buf);
}

void Device::EnableCallLog(bool on) {
    std::lock_guard lock(m_shared->mutex);
    m_logging = on;
}

std::vector<std::string> Device::TakeCallLog() {
    std::lock_guard lock(m_shared->mutex);
    std::vector<std::string> out;
    out.swap(m_log);
    return out;
}

DeviceStats Device::Stats() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->stats;
}

// The loss shows at the next Present outside a scene; drawing and creating go on as before. No
// method here clears m_lost, so Present keeps failing on this device.
void Device::SimulateDeviceLoss() {
    std::lock_guard lock(m_shared->mutex);
    m_lost = true;
}

Result Device::GetDeviceCaps(Caps* caps) const {
    if (!caps) return kErrInvalidCall;
    *caps = m_caps;
    return kOk;
}

uint32_t Device::GetAvailableTextureMem() const {
    std::lock_guard lock(m_shared->mutex);
    const DeviceStats& s = m_shared->stats;
    const int64_t used = s.textureBytesA8R8G8B8 + s.textureBytesA4R4G4B4 + s.surfaceBytesA8R8G8B8 +
                         s.surfaceBytesA4R4G4B4 + s.surfaceBytesOther;
    // The test before the subtraction keeps the unsigned result from wrapping when more than the
    // budget is in use. With 12 MiB used the answer is 500 MiB.
    return used >= kTextureMemoryBudget ? 0 : static_cast<uint32_t>(kTextureMemoryBudget - used);
}

// ---- resources ----

Result Device::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                             Texture** texture) {
    std::lock_guard lock(m_shared->mutex);
    Log("CreateTexture %u %u %u", width, height, static_cast<unsigned>(format));
    // After this test the output is set to null before the other checks, so a refused call leaves
    // null and not a stale pointer. The other create methods keep the same order.
    if (!texture) return kErrInvalidCall;
    *texture = nullptr;
    if (levels > 1 || !IsColorFormat(format) || width > m_caps.maxTextureWidth || height > m_caps.maxTextureHeight)
        return kErrInvalidCall;
    if ((usage & kUsageRenderTarget) && pool != kPoolDefault) return kErrInvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.type = kResourceSurface;
    desc.usage = usage;
    desc.pool = pool;
    desc.width = width;
    desc.height = height;
    *texture = Texture::Create(m_shared, desc);
    return *texture ? kOk : kErrInvalidCall;
}

Result Device::CreateRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t, uint32_t, bool,
                                  Surface** surface) {
    std::lock_guard lock(m_shared->mutex);
    Log("CreateRenderTarget %u %u %u", width, height, static_cast<unsigned>(format));
    if (!surface) return kErrInvalidCall;
    *surface = nullptr;
    if (!IsColorFormat(format)) return kErrInvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = kUsageRenderTarget;
    desc.width = width;
    desc.height = height;
    *surface = Surface::Create(m_shared, desc, nullptr);
    return *surface ? kOk : kErrInvalidCall;
}

Result Device::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t, uint32_t, bool,
                                         Surface** surface) {
    std::lock_guard lock(m_shared->mutex);
    Log("CreateDepthStencilSurface %u %u", width, height);
    if (!surface) return kErrInvalidCall;
    *surface = nullptr;
    if (format != kFormatD24S8) return kErrInvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.usage = kUsageDepthStencil;
    desc.width = width;
    desc.height = height;
    *surface = Surface::Create(m_shared, desc, nullptr);
    return *surface ? kOk : kErrInvalidCall;
}

Result Device::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool, Surface** surface) {
    std::lock_guard lock(m_shared->mutex);
    Log("CreateOffscreenPlainSurface %u %u %u", width, height, static_cast<unsigned>(format));
    if (!surface) return kErrInvalidCall;
    *surface = nullptr;
    if (!IsColorFormat(format)) return kErrInvalidCall;
    SurfaceDesc desc;
    desc.format = format;
    desc.pool = pool;
    desc.width = width;
    desc.height = height;
    *surface = Surface::Create(m_shared, desc, nullptr);
    return *surface ? kOk : kErrInvalidCall;
}

Result Device::GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t, Surface** surface) {
    std::lock_guard lock(m_shared->mutex);
    if (!surface || swapChain != 0 || index != 0 || !m_backBuffer) return kErrInvalidCall;
    // The reference handed out is the caller's to release; without AddRef that release would take
    // the device's own.
    m_backBuffer->AddRef();
    *surface = m_backBuffer.Get();
    return kOk;
}

// ---- copies ----

Result Device::UpdateSurface(Surface* source, const Rect* sourceRect, Surface* dest, const int32_t* destPoint) {
    std::lock_guard lock(m_shared->mutex);
    Log("UpdateSurface");
    // The upload goes one way, from system memory to the default pool, and never converts. As the
    // pools differ, source and dest cannot be the same surface.
    if (!source || !dest || source->GetDesc().pool != kPoolSystemMem || dest->GetDesc().pool != kPoolDefault ||
        source->GetFormat() != dest->GetFormat())
        return kErrInvalidCall;
    // Draws queued earlier must run before the copy, or they would read or cover the new pixels
    // out of order. The other methods that touch pixels directly flush for the same reason.
    Flush();
    const Rect sr = sourceRect ? *sourceRect : Whole(*source);
    const int dx = destPoint ? destPoint[0] : 0, dy = destPoint ? destPoint[1] : 0;
    const Rect dr{dx, dy, dx + sr.right - sr.left, dy + sr.bottom - sr.top};
    if (!Within(sr, *source) || !Within(dr, *dest)) return kErrInvalidCall;
    CopyRect(*source, sr, *dest, dx, dy);
    // Tells that the pixels changed: without it, Present could take a back buffer for unchanged
    // and not show it.
    dest->Touch();
    return kOk;
}

Result Device::GetRenderTargetData(Surface* renderTarget, Surface* dest) {
    std::lock_guard lock(m_shared->mutex);
    Log("GetRenderTargetData");
    if (!renderTarget || !dest || dest->GetDesc().pool != kPoolSystemMem ||
        renderTarget->GetFormat() != dest->GetFormat() || renderTarget->Width() != dest->Width() ||
        renderTarget->Height() != dest->Height())
        return kErrInvalidCall;
    Flush();
    CopyRect(*renderTarget, Whole(*renderTarget), *dest, 0, 0);
    dest->Touch();
    return kOk;
}

Result Device::StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect, uint32_t) {
    std::lock_guard lock(m_shared->mutex);
    Log("StretchRect");
    if (!source || !dest || source == dest || source->GetDesc().pool != kPoolDefault ||
        dest->GetDesc().pool != kPoolDefault || !(dest->GetDesc().usage & kUsageRenderTarget) ||
        source->IsDepthStencil())
        return kErrInvalidCall;
    const Rect sr = sourceRect ? *sourceRect : Whole(*source);
    const Rect dr = destRect ? *destRect : Whole(*dest);
    if (!Within(sr, *source) || !Within(dr, *dest)) return kErrInvalidCall;
    Flush();
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top, dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    if (sw == dw && sh == dh) {
        CopyRect(*source, sr, *dest, dr.left, dr.top);
    } else {
        // Nearest texel to each destination pixel centre.
        for (int y = 0; y < dh; ++y) {
            // The centre of row y lies (2y + 1) / (2 dh) of the way down, kept in integers. From 2
            // rows to 4, y = 0..3 gives 0, 0, 1, 1; from 4 to 2 it gives 1 and 3. The offset stays
            // below sh because 2y + 1 is less than 2 dh. The product is made in 64 bits so that
            // large surfaces do not overflow it.
            const int sy = sr.top + static_cast<int>((static_cast<int64_t>(2 * y + 1) * sh) / (2 * dh));
            for (int x = 0; x < dw; ++x) {
                const int sx = sr.left + static_cast<int>((static_cast<int64_t>(2 * x + 1) * sw) / (2 * dw));
                WritePixel(*dest, dr.left + x, dr.top + y, ReadPixel(*source, sx, sy));
            }
        }
    }
    dest->Touch();
    return kOk;
}

Result Device::ColorFill(Surface* surface, const Rect* rect, uint32_t color) {
    std::lock_guard lock(m_shared->mutex);
    Log("ColorFill %08x", color);
    if (!surface || surface->GetDesc().pool != kPoolDefault || surface->IsDepthStencil()) return kErrInvalidCall;
    const Rect r = rect ? *rect : Whole(*surface);
    if (!Within(r, *surface)) return kErrInvalidCall;
    Flush();
    FillRect(*surface, r, color);
    surface->Touch();
    return kOk;
}

// ---- state ----

Result Device::SetRenderTarget(uint32_t index, Surface* surface) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetRenderTarget %u", index);
    if (index != 0 || !surface || !(surface->GetDesc().usage & kUsageRenderTarget)) return kErrInvalidCall;
    m_renderTarget.Reset(surface);
    m_stateValid = false;
    // A new target resets the viewport and the scissor rectangle to its whole area.
    m_viewport = Viewport{0, 0, static_cast<uint32_t>(surface->Width()), static_cast<uint32_t>(surface->Height()), 0.0f, 1.0f};
    m_scissor = Whole(*surface);
    return kOk;
}

Result Device::GetRenderTarget(uint32_t index, Surface** surface) {
    std::lock_guard lock(m_shared->mutex);
    if (index != 0 || !surface || !m_renderTarget) return kErrInvalidCall;
    m_renderTarget->AddRef();
    *surface = m_renderTarget.Get();
    return kOk;
}

Result Device::SetDepthStencilSurface(Surface* surface) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetDepthStencilSurface %s", surface ? "surface" : "null");
    if (surface && !surface->IsDepthStencil()) return kErrInvalidCall;
    m_depthStencil.Reset(surface);
    m_stateValid = false;
    return kOk;
}

Result Device::SetViewport(const Viewport& vp) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetViewport %u %u %u %u", vp.x, vp.y, vp.width, vp.height);
    // The sums are made in 64 bits: in 32, x = 0xFFFFFFFF and width = 2 would wrap to 1 and pass.
    // A viewport accepted here lies inside the target, so the casts to int32_t in Clear and
    // BuildRasterState hold.
    if (!m_renderTarget || vp.width == 0 || vp.height == 0 ||
        static_cast<int64_t>(vp.x) + vp.width > m_renderTarget->Width() ||
        static_cast<int64_t>(vp.y) + vp.height > m_renderTarget->Height())
        return kErrInvalidCall;
    m_viewport = vp;
    m_stateValid = false;
    return kOk;
}

Result Device::GetViewport(Viewport* vp) const {
    if (!vp) return kErrInvalidCall;
    std::lock_guard lock(m_shared->mutex);
    *vp = m_viewport;
    return kOk;
}

Result Device::SetTransform(TransformState state, const Matrix& matrix) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetTransform %u", static_cast<unsigned>(state));
    switch (state) {
    case kTransformWorld: m_world = matrix; break;
    case kTransformView: m_view = matrix; break;
    case kTransformProjection: m_projection = matrix; break;
    default: return kErrInvalidCall;
    }
    // Only vertices use the matrices, and they are transformed during the draw call, so the raster
    // state stays valid and draws already queued are not affected.
    m_combinedDirty = true;
    return kOk;
}

Result Device::GetTransform(TransformState state, Matrix* matrix) const {
    if (!matrix) return kErrInvalidCall;
    std::lock_guard lock(m_shared->mutex);
    switch (state) {
    case kTransformWorld: *matrix = m_world; return kOk;
    case kTransformView: *matrix = m_view; return kOk;
    case kTransformProjection: *matrix = m_projection; return kOk;
    default: return kErrInvalidCall;
    }
}

// Multiplies the matrices only after one was set, so three SetTransform calls cost one product.
// FetchVertex reads m_combined directly; a draw must therefore call this before its first vertex.
const Matrix& Device::Combined() {
    if (m_combinedDirty) {
        m_combined = m_world * m_view * m_projection;
        m_combinedDirty = false;
    }
    return m_combined;
}

Result Device::SetRenderState(RenderState state, uint32_t value) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetRenderState %u %u", static_cast<unsigned>(state), value);
    if (state >= kRenderStateCount) return kErrInvalidCall;
    m_renderStates[state] = value;
    // The next draw rebuilds the raster state. The value is not compared with the old one, so
    // setting the same value again also costs a rebuild and counts as a state change.
    m_stateValid = false;
    ++m_shared->stats.stateChanges;
    return kOk;
}

Result Device::GetRenderState(RenderState state, uint32_t* value) const {
    if (state >= kRenderStateCount || !value) return kErrInvalidCall;
    std::lock_guard lock(m_shared->mutex);
    *value = m_renderStates[state];
    return kOk;
}

Result Device::SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetSamplerState %u %u %u", sampler, static_cast<unsigned>(type), value);
    if (sampler >= kMaxTextureStages || type >= kSamplerStateCount) return kErrInvalidCall;
    m_samplerStates[sampler][type] = value;
    m_stateValid = false;
    ++m_shared->stats.stateChanges;
    return kOk;
}

Result Device::SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetTextureStageState %u %u %u", stage, static_cast<unsigned>(type), value);
    if (stage >= kMaxTextureStages || type >= kTextureStageStateCount) return kErrInvalidCall;
    m_stageStates[stage][type] = value;
    m_stateValid = false;
    ++m_shared->stats.stateChanges;
    return kOk;
}

Result Device::SetTexture(uint32_t stage, Texture* texture) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetTexture %u %s", stage, texture ? "texture" : "null");
    if (stage >= kMaxTextureStages) return kErrInvalidCall;
    m_textures[stage].Reset(texture);
    // The rest of the state does not depend on the texture: a sprite after a sprite keeps it built.
    if (m_stateValid) m_state.texture[stage] = texture ? texture->Level() : nullptr;
    return kOk;
}

Result Device::SetFVF(uint32_t fvf) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetFVF %x", fvf);
    // The number of texture coordinate sets is stored from bit 8 up, so 0x200 gives 2. FetchVertex
    // has room for two sets and reads a position from each vertex, hence the two tests below.
    const uint32_t texCount = (fvf & kFvfTexCountMask) >> 8;
    if (!(fvf & kFvfXyz) || texCount > 2) return kErrInvalidCall;
    m_fvf = fvf;
    return kOk;
}

Result Device::SetScissorRect(const Rect& rect) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetScissorRect %d %d %d %d", rect.left, rect.top, rect.right, rect.bottom);
    // The rectangle is stored unchecked; BuildRasterState and Clear cut their area with it, and
    // with the target, when the scissor test is on.
    m_scissor = rect;
    m_stateValid = false;
    return kOk;
}

Result Device::SetPixelShader(PixelProgram* program) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetPixelShader %s", program ? "program" : "null");
    Flush();  // queued draws hold the program and constants by address
    m_pixelProgram.Reset(program);
    m_stateValid = false;
    return kOk;
}

Result Device::SetVertexShader(VertexProgram* program) {
    std::lock_guard lock(m_shared->mutex);
    Log("SetVertexShader %s", program ? "program" : "null");
    // No flush here, unlike in SetPixelShader: FetchVertex runs the vertex program during the draw
    // call, so queued draws hold finished vertices.
    m_vertexProgram.Reset(program);
    return kOk;
}

Result Device::SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    std::lock_guard lock(m_shared->mutex);
    // Written as a subtraction so that start + count cannot overflow; start is tested first, which
    // keeps the subtraction from wrapping. A start equal to the limit passes only with a count of
    // 0.
    if (!data || start > kShaderConstantCount || count > kShaderConstantCount - start) return kErrInvalidCall;
    // The raster state points at m_psConstants itself, so queued draws would otherwise see the new
    // values. For the same reason m_stateValid can stay as it is.
    Flush();
    std::memcpy(m_psConstants[start], data, count * 4 * sizeof(float));
    return kOk;
}

Result Device::SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) {
    std::lock_guard lock(m_shared->mutex);
    if (!data || start > kShaderConstantCount || count > kShaderConstantCount - start) return kErrInvalidCall;
    std::memcpy(m_vsConstants[start], data, count * 4 * sizeof(float));
    return kOk;
}

// ---- drawing ----

Result Device::BeginScene() {
    std::lock_guard lock(m_shared->mutex);
    Log("BeginScene");
    if (m_inScene) return kErrInvalidCall;
    m_inScene = true;
    return kOk;
}

Result Device::EndScene() {
    std::lock_guard lock(m_shared->mutex);
    Log("EndScene");
    if (!m_inScene) return kErrInvalidCall;
    m_inScene = false;
    return kOk;
}

Result Device::Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float, uint32_t stencil) {
    std::lock_guard lock(m_shared->mutex);
    Log("Clear %u %x %08x %u", count, flags, color, stencil);
    if ((count > 0) != (rects != nullptr) || !m_renderTarget) return kErrInvalidCall;
    if ((flags & (kClearZBuffer | kClearStencil)) && !m_depthStencil) return kErrInvalidCall;
    Flush();
    Rect area{static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
              static_cast<int32_t>(m_viewport.x + m_viewport.width), static_cast<int32_t>(m_viewport.y + m_viewport.height)};
    // Clearing keeps to the viewport and, with the test on, to the scissor rectangle. In a 640 by
    // 480 viewport, a scissor of 100..200 both ways and a rectangle of 150..300 clear the square
    // 150..200.
    if (m_renderStates[kRsScissorTestEnable]) area = Intersect(area, m_scissor);
    const Rect whole = area;
    for (uint32_t i = 0; i < std::max<uint32_t>(count, 1); ++i) {
        const Rect r = count ? Intersect(whole, rects[i]) : whole;
        if (Empty(r)) continue;
        if (flags & kClearTarget) FillRect(*m_renderTarget, Intersect(r, Whole(*m_renderTarget)), color);
        if (flags & kClearStencil) {
            // The depth-stencil surface may be smaller than the target, so the rectangle is cut to
            // its own size. It holds one stencil byte per pixel, which lets memset fill a row.
            const Rect sr = Intersect(r, Whole(*m_depthStencil));
            for (int y = sr.top; y < sr.bottom; ++y)
                std::memset(m_depthStencil->Row(y) + sr.left, static_cast<int>(stencil & 0xFF), sr.right - sr.left);
        }
    }
    if (flags & kClearTarget) m_renderTarget->Touch();
    ++m_shared->stats.clears;
    return kOk;
}

// Brings the one m_state up to date and returns it; later calls change it in place, so the pointer
// describes the current draw only. Null when there is no render target.
const RasterState* Device::CurrentState() {
    if (!m_renderTarget) return nullptr;
    if (!m_stateValid) {
        BuildRasterState(m_state);
        m_stateValid = true;
    }
    // Writing a texture's texels changes no state the device is told of, and may change its opacity.
    m_state.opaqueTexels = m_state.texture[0] && m_state.texture[0]->IsOpaque();
    return &m_state;
}

// Gathers the state words into the form the rasterizer reads. Surfaces, program and constants go
// in as plain pointers: the device's references keep the bound objects alive, and SetPixelShader
// and SetPixelShaderConstantF flush before they change what queued draws point at. A render target
// must be set, which CurrentState checks.
void Device::BuildRasterState(RasterState& s) const {
    const uint32_t* rs = m_renderStates;
    s.target = m_renderTarget.Get();
    s.depthStencil = m_depthStencil.Get();
    s.viewport = m_viewport;
    Rect clip{static_cast<int32_t>(m_viewport.x), static_cast<int32_t>(m_viewport.y),
              static_cast<int32_t>(m_viewport.x + m_viewport.width), static_cast<int32_t>(m_viewport.y + m_viewport.height)};
    clip = Intersect(clip, Whole(*m_renderTarget));
    if (rs[kRsScissorTestEnable]) clip = Intersect(clip, m_scissor);
    s.clip = clip;
    s.cullMode = rs[kRsCullMode];
    s.blendEnable = rs[kRsAlphaBlendEnable] != 0;
    s.srcBlend = rs[kRsSrcBlend];
    s.destBlend = rs[kRsDestBlend];
    s.blendOp = rs[kRsBlendOp];
    s.separateAlpha = rs[kRsSeparateAlphaBlendEnable] != 0;
    s.srcBlendAlpha = rs[kRsSrcBlendAlpha];
    s.destBlendAlpha = rs[kRsDestBlendAlpha];
    s.blendOpAlpha = rs[kRsBlendOpAlpha];
    s.stencilEnable = rs[kRsStencilEnable] != 0;
    s.stencilFunc = rs[kRsStencilFunc];
    s.stencilRef = rs[kRsStencilRef];
    s.stencilMask = rs[kRsStencilMask];
    s.stencilWriteMask = rs[kRsStencilWriteMask];
    s.stencilFail = rs[kRsStencilFail];
    s.stencilPass = rs[kRsStencilPass];
    for (int k = 0; k < kMaxTextureStages; ++k) {
        s.texture[k] = m_textures[k] ? m_textures[k]->Level() : nullptr;
        s.wrapU[k] = m_samplerStates[k][kSampAddressU] == kAddressWrap;
        s.wrapV[k] = m_samplerStates[k][kSampAddressV] == kAddressWrap;
        const uint32_t* ts = m_stageStates[k];
        s.stage[k] = StageState{ts[kTssColorOp], ts[kTssColorArg1], ts[kTssColorArg2],
                                ts[kTssAlphaOp], ts[kTssAlphaArg1], ts[kTssAlphaArg2]};
    }
    s.pixelProgram = m_pixelProgram.Get();
    s.pixelConstants = m_psConstants;
    s.fastPaths = m_fastPaths;
    s.kernels = m_kernels;
    // Comes after the assignments because it gets nothing but s and can go only by fields already
    // filled.
    SetTexelBlit(s);
}

// Unpacks one vertex and transforms it at once. The fields lie packed in a fixed order: position
// 12 bytes, normal 12, colour 4, then 8 for each texture coordinate set; absent ones take no room.
// memcpy is used because the caller's data need not be aligned. The minimum stride in CheckDraw
// must follow the same layout.
bool Device::FetchVertex(const uint8_t* p, RasterVertex& out) const {
    float position[3];
    std::memcpy(position, p, 12);
    p += 12;
    const uint8_t* normal = p;
    if (m_fvf & kFvfNormal) p += 12;
    uint32_t diffuse = 0xFFFFFFFFu;
    if (m_fvf & kFvfDiffuse) {
        std::memcpy(&diffuse, p, 4);
        p += 4;
    }
    float tex[2][2] = {};
    const uint32_t texCount = (m_fvf & kFvfTexCountMask) >> 8;
    // Copies of a fixed size: one of the count's size becomes a slow string move.
    if (texCount > 0) std::memcpy(tex[0], p, 8);
    if (texCount > 1) std::memcpy(tex[1], p + 8, 8);
    // A vertex program gets its colour as 0..1, and its output is scaled back to 0..255, the range
    // of the path without a program. Both paths must fill attr alike: 0 to 3 red, green, blue and
    // alpha, 4 to 7 the two coordinate pairs.
    if (m_vertexProgram) {
        VertexInput in{};
        std::memcpy(in.position, position, sizeof position);
        if (m_fvf & kFvfNormal) std::memcpy(in.normal, normal, 12);
        std::memcpy(in.tex, tex, sizeof tex);
        in.diffuse[0] = static_cast<float>(Channel(diffuse, 16)) / 255.0f;
        in.diffuse[1] = static_cast<float>(Channel(diffuse, 8)) / 255.0f;
        in.diffuse[2] = static_cast<float>(Channel(diffuse, 0)) / 255.0f;
        in.diffuse[3] = static_cast<float>(Channel(diffuse, 24)) / 255.0f;
        VertexOutput o{};
        m_vertexProgram->Run(in, m_vsConstants, o);
        std::memcpy(out.pos, o.position, sizeof out.pos);
        for (int i = 0; i < 4; ++i) out.attr[i] = o.diffuse[i] * 255.0f;
        out.attr[4] = o.tex[0][0];
        out.attr[5] = o.tex[0][1];
        out.attr[6] = o.tex[1][0];
        out.attr[7] = o.tex[1][1];
        return true;
    }
    TransformPoint(m_combined, position, out.pos);
    // The colour is packed with alpha on top: 0x80FF4000 gives red 255, green 64, blue 0 and alpha
    // 128.
    out.attr[0] = static_cast<float>(Channel(diffuse, 16));
    out.attr[1] = static_cast<float>(Channel(diffuse, 8));
    out.attr[2] = static_cast<float>(Channel(diffuse, 0));
    out.attr[3] = static_cast<float>(Channel(diffuse, 24));
    std::memcpy(out.attr + 4, tex, sizeof tex);
    return true;
}

Result Device::CheckDraw(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) {
    if (!vertices || count == 0 || VertexCountOf(type, count) == 0) return kErrInvalidCall;
    if (!m_inScene || !m_renderTarget || m_renderTarget->IsLocked()) return kErrInvalidCall;
    // Must match what FetchVertex reads: position, colour and one coordinate set need 12 + 4 + 8 =
    // 24 bytes, and the fullest vertex 44. With a shorter stride the last vertex would read past
    // the caller's data; a longer one just skips bytes between vertices.
    uint32_t minStride = 12 + ((m_fvf & kFvfNormal) ? 12 : 0) + ((m_fvf & kFvfDiffuse) ? 4 : 0) +
                         8 * ((m_fvf & kFvfTexCountMask) >> 8);
    if (stride < minStride) return kErrInvalidCall;
    return kOk;
}

Result Device::DrawPrimitiveUP(PrimitiveType type, uint32_t count, const void* vertices, uint32_t stride) {
    std::lock_guard lock(m_shared->mutex);
    Log("DrawPrimitiveUP %u %u", static_cast<unsigned>(type), count);
    if (const Result r = CheckDraw(type, count, vertices, stride); Failed(r)) return r;
    const uint32_t n = VertexCountOf(type, count);
    Combined();
    // m_scratch keeps its memory between draws and the next draw overwrites it, so nothing that
    // outlives this call, the queue included, may keep a pointer into it.
    m_scratch.resize(n);
    for (uint32_t i = 0; i < n; ++i) FetchVertex(static_cast<const uint8_t*>(vertices) + size_t{i} * stride, m_scratch[i]);
    const RasterState* s = CurrentState();
    if (!s) return kErrInvalidCall;
    Submit(*s, type, count, m_scratch.data(), n, nullptr);
    return kOk;
}

Result Device::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t count,
                                      const void* indices, Format indexFormat, const void* vertices, uint32_t stride) {
    std::lock_guard lock(m_shared->mutex);
    Log("DrawIndexedPrimitiveUP %u %u %u", static_cast<unsigned>(type), vertexCount, count);
    if (const Result r = CheckDraw(type, count, vertices, stride); Failed(r)) return r;
    if (!indices || indexFormat != kFormatIndex16 || vertexCount == 0) return kErrInvalidCall;
    const uint32_t n = VertexCountOf(type, count);
    const uint16_t* idx = static_cast<const uint16_t*>(indices);
    // An index outside the vertices given would read memory the caller does not own.
    for (uint32_t i = 0; i < n; ++i)
        if (idx[i] < minIndex || idx[i] >= minIndex + vertexCount) return kErrInvalidCall;
    // Vertices keep their own index in m_scratch, so the indices need no shift: minIndex 4 and
    // vertexCount 3 give a size of 7, of which 4 to 6 are filled. The slots below may hold
    // leftovers, and the index test above keeps them from being used.
    const uint32_t total = minIndex + vertexCount;
    Combined();
    m_scratch.resize(total);
    for (uint32_t i = minIndex; i < total; ++i)
        FetchVertex(static_cast<const uint8_t*>(vertices) + size_t{i} * stride, m_scratch[i]);
    const RasterState* s = CurrentState();
    if (!s) return kErrInvalidCall;
    Submit(*s, type, count, m_scratch.data(), total, idx);
    return kOk;
}

Result Device::DrawTexelRects(const TexelRect* rects, uint32_t count) {
    std::lock_guard lock(m_shared->mutex);
    Log("DrawTexelRects %u", count);
    if (!rects || count == 0 || !m_inScene || !m_renderTarget || m_renderTarget->IsLocked()) return kErrInvalidCall;
    const RasterState* s = CurrentState();
    // This path has no vertices, matrices or vertex program; it accepts only a single texture in
    // stage 0 and no pixel program.
    if (!s || !s->texture[0] || s->texture[1] || s->pixelProgram) return kErrInvalidCall;
    const Surface& tex = *s->texture[0];
    // All rectangles are checked before the first is drawn, so a refused call draws nothing. A
    // width or height of 0 passes. The sums are made in 64 bits, since two large ints could
    // overflow.
    for (uint32_t i = 0; i < count; ++i) {
        const TexelRect& r = rects[i];
        if (r.width < 0 || r.height < 0 || r.tx < 0 || r.ty < 0 || int64_t{r.tx} + r.width > tex.Width() ||
            int64_t{r.ty} + r.height > tex.Height())
            return kErrInvalidCall;
    }
    CountDraw(*s, 2 * count);
    if (!DrawsStraight()) {
        m_deferred->AddTexelRects(*s, rects, count);
        // From here on draws have to queue until the next flush: one sent straight would overtake
        // those already waiting.
        m_straight = false;
        return kOk;
    }
    const int64_t before = m_rasterizer.PixelsWritten();
    m_rasterizer.DrawTexelRects(*s, rects, count);
    NoteStraight(*s, before);
    return kOk;
}

void Device::CountDraw(const RasterState& s, uint32_t primitives) {
    ++m_shared->stats.drawCalls;
    m_shared->stats.primitives += primitives;
    // The target is touched when the draw is submitted, even if its pixels come later; Present
    // flushes before it reads the version.
    s.target->Touch();
}

// Both vertex draws end here. A queued draw is counted as a call now, but its pixels only when
// Flush runs it; a straight one counts both at once.
void Device::Submit(const RasterState& s, PrimitiveType type, uint32_t count, const RasterVertex* verts,
                    uint32_t vertexCount, const uint16_t* indices) {
    CountDraw(s, count);
    if (!DrawsStraight()) {
        m_deferred->Add(s, type, count, verts, vertexCount, indices);
        m_straight = false;
        return;
    }
    // PixelsWritten is a running total, so NoteStraight takes the difference as this draw's share.
    const int64_t before = m_rasterizer.PixelsWritten();
    ReplayPrimitives(m_rasterizer, s, type, count, verts, indices);
    NoteStraight(s, before);
}

// With band threads, a draw still goes straight to the target, without the queue's copies, while
// nothing is queued, the last flush was below the band work and so is what went straight since:
// a frame of a few lines, which the bands cannot speed up, then costs what it costs on one thread. The
// rest of a flush that grows past the band work is queued for the bands, and so is the whole of
// the next one, as frames mostly cost what the frame before cost.
void Device::UpdateStraight() {
    if (!m_deferred) {
        m_straight = true;
        return;
    }
    // With a band work of 100000, a last flush of 60000 keeps draws straight until they reach
    // 100000 themselves, while one of 150000 queues them from the start. A resting queue lets them
    // go straight whatever these counts say.
    m_straight = m_deferred->Empty() &&
                 (m_deferred->Resting() || (m_lastFlushWork < m_bandWork && m_straightWork < m_bandWork));
}

void Device::NoteStraight(const RasterState& s, int64_t pixelsBefore) {
    const int64_t written = m_rasterizer.PixelsWritten() - pixelsBefore;
    m_shared->stats.pixelsWritten += written;
    if (m_deferred) {
        // It went straight, so nothing is queued and the last flush was small: only this count can
        // turn the next draw to the queue.
        m_straightWork += written * (s.pixelProgram ? DrawQueue::kProgramPixelWork : 1);
        if (m_straightWork >= m_bandWork && !m_deferred->Resting()) m_straight = false;
    }
}

// Runs the queued draws and decides from the work done how the next ones go. Most callers already
// hold the mutex and it is locked again here, so it has to be a recursive one.
void Device::Flush() {
    std::lock_guard lock(m_shared->mutex);
    if (!m_deferred) return;
    const int64_t queued = m_deferred->Work();
    if (!m_deferred->Empty()) {
        if (queued >= m_deferred->BandWork()) ++m_shared->stats.bandFlushes;
        m_shared->stats.pixelsWritten += m_deferred->Run();
    } else if (m_straightWork == 0) {
        return;  // nothing drawn since the last flush: it still says what a flush costs
    } else if (m_straightWork >= m_bandWork) {
        m_deferred->Rested();
    }
    // Both parts count: 30000 drawn straight and 90000 queued make 120000, so with a band work of
    // 100000 the next draws are queued from the start, unless the queue rests.
    m_lastFlushWork = m_straightWork + queued;
    m_straightWork = 0;
    UpdateStraight();
}

void Device::SetRasterThreads(int threads, int64_t bandWork) {
    std::lock_guard lock(m_shared->mutex);
    // The old queue is about to be replaced, so its draws must reach their targets first. The work
    // counts then start again, as they were judged against the old limit.
    Flush();
    m_straightWork = m_lastFlushWork = 0;
    m_deferred = std::make_unique<DrawQueue>(std::max(threads, 1), bandWork);
    m_bandWork = m_deferred->BandWork();
    UpdateStraight();
}

Result Device::Present() {
    std::lock_guard lock(m_shared->mutex);
    Log("Present");
    if (m_inScene) return kErrInvalidCall;
    // With m_lossAfter = 3 and presents counted from 0, three presents succeed and the fourth
    // fails. The exchange stands last, so the process-wide flag is spent only when the loss really
    // comes.
    if (m_lossAfter >= 0 && m_shared->stats.presents >= m_lossAfter && !gLossTriggered.exchange(true)) m_lost = true;
    if (m_lost) return kErrDeviceLost;
    // Comes after the loss test, so a lost device runs no draws here, and before the version and
    // the pixels are read, so the frame shown holds each draw issued so far.
    Flush();
    ++m_shared->stats.presents;
    if (m_sink && m_backBuffer && m_backBuffer->Version() != m_presentedVersion) {
        // The frame goes out only when something drew into the back buffer since the last one.
        ++m_shared->stats.presentUploads;
        m_presentedVersion = m_backBuffer->Version();
        // The sink is given 32-bit pixels, so a 16-bit back buffer cannot be shown.
        if (m_backBuffer->GetFormat() == kFormatA4R4G4B4) return kErrInvalidCall;
        if (!m_sink->Show(reinterpret_cast<const uint32_t*>(m_backBuffer->Bits()), m_backBuffer->Width(),
                          m_backBuffer->Height(), m_backBuffer->Pitch()))
            return kErrDeviceLost;
    }
    return kOk;
}

}  // namespace platform::sw3d
