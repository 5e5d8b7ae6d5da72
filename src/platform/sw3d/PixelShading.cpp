/*
 * Turns a covered pixel's interpolated values into a colour and merges it with the target. The
 * source colour comes either from a pixel program, one pixel or one span at a time, or from the
 * fixed stages, where ShadeReference samples the textures and feeds them through the combiner.
 * Blending then follows the state: KindOf sorts it into a kind, and BlendRun or KernelFor picks
 * the matching kernel, with BlendReference as the per-pixel fallback. Program textures are read
 * through a sampler that borrows the same RasterState, and both shading routes share
 * SampleReference.
 */
#include "platform/sw3d/PixelShading.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sw3d/PixelMath.h"

namespace platform::sw3d {

BlendKind KindOf(const RasterState& s) {
    if (!s.blendEnable) return BlendKind::Copy;
    const uint32_t sa = s.separateAlpha ? s.srcBlendAlpha : s.srcBlend;
    const uint32_t da = s.separateAlpha ? s.destBlendAlpha : s.destBlend;
    const uint32_t oa = s.separateAlpha ? s.blendOpAlpha : s.blendOp;
    // Without separate alpha the alpha channel takes the colour factors. A source-alpha colour
    // blend then has source alpha here too, not one, so it ends as Generic; OverStraight needs
    // separate alpha with a source factor of one.
    const bool alphaOver = sa == kBlendOne && da == kBlendInvSrcAlpha && oa == kBlendOpAdd;
    if (s.srcBlend == kBlendOne && s.destBlend == kBlendInvSrcAlpha && s.blendOp == kBlendOpAdd && alphaOver)
        return BlendKind::Over;
    if (s.srcBlend == kBlendSrcAlpha && s.destBlend == kBlendInvSrcAlpha && s.blendOp == kBlendOpAdd && alphaOver)
        return BlendKind::OverStraight;
    // Colour and alpha must agree on the operation as well as the factors; adding colour while
    // reverse-subtracting alpha falls through to Generic.
    if (s.srcBlend == kBlendOne && s.destBlend == kBlendOne && sa == kBlendOne && da == kBlendOne) {
        if (s.blendOp == kBlendOpAdd && oa == kBlendOpAdd) return BlendKind::Add;
        if (s.blendOp == kBlendOpRevSubtract && oa == kBlendOpRevSubtract) return BlendKind::RevSub;
    }
    return BlendKind::Generic;
}

// Weights are on a 0..255 scale, so 255 stands for one. A factor not listed here also counts as
// one.
static uint32_t Factor(uint32_t f, uint32_t srcAlpha) {
    switch (f) {
    case kBlendZero: return 0;
    case kBlendSrcAlpha: return srcAlpha;
    case kBlendInvSrcAlpha: return 255 - srcAlpha;
    default: return 255;  // one
    }
}

// The reference blend: per channel (src * fs op dst * fd) / 255, rounded, clamped.
uint32_t BlendReference(const RasterState& s, uint32_t src, uint32_t dst) {
    if (!s.blendEnable) return src;
    const uint32_t sa = src >> 24;
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
        // Bits 24 to 31 hold alpha, the one channel the separate settings apply to.
        const bool alpha = c == 24 && s.separateAlpha;
        const int fs = static_cast<int>(Factor(alpha ? s.srcBlendAlpha : s.srcBlend, sa));
        const int fd = static_cast<int>(Factor(alpha ? s.destBlendAlpha : s.destBlend, sa));
        const uint32_t op = alpha ? s.blendOpAlpha : s.blendOp;
        const int sc = static_cast<int>(Channel(src, c)), dc = static_cast<int>(Channel(dst, c));
        int v = op == kBlendOpRevSubtract ? dc * fd - sc * fs : sc * fs + dc * fd;
        // Two full products can reach 130050 and a reverse subtract can go negative, while Div255
        // takes at most 65535. Clamping to 255 * 255 keeps it in range and saturates the channel.
        // For "over" with source 128, alpha 128 and destination 200: 128 * 255 + 200 * 127 =
        // 58040, which becomes 228.
        v = std::clamp(v, 0, 65025);
        out |= Div255(static_cast<uint32_t>(v)) << c;
    }
    return out;
}

