/*
 * Provides the rasterizer's pixel loops as two interchangeable tables of functions, one in plain
 * C++ and one in SSE2, and chooses the table a caller gets. The plain loops define the result. The
 * SSE2 loops that take four pixels per step pass the leftover pixels of a row, with pointers and
 * start positions advanced, to their plain counterpart. Both must therefore agree to the bit, or a
 * seam would appear where the vector part of a row ends. BestKernels decides once per process from
 * an environment variable and the answer of Avx2Kernels, then keeps that choice.
 */
#include "platform/sw3d/Kernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/sw3d/PixelMath.h"
#include "platform/sw3d/TexelQuad.h"

namespace platform::sw3d {
namespace {

// ---- reference versions ----

void OverScalar(uint32_t* dst, const uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], d = dst[i], inv = 255 - (s >> 24);
        uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
            // The sum can pass 255 when a source colour is larger than its alpha. With colour 200,
            // alpha 100 and destination 255 it is 200 + 155 = 355, which the next line caps so
            // that it can't spill into the neighbouring channel.
            const uint32_t v = Channel(s, c) + Div255(Channel(d, c) * inv);
            out |= (v > 255 ? 255 : v) << c;
        }
        dst[i] = out;
    }
}

void OverStraightScalar(uint32_t* dst, const uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i], d = dst[i], sa = s >> 24, inv = 255 - sa;
        // No cap is needed here or for colour: sa plus at most inv is 255, and the two colour
        // products together reach at most 255 * 255.
        uint32_t out = (sa + Div255(Channel(d, 24) * inv)) << 24;
        for (int c = 0; c < 24; c += 8) out |= Div255(Channel(s, c) * sa + Channel(d, c) * inv) << c;
        dst[i] = out;
    }
}

void AddScalar(uint32_t* dst, const uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
            const uint32_t v = Channel(src[i], c) + Channel(dst[i], c);
            out |= (v > 255 ? 255 : v) << c;
        }
        dst[i] = out;
    }
}

void RevSubScalar(uint32_t* dst, const uint32_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int c = 0; c < 32; c += 8) {
            const uint32_t s = Channel(src[i], c), d = Channel(dst[i], c);
            // The comparison comes before the subtraction because the channels are unsigned and d
            // - s would wrap round when s is larger.
            out |= (d > s ? d - s : 0) << c;
        }
        dst[i] = out;
    }
}

void FillScalar(uint32_t* dst, uint32_t color, int n) {
    for (int i = 0; i < n; ++i) dst[i] = color;
}

void ModulateScalar(uint32_t* out, const uint32_t* src, uint32_t color, int n) {
    for (int i = 0; i < n; ++i) out[i] = Modulate(src[i], color);
}

void BilinearScalar(uint32_t* out, const TexelSource& t, int32_t u, int32_t v, int32_t du, int32_t dv, int n) {
    for (int i = 0; i < n; ++i, u += du, v += dv) {
        // Rounds 16.16 to 8 fraction bits, leaving the texel index above them and the blend weight
        // in them. The shifts keep the sign, so half a texel left of texel 0 works too: u = -32768
        // gives qu = -128, hence x = -1 and weight 128, midway between texels -1 and 0.
        const int32_t qu = (u + 128) >> 8, qv = (v + 128) >> 8;
        const int x = qu >> 8, y = qv >> 8;
        out[i] = Bilerp(FetchTexel(t, x, y), FetchTexel(t, x + 1, y), FetchTexel(t, x, y + 1),
                        FetchTexel(t, x + 1, y + 1), static_cast<uint32_t>(qu & 255), static_cast<uint32_t>(qv & 255));
    }
}

void PlaneRowScalar(float* out, double c, double dx, double dyy, int x0, int n) {
    // The position is computed afresh from x0 + i instead of adding dx repeatedly, so no error
    // builds up and a row split between two kernels gives the same values as one loop. The order
    // of the additions fixes the rounding and has to match in the vector versions.
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(c + dx * static_cast<double>(x0 + i) + dyy);
}

