#include "platform/sw3d/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sw3d/PixelMath.h"
#include "platform/sw3d/PixelShading.h"

namespace platform::sw3d {
namespace {

constexpr int kSub = 256;     // positions snap to 1/256 pixel
constexpr int kChunk = 1024;  // pixels shaded at once
constexpr double kGuard = 16.0;  // clip-space guard band, in viewport halves

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    int64_t q = a / b;
    if ((a % b != 0) && (a < 0)) --q;
    return q;
}

struct Plane {
    double c = 0, dx = 0, dy = 0;
    double At(double x, double y) const { return c + dx * x + dy * y; }
};

// floor(M / D) for M advancing by a constant each row, without a division per row.
struct FloorStepper {
    int64_t q = 0, r = 0, d = 1, dq = 0, dr = 0;
    void Init(int64_t m0, int64_t den, int64_t dm) {
        d = den;
        q = FloorDiv(m0, d);
        r = m0 - q * d;
        dq = FloorDiv(dm, d);
        dr = dm - dq * d;
    }
    void Step() {
        q += dq;
        r += dr;
        if (r >= d) {
            r -= d;
            ++q;
        }
    }
};

// The nearest texel centre k of a 16.16 coordinate, and whether it lies within half of the 128 by
// which a read still lands on that texel alone: the slack covers the rounding of doubles by which other
// paths reach the same coordinate.
bool NearCentre(int64_t f, int64_t& k) {
    k = (f + 32768) >> 16;
    const int64_t off = f - k * 65536;
    return off >= -64 && off <= 64;
}

// Whether a blit from column x0 of the target and column of the texture is an untinted copy whose rows
// follow each other in both surfaces: one block move.
bool IsBlockCopy(const RowBlit& b, bool copies, int x0, int64_t column) {
    const ptrdiff_t rowBytes = ptrdiff_t{b.n} * 4;
    return copies && b.color == 0xFFFFFFFFu && x0 == 0 && column == 0 && b.srcPitch == rowBytes && b.dstPitch == rowBytes;
}

}  // namespace

struct Rasterizer::ScreenVertex {
    int64_t X, Y;    // 1/256 pixel
    float w;         // clip w, to tell affine triangles
    double invW;
    float attr[kAttrCount];
};

struct Rasterizer::Setup {
    const RasterState* state;
    int64_t X[3], Y[3];  // positive winding
    bool perspective;
    Plane invW;
    Plane plane[kAttrCount];  // attribute, or attribute / w when perspective
    bool constColor;
    uint32_t color;
    int texW[kMaxTextureStages], texH[kMaxTextureStages];
    int64_t du[kMaxTextureStages], dv[kMaxTextureStages];  // 16.16 texels per pixel
    int64_t dc[4];                                          // 8.16 colour per pixel
    BlendKind blend;
    bool product;
};

ScanSteps::ScanSteps() = default;
ScanSteps::~ScanSteps() = default;

void ScanSteps::Clear() {
    m_steps.clear();
    m_setups.clear();
    m_blits.clear();
}

namespace {

// A vertex's snapped screen position, given 1 / w; false off any finite position.
inline bool ScreenPosition(const RasterState& s, const RasterVertex& in, double iw, int64_t& X, int64_t& Y) {
    const double sx = s.viewport.x + (1.0 + in.pos[0] * iw) * s.viewport.width * 0.5;
    const double sy = s.viewport.y + (1.0 - in.pos[1] * iw) * s.viewport.height * 0.5;
    if (!std::isfinite(sx) || !std::isfinite(sy)) return false;
    X = Round(sx * kSub);
    Y = Round(sy * kSub);
    return true;
}

}  // namespace

bool Rasterizer::ToScreen(const RasterState& s, const RasterVertex& in, ScreenVertex& out) const {
    const float w = in.pos[3];
    if (!(w > 0.0f)) return false;
    out.invW = 1.0 / static_cast<double>(w);
    if (!ScreenPosition(s, in, out.invW, out.X, out.Y)) return false;
    out.w = w;
    std::memcpy(out.attr, in.attr, sizeof out.attr);
    return true;
}

namespace {

// Signed distances to the clip planes: w > 0, near z >= 0, and a guard band around the viewport.
constexpr int kPlaneCount = 6;
double PlaneDistance(const RasterVertex& v, int plane) {
    const double x = v.pos[0], y = v.pos[1], z = v.pos[2], w = v.pos[3];
    switch (plane) {
    case 0: return w - 1e-5;
    case 1: return z;
    case 2: return kGuard * w - x;
    case 3: return kGuard * w + x;
    case 4: return kGuard * w - y;
    default: return kGuard * w + y;
    }
}

bool Inside(const RasterVertex& v) {
    for (int p = 0; p < kPlaneCount; ++p)
        if (!(PlaneDistance(v, p) >= 0)) return false;  // NaN is outside
    return true;
}

RasterVertex Lerp(const RasterVertex& a, const RasterVertex& b, float t) {
    RasterVertex r;
    for (int i = 0; i < 4; ++i) r.pos[i] = a.pos[i] + (b.pos[i] - a.pos[i]) * t;
    for (int i = 0; i < kAttrCount; ++i) r.attr[i] = a.attr[i] + (b.attr[i] - a.attr[i]) * t;
    return r;
}

}  // namespace

void Rasterizer::DrawTriangle(const RasterState& s, const RasterVertex& a, const RasterVertex& b,
                              const RasterVertex& c) {
    if (Inside(a) && Inside(b) && Inside(c)) {
        ScreenVertex sa, sb, sc;
        if (!ToScreen(s, a, sa) || !ToScreen(s, b, sb) || !ToScreen(s, c, sc)) return;
        Setup t;
        if (SetupTriangle(s, sa, sb, sc, t)) ScanOrRecord(t);
        return;
    }
    RasterVertex poly[3 + kPlaneCount] = {a, b, c};
    DrawPolygon(s, poly, 3);
}

