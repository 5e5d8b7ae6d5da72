#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sw3d/DeviceShared.h"
#include "platform/sw3d/DrawQueue.h"
#include "platform/sw3d/Matrix.h"
#include "platform/sw3d/PresentSink.h"
#include "platform/sw3d/Programs.h"
#include "platform/sw3d/Rasterizer.h"
#include "platform/sw3d/RefCounted.h"
#include "platform/sw3d/Surface.h"
#include "platform/sw3d/Texture.h"
#include "platform/sw3d/Types.h"

namespace platform::sw3d {

// The software device. Every call takes the device lock, so resources may be made on another thread
// (the loader) while the main thread draws. CORVANE_SW3D_LOSE_AFTER=N in the environment loses the
// process's first device after N presents (once), to exercise the rebuild path in a real run.
class Device final : public RefCounted {
public:
    Device(std::shared_ptr<DeviceShared> shared, const PresentParameters& params, const Caps& caps);

    // Resources.
    [[nodiscard]] Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format, Pool pool,
                         Texture** texture);
    [[nodiscard]] Result CreateRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                              uint32_t quality, bool lockable, Surface** surface);
    [[nodiscard]] Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                                     uint32_t quality, bool discard, Surface** surface);
    [[nodiscard]] Result CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool, Surface** surface);
    Result GetBackBuffer(uint32_t swapChain, uint32_t index, uint32_t type, Surface** surface);

    // Copies between surfaces.
    Result UpdateSurface(Surface* source, const Rect* sourceRect, Surface* dest, const int32_t* destPoint);
    Result GetRenderTargetData(Surface* renderTarget, Surface* dest);
    Result StretchRect(Surface* source, const Rect* sourceRect, Surface* dest, const Rect* destRect, uint32_t filter);
    Result ColorFill(Surface* surface, const Rect* rect, uint32_t color);

    // Pipeline state.
    Result SetRenderTarget(uint32_t index, Surface* surface);
    Result GetRenderTarget(uint32_t index, Surface** surface);
    Result SetDepthStencilSurface(Surface* surface);
    Result SetViewport(const Viewport& viewport);
    Result GetViewport(Viewport* viewport) const;
    Result SetTransform(TransformState state, const Matrix& matrix);
    Result GetTransform(TransformState state, Matrix* matrix) const;
    Result SetRenderState(RenderState state, uint32_t value);
    Result GetRenderState(RenderState state, uint32_t* value) const;
    Result SetSamplerState(uint32_t sampler, SamplerState type, uint32_t value);
    Result SetTextureStageState(uint32_t stage, TextureStageState type, uint32_t value);
    Result SetTexture(uint32_t stage, Texture* texture);
    Result SetFVF(uint32_t fvf);
    Result SetScissorRect(const Rect& rect);
    Result SetPixelShader(PixelProgram* program);
    Result SetVertexShader(VertexProgram* program);
    Result SetPixelShaderConstantF(uint32_t start, const float* data, uint32_t count);
    Result SetVertexShaderConstantF(uint32_t start, const float* data, uint32_t count);

    // Drawing.
    Result BeginScene();
    Result EndScene();
    Result Clear(uint32_t count, const Rect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t vertexCount, uint32_t primitiveCount,
                                  const void* indices, Format indexFormat, const void* vertices, uint32_t stride);
    // Texel rectangles of the stage-0 texture drawn 1:1 at whole pixels of the target, in order, with the
    // blend, stencil and stage states as any draw and within its clip. Positions are target pixels: the
    // transform and the viewport's origin play no part. A run of glyphs or sprites is one call. Refused
    // without a stage-0 texture, with a second one or a pixel program, and for a rectangle that leaves
    // the texture.
    Result DrawTexelRects(const TexelRect* rects, uint32_t count);
    [[nodiscard]] Result Present();

    Result GetDeviceCaps(Caps* caps) const;
    uint32_t GetAvailableTextureMem() const;

    // For tests, the video statistics and headless runs.
    void SimulateDeviceLoss();  // the next Present fails and every one after it
    bool IsLost() const { return m_lost; }
    DeviceStats Stats() const;
    void EnableCallLog(bool on);
    std::vector<std::string> TakeCallLog();
    void SetFastPaths(bool on) {  // off: the reference path for every pixel
        m_fastPaths = on;
        m_stateValid = false;
    }
    void SetKernels(const Kernels& kernels) {
        m_kernels = &kernels;
        m_stateValid = false;
    }
    // Draws spread over this many threads in row bands (1: on the calling thread, band after band),
    // for a flush of at least bandWork (DrawQueue; by default the work at which bands pay for that
    // many threads, and none while they rest after flushes they did not pay for, BandPay) or one expected
    // to reach it; a smaller one is drawn on the calling thread, straight when the flush before was too.
    void SetRasterThreads(int threads, int64_t bandWork = DrawQueue::kPayingBandWork);
    // Finishes queued drawing (done by every call that reads pixels).
    void Flush();