// With no slope along x every pixel at x >= 0 computes the same value: dx * x is the same signed zero.
bool FlatPlaneRow(float* out, double c, double dx, double dyy, int x0, int n) {
    // A negative x would flip the sign of the zero product: 0.0 * -1 is -0.0 while 0.0 * 1 is
    // +0.0, and that can show in the result when c and dyy are both -0.0. Such rows take the
    // general loop. A NaN slope also fails this test.
    if (dx != 0.0 || x0 < 0) return false;
    const float v = static_cast<float>(c + dx * static_cast<double>(x0) + dyy);
    std::fill_n(out, n, v);
    return true;
}

void UnitColorScalar(float* out, const float* in, int n) {
    for (int i = 0; i < n; ++i) out[i] = std::clamp(in[i] / 255.0f, 0.0f, 1.0f);
}

void PackColorScalar(uint32_t* out, const float* const rgba[4], int n) {
    for (int i = 0; i < n; ++i)
        out[i] = Pack(UnitToByte(rgba[3][i]), UnitToByte(rgba[0][i]), UnitToByte(rgba[1][i]), UnitToByte(rgba[2][i]));
}

void UnpackColorScalar(float* const rgba[4], const uint32_t* in, int n) {
    for (int i = 0; i < n; ++i) {
        // Multiplies by the rounded float 1 / 255 instead of dividing. The vector versions
        // multiply by the same constant, since a division could differ in the last bit.
        rgba[0][i] = static_cast<float>(Channel(in[i], 16)) * kUnitPerByte;
        rgba[1][i] = static_cast<float>(Channel(in[i], 8)) * kUnitPerByte;
        rgba[2][i] = static_cast<float>(Channel(in[i], 0)) * kUnitPerByte;
        rgba[3][i] = static_cast<float>(Channel(in[i], 24)) * kUnitPerByte;
    }
}

// Compares each sample position, scaled to texels, with the centre of the pixel it belongs to. An
// empty span yields true, which lets the vector versions pass on a tail of zero pixels.
bool OnTexelCentresScalar(const float* u, const float* v, int n, float w, float h, int x0, int y0) {
    const float cy = static_cast<float>(y0) + 0.5f;
    bool ok = true;
    for (int i = 0; i < n; ++i) {
        const float du = u[i] * w - (static_cast<float>(x0 + i) + 0.5f), dv = v[i] * h - cy;
        // The comparisons are written as "less than" so that a NaN difference fails them and makes
        // the whole result false.
        ok &= std::abs(du) < kTexelCentreSlack && std::abs(dv) < kTexelCentreSlack;
    }
    return ok;
}

// A program's texture coordinate as 16.16 texels, as the one-pixel sampler converts it.
int64_t FixedTexel(float c, int size) { return Round((c * static_cast<float>(size) - 0.5) * 65536.0); }
// Keeps a texel index within 2^30 either way, so that it fits an int and the x + 1 and y + 1 of
// the fetches can't overflow.
int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); }

void SampleAtScalar(uint32_t* out, const TexelSource& t, const float* u, const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        // With u = 0.5 on a texture 4 texels wide, FixedTexel gives (2 - 0.5) * 65536 = 98304, and
        // qu becomes 384: texel 1 with weight 128. The weights below are taken from the unclamped
        // value, so only the index is limited.
        const int64_t qu = (FixedTexel(u[i], t.width) + 128) >> 8, qv = (FixedTexel(v[i], t.height) + 128) >> 8;
        const int x = ClampToInt(qu >> 8), y = ClampToInt(qv >> 8);
        out[i] = Bilerp(FetchTexel(t, x, y), FetchTexel(t, x + 1, y), FetchTexel(t, x, y + 1), FetchTexel(t, x + 1, y + 1),
                        static_cast<uint32_t>(qu & 255), static_cast<uint32_t>(qv & 255));
    }
}

// ---- SSE2 ----