void Rasterizer::DrawPolygon(const RasterState& s, RasterVertex* poly, int count) {
    RasterVertex tmp[3 + kPlaneCount];
    for (int p = 0; p < kPlaneCount && count >= 3; ++p) {
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const RasterVertex& cur = poly[i];
            const RasterVertex& next = poly[(i + 1) % count];
            const double dc = PlaneDistance(cur, p), dn = PlaneDistance(next, p);
            if (dc >= 0) tmp[n++] = cur;
            if ((dc >= 0) != (dn >= 0)) tmp[n++] = Lerp(cur, next, static_cast<float>(dc / (dc - dn)));
        }
        std::copy(tmp, tmp + n, poly);
        count = n;
    }
    if (count < 3) return;
    ScreenVertex sv[3 + kPlaneCount];
    for (int i = 0; i < count; ++i)
        if (!ToScreen(s, poly[i], sv[i])) return;
    for (int i = 1; i + 1 < count; ++i) {
        Setup t;
        if (SetupTriangle(s, sv[0], sv[i], sv[i + 1], t)) ScanOrRecord(t);
    }
}

bool Rasterizer::SetupTriangle(const RasterState& s, const ScreenVertex& a, const ScreenVertex& b0,
                               const ScreenVertex& c0, Setup& t, bool bandReject) const {
    const ScreenVertex *b = nullptr, *c = nullptr;
    if (!SetupEdges(s, a, b0, c0, t, bandReject, b, c)) return false;
    SetupPlanes(s, a, *b, *c, t);
    return true;
}

bool Rasterizer::SetupEdges(const RasterState& s, const ScreenVertex& a, const ScreenVertex& b0, const ScreenVertex& c0,
                            Setup& t, bool bandReject, const ScreenVertex*& bOut, const ScreenVertex*& cOut) const {
    // Rows this rasterizer may touch; a triangle wholly outside them needs no set-up.
    const int64_t minY = std::min({a.Y, b0.Y, c0.Y}), maxY = std::max({a.Y, b0.Y, c0.Y});
    if (bandReject && (-FloorDiv(-minY, kSub) >= std::min<int64_t>(s.clip.bottom, m_bandBottom) ||
        FloorDiv(maxY, kSub) < std::max<int64_t>(s.clip.top, m_bandTop)))
        return false;
    const int64_t area = (b0.X - a.X) * (c0.Y - a.Y) - (c0.X - a.X) * (b0.Y - a.Y);
    if (area == 0) return false;
    // Screen y points down, so a positive area is clockwise on screen.
    if (s.cullMode == kCullCw && area > 0) return false;
    if (s.cullMode == kCullCcw && area < 0) return false;
    const ScreenVertex& b = area > 0 ? b0 : c0;
    const ScreenVertex& c = area > 0 ? c0 : b0;
    const ScreenVertex* v[3] = {&a, &b, &c};
    t.state = &s;
    for (int i = 0; i < 3; ++i) {
        t.X[i] = v[i]->X;
        t.Y[i] = v[i]->Y;
    }
    t.perspective = !(a.w == b.w && b.w == c.w);
    bOut = &b;
    cOut = &c;
    return true;
}

void Rasterizer::SetupPlanes(const RasterState& s, const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                             Setup& t) const {
    const double x0 = a.X / double(kSub), y0 = a.Y / double(kSub);
    const double x1 = b.X / double(kSub) - x0, y1 = b.Y / double(kSub) - y0;
    const double x2 = c.X / double(kSub) - x0, y2 = c.Y / double(kSub) - y0;
    const double inv = 1.0 / (x1 * y2 - x2 * y1);
    auto plane = [&](double v0, double v1, double v2) {
        Plane p;
        const double d1 = v1 - v0, d2 = v2 - v0;
        p.dx = (d1 * y2 - d2 * y1) * inv;
        p.dy = (d2 * x1 - d1 * x2) * inv;
        p.c = v0 - p.dx * x0 - p.dy * y0;
        return p;
    };
    t.constColor = std::memcmp(a.attr, b.attr, 4 * sizeof(float)) == 0 && std::memcmp(a.attr, c.attr, 4 * sizeof(float)) == 0;
    // Only the attributes something reads get planes; the rest stay zero.
    bool used[kAttrCount];
    for (int i = 0; i < 4; ++i) used[i] = !t.constColor || s.pixelProgram;
    for (int k = 0; k < kMaxTextureStages; ++k) used[4 + 2 * k] = used[5 + 2 * k] = s.texture[k] || s.pixelProgram;
    if (t.perspective) {
        t.invW = plane(a.invW, b.invW, c.invW);
        for (int i = 0; i < kAttrCount; ++i)
            t.plane[i] = used[i] ? plane(a.attr[i] * a.invW, b.attr[i] * b.invW, c.attr[i] * c.invW) : Plane{};
    } else {
        for (int i = 0; i < kAttrCount; ++i) t.plane[i] = used[i] ? plane(a.attr[i], b.attr[i], c.attr[i]) : Plane{};
    }
    t.color = t.constColor ? PackAttrColor(a.attr) : 0;
    for (int k = 0; k < kMaxTextureStages; ++k) {
        const Surface* tex = s.texture[k];
        t.texW[k] = tex ? tex->Width() : 1;
        t.texH[k] = tex ? tex->Height() : 1;
        t.du[k] = Round(t.plane[4 + 2 * k].dx * t.texW[k] * 65536.0);
        t.dv[k] = Round(t.plane[5 + 2 * k].dx * t.texH[k] * 65536.0);
    }
    for (int i = 0; i < 4; ++i) t.dc[i] = Round(t.plane[i].dx * 65536.0);
    t.blend = s.fastPaths ? KindOf(s) : BlendKind::Generic;
    t.product = IsProductCombiner(s);
}

