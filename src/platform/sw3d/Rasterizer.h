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
    bool operator==(const StageState&) const = default;
};

enum class BlendKind { Copy, Over, OverStraight, Add, RevSub, Generic };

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
    // Every texel of texture[0] has alpha 255 (Surface::IsOpaque when the draw was issued).
    bool opaqueTexels = false;
    bool wrapU[kMaxTextureStages] = {}, wrapV[kMaxTextureStages] = {};
    StageState stage[kMaxTextureStages] = {};

    const PixelProgram* pixelProgram = nullptr;
    const float (*pixelConstants)[4] = nullptr;

    bool fastPaths = true;  // off: every pixel takes the reference path (tests compare the two)
    const Kernels* kernels = nullptr;
    // Found once for the state by SetTexelBlit: the row kernel of texels drawn 1:1 through the fast paths,
    // null where the stages, blend or a pixel program rule it out (or it was never found).
    RowsKernel texelBlit = nullptr;
    BlendKind texelBlend = BlendKind::Generic;  // the blend texelBlit does

    bool operator==(const RasterState&) const = default;
};

// Sets state.texelBlit and texelBlend from the rest of the state.
void SetTexelBlit(RasterState& state);

// Attribute slots of a vertex: diffuse red, green, blue, alpha (0..255), then u, v of both stages.
inline constexpr int kAttrCount = 8;

struct RasterVertex {
    float pos[4];  // clip space
    float attr[kAttrCount];
};

class ScanSteps;

// A rectangle each row of which is a texel row through one row kernel: the pixels of row top + k are
// dst + k dstPitch, their texels src + k srcPitch (pitches in bytes).
struct RowBlit {
    RowsKernel kernel;
    uint32_t color;  // the texels are modulated by it first unless it is white
    void (*modulate)(uint32_t* out, const uint32_t* src, uint32_t color, int n);
    uint8_t* dst;
    const uint8_t* src;
    ptrdiff_t dstPitch, srcPitch;
    int n, top;
    bool block;  // a copy whose rows follow each other in both surfaces: one block move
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
    // Texel rectangles at target pixels, within the clip: each row of one is a texel row, so it goes
    // straight to the row kernel, or pixel by pixel through the reference at the texel centres where no
    // kernel applies. Never recorded: there is no set-up to share. The rectangles must lie within the
    // texture, and only stage 0 may hold one.
    void DrawTexelRects(const RasterState& state, const TexelRect* rects, uint32_t count);

    // Rows outside [top, bottom) are left alone: bands let threads share one target.
    void SetBand(int top, int bottom) {
        m_bandTop = top;
        m_bandBottom = bottom;
    }
    void ClearBand() { SetBand(-kNoBand, kNoBand); }
    int64_t PixelsWritten() const { return m_pixels; }

    // While set (and no band is), triangles and quads keep their scan work in steps instead of scanning.
    // Lines are not recorded.
    void RecordInto(ScanSteps* steps) { m_record = steps; }
    // Scans a recorded triangle or rectangle within the band.
    void Scan(const ScanSteps& steps, size_t step);

    struct Setup;  // a triangle ready for scan conversion

private:
    struct ScreenVertex;
    // A quad with one colour whose texels land on pixel centres 1:1 along the axes, drawn as a blit found
    // straight from its corners, without triangle set-up; false, drawing nothing, for any other quad.
    bool DrawTexelRect(const RasterState& state, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                       const RasterVertex& d);
    void DrawPolygon(const RasterState& state, RasterVertex* poly, int count);
    bool ToScreen(const RasterState& state, const RasterVertex& in, ScreenVertex& out) const;
    bool SetupTriangle(const RasterState& state, const ScreenVertex& a, const ScreenVertex& b,
                       const ScreenVertex& c, Setup& out, bool bandReject = true) const;
    // The corners of a triangle in positive winding, false when it covers nothing (outside the band, no
    // area, culled); b and c come back in that order for the planes.
    bool SetupEdges(const RasterState& state, const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0,
                    Setup& out, bool bandReject, const ScreenVertex*& b, const ScreenVertex*& c) const;
    void SetupPlanes(const RasterState& state, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                     Setup& out) const;
    void ScanTriangle(const Setup& t);
    void ScanRect(const Setup& t, int x0, int x1, int y0, int y1);
    void ScanOrRecord(const Setup& t);
    void RecordRect(const Setup& t, int x0, int x1, int y0, int y1);
    // The blit of [x0, x1) x [y0, y1) when every row of it takes the 1:1 kernel.
    bool FindBlit(const Setup& t, int x0, int x1, int y0, int y1, RowBlit& out) const;
    void RunBlit(const RowBlit& blit, int y0, int y1);
    void Span(const Setup& t, int y, int x0, int x1);
    void ProgramSpan(const Setup& t, int y, int x0, int x1);
    void WritePixels(const RasterState& s, int y, int x0, int n, const uint32_t* src);

    static constexpr int kNoBand = 1 << 30;
    int m_bandTop = -kNoBand, m_bandBottom = kNoBand;
    int64_t m_pixels = 0;
    ScanSteps* m_record = nullptr;
};

// The scan work of recorded draws, which no band changes: triangles set up and the rectangles found
// among them, in draw order, each with the rows it may touch. Every band a draw reaches scans it from
// here instead of setting it up again.
class ScanSteps {
public:
    enum class Kind : uint8_t { Triangle, Rect, Blit, Draw };
    struct Step {
        int top, bottom;  // rows it may touch
        int left, right;  // a rectangle's columns
        uint32_t index;   // the set-up triangle, or the blit; for Draw, the caller's number of the draw
        Kind kind;
    };

    ScanSteps();
    ~ScanSteps();
    void Clear();
    // A draw every band it reaches replays whole (lines, which have no set-up to share).
    void AddDraw(uint32_t draw, int top, int bottom) { m_steps.push_back({top, bottom, 0, 0, draw, Kind::Draw}); }
    const std::vector<Step>& Steps() const { return m_steps; }

private:
    friend class Rasterizer;
    std::vector<Step> m_steps;
    std::vector<Rasterizer::Setup> m_setups;
    std::vector<RowBlit> m_blits;  // bands run these without reading any set-up
};

}  // namespace platform::sw3d