// round(x / 255) for x <= 65025: (x + 128) * 257 >> 16 equals ((x + 128) + ((x + 128) >> 8)) >> 8.
inline __m128i Div255Epu16(__m128i x) {
    // The largest x still fits its lane, as 65025 + 128 = 65153. Rounding turns at the half: 127
    // gives 255 * 257 >> 16 = 0, while 128 gives 256 * 257 >> 16 = 1.
    return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Each pixel's alpha copied into its four 16-bit lanes.
inline __m128i SplatAlpha16(__m128i p16) {
    // Once widened, a pixel occupies four lanes in the order blue, green, red, alpha, so alpha is
    // lane 3. One shuffle serves the low pixel and the other the high pixel.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}

// Premultiplied "over" for four pixels, widened to 16 bits in two halves because a channel times
// an inverted alpha needs up to 65025. The closing saturating byte add does what the cap at 255
// does in OverScalar.
inline __m128i Over4(__m128i s, __m128i d) {
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    const __m128i slo = _mm_unpacklo_epi8(s, zero), shi = _mm_unpackhi_epi8(s, zero);
    const __m128i ilo = _mm_sub_epi16(k255, SplatAlpha16(slo)), ihi = _mm_sub_epi16(k255, SplatAlpha16(shi));
    const __m128i dlo = Div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), ilo));
    const __m128i dhi = Div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), ihi));
    return _mm_adds_epu8(s, _mm_packus_epi16(dlo, dhi));
}

void OverSse2(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        // Fully transparent and fully opaque groups are common in sprites and cost nothing to shortcut.
        const int alphaMask = _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_setzero_si128()));
        // Zero alpha alone isn't enough to skip a group: a premultiplied pixel with zero alpha but
        // some colour still adds light. Only when whole pixels are zero does the destination stay
        // as it is.
        if (alphaMask == 0xFFFF && _mm_movemask_epi8(_mm_cmpeq_epi32(s, _mm_setzero_si128())) == 0xFFFF) continue;
        // With alpha 255 in all four pixels the destination's factor is 0, so the result is the
        // source itself and the destination needn't be read.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(s, 24), _mm_set1_epi32(255))) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), s);
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), Over4(s, d));
    }
    OverScalar(dst + i, src + i, n - i);
}

void OverStraightSse2(uint32_t* dst, const uint32_t* src, int n) {
    const __m128i zero = _mm_setzero_si128(), k255 = _mm_set1_epi16(255);
    // The arguments run from the highest lane down, so the set lanes are 7 and 3, the alpha lanes
    // of the two widened pixels.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        __m128i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s16 = h ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
            const __m128i d16 = h ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
            const __m128i a = SplatAlpha16(s16);
            // Colour takes the source alpha as factor, alpha takes one.
            const __m128i f = _mm_or_si128(_mm_andnot_si128(alphaLanes, a), _mm_and_si128(alphaLanes, k255));
            // Both products share one rounding, and their sum stays within 65025, so it fits an
            // unsigned lane. Alpha matches the scalar form because 255 * a divides out exactly:
            // for a = 128 over 64, (32640 + 8128) / 255 rounds to 160, the same as 128 +
            // round(8128 / 255) = 128 + 32.
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(s16, f), _mm_mullo_epi16(d16, _mm_sub_epi16(k255, a)));
            out[h] = Div255Epu16(sum);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(out[0], out[1]));
    }
    OverStraightScalar(dst + i, src + i, n - i);
}

void AddSse2(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epu8(s, d));
    }
    AddScalar(dst + i, src + i, n - i);
}

void RevSubSse2(uint32_t* dst, const uint32_t* src, int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // The operand order matters: this is destination minus source, with saturation holding
        // negative results at 0.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_subs_epu8(d, s));
    }
    RevSubScalar(dst + i, src + i, n - i);
}

void FillSse2(uint32_t* dst, uint32_t color, int n) {
    const __m128i c = _mm_set1_epi32(static_cast<int>(color));
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), c);
    FillScalar(dst + i, color, n - i);
}