// True when the stages compute diffuse x texture0 x texture1.
bool IsProductCombiner(const RasterState& s) {
    auto isTexAndCurrent = [](uint32_t a1, uint32_t a2, bool stage0) {
        // In stage 0 the current colour is still the diffuse colour, as CombineReference starts
        // from it, so either name will do. In stage 1 current already holds the first product and
        // diffuse would be a different formula.
        auto cur = [&](uint32_t a) { return a == kTaCurrent || (stage0 && a == kTaDiffuse); };
        return (a1 == kTaTexture && cur(a2)) || (a2 == kTaTexture && cur(a1));
    };
    const StageState& s0 = s.stage[0];
    if (s0.colorOp != kTopModulate || s0.alphaOp != kTopModulate) return false;
    if (!isTexAndCurrent(s0.colorArg1, s0.colorArg2, true) || !isTexAndCurrent(s0.alphaArg1, s0.alphaArg2, true))
        return false;
    const StageState& s1 = s.stage[1];
    // A disabled second stage ends the chain, so texture1 simply drops out of the product.
    if (s1.colorOp == kTopDisable) return true;
    return s1.colorOp == kTopModulate && s1.alphaOp == kTopModulate &&
           isTexAndCurrent(s1.colorArg1, s1.colorArg2, false) && isTexAndCurrent(s1.alphaArg1, s1.alphaArg2, false);
}

static uint32_t ReadTexel(const Surface& t, int x, int y, bool wrapU, bool wrapV) {
    const int w = t.Width(), h = t.Height();
    if (wrapU) {
        x %= w;
        // The remainder keeps the sign of x, so -1 in a texture 8 wide gives -1 and must be moved
        // up to 7.
        if (x < 0) x += w;
    } else {
        x = std::clamp(x, 0, w - 1);
    }
    if (wrapV) {
        y %= h;
        if (y < 0) y += h;
    } else {
        y = std::clamp(y, 0, h - 1);
    }
    // Pitch is in bytes, so the row is found through a byte pointer before the cast to the texel
    // type.
    const uint8_t* row = t.Bits() + static_cast<size_t>(y) * t.Pitch();
    if (t.GetFormat() == kFormatA4R4G4B4) return Expand4444(reinterpret_cast<const uint16_t*>(row)[x]);
    // The top byte of this format is not alpha; setting it makes the texel opaque for the combiner
    // and the blend.
    if (t.GetFormat() == kFormatX8R8G8B8) return reinterpret_cast<const uint32_t*>(row)[x] | 0xFF000000u;
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// The limit of 2^30 leaves room for the x + 1 and y + 1 neighbours without int overflow.
static int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); }

// Bilinear read at 16.16 texel coordinates, weights rounded to 1/256.
uint32_t SampleReference(const Surface& t, bool wrapU, bool wrapV, int64_t u, int64_t v) {
    // Rounds to 8 fraction bits first, so a fraction close to one carries into the next texel with
    // weight 0. The shifts round down for negatives too: u = -32768 (-0.5) gives qu = -128, hence
    // texel -1 with weight 128, halfway to texel 0.
    const int64_t qu = (u + 128) >> 8, qv = (v + 128) >> 8;
    const int x = ClampToInt(qu >> 8), y = ClampToInt(qv >> 8);
    return Bilerp(ReadTexel(t, x, y, wrapU, wrapV), ReadTexel(t, x + 1, y, wrapU, wrapV),
                  ReadTexel(t, x, y + 1, wrapU, wrapV), ReadTexel(t, x + 1, y + 1, wrapU, wrapV),
                  static_cast<uint32_t>(qu & 255), static_cast<uint32_t>(qv & 255));
}

static uint32_t StageOp(uint32_t op, uint32_t a1, uint32_t a2) {
    switch (op) {
    case kTopSelectArg2: return a2;
    case kTopModulate: return Modulate(a1, a2);
    // Operations other than the two above yield the first argument.
    default: return a1;
    }
}