void Rasterizer::ScanTriangle(const Setup& t) {
    const RasterState& s = *t.state;
    const int64_t minY = std::min({t.Y[0], t.Y[1], t.Y[2]}), maxY = std::max({t.Y[0], t.Y[1], t.Y[2]});
    int64_t yTop = -FloorDiv(-minY, kSub), yBottom = FloorDiv(maxY, kSub) + 1;
    yTop = std::max<int64_t>({yTop, s.clip.top, m_bandTop});
    yBottom = std::min<int64_t>({yBottom, s.clip.bottom, m_bandBottom});
    if (yTop >= yBottom) return;

    // Edge i -> j: E(P) = (Xj - Xi)(Py - Yi) - (Yj - Yi)(Px - Xi), positive inside. Per row the
    // bound on px is floor(M / D) with M stepping linearly.
    FloorStepper left[3], right[3], flat[3];
    int nLeft = 0, nRight = 0, nFlat = 0;
    for (int e = 0; e < 3; ++e) {
        const int i = e, j = (e + 1) % 3;
        const int64_t A = -(t.Y[j] - t.Y[i]), B = t.X[j] - t.X[i];
        const bool topLeft = A > 0 || (A == 0 && B > 0);
        const int64_t bias = topLeft ? 0 : 1;
        // Inside: A*(256 px - Xi) + B*(256 py - Yi) >= bias, i.e. 256 A px >= K with
        // K = bias + A Xi - B (256 py - Yi); M = -K.
        const int64_t m0 = -(bias + A * t.X[i] - B * (yTop * kSub - t.Y[i]));
        const int64_t dm = B * kSub;
        if (A > 0)
            left[nLeft++].Init(m0, A * kSub, dm);
        else if (A < 0)
            right[nRight++].Init(m0, -A * kSub, dm);
        else
            flat[nFlat++].Init(m0, 1, dm);
    }
    for (int64_t y = yTop; y < yBottom; ++y) {
        int64_t x0 = s.clip.left, x1 = s.clip.right;
        bool rowOk = true;
        for (int k = 0; k < nLeft; ++k) x0 = std::max(x0, -left[k].q);
        for (int k = 0; k < nRight; ++k) x1 = std::min(x1, right[k].q + 1);
        for (int k = 0; k < nFlat; ++k) rowOk = rowOk && flat[k].q >= 0;
        if (rowOk && x0 < x1) Span(t, static_cast<int>(y), static_cast<int>(x0), static_cast<int>(x1));
        for (int k = 0; k < nLeft; ++k) left[k].Step();
        for (int k = 0; k < nRight; ++k) right[k].Step();
        for (int k = 0; k < nFlat; ++k) flat[k].Step();
    }
}

void Rasterizer::DrawStripQuad(const RasterState& s, const RasterVertex& a, const RasterVertex& b,
                               const RasterVertex& c, const RasterVertex& d) {
    if (DrawTexelRect(s, a, b, c, d)) return;
    if (!(Inside(a) && Inside(b) && Inside(c) && Inside(d))) {
        DrawTriangle(s, a, b, c);
        DrawTriangle(s, b, d, c);
        return;
    }
    ScreenVertex v[4];
    if (!ToScreen(s, a, v[0]) || !ToScreen(s, b, v[1]) || !ToScreen(s, c, v[2]) || !ToScreen(s, d, v[3])) return;
    // Rows outside this rasterizer's band: nothing to do. Tested for the quad as a whole, so that
    // the choice of planes below never depends on the band.
    const int64_t minY = std::min({v[0].Y, v[1].Y, v[2].Y, v[3].Y}), maxY = std::max({v[0].Y, v[1].Y, v[2].Y, v[3].Y});
    if (-FloorDiv(-minY, kSub) >= std::min<int64_t>(s.clip.bottom, m_bandBottom) ||
        FloorDiv(maxY, kSub) < std::max<int64_t>(s.clip.top, m_bandTop))
        return;
    Setup t0, t1;
    const ScreenVertex *b0 = nullptr, *c0 = nullptr, *b1 = nullptr, *c1 = nullptr;
    const bool ok0 = SetupEdges(s, v[0], v[1], v[2], t0, false, b0, c0);
    const bool ok1 = SetupEdges(s, v[1], v[3], v[2], t1, false, b1, c1);
    if (ok0) SetupPlanes(s, v[0], *b0, *c0, t0);
    // A parallelogram whose attributes are affine over it is interpolated with one plane for both
    // halves (the first's), so that no seam can show along the diagonal.
    bool affine = ok0 && ok1 && !t0.perspective && !t1.perspective && v[3].X == v[1].X + v[2].X - v[0].X &&
                  v[3].Y == v[1].Y + v[2].Y - v[0].Y;
    for (int i = 0; i < kAttrCount && affine; ++i) affine = v[3].attr[i] == v[1].attr[i] + v[2].attr[i] - v[0].attr[i];
    if (!affine && ok1) SetupPlanes(s, v[1], *b1, *c1, t1);
    if (affine) {
        // The second half is the first but for its corners (neither has a 1/w plane).
        int64_t X[3], Y[3];
        std::copy(t1.X, t1.X + 3, X);
        std::copy(t1.Y, t1.Y + 3, Y);
        t1 = t0;
        std::copy(X, X + 3, t1.X);
        std::copy(Y, Y + 3, t1.Y);
        // An axis-aligned one is one rectangle: the fill rule gives it exactly the two halves' pixels.
        const bool axisAligned = (v[0].X == v[1].X && v[0].Y == v[2].Y) || (v[0].Y == v[1].Y && v[0].X == v[2].X);
        if (axisAligned) {
            const int64_t xl = std::min(v[0].X, v[3].X), xr = std::max(v[0].X, v[3].X);
            const int64_t yt = std::min(v[0].Y, v[3].Y), yb = std::max(v[0].Y, v[3].Y);
            auto ceilPx = [](int64_t p) { return -FloorDiv(-p, kSub); };
            const int left = static_cast<int>(std::max<int64_t>(ceilPx(xl), s.clip.left));
            const int right = static_cast<int>(std::min<int64_t>(ceilPx(xr), s.clip.right));
            const int top = static_cast<int>(std::max<int64_t>({ceilPx(yt), s.clip.top, m_bandTop}));
            const int bottom = static_cast<int>(std::min<int64_t>({ceilPx(yb), s.clip.bottom, m_bandBottom}));
            if (m_record)
                RecordRect(t0, left, right, top, bottom);
            else
                ScanRect(t0, left, right, top, bottom);
            return;
        }
    }
    if (ok0) ScanOrRecord(t0);
    if (ok1) ScanOrRecord(t1);
}