void ModulateSse2(uint32_t* out, const uint32_t* src, uint32_t color, int n) {
    const __m128i zero = _mm_setzero_si128();
    // Unpacking the repeated colour gives two widened copies of it, one for each pixel in a half,
    // so the same register multiplies both lo and hi.
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(color)), zero);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = Div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), c16));
        const __m128i hi = Div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), c16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    ModulateScalar(out + i, src + i, color, n - i);
}

// Bilerp of the texels at (x, y) .. (x + 1, y + 1) with 8-bit weights.
inline uint32_t BilerpSse2(const TexelSource& t, int x, int y, int wxi, int wyi) {
    const __m128i zero = _mm_setzero_si128(), k256 = _mm_set1_epi16(256), k128 = _mm_set1_epi16(128);
    const __m128i texels = TexelQuad(t, x, y);
    const __m128i wx = _mm_set1_epi16(static_cast<short>(wxi));
    const __m128i wy = _mm_set1_epi16(static_cast<short>(wyi));
    // Lanes: low half weight (256 - w), high half weight w.
    const __m128i fx = _mm_unpacklo_epi64(_mm_sub_epi16(k256, wx), wx);
    const __m128i fy = _mm_unpacklo_epi64(_mm_sub_epi16(k256, wy), wy);
    const __m128i top = _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), fx);     // t00, t10
    const __m128i bottom = _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), fx);  // t01, t11
    // Regroups the products so that the left texels of both rows are added to the right ones. The
    // upper row's result lands in the low half and the lower row's in the high half, matching the
    // layout of fy.
    __m128i h = _mm_add_epi16(_mm_unpacklo_epi64(top, bottom), _mm_unpackhi_epi64(top, bottom));
    h = _mm_srli_epi16(_mm_add_epi16(h, k128), 8);  // h0, h1
    __m128i r = _mm_mullo_epi16(h, fy);
    // Brings the lower row's share down onto the upper row's. Only the low four lanes hold the
    // finished pixel, and the return takes just those 32 bits.
    r = _mm_add_epi16(r, _mm_unpackhi_epi64(r, r));
    r = _mm_srli_epi16(_mm_add_epi16(r, k128), 8);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

void BilinearSse2(uint32_t* out, const TexelSource& t, int32_t u, int32_t v, int32_t du, int32_t dv, int n) {
    for (int i = 0; i < n; ++i, u += du, v += dv) {
        const int32_t qu = (u + 128) >> 8, qv = (v + 128) >> 8;
        // The right shift and the mask split negative positions correctly as well, since qu is
        // always 256 * (qu >> 8) + (qu & 255).
        out[i] = BilerpSse2(t, qu >> 8, qv >> 8, qu & 255, qv & 255);
    }
}

void SampleAtSse2(uint32_t* out, const TexelSource& t, const float* u, const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        // Goes through the same scalar conversion as SampleAtScalar, so index and weights can't
        // differ between them. Only the blend is vectorized.
        const int64_t qu = (FixedTexel(u[i], t.width) + 128) >> 8, qv = (FixedTexel(v[i], t.height) + 128) >> 8;
        out[i] = BilerpSse2(t, ClampToInt(qu >> 8), ClampToInt(qv >> 8), static_cast<int>(qu & 255), static_cast<int>(qv & 255));
    }
}