static uint32_t CombineReference(const RasterState& s, uint32_t diffuse, const uint32_t tex[2]) {
    uint32_t current = diffuse;
    for (int k = 0; k < kMaxTextureStages; ++k) {
        const StageState& st = s.stage[k];
        // The first disabled stage ends the chain, even if later stages are set up.
        if (st.colorOp == kTopDisable) break;
        auto arg = [&](uint32_t a) {
            switch (a & 0xF) {
            case kTaTexture: return tex[k];
            case kTaDiffuse: return diffuse;
            default: return current;
            }
        };
        const uint32_t rgb = StageOp(st.colorOp, arg(st.colorArg1), arg(st.colorArg2)) & 0x00FFFFFFu;
        // A disabled alpha operation passes the previous alpha on. Colour and alpha are both
        // computed before current changes, so both see the previous stage's result.
        const uint32_t a = st.alphaOp == kTopDisable ? current : StageOp(st.alphaOp, arg(st.alphaArg1), arg(st.alphaArg2));
        current = rgb | (a & 0xFF000000u);
    }
    return current;
}

static uint32_t QuantizeColor(const int64_t c[4]) {
    uint32_t out = 0;
    const int shifts[4] = {16, 8, 0, 24};  // r, g, b, a slots
    for (int i = 0; i < 4; ++i) {
        // Adding half before the shift rounds halves up: 254.5 is 16678912, plus 32768 is
        // 16711680, which shifts to 255. The clamp catches interpolated values that stray outside
        // the byte range.
        const int64_t v = std::clamp<int64_t>((c[i] + 32768) >> 16, 0, 255);
        out |= static_cast<uint32_t>(v) << shifts[i];
    }
    return out;
}

namespace {

// Gives a pixel program its texture reads under the state's bindings and wrap modes. SampleSpan
// takes shortcuts through the kernels, but each has to match Sample bit for bit.
class StageSampler final : public TextureSampler {
public:
    explicit StageSampler(const RasterState& s) : m_s(s) {}
    void Sample(int stage, float u, float v, float rgba[4]) const override {
        const Surface* t = (stage >= 0 && stage < kMaxTextureStages) ? m_s.texture[stage] : nullptr;
        // A stage out of range or without a texture reads as opaque white.
        uint32_t p = 0xFFFFFFFFu;
        // Subtracting 0.5 puts texel centres on whole coordinates: u = 0.5 / width becomes 0,
        // which reads texel 0 with no blending.
        if (t)
            p = SampleReference(*t, m_s.wrapU[stage], m_s.wrapV[stage], Round((u * t->Width() - 0.5) * 65536.0),
                                Round((v * t->Height() - 0.5) * 65536.0));
        rgba[0] = static_cast<float>(Channel(p, 16)) * kUnitPerByte;
        rgba[1] = static_cast<float>(Channel(p, 8)) * kUnitPerByte;
        rgba[2] = static_cast<float>(Channel(p, 0)) * kUnitPerByte;
        rgba[3] = static_cast<float>(Channel(p, 24)) * kUnitPerByte;
    }