void SetTexelBlit(RasterState& s) {
    const BlendKind kind = KindOf(s);
    const bool direct = s.fastPaths && !s.pixelProgram && s.kernels && IsProductCombiner(s);
    s.texelBlit = direct ? KernelFor(kind, *s.kernels) : nullptr;
    s.texelBlend = kind;
}

namespace {

// Whether texels drawn 1:1 in this state go through its row kernel: one texture of 32-bit texels, a
// target of them, no stencil test.
bool BlitsTexels(const RasterState& s) {
    const Surface* tex = s.texture[0];
    return s.texelBlit && tex && !s.texture[1] && tex->GetFormat() == kFormatA8R8G8B8 &&
           !(s.stencilEnable && s.depthStencil) && s.target->GetFormat() != kFormatA4R4G4B4;
}

// The state's texel blit for texels in `color`, which copies opaque ones instead of blending them.
RowBlit TexelBlit(const RasterState& s, uint32_t color) {
    RowBlit b{};
    const BlendKind kind = TexelBlendKind(s.texelBlend, s.opaqueTexels, color);
    b.kernel = kind == s.texelBlend ? s.texelBlit : KernelFor(kind, *s.kernels);
    b.color = color;
    b.modulate = s.kernels->modulate;
    b.block = kind == BlendKind::Copy;  // a copy, so far: IsBlockCopy decides
    return b;
}

}  // namespace

void Rasterizer::DrawTexelRects(const RasterState& s, const TexelRect* rects, uint32_t count) {
    const Surface& tex = *s.texture[0];
    Surface& target = *s.target;
    const bool blits = BlitsTexels(s);
    const int64_t top = std::max(s.clip.top, m_bandTop), bottom = std::min(s.clip.bottom, m_bandBottom);
    alignas(32) uint32_t buf[kChunk];
    for (uint32_t i = 0; i < count; ++i) {
        const TexelRect& r = rects[i];
        const int x0 = static_cast<int>(std::max<int64_t>(r.x, s.clip.left));
        const int x1 = static_cast<int>(std::min<int64_t>(int64_t{r.x} + r.width, s.clip.right));
        const int y0 = static_cast<int>(std::max<int64_t>(r.y, top));
        const int y1 = static_cast<int>(std::min<int64_t>(int64_t{r.y} + r.height, bottom));
        if (x0 >= x1 || y0 >= y1) continue;
        const int64_t tx = r.tx + int64_t{x0} - r.x, ty = r.ty + int64_t{y0} - r.y;
        if (blits) {
            RowBlit blit = TexelBlit(s, r.color);
            blit.dst = target.Row(y0) + ptrdiff_t{x0} * 4;
            blit.src = tex.Bits() + ty * tex.Pitch() + tx * 4;
            blit.dstPitch = target.Pitch();
            blit.srcPitch = tex.Pitch();
            blit.n = x1 - x0;
            blit.top = y0;
            blit.block = IsBlockCopy(blit, blit.block, x0, tx);
            RunBlit(blit, y0, y1);
            continue;
        }
        for (int y = y0; y < y1; ++y)
            for (int cx = x0; cx < x1; cx += kChunk) {
                const int n = std::min(kChunk, x1 - cx);
                PixelValues p{};
                p.v[0] = (ty + y - y0) * 65536;
                for (int k = 0; k < n; ++k) {
                    p.u[0] = (tx + cx - x0 + k) * 65536;
                    buf[k] = ShadeReference(s, p, true, r.color);
                }
                WritePixels(s, y, cx, n, buf);
            }
    }
}