void PlaneRowSse2(float* out, double c, double dx, double dyy, int x0, int n) {
    if (FlatPlaneRow(out, c, dx, dyy, x0, n)) return;
    const __m128d vc = _mm_set1_pd(c), vdx = _mm_set1_pd(dx), vdyy = _mm_set1_pd(dyy);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // A double vector holds two values, so four pixels take two rounds. The integer positions
        // convert to double exactly.
        const __m128d xa = _mm_cvtepi32_pd(_mm_setr_epi32(x0 + i, x0 + i + 1, 0, 0));
        const __m128d xb = _mm_cvtepi32_pd(_mm_setr_epi32(x0 + i + 2, x0 + i + 3, 0, 0));
        // Multiplies, adds c, then adds dyy, each rounded on its own in double and narrowed to
        // float last, just as PlaneRowScalar does.
        const __m128 a = _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(vc, _mm_mul_pd(vdx, xa)), vdyy));
        const __m128 b = _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(vc, _mm_mul_pd(vdx, xb)), vdyy));
        _mm_storeu_ps(out + i, _mm_movelh_ps(a, b));
    }
    // The start moves along with the pointer, so the remaining pixels keep their true x positions.
    PlaneRowScalar(out + i, c, dx, dyy, x0 + i, n - i);
}

// std::clamp's order: below 0 gives 0, else above 1 gives 1, else the value (NaN stays).
inline __m128 ClampUnit(__m128 v) {
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    // Both comparisons are false for NaN, so neither mask touches it. -0.0 isn't below zero either
    // and passes through with its sign, as it does with std::clamp.
    const __m128 high = _mm_cmplt_ps(one, v), low = _mm_cmplt_ps(v, zero);
    v = _mm_or_ps(_mm_and_ps(high, one), _mm_andnot_ps(high, v));
    return _mm_andnot_ps(low, v);
}

void UnitColorSse2(float* out, const float* in, int n) {
    const __m128 k255 = _mm_set1_ps(255.0f);
    int i = 0;
    for (; i + 4 <= n; i += 4) _mm_storeu_ps(out + i, ClampUnit(_mm_div_ps(_mm_loadu_ps(in + i), k255)));
    UnitColorScalar(out + i, in + i, n - i);
}

// UnitToByte on four lanes.
inline __m128i UnitToByte4(__m128 v) {
    const __m128 x = _mm_mul_ps(v, _mm_set1_ps(255.0f));
    // Truncates, then rounds up when the dropped fraction is at least a half. For v = 0.5, x is
    // 127.5, whole is 127 and the fraction 0.5 sets up.
    const __m128i whole = _mm_cvttps_epi32(x);
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(whole)), _mm_set1_ps(0.5f));
    // A true comparison is all ones, which is -1 as an integer, so subtracting the mask adds 1.
    __m128i r = _mm_sub_epi32(whole, _mm_castps_si128(up));
    // Clears lanes where v is zero, negative or NaN, whatever the conversion made of them.
    r = _mm_and_si128(r, _mm_castps_si128(_mm_cmpgt_ps(v, _mm_setzero_ps())));
    const __m128i full = _mm_castps_si128(_mm_cmpge_ps(v, _mm_set1_ps(1.0f)));
    // Forces 255 where v is 1 or more. This also covers values too large for the integer
    // conversion, whose result would be meaningless.
    return _mm_or_si128(_mm_andnot_si128(full, r), _mm_and_si128(full, _mm_set1_epi32(255)));
}

void PackColorSse2(uint32_t* out, const float* const rgba[4], int n) {
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i r = UnitToByte4(_mm_loadu_ps(rgba[0] + i)), g = UnitToByte4(_mm_loadu_ps(rgba[1] + i));
        const __m128i b = UnitToByte4(_mm_loadu_ps(rgba[2] + i)), a = UnitToByte4(_mm_loadu_ps(rgba[3] + i));
        // Each channel lies within 0 to 255 after UnitToByte4, so the shifted values don't overlap
        // and need no masking.
        const __m128i p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(r, 16)), _mm_or_si128(_mm_slli_epi32(g, 8), b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), p);
    }
    // The planes are separate arrays, so each pointer has to advance by the pixels already done.
    const float* const rest[4] = {rgba[0] + i, rgba[1] + i, rgba[2] + i, rgba[3] + i};
    PackColorScalar(out + i, rest, n - i);
}