    void SampleSpan(int stage, const float* u, const float* v, int n, float* const rgba[4]) const override {
        const Surface* t = (stage >= 0 && stage < kMaxTextureStages) ? m_s.texture[stage] : nullptr;
        // The kernels below read 32-bit texels with real alpha, so the other formats and unbound
        // stages go through the base class, which calls Sample for each pixel.
        if (!t || t->GetFormat() != kFormatA8R8G8B8) {
            TextureSampler::SampleSpan(stage, u, v, n, rgba);
            return;
        }
        const Kernels& k = *m_s.kernels;
        int x0 = 0, y0 = 0;
        // A span drawn one texel per pixel needs no filtering; its texels are unpacked straight
        // from the row.
        if (OnTexelCentres(*t, u, v, n, x0, y0)) {
            k.unpackColor(rgba, reinterpret_cast<const uint32_t*>(t->Bits() + size_t(y0) * t->Pitch()) + x0, n);
            return;
        }
        const TexelSource source{t->Bits(), t->Width(), t->Height(), t->Pitch(), m_s.wrapU[stage], m_s.wrapV[stage]};
        alignas(32) uint32_t texels[kProgramChunk];
        // Works in pieces that fit the buffer: 600 reads run as 256, 256 and 88.
        for (int i = 0; i < n; i += kProgramChunk) {
            const int m = std::min(kProgramChunk, n - i);
            k.sampleAt(texels, source, u + i, v + i, m);
            float* const out[4] = {rgba[0] + i, rgba[1] + i, rgba[2] + i, rgba[3] + i};
            k.unpackColor(out, texels, m);
        }
    }

private:
    // True when lane i lies within 1/1024 texel of the centre of texel (x0 + i, y0), all inside the
    // texture. Sample then rounds to that texel with zero weights, so its value is the texel itself.
    // The differences are exact: each coordinate is within a factor of two of the centre it is
    // compared with.
    bool OnTexelCentres(const Surface& t, const float* u, const float* v, int n, int& x0, int& y0) const {
        const float w = static_cast<float>(t.Width()), h = static_cast<float>(t.Height());
        const float fu = u[0] * w, fv = v[0] * h;
        // Written as a negated test so that NaN fails it as well. Passing also keeps the casts
        // below in range.
        if (!(fu >= 0.5f && fv >= 0.5f && fu < w && fv < h)) return false;
        x0 = static_cast<int>(fu);
        y0 = static_cast<int>(fv);
        // The width is checked before the kernel runs: in a texture 64 wide, starting at texel 10,
        // a span of 54 fits and one of 55 does not.
        return x0 + n <= t.Width() && m_s.kernels->onTexelCentres(u, v, n, w, h, x0, y0);
    }

    // Borrowed, so the state must outlive the sampler; here samplers are temporaries that last for
    // one program call.
    const RasterState& m_s;
};

}  // namespace

uint32_t RunPixelProgram(const RasterState& s, const float attr[kAttrCount], int x, int y) {
    PixelInput in{};
    // Colour attributes arrive as 0..255 and may overshoot slightly at edges, while programs
    // expect 0..1.
    for (int i = 0; i < 4; ++i) in.diffuse[i] = std::clamp(attr[i] / 255.0f, 0.0f, 1.0f);
    in.tex[0][0] = attr[4];
    in.tex[0][1] = attr[5];
    in.tex[1][0] = attr[6];
    in.tex[1][1] = attr[7];
    in.x = static_cast<float>(x);
    in.y = static_cast<float>(y);
    // Stands in when the state has no constants, so a program can read them without a null test.
    static const ShaderConstants kZero{};
    float rgba[4] = {0, 0, 0, 0};
    s.pixelProgram->Run(in, s.pixelConstants ? *reinterpret_cast<const ShaderConstants*>(s.pixelConstants) : kZero,
                        StageSampler(s), rgba);
    // Programs write r, g, b, a, but Pack takes alpha first.
    return Pack(UnitToByte(rgba[3]), UnitToByte(rgba[0]), UnitToByte(rgba[1]), UnitToByte(rgba[2]));
}

void RunPixelProgramSpan(const RasterState& s, const float* const attr[kAttrCount], uint32_t flat, int x, int y, int n,
                         uint32_t* out) {
    const PixelProgram& program = *s.pixelProgram;
    const Kernels& k = *s.kernels;
    // Each array has kProgramChunk lanes, so a larger n would write past the end of the stack
    // buffers.
    alignas(32) float diffuse[4][kProgramChunk], rgba[4][kProgramChunk];
    PixelSpan span;
    span.count = n;
    span.x = x;
    span.y = y;
    span.vectorWidth = k.floatWidth;
    // The bits carry over unchanged because attributes and span inputs are numbered alike: 0 to 3
    // are colour, 4 and 5 the first stage's u and v, 6 and 7 the second's.
    span.same = flat;
    if (program.Reads() & kReadsDiffuse)
        for (int c = 0; c < 4; ++c) {
            // A flat channel has one valid value in attr, so just that one is converted.
            k.unitColor(diffuse[c], attr[c], (flat >> c) & 1 ? 1 : n);
            span.diffuse[c] = diffuse[c];
        }
    for (int t = 0; t < kMaxTextureStages; ++t)
        if (program.Reads() & (t == 0 ? kReadsTex0 : kReadsTex1)) {
            span.tex[t][0] = attr[4 + 2 * t];
            span.tex[t][1] = attr[5 + 2 * t];
        }
    static const ShaderConstants kZero{};
    float* const results[4] = {rgba[0], rgba[1], rgba[2], rgba[3]};
    program.RunSpan(span, s.pixelConstants ? *reinterpret_cast<const ShaderConstants*>(s.pixelConstants) : kZero,
                    StageSampler(s), results);
    k.packColor(out, results, n);
}