bool Rasterizer::DrawTexelRect(const RasterState& s, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                               const RasterVertex& d) {
    const Surface* tex = s.texture[0];
    if (!BlitsTexels(s)) return false;
    const RasterVertex* v[4] = {&a, &b, &c, &d};
    // One colour and one w (no perspective) over the quad, which needs no clipping.
    for (int i = 0; i < 4; ++i)
        if ((i > 0 && (std::memcmp(v[i]->attr, a.attr, 4 * sizeof(float)) != 0 || v[i]->pos[3] != a.pos[3])) ||
            !Inside(*v[i]))
            return false;
    const double iw = 1.0 / static_cast<double>(a.pos[3]);  // w > 0 inside
    int64_t X[4], Y[4];
    for (int i = 0; i < 4; ++i)
        if (!ScreenPosition(s, *v[i], iw, X[i], Y[i])) return false;
    // a shares its column with one neighbour and its row with the other; d lies across from a.
    int down, across;
    if (X[0] == X[1] && Y[0] == Y[2] && X[2] == X[3] && Y[1] == Y[3]) {
        down = 1;
        across = 2;
    } else if (Y[0] == Y[1] && X[0] == X[2] && Y[2] == Y[3] && X[1] == X[3]) {
        down = 2;
        across = 1;
    } else {
        return false;
    }
    if (X[across] == X[0] || Y[down] == Y[0]) return false;
    // u follows the columns alone and v the rows alone.
    constexpr int kU = 4, kV = 5;
    if (!(v[down]->attr[kU] == a.attr[kU] && d.attr[kU] == v[across]->attr[kU] && v[across]->attr[kV] == a.attr[kV] &&
          d.attr[kV] == v[down]->attr[kV]))
        return false;
    // Culled as the triangles would be: both halves of a rectangle wind the same way.
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if ((s.cullMode == kCullCw && area > 0) || (s.cullMode == kCullCcw && area < 0)) return false;
    const RowsKernel kernel = s.texelBlit;
    if (!kernel) return false;

    auto ceilPx = [](int64_t p) { return -FloorDiv(-p, kSub); };
    const int64_t xl = std::min(X[0], X[3]), xr = std::max(X[0], X[3]);
    const int64_t yt = std::min(Y[0], Y[3]), yb = std::max(Y[0], Y[3]);
    const int left = static_cast<int>(std::max<int64_t>(ceilPx(xl), s.clip.left));
    const int right = static_cast<int>(std::min<int64_t>(ceilPx(xr), s.clip.right));
    const int top = static_cast<int>(std::max<int64_t>({ceilPx(yt), s.clip.top, m_bandTop}));
    const int bottom = static_cast<int>(std::min<int64_t>({ceilPx(yb), s.clip.bottom, m_bandBottom}));
    if (left >= right || top >= bottom) return true;  // the triangles would cover no pixel either

    // The texel coordinates at pixel centres as the triangles' planes give them (16.16, the half texel
    // off): u at column 0 of every row, stepping one texel a pixel; v at the first and last rows.
    const int w = tex->Width(), h = tex->Height();
    const double ax = X[0] / double(kSub), ay = Y[0] / double(kSub);
    const double uPerPx = (double(v[across]->attr[kU]) - a.attr[kU]) / (X[across] / double(kSub) - ax);
    const double vPerPx = (double(v[down]->attr[kV]) - a.attr[kV]) / (Y[down] / double(kSub) - ay);
    const double u0 = (a.attr[kU] - ax * uPerPx) * w - 0.5;
    auto vAt = [&](int y) { return (a.attr[kV] + (y - ay) * vPerPx) * h - 0.5; };
    const double vTop = vAt(top), vBottom = vAt(bottom - 1);
    constexpr double kFar = 1 << 20;
    if (!(std::abs(uPerPx * w * 65536.0 - 65536.0) <= 0.25 && std::abs(u0) < kFar && std::abs(vTop) < kFar &&
          std::abs(vBottom) < kFar))
        return false;
    int64_t tx, ty0, ty1;
    if (!NearCentre(Round(u0 * 65536.0) + int64_t{left} * 65536, tx) || !NearCentre(Round(vTop * 65536.0), ty0) ||
        !NearCentre(Round(vBottom * 65536.0), ty1))
        return false;
    const int n = right - left;
    if (ty1 - ty0 != bottom - 1 - top || tx < 0 || tx + n > w || ty0 < 0 || ty1 >= h) return false;

    Surface& target = *s.target;
    RowBlit blit = TexelBlit(s, PackAttrColor(a.attr));
    blit.dst = target.Row(top) + ptrdiff_t{left} * 4;
    blit.src = tex->Bits() + ty0 * tex->Pitch() + tx * 4;
    blit.dstPitch = target.Pitch();
    blit.srcPitch = tex->Pitch();
    blit.n = n;
    blit.top = top;
    blit.block = IsBlockCopy(blit, blit.block, left, tx);
    if (m_record) {
        m_record->m_steps.push_back({top, bottom, left, right, static_cast<uint32_t>(m_record->m_blits.size()),
                                     ScanSteps::Kind::Blit});
        m_record->m_blits.push_back(blit);
    } else {
        RunBlit(blit, top, bottom);
    }
    return true;
}

void Rasterizer::ScanOrRecord(const Setup& t) {
    if (!m_record) {
        ScanTriangle(t);
        return;
    }
    const RasterState& s = *t.state;
    const int64_t minY = std::min({t.Y[0], t.Y[1], t.Y[2]}), maxY = std::max({t.Y[0], t.Y[1], t.Y[2]});
    const int64_t top = std::max<int64_t>(-FloorDiv(-minY, kSub), s.clip.top);
    const int64_t bottom = std::min<int64_t>(FloorDiv(maxY, kSub) + 1, s.clip.bottom);
    if (top >= bottom) return;
    m_record->m_steps.push_back({static_cast<int>(top), static_cast<int>(bottom), 0, 0,
                                 static_cast<uint32_t>(m_record->m_setups.size()), ScanSteps::Kind::Triangle});
    m_record->m_setups.push_back(t);
}

void Rasterizer::RecordRect(const Setup& t, int x0, int x1, int y0, int y1) {
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<ScanSteps::Step>& steps = m_record->m_steps;
    RowBlit blit;
    if (FindBlit(t, x0, x1, y0, y1, blit)) {
        steps.push_back({y0, y1, x0, x1, static_cast<uint32_t>(m_record->m_blits.size()), ScanSteps::Kind::Blit});
        m_record->m_blits.push_back(blit);
        return;
    }
    steps.push_back({y0, y1, x0, x1, static_cast<uint32_t>(m_record->m_setups.size()), ScanSteps::Kind::Rect});
    m_record->m_setups.push_back(t);
}

void Rasterizer::Scan(const ScanSteps& steps, size_t index) {
    const ScanSteps::Step& step = steps.m_steps[index];
    const int top = std::max(step.top, m_bandTop), bottom = std::min(step.bottom, m_bandBottom);
    switch (step.kind) {
    case ScanSteps::Kind::Triangle: ScanTriangle(steps.m_setups[step.index]); break;
    case ScanSteps::Kind::Rect: ScanRect(steps.m_setups[step.index], step.left, step.right, top, bottom); break;
    case ScanSteps::Kind::Blit: RunBlit(steps.m_blits[step.index], top, bottom); break;
    case ScanSteps::Kind::Draw: break;
    }
}

namespace {

// True when every row of [y0, y1) of a rectangle n pixels wide from x0 maps 1:1 onto texel row
// ty0 + (y - y0) from column tx, as the row-by-row test would find. The texel coordinates are linear in
// y, so when both end rows land within 64 of a texel centre (in 1/65536 texel), every row between lands
// within the 128 the row test allows; the bounds on the planes keep the rounding of doubles far below
// that slack.
bool EveryRowOneToOne(const Rasterizer::Setup& t, int x0, int n, int y0, int y1, int64_t& tx, int64_t& ty0) {
    const Surface& tex = *t.state->texture[0];
    const double yMax = std::max(std::abs(double(y0)), std::abs(double(y1 - 1)));
    for (const Plane* p : {&t.plane[4], &t.plane[5]})
        if (!(std::abs(p->c) < 256 && std::abs(p->dy) * yMax < 256)) return false;
    const auto nearCentre = NearCentre;
    auto fixed = [](const Plane& p, int y, int size) { return Round((p.At(0, y) * size - 0.5) * 65536.0); };
    int64_t uTop, uBottom, vTop, vBottom;
    if (!nearCentre(fixed(t.plane[4], y0, t.texW[0]) + int64_t{x0} * 65536, uTop) ||
        !nearCentre(fixed(t.plane[4], y1 - 1, t.texW[0]) + int64_t{x0} * 65536, uBottom) ||
        !nearCentre(fixed(t.plane[5], y0, t.texH[0]), vTop) || !nearCentre(fixed(t.plane[5], y1 - 1, t.texH[0]), vBottom))
        return false;
    if (uTop != uBottom || vBottom - vTop != y1 - 1 - y0) return false;
    if (uTop < 0 || uTop + n > tex.Width() || vTop < 0 || vBottom >= tex.Height()) return false;
    tx = uTop;
    ty0 = vTop;
    return true;
}

}  // namespace

