#pragma once
#include <cstdint>
#include <vector>

#include "platform/sw3d/Kernels.h"
#include "platform/sw3d/Programs.h"
#include "platform/sw3d/Surface.h"
#include "platform/sw3d/Types.h"

namespace platform::sw3d {

struct StageState {
    uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
};

// Everything a draw needs, captured when it is issued.
struct RasterState {
    Surface* target = nullptr;
    Surface* depthStencil = nullptr;
    Viewport viewport;
    Rect clip;  // the pixels that may change: viewport, target and scissor together
    uint32_t cullMode = kCullNone;

    bool blendEnable = false;
    uint32_t srcBlend = kBlendOne, destBlend = kBlendZero, blendOp = kBlendOpAdd;
    bool separateAlpha = false;
    uint32_t srcBlendAlpha = kBlendOne, destBlendAlpha = kBlendZero, blendOpAlpha = kBlendOpAdd;

    bool stencilEnable = false;
    uint32_t stencilFunc = kCmpAlways, stencilRef = 0, stencilMask = 0xFF, stencilWriteMask = 0xFF;
    uint32_t stencilFail = kStencilKeep, stencilPass = kStencilKeep;

    Surface* texture[kMaxTextureStages] = {};
    bool wrapU[kMaxTextureStages] = {}, wrapV[kMaxTextureStages] = {};
    StageState stage[kMaxTextureStages] = {};

    const PixelProgram* pixelProgram = nullptr;
    const float (*pixelConstants)[4] = nullptr;

    bool fastPaths = true;  // off: every pixel takes the reference path (tests compare the two)
    const Kernels* kernels = nullptr;
};

// Attribute slots of a vertex: diffuse red, green, blue, alpha (0..255), then u, v of both stages.
inline constexpr int kAttrCount = 8;

struct RasterVertex {
    float pos[4];  // clip space
    float attr[kAttrCount];
};

// Scan conversion with the device's conventions: pixel centres at integer coordinates, positions
// snapped to 1/256 pixel, the top-left fill rule, lines without their last pixel, near-plane clipping.
class Rasterizer {
public:
    // Draws one triangle (clipped, culled by winding).
    void DrawTriangle(const RasterState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);
    // Draws two triangles of a strip (a, b, c) and (b, d, c), as one rectangle when they form one.
    void DrawStripQuad(const RasterState& state, const RasterVertex& a, const RasterVertex& b,
                       const RasterVertex& c, const RasterVertex& d);
    void DrawLine(const RasterState& state, const RasterVertex& a, const RasterVertex& b);

    // Rows outside [top, bottom) are left alone: bands let threads share one target.
    void SetBand(int top, int bottom) {
        m_bandTop = top;
        m_bandBottom = bottom;
    }
    int64_t PixelsWritten() const { return m_pixels; }

    struct Setup;  // a triangle ready for scan conversion

private:
    struct ScreenVertex;
    void DrawPolygon(const RasterState& state, RasterVertex* poly, int count);
    bool ToScreen(const RasterState& state, const RasterVertex& in, ScreenVertex& out) const;
    bool SetupTriangle(const RasterState& state, const ScreenVertex& a, const ScreenVertex& b,
                       const ScreenVertex& c, Setup& out, bool bandReject = true) const;
    void ScanTriangle(const Setup& t);
    void ScanRect(const Setup& t, int x0, int x1, int y0, int y1);
    void Span(const Setup& t, int y, int x0, int x1);
    void ProgramSpan(const Setup& t, int y, int x0, int x1);
    void WritePixels(const RasterState& s, int y, int x0, int n, const uint32_t* src);

    int m_bandTop = -(1 << 30), m_bandBottom = 1 << 30;
    int64_t m_pixels = 0;
};

}  // namespace platform::sw3d