void UnpackColorSse2(float* const rgba[4], const uint32_t* in, int n) {
    const __m128i mask = _mm_set1_epi32(0xFF);
    const __m128 unit = _mm_set1_ps(kUnitPerByte);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        // Lists where red, green, blue and alpha sit in an A8R8G8B8 pixel, in the order of the
        // output planes.
        const int shifts[4] = {16, 8, 0, 24};
        for (int c = 0; c < 4; ++c) {
            const __m128i ch = _mm_and_si128(_mm_srl_epi32(p, _mm_cvtsi32_si128(shifts[c])), mask);
            _mm_storeu_ps(rgba[c] + i, _mm_mul_ps(_mm_cvtepi32_ps(ch), unit));
        }
    }
    float* const rest[4] = {rgba[0] + i, rgba[1] + i, rgba[2] + i, rgba[3] + i};
    UnpackColorScalar(rest, in + i, n - i);
}

bool OnTexelCentresSse2(const float* u, const float* v, int n, float w, float h, int x0, int y0) {
    const __m128 vw = _mm_set1_ps(w), vh = _mm_set1_ps(h), half = _mm_set1_ps(0.5f), slack = _mm_set1_ps(kTexelCentreSlack);
    // -0.0 has only the sign bit set, so clearing that bit with andnot gives the absolute value.
    const __m128 cy = _mm_set1_ps(static_cast<float>(y0) + 0.5f), sign = _mm_set1_ps(-0.0f);
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 cx = _mm_add_ps(_mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(x0 + i), _mm_setr_epi32(0, 1, 2, 3))), half);
        const __m128 du = _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(u + i), vw), cx));
        const __m128 dv = _mm_andnot_ps(sign, _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(v + i), vh), cy));
        ok = _mm_and_ps(ok, _mm_and_ps(_mm_cmplt_ps(du, slack), _mm_cmplt_ps(dv, slack)));
    }
    // All four lanes must have held for every group. For fewer than four pixels ok is still all
    // ones and the scalar check alone decides.
    return _mm_movemask_ps(ok) == 0xF && OnTexelCentresScalar(u + i, v + i, n - i, w, h, x0 + i, y0);
}

// The entries are matched to the fields of Kernels by position. Several neighbours have the same
// function type, so two swapped entries would compile and silently exchange blend modes. The 1 is
// the number of floats handled per step.
const Kernels kScalar{"scalar", OverScalar, OverStraightScalar, AddScalar, RevSubScalar,
                      FillScalar, ModulateScalar, BilinearScalar,
                      1, PlaneRowScalar, UnitColorScalar, PackColorScalar, UnpackColorScalar, OnTexelCentresScalar,
                      SampleAtScalar, EachRow<OverScalar>, EachRow<OverStraightScalar>, EachRow<AddScalar>,
                      EachRow<RevSubScalar>};
const Kernels kSse2{"sse2", OverSse2, OverStraightSse2, AddSse2, RevSubSse2, FillSse2, ModulateSse2, BilinearSse2,
                    4, PlaneRowSse2, UnitColorSse2, PackColorSse2, UnpackColorSse2, OnTexelCentresSse2, SampleAtSse2,
                    EachRow<OverSse2>, EachRow<OverStraightSse2>, EachRow<AddSse2>, EachRow<RevSubSse2>};

}  // namespace

const Kernels& ScalarKernels() { return kScalar; }
const Kernels& Sse2Kernels() { return kSse2; }

const Kernels& BestKernels() {
    // The initializer runs on the first call only, and C++ makes that safe between threads.
    // Changing the variable afterwards has no effect.
    static const Kernels* best = [] {
        const char* want = std::getenv("CORVANE_SW3D_KERNELS");
        const Kernels* avx2 = Avx2Kernels();
        if (want && std::strcmp(want, "scalar") == 0) return &kScalar;
        if (want && std::strcmp(want, "sse2") == 0) return &kSse2;
        // Reached with no override, with "avx2" and with an unknown value alike. A request for
        // AVX2 on a processor without it therefore ends up at SSE2.
        return avx2 ? avx2 : &kSse2;
    }();
    return *best;
}

}  // namespace platform::sw3d