// The blend of a triangle's texels drawn 1:1 in its one colour.
static BlendKind DirectBlend(const Rasterizer::Setup& t) {
    return TexelBlendKind(t.blend, t.state->opaqueTexels, t.color);
}

// The kernel of sprites, glyphs and full-screen layers drawn 1:1 in one colour, where each row is a texel
// row; null for anything else.
static RowsKernel DirectKernel(const Rasterizer::Setup& t) {
    const RasterState& s = *t.state;
    const Surface* tex = s.texture[0];
    const bool direct = s.fastPaths && !t.perspective && t.product && t.constColor && !s.pixelProgram && tex && !s.texture[1] && tex->GetFormat() == kFormatA8R8G8B8 &&
                        !(s.stencilEnable && s.depthStencil) && s.target->GetFormat() != kFormatA4R4G4B4 &&
                        t.du[0] == 65536 && t.dv[0] == 0;
    return direct ? KernelFor(DirectBlend(t), *s.kernels) : nullptr;
}

bool Rasterizer::FindBlit(const Setup& t, int x0, int x1, int y0, int y1, RowBlit& out) const {
    const RowsKernel kernel = DirectKernel(t);
    const int n = x1 - x0;
    int64_t column = 0, firstRow = 0;
    if (!kernel || n <= 0 || y1 <= y0 || !EveryRowOneToOne(t, x0, n, y0, y1, column, firstRow)) return false;
    const Surface& tex = *t.state->texture[0];
    Surface& target = *t.state->target;
    out.kernel = kernel;
    out.color = t.color;
    out.modulate = t.state->kernels->modulate;
    out.dst = target.Row(y0) + static_cast<ptrdiff_t>(x0) * 4;
    out.src = tex.Bits() + firstRow * tex.Pitch() + column * 4;
    out.dstPitch = target.Pitch();
    out.srcPitch = tex.Pitch();
    out.n = n;
    out.top = y0;
    out.block = IsBlockCopy(out, DirectBlend(t) == BlendKind::Copy, x0, column);
    return true;
}

void Rasterizer::RunBlit(const RowBlit& b, int y0, int y1) {
    if (y0 >= y1) return;
    uint8_t* dst = b.dst + (y0 - b.top) * b.dstPitch;
    const uint8_t* src = b.src + (y0 - b.top) * b.srcPitch;
    m_pixels += int64_t{b.n} * (y1 - y0);
    if (b.block) {
        std::memcpy(dst, src, static_cast<size_t>(b.n) * 4 * static_cast<size_t>(y1 - y0));
    } else if (b.color == 0xFFFFFFFFu) {
        b.kernel(reinterpret_cast<uint32_t*>(dst), b.dstPitch, reinterpret_cast<const uint32_t*>(src), b.srcPitch, b.n, y1 - y0);
    } else {
        // Tinted: each row modulated into a buffer, then blended, as a span does it.
        alignas(32) uint32_t buf[kChunk];
        for (int y = y0; y < y1; ++y, dst += b.dstPitch, src += b.srcPitch)
            for (int x = 0; x < b.n; x += kChunk) {
                const int n = std::min(kChunk, b.n - x);
                b.modulate(buf, reinterpret_cast<const uint32_t*>(src) + x, b.color, n);
                b.kernel(reinterpret_cast<uint32_t*>(dst) + x, 0, buf, 0, n, 1);
            }
    }
}

void Rasterizer::ScanRect(const Setup& t, int x0, int x1, int y0, int y1) {
    if (x0 >= x1) return;
    RowBlit blit;
    if (FindBlit(t, x0, x1, y0, y1, blit)) {
        RunBlit(blit, y0, y1);
        return;
    }
    // Rows that do not all qualify at once: each row that maps 1:1 takes the kernel, the rest Span.
    const RasterState& s = *t.state;
    const Surface* tex = s.texture[0];
    const RowsKernel kernel = DirectKernel(t);
    const int n = x1 - x0;
    // The texel row under pixel row y when it maps 1:1, else -1.
    auto texelRow = [&](int y, int64_t& tx) -> int64_t {
        const int64_t u = Round((t.plane[4].At(0, y) * t.texW[0] - 0.5) * 65536.0) + int64_t{x0} * 65536;
        const int64_t v = Round((t.plane[5].At(0, y) * t.texH[0] - 0.5) * 65536.0);
        const int64_t qu = (u + 128) >> 8, qv = (v + 128) >> 8;
        tx = qu >> 8;
        const int64_t ty = qv >> 8;
        const bool ok = (qu & 255) == 0 && (qv & 255) == 0 && tx >= 0 && tx + n <= tex->Width() && ty >= 0 &&
                        ty < tex->Height();
        return ok ? ty : -1;
    };
    for (int y = y0; y < y1; ++y) {
        int64_t tx = 0;
        const int64_t ty = kernel ? texelRow(y, tx) : -1;
        if (ty >= 0) {
            const RowBlit row{kernel, t.color, s.kernels->modulate, s.target->Row(y) + ptrdiff_t{x0} * 4,
                              tex->Bits() + ty * tex->Pitch() + tx * 4, 0, 0, n, y, false};
            RunBlit(row, y, y + 1);
            continue;
        }
        Span(t, y, x0, x1);
    }
}