uint32_t ShadeReference(const RasterState& s, const PixelValues& p, bool constColor, uint32_t color) {
    const uint32_t diffuse = constColor ? color : QuantizeColor(p.color);
    uint32_t tex[kMaxTextureStages];
    for (int k = 0; k < kMaxTextureStages; ++k)
        tex[k] = s.texture[k] ? SampleReference(*s.texture[k], s.wrapU[k], s.wrapV[k], p.u[k], p.v[k]) : 0xFFFFFFFFu;
    return CombineReference(s, diffuse, tex);
}

uint32_t PackAttrColor(const float a[kAttrCount]) {
    // Goes through 16.16 fixed point to round the same way as QuantizeColor.
    auto q = [](float v) { return static_cast<uint32_t>(std::clamp<int64_t>((Round(v * 65536.0) + 32768) >> 16, 0, 255)); };
    return Pack(q(a[3]), q(a[0]), q(a[1]), q(a[2]));
}

bool StencilPasses(uint32_t func, uint32_t ref, uint32_t value) {
    switch (func) {
    case kCmpNever: return false;
    case kCmpEqual: return ref == value;
    case kCmpNotEqual: return ref != value;
    // Any other function passes. No mask is applied here; ref and value are compared as given.
    default: return true;
    }
}

uint8_t StencilApply(uint32_t op, uint8_t value, uint32_t ref, uint32_t writeMask) {
    uint32_t r = value;
    if (op == kStencilReplace) r = ref;
    if (op == kStencilInvert) r = ~static_cast<uint32_t>(value);
    // Bits outside writeMask keep their old value: replacing 0xA5 with 0x3C under mask 0x0F gives
    // 0xAC. An operation other than replace or invert leaves the value as it was.
    return static_cast<uint8_t>((value & ~writeMask) | (r & writeMask));
}

void BlendRun(const Kernels& k, BlendKind kind, const RasterState& s, uint32_t* dst, const uint32_t* src, int n) {
    switch (kind) {
    // Copying with memcpy requires that src and dst do not overlap.
    case BlendKind::Copy: std::memcpy(dst, src, static_cast<size_t>(n) * 4); break;
    case BlendKind::Over: k.over(dst, src, n); break;
    case BlendKind::OverStraight: k.overStraight(dst, src, n); break;
    case BlendKind::Add: k.add(dst, src, n); break;
    case BlendKind::RevSub: k.revSub(dst, src, n); break;
    case BlendKind::Generic:
        for (int i = 0; i < n; ++i) dst[i] = BlendReference(s, src[i], dst[i]);
        break;
    }
}

static void CopyRow(uint32_t* dst, const uint32_t* src, int n) { std::memcpy(dst, src, static_cast<size_t>(n) * 4); }

BlendKind TexelBlendKind(BlendKind kind, bool opaqueTexels, uint32_t color) {
    const bool over = kind == BlendKind::Over || kind == BlendKind::OverStraight;
    // At alpha 255 the destination's weight is zero and the source's is one for both kinds. Add
    // and RevSub still depend on the destination, so they are kept.
    return over && opaqueTexels && (color >> 24) == 0xFF ? BlendKind::Copy : kind;
}

RowsKernel KernelFor(BlendKind kind, const Kernels& k) {
    switch (kind) {
    case BlendKind::Copy: return EachRow<CopyRow>;
    case BlendKind::Over: return k.overRows;
    case BlendKind::OverStraight: return k.overStraightRows;
    case BlendKind::Add: return k.addRows;
    case BlendKind::RevSub: return k.revSubRows;
    // Generic has no row kernel; callers must test for null and blend through BlendReference or
    // BlendRun instead.
    default: return nullptr;
    }
}


}  // namespace platform::sw3d