private:
    ~Device() override;
    // The check inline: every draw call logs, and the log is mostly off.
    template <class... Args>
    void Log(const char* format, Args... args) {
        if (m_logging) LogCall(format, args...);
    }
    void LogCall(const char* format, ...);
    // The state draws capture, rebuilt only after a call that changes it: a run of glyphs or sprites
    // sets nothing between its draws. Null without a render target.
    const RasterState* CurrentState();
    void BuildRasterState(RasterState& out) const;
    bool FetchVertex(const uint8_t* data, RasterVertex& out) const;
    const Matrix& Combined();
    Result CheckDraw(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride);
    void Submit(const RasterState& state, PrimitiveType type, uint32_t primitiveCount, const RasterVertex* verts,
                uint32_t vertexCount, const uint16_t* indices);
    void CountDraw(const RasterState& state, uint32_t primitives);
    bool DrawsStraight() const { return m_straight; }
    // Sets m_straight again after what it depends on changed.
    void UpdateStraight();
    // A draw done on the calling thread: counts its pixels, and with band threads its work.
    void NoteStraight(const RasterState& state, int64_t pixelsBefore);

    std::shared_ptr<DeviceShared> m_shared;
    Caps m_caps;
    PresentParameters m_params;
    std::unique_ptr<PresentSink> m_ownSink;
    PresentSink* m_sink = nullptr;

    Ref<Surface> m_backBuffer, m_renderTarget, m_depthStencil;
    Ref<Texture> m_textures[kMaxTextureStages];
    Ref<PixelProgram> m_pixelProgram;
    Ref<VertexProgram> m_vertexProgram;
    uint32_t m_renderStates[kRenderStateCount] = {};
    uint32_t m_samplerStates[kMaxTextureStages][kSamplerStateCount] = {};
    uint32_t m_stageStates[kMaxTextureStages][kTextureStageStateCount] = {};
    Matrix m_world, m_view, m_projection, m_combined;
    bool m_combinedDirty = true;
    Viewport m_viewport;
    Rect m_scissor;
    uint32_t m_fvf = 0;
    ShaderConstants m_psConstants = {}, m_vsConstants = {};
    RasterState m_state;
    bool m_stateValid = false;

    bool m_inScene = false;
    bool m_lost = false;
    int m_lossAfter = -1;  // presents before a simulated loss, from the environment
    uint64_t m_presentedVersion = ~uint64_t{0};
    bool m_fastPaths = true;
    const Kernels* m_kernels;
    bool m_logging = false;
    std::vector<std::string> m_log;
    Rasterizer m_rasterizer;
    std::vector<RasterVertex> m_scratch;
    std::unique_ptr<DrawQueue> m_deferred;  // draws queued for bands
    int64_t m_straightWork = 0;  // drawn on the calling thread since the last flush
    int64_t m_lastFlushWork = 0;  // what the last flush that drew anything drew, straight and queued
    // Whether a draw goes straight to the target (DrawsStraight): kept up to date by the few calls that
    // change what it depends on, so that with band threads a draw of a small frame reads one flag, as
    // on one thread, and touches nothing of the queue's.
    bool m_straight = true;
    int64_t m_bandWork = DrawQueue::kBandWork;  // the queue's, read here without touching the queue
};

}  // namespace platform::sw3d