// Pixel programs take whole runs of a row: the attributes as arrays, the program over all of them.
void Rasterizer::ProgramSpan(const Setup& t, int y, int x0, int x1) {
    const RasterState& s = *t.state;
    const uint32_t reads = s.pixelProgram->Reads();
    bool want[kAttrCount];
    for (int a = 0; a < 4; ++a) want[a] = reads & kReadsDiffuse;
    want[4] = want[5] = reads & kReadsTex0;
    want[6] = want[7] = reads & kReadsTex1;
    alignas(32) float attr[kAttrCount][kProgramChunk];
    alignas(32) uint32_t buf[kProgramChunk];
    const float* const rows[kAttrCount] = {attr[0], attr[1], attr[2], attr[3], attr[4], attr[5], attr[6], attr[7]};
    // Planes without a slope along x give one value along the row (see planeRow).
    uint32_t flat = 0;
    for (int a = 0; a < kAttrCount; ++a)
        if (!t.perspective && t.plane[a].dx == 0.0 && x0 >= 0) flat |= 1u << a;
    for (int cx = x0; cx < x1; cx += kProgramChunk) {
        const int n = std::min(kProgramChunk, x1 - cx);
        // Each value as the one-pixel path computes it, so that the two paths agree bit for bit.
        if (!t.perspective) {
            for (int a = 0; a < kAttrCount; ++a)
                if (want[a])
                    s.kernels->planeRow(attr[a], t.plane[a].c, t.plane[a].dx, t.plane[a].dy * y, cx, (flat >> a) & 1 ? 1 : n);
        } else {
            for (int i = 0; i < n; ++i) {
                const int x = cx + i;
                const double w = 1.0 / t.invW.At(x, y);
                for (int a = 0; a < kAttrCount; ++a)
                    if (want[a]) attr[a][i] = static_cast<float>(t.plane[a].At(x, y) * w);
            }
        }
        RunPixelProgramSpan(s, rows, flat, cx, y, n, buf);
        WritePixels(s, y, cx, n, buf);
    }
}

void Rasterizer::Span(const Setup& t, int y, int x0, int x1) {
    const RasterState& s = *t.state;
    if (s.pixelProgram && s.fastPaths) {
        ProgramSpan(t, y, x0, x1);
        return;
    }
    alignas(32) uint32_t buf[kChunk];
    // Fixed-point values are a function of (x, y) alone: evaluated at x = 0 of the row and stepped,
    // so that where a span starts never changes a pixel.
    int64_t rowU[kMaxTextureStages], rowV[kMaxTextureStages], rowC[4];
    const bool affine = !t.perspective;
    if (affine) {
        for (int k = 0; k < kMaxTextureStages; ++k) {
            rowU[k] = s.texture[k] ? Round((t.plane[4 + 2 * k].At(0, y) * t.texW[k] - 0.5) * 65536.0) : 0;
            rowV[k] = s.texture[k] ? Round((t.plane[5 + 2 * k].At(0, y) * t.texH[k] - 0.5) * 65536.0) : 0;
        }
        if (!t.constColor)
            for (int i = 0; i < 4; ++i) rowC[i] = Round(t.plane[i].At(0, y) * 65536.0);
    }
    for (int cx = x0; cx < x1; cx += kChunk) {
        const int n = std::min(kChunk, x1 - cx);
        const uint32_t* src = buf;
        bool done = false;
        const Surface* tex0 = s.texture[0];
        if (s.fastPaths && affine && t.product && t.constColor && !s.pixelProgram && !s.texture[1]) {
            if (!tex0) {
                s.kernels->fill(buf, t.color, n);
                done = true;
            } else if (tex0->GetFormat() == kFormatA8R8G8B8) {
                const int64_t u = rowU[0] + cx * t.du[0], v = rowV[0] + cx * t.dv[0];
                const int64_t uEnd = u + (n - 1) * t.du[0], vEnd = v + (n - 1) * t.dv[0];
                const int64_t qu = (u + 128) >> 8, qv = (v + 128) >> 8;
                const int64_t tx = qu >> 8, ty = qv >> 8;
                const int64_t lim = int64_t{1} << 30;
                if (t.du[0] == 65536 && t.dv[0] == 0 && (qu & 255) == 0 && (qv & 255) == 0 && tx >= 0 &&
                    tx + n <= tex0->Width() && ty >= 0 && ty < tex0->Height()) {
                    // Texels land on pixel centres one to one: the texel row is the source.
                    const uint32_t* row = reinterpret_cast<const uint32_t*>(tex0->Bits() + ty * tex0->Pitch()) + tx;
                    if (t.color == 0xFFFFFFFFu) {
                        src = row;
                    } else {
                        s.kernels->modulate(buf, row, t.color, n);
                    }
                    done = true;
                } else if (std::max({std::abs(u), std::abs(v), std::abs(uEnd), std::abs(vEnd)}) < lim) {
                    const TexelSource ts{tex0->Bits(), tex0->Width(), tex0->Height(), tex0->Pitch(), s.wrapU[0], s.wrapV[0]};
                    s.kernels->bilinear(buf, ts, static_cast<int32_t>(u), static_cast<int32_t>(v),
                                        static_cast<int32_t>(t.du[0]), static_cast<int32_t>(t.dv[0]), n);
                    if (t.color != 0xFFFFFFFFu) s.kernels->modulate(buf, buf, t.color, n);
                    done = true;
                }
            }
        }
        if (!done) {
            for (int i = 0; i < n; ++i) {
                const int x = cx + i;
                PixelValues p;
                float attr[kAttrCount];
                if (affine) {
                    for (int k = 0; k < kMaxTextureStages; ++k) {
                        p.u[k] = rowU[k] + x * t.du[k];
                        p.v[k] = rowV[k] + x * t.dv[k];
                    }
                    if (!t.constColor)
                        for (int c = 0; c < 4; ++c) p.color[c] = rowC[c] + x * t.dc[c];
                    if (s.pixelProgram)
                        for (int a = 0; a < kAttrCount; ++a) attr[a] = static_cast<float>(t.plane[a].At(x, y));
                } else {
                    const double w = 1.0 / t.invW.At(x, y);
                    for (int a = 0; a < kAttrCount; ++a) attr[a] = static_cast<float>(t.plane[a].At(x, y) * w);
                    for (int k = 0; k < kMaxTextureStages; ++k) {
                        p.u[k] = Round((t.plane[4 + 2 * k].At(x, y) * w * t.texW[k] - 0.5) * 65536.0);
                        p.v[k] = Round((t.plane[5 + 2 * k].At(x, y) * w * t.texH[k] - 0.5) * 65536.0);
                    }
                    for (int c = 0; c < 4; ++c) p.color[c] = Round(t.plane[c].At(x, y) * w * 65536.0);
                }
                buf[i] = s.pixelProgram ? RunPixelProgram(s, attr, x, y) : ShadeReference(s, p, t.constColor, t.color);
            }
        }
        WritePixels(s, y, cx, n, src);
    }
}

void Rasterizer::WritePixels(const RasterState& s, int y, int x0, int n, const uint32_t* src) {
    Surface& target = *s.target;
    uint8_t pass[kChunk];
    bool masked = false;
    Surface* ds = s.depthStencil;
    if (s.stencilEnable && ds) {
        const uint32_t mask = s.stencilMask & 0xFF, ref = s.stencilRef & 0xFF;
        for (int i = 0; i < n; ++i) {
            const int x = x0 + i;
            pass[i] = 1;
            if (x >= ds->Width() || y >= ds->Height()) continue;
            uint8_t& st = ds->Row(y)[x];
            const bool ok = StencilPasses(s.stencilFunc, ref & mask, st & mask);
            st = StencilApply(ok ? s.stencilPass : s.stencilFail, st, ref, s.stencilWriteMask);
            pass[i] = ok;
            masked = masked || !ok;
        }
    }
    const BlendKind kind = s.fastPaths ? KindOf(s) : BlendKind::Generic;
    const Kernels& k = *s.kernels;
    alignas(32) uint32_t wide[kChunk];
    uint32_t* dst;
    const bool narrow = target.GetFormat() == kFormatA4R4G4B4;
    if (narrow) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(target.Row(y)) + x0;
        for (int i = 0; i < n; ++i) wide[i] = Expand4444(row[i]);
        dst = wide;
    } else {
        dst = reinterpret_cast<uint32_t*>(target.Row(y)) + x0;
    }
    int written = 0;
    if (!masked) {
        BlendRun(k, kind, s, dst, src, n);
        written = n;
    } else {
        for (int i = 0; i < n;) {
            if (!pass[i]) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && pass[j]) ++j;
            BlendRun(k, kind, s, dst + i, src + i, j - i);
            written += j - i;
            i = j;
        }
    }
    if (narrow) {
        uint16_t* row = reinterpret_cast<uint16_t*>(target.Row(y)) + x0;
        for (int i = 0; i < n; ++i)
            if (!masked || pass[i]) row[i] = Compress4444(wide[i]);
    }
    m_pixels += written;
}

void Rasterizer::DrawLine(const RasterState& s, const RasterVertex& a0, const RasterVertex& b0) {
    // Clip the segment parametrically against the same planes as triangles.
    double t0 = 0.0, t1 = 1.0;
    for (int p = 0; p < kPlaneCount; ++p) {
        const double da = PlaneDistance(a0, p), db = PlaneDistance(b0, p);
        if (da < 0 && db < 0) return;
        if (da < 0) t0 = std::max(t0, da / (da - db));
        if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    if (t0 >= t1) return;
    const RasterVertex a = t0 > 0 ? Lerp(a0, b0, static_cast<float>(t0)) : a0;
    const RasterVertex b = t1 < 1 ? Lerp(a0, b0, static_cast<float>(t1)) : b0;
    ScreenVertex sa, sb;
    if (!ToScreen(s, a, sa) || !ToScreen(s, b, sb)) return;
    const double xa = sa.X / double(kSub), ya = sa.Y / double(kSub);
    const double xb = sb.X / double(kSub), yb = sb.Y / double(kSub);
    const double dx = xb - xa, dy = yb - ya;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const double major0 = xMajor ? xa : ya, major1 = xMajor ? xb : yb, dMajor = xMajor ? dx : dy;
    if (dMajor == 0) return;
    // Pixels whose centre column (row) lies in [start, end): the last pixel is left to the next segment.
    const int64_t start = static_cast<int64_t>(std::floor(major0 + 0.5));
    const int64_t end = static_cast<int64_t>(std::floor(major1 + 0.5));
    const int64_t step = dMajor > 0 ? 1 : -1;
    for (int64_t m = start; m != end; m += step) {
        const double f = (static_cast<double>(m) - major0) / dMajor;
        const double minor = xMajor ? ya + f * dy : xa + f * dx;
        const int64_t n = static_cast<int64_t>(std::floor(minor + 0.5));
        const int64_t px = xMajor ? m : n, py = xMajor ? n : m;
        if (px < s.clip.left || px >= s.clip.right || py < s.clip.top || py >= s.clip.bottom) continue;
        if (py < m_bandTop || py >= m_bandBottom) continue;
        const float tf = static_cast<float>(std::clamp(f, 0.0, 1.0));
        float attr[kAttrCount];
        for (int i = 0; i < kAttrCount; ++i) attr[i] = sa.attr[i] + (sb.attr[i] - sa.attr[i]) * tf;
        uint32_t color;
        if (s.pixelProgram) {
            color = RunPixelProgram(s, attr, static_cast<int>(px), static_cast<int>(py));
        } else {
            PixelValues p;
            for (int k = 0; k < kMaxTextureStages; ++k) {
                const Surface* tex = s.texture[k];
                p.u[k] = Round((attr[4 + 2 * k] * (tex ? tex->Width() : 1) - 0.5) * 65536.0);
                p.v[k] = Round((attr[5 + 2 * k] * (tex ? tex->Height() : 1) - 0.5) * 65536.0);
            }
            for (int c = 0; c < 4; ++c) p.color[c] = Round(attr[c] * 65536.0);
            color = ShadeReference(s, p, false, 0);
        }
        WritePixels(s, static_cast<int>(py), static_cast<int>(px), 1, &color);
    }
}

}  // namespace platform::sw3d
