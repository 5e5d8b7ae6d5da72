// The AVX2 versions of the row kernels, compiled for that target only and chosen at run time, so the
// build still runs on any x86-64 processor. Each computes exactly what the plain version computes.
#include <immintrin.h>

#include "platform/sw3d/Kernels.h"
#include "platform/sw3d/TexelQuad.h"

// Lets a single function use AVX2 instructions while the rest of the program keeps the baseline
// target. A function marked this way must run only after the processor check in Avx2Kernels.
#define SW3D_AVX2 __attribute__((target("avx2")))

namespace platform::sw3d {
// The lambdas of the kernels below need the target too; the attribute alone does not reach them.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace {

// Rounded division by 255 in sixteen 16-bit lanes, valid for x up to 65025, with the constants of
// the SSE2 version.
SW3D_AVX2 inline __m256i Div255(__m256i x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

SW3D_AVX2 inline __m256i SplatAlpha(__m256i p16) {
    // 0xFF selects word 3 for all four positions, which is the alpha of a widened pixel. Both
    // shuffles work within each 128-bit half, so four pixels are covered at once.
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(p16, 0xFF), 0xFF);
}

// Uses the unaligned form, because a row may start at any pixel.
SW3D_AVX2 inline __m256i Load(const uint32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
SW3D_AVX2 inline void Store(uint32_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The last n % 8 pixels of a row go through the same arithmetic with masked loads and stores, so that
// the narrow rows of glyphs and small sprites stay in one vector loop. Lanes past n read as zero and are
// never written.
alignas(32) constexpr int32_t kTailMasks[16] = {-1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0};
SW3D_AVX2 inline __m256i TailMask(int rest) {  // 0 < rest < 8
    // Slides a window of eight over the table: with rest = 3 it starts at entry 5 and reads three
    // -1 and five 0, which enables the first three lanes. The start is usually unaligned, hence
    // the unaligned load.
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTailMasks + 8 - rest));
}
SW3D_AVX2 inline __m256i LoadTail(const uint32_t* p, __m256i mask) {
    // Lanes that are masked off aren't accessed in memory, so a row that ends right before an
    // unmapped page doesn't fault.
    return _mm256_maskload_epi32(reinterpret_cast<const int*>(p), mask);
}
SW3D_AVX2 inline void StoreTail(uint32_t* p, __m256i mask, __m256i v) {
    _mm256_maskstore_epi32(reinterpret_cast<int*>(p), mask, v);
}

// Applies blend(src, dst) to n pixels: whole vectors, then the tail under a mask.
template <class Blend>
SW3D_AVX2 inline void EachVector(uint32_t* dst, const uint32_t* src, int n, Blend blend) {
    int i = 0;
    // The destination is passed as a function that loads it, not as a loaded vector. A blend that
    // ignores its old value then never reads it, and one that needs it calls the function once per
    // vector.
    for (; i + 8 <= n; i += 8) Store(dst + i, blend(Load(src + i), [&] { return Load(dst + i); }));
    if (i < n) {
        const __m256i mask = TailMask(n - i);
        // The same blend runs on the tail. Unused lanes enter it as zero, and whatever it computes
        // there is dropped by the masked store.
        StoreTail(dst + i, mask, blend(LoadTail(src + i, mask), [&] { return LoadTail(dst + i, mask); }));
    }
}

SW3D_AVX2 void OverAvx2(uint32_t* dst, const uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi32(-1);
    // Byte shuffles that spread each pixel's inverted alpha byte over its four 16-bit lanes
    // (0x80 clears the high byte), for the low and the high two pixels of each 128-bit lane.
    const __m256i spreadLo = _mm256_setr_epi8(3, -128, 3, -128, 3, -128, 3, -128, 7, -128, 7, -128, 7, -128, 7, -128,
                                              3, -128, 3, -128, 3, -128, 3, -128, 7, -128, 7, -128, 7, -128, 7, -128);
    const __m256i spreadHi = _mm256_setr_epi8(11, -128, 11, -128, 11, -128, 11, -128, 15, -128, 15, -128, 15, -128, 15, -128,
                                              11, -128, 11, -128, 11, -128, 11, -128, 15, -128, 15, -128, 15, -128, 15, -128);
    EachVector(dst, src, n, [&](__m256i s, auto loadDst) {
        // Flipping the bits of a byte gives 255 minus its value, so alpha 100 becomes 155. The
        // colour bytes are flipped too, but the shuffles pick only the alpha bytes.
        const __m256i inv = _mm256_xor_si256(s, ones);  // alpha byte becomes 255 - alpha
        const __m256i d = loadDst();
        const __m256i ilo = _mm256_shuffle_epi8(inv, spreadLo), ihi = _mm256_shuffle_epi8(inv, spreadHi);
        // Unpacking, shuffling and packing all stay within 128-bit halves. The pixels are out of
        // sequence in between, but packus puts them back in their original order.
        const __m256i dlo = Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), ilo));
        const __m256i dhi = Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), ihi));
        // The saturating add caps colours that exceed their alpha. There is no shortcut for
        // transparent or opaque groups as in OverSse2, and the arithmetic gives the same pixels: a
        // zero source leaves d * 255 / 255 = d, and an opaque one leaves only s.
        return _mm256_adds_epu8(s, _mm256_packus_epi16(dlo, dhi));
    });
}

SW3D_AVX2 void OverStraightAvx2(uint32_t* dst, const uint32_t* src, int n) {
    const __m256i zero = _mm256_setzero_si256(), k255 = _mm256_set1_epi16(255);
    // Marks the highest of every four 16-bit lanes, where the alpha of a widened pixel sits.
    const __m256i alphaLanes = _mm256_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0);
    EachVector(dst, src, n, [&](__m256i s, auto loadDst) {
        const __m256i d = loadDst();
        __m256i out[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i s16 = h ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
            const __m256i d16 = h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
            const __m256i a = SplatAlpha(s16);
            // Takes the source alpha as the factor for colour and 255 for alpha. Dividing by 255
            // later then yields source alpha plus the scaled destination alpha, as in the plain
            // version.
            const __m256i f = _mm256_blendv_epi8(a, k255, alphaLanes);
            // The factors of source and destination add up to 255 in the colour lanes, and in the
            // alpha lanes the sum is bounded by 255 * a + 255 * (255 - a), so no lane exceeds
            // 65025, the limit of Div255.
            out[h] = Div255(_mm256_add_epi16(_mm256_mullo_epi16(s16, f), _mm256_mullo_epi16(d16, _mm256_sub_epi16(k255, a))));
        }
        return _mm256_packus_epi16(out[0], out[1]);
    });
}

SW3D_AVX2 void AddAvx2(uint32_t* dst, const uint32_t* src, int n) {
    EachVector(dst, src, n, [](__m256i s, auto loadDst) { return _mm256_adds_epu8(s, loadDst()); });
}

SW3D_AVX2 void RevSubAvx2(uint32_t* dst, const uint32_t* src, int n) {
    // The destination is the first operand, giving destination minus source held at 0. Swapping
    // the operands would subtract the wrong way round.
    EachVector(dst, src, n, [](__m256i s, auto loadDst) { return _mm256_subs_epu8(loadDst(), s); });
}

SW3D_AVX2 void FillAvx2(uint32_t* dst, uint32_t color, int n) {
    const __m256i c = _mm256_set1_epi32(static_cast<int>(color));
    int i = 0;
    for (; i + 8 <= n; i += 8) Store(dst + i, c);
    // Up to seven pixels are left for the SSE2 version, which passes its own remainder on to the
    // plain one. A row of 15 is filled as 8 + 4 + 3.
    if (i < n) Sse2Kernels().fill(dst + i, color, n - i);
}

SW3D_AVX2 void ModulateAvx2(uint32_t* out, const uint32_t* src, uint32_t color, int n) {
    const __m256i zero = _mm256_setzero_si256();
    // The low unpack works per 128-bit half, and each half holds copies of the same colour, so c16
    // carries it widened for four pixels and fits both lo and hi.
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(color)), zero);
    // out is written whole: the blend's dst only names where each result goes.
    EachVector(out, src, n, [&](__m256i s, auto) {
        const __m256i lo = Div255(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, zero), c16));
        const __m256i hi = Div255(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, zero), c16));
        return _mm256_packus_epi16(lo, hi);
    });
}

// Builds the factor pair for one blend stage: 256 - w in the low four lanes and w in the high
// four. For w = 64 that is 192 and 64, and for w = 0 the 256 leaves the first input unchanged.
SW3D_AVX2 inline __m128i Weights(int w) {
    const __m128i v = _mm_set1_epi16(static_cast<short>(w));
    return _mm_unpacklo_epi64(_mm_sub_epi16(_mm_set1_epi16(256), v), v);
}

// Two pixels at once, one in each 128-bit lane; the arithmetic is the one-pixel formula.
SW3D_AVX2 void BilinearAvx2(uint32_t* out, const TexelSource& t, int32_t u, int32_t v, int32_t du, int32_t dv, int n) {
    const __m256i zero = _mm256_setzero_si256(), k128 = _mm256_set1_epi16(128);
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const int32_t qu0 = (u + 128) >> 8, qv0 = (v + 128) >> 8;
        // The second pixel's position is one step ahead of the first. Both are computed before u
        // and v move on by two steps.
        const int32_t qu1 = (u + du + 128) >> 8, qv1 = (v + dv + 128) >> 8;
        u += 2 * du;
        v += 2 * dv;
        // _mm256_set_m128i takes the high half first, so the later pixel is written first. The
        // weights below follow the same order, and a mismatch would blend one pixel's texels with
        // the other's weights.
        const __m256i tex = _mm256_set_m128i(TexelQuad(t, qu1 >> 8, qv1 >> 8), TexelQuad(t, qu0 >> 8, qv0 >> 8));
        const __m256i fx = _mm256_set_m128i(Weights(qu1 & 255), Weights(qu0 & 255));
        const __m256i fy = _mm256_set_m128i(Weights(qv1 & 255), Weights(qv0 & 255));
        const __m256i top = _mm256_mullo_epi16(_mm256_unpacklo_epi8(tex, zero), fx);
        const __m256i bottom = _mm256_mullo_epi16(_mm256_unpackhi_epi8(tex, zero), fx);
        // Adds left and right texels for both rows of each pixel. The unpacks don't cross the
        // 128-bit halves, so the two pixels never mix.
        __m256i h = _mm256_add_epi16(_mm256_unpacklo_epi64(top, bottom), _mm256_unpackhi_epi64(top, bottom));
        // Rounds to 8 bits before the vertical stage, as the one-pixel version does. Keeping more
        // precision here would change the result.
        h = _mm256_srli_epi16(_mm256_add_epi16(h, k128), 8);
        __m256i r = _mm256_mullo_epi16(h, fy);
        r = _mm256_add_epi16(r, _mm256_unpackhi_epi64(r, r));
        r = _mm256_srli_epi16(_mm256_add_epi16(r, k128), 8);
        const __m256i packed = _mm256_packus_epi16(r, r);
        // After packing, each half carries its finished pixel in its lowest 32 bits, so one comes
        // from the low half and one from the high half.
        out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(packed)));
        out[i + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)));
    }
    // An odd n leaves one pixel. By now u and v have advanced to exactly that pixel, so they are
    // passed on without an offset.
    if (i < n) Sse2Kernels().bilinear(out + i, t, u, v, du, dv, n - i);
}

SW3D_AVX2 void PlaneRowAvx2(float* out, double c, double dx, double dyy, int x0, int n) {
    if (dx == 0.0 && x0 >= 0) {  // every pixel computes the same value, as in the other versions
        Sse2Kernels().planeRow(out, c, dx, dyy, x0, n);
        return;
    }
    const __m256d vc = _mm256_set1_pd(c), vdx = _mm256_set1_pd(dx), vdyy = _mm256_set1_pd(dyy);
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        // Positions are counted in integers from x0 + i, not accumulated in floating point, so
        // each pixel's value doesn't depend on how the row is divided.
        const __m256i x = _mm256_add_epi32(_mm256_set1_epi32(x0 + i), step);
        const __m256d xa = _mm256_cvtepi32_pd(_mm256_castsi256_si128(x));
        const __m256d xb = _mm256_cvtepi32_pd(_mm256_extracti128_si256(x, 1));
        // Multiplication and addition are kept as separate steps. A fused multiply-add would round
        // once instead of twice and could differ from the plain version in the last bit.
        const __m128 a = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(vc, _mm256_mul_pd(vdx, xa)), vdyy));
        const __m128 b = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_add_pd(vc, _mm256_mul_pd(vdx, xb)), vdyy));
        // The high half comes first in this call, so b, with the later four pixels, precedes a.
        _mm256_storeu_ps(out + i, _mm256_set_m128(b, a));
    }
    if (i < n) Sse2Kernels().planeRow(out + i, c, dx, dyy, x0 + i, n - i);
}

SW3D_AVX2 void UnitColorAvx2(float* out, const float* in, int n) {
    const __m256 k255 = _mm256_set1_ps(255.0f), zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_div_ps(_mm256_loadu_ps(in + i), k255);
        // The ordered comparison is false for NaN, so the blend keeps it, here and in the test
        // against zero. Min and max instructions would choose by operand order instead.
        v = _mm256_blendv_ps(v, one, _mm256_cmp_ps(one, v, _CMP_LT_OS));
        v = _mm256_blendv_ps(v, zero, _mm256_cmp_ps(v, zero, _CMP_LT_OS));
        _mm256_storeu_ps(out + i, v);
    }
    if (i < n) Sse2Kernels().unitColor(out + i, in + i, n - i);
}

SW3D_AVX2 inline __m256i UnitToByte8(__m256 v) {
    const __m256 x = _mm256_mul_ps(v, _mm256_set1_ps(255.0f));
    const __m256i whole = _mm256_cvttps_epi32(x);
    const __m256 up = _mm256_cmp_ps(_mm256_sub_ps(x, _mm256_cvtepi32_ps(whole)), _mm256_set1_ps(0.5f), _CMP_GE_OS);
    // The mask counts as -1 where the fraction is at least a half, so subtracting it rounds up.
    // For v = 0.25, x is 63.75, whole is 63 and the result 64.
    __m256i r = _mm256_sub_epi32(whole, _mm256_castps_si256(up));
    // Sets zero, negative and NaN inputs to 0, since the comparison holds only for values above
    // zero.
    r = _mm256_and_si256(r, _mm256_castps_si256(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OS)));
    const __m256 full = _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_GE_OS);
    // Values of 1 and above become 255 last of all, replacing whatever the conversion gave for
    // numbers outside the integer range.
    return _mm256_blendv_epi8(r, _mm256_set1_epi32(255), _mm256_castps_si256(full));
}

SW3D_AVX2 void PackColorAvx2(uint32_t* out, const float* const rgba[4], int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i r = UnitToByte8(_mm256_loadu_ps(rgba[0] + i)), g = UnitToByte8(_mm256_loadu_ps(rgba[1] + i));
        const __m256i b = UnitToByte8(_mm256_loadu_ps(rgba[2] + i)), a = UnitToByte8(_mm256_loadu_ps(rgba[3] + i));
        const __m256i p = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(a, 24), _mm256_slli_epi32(r, 16)),
                                          _mm256_or_si256(_mm256_slli_epi32(g, 8), b));
        Store(out + i, p);
    }
    if (i < n) {
        // Each plane is its own array, so all four pointers have to skip the pixels already
        // packed.
        const float* const rest[4] = {rgba[0] + i, rgba[1] + i, rgba[2] + i, rgba[3] + i};
        Sse2Kernels().packColor(out + i, rest, n - i);
    }
}

SW3D_AVX2 void UnpackColorAvx2(float* const rgba[4], const uint32_t* in, int n) {
    const __m256i mask = _mm256_set1_epi32(0xFF);
    const __m256 unit = _mm256_set1_ps(kUnitPerByte);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i p = Load(in + i);
        _mm256_storeu_ps(rgba[0] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 16), mask)), unit));
        _mm256_storeu_ps(rgba[1] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(p, 8), mask)), unit));
        _mm256_storeu_ps(rgba[2] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_and_si256(p, mask)), unit));
        // Alpha needs no mask: the logical shift by 24 already fills the upper bits with zeros.
        _mm256_storeu_ps(rgba[3] + i, _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(p, 24)), unit));
    }
    if (i < n) {
        float* const rest[4] = {rgba[0] + i, rgba[1] + i, rgba[2] + i, rgba[3] + i};
        Sse2Kernels().unpackColor(rest, in + i, n - i);
    }
}

SW3D_AVX2 bool OnTexelCentresAvx2(const float* u, const float* v, int n, float w, float h, int x0, int y0) {
    const __m256 vw = _mm256_set1_ps(w), vh = _mm256_set1_ps(h), half = _mm256_set1_ps(0.5f);
    const __m256 slack = _mm256_set1_ps(kTexelCentreSlack), sign = _mm256_set1_ps(-0.0f);
    const __m256 cy = _mm256_set1_ps(static_cast<float>(y0) + 0.5f);
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    // Starts as all true, so a span shorter than eight leaves the answer entirely to the SSE2
    // check below.
    __m256 ok = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 cx = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(x0 + i), step)), half);
        const __m256 du = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(u + i), vw), cx));
        const __m256 dv = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(v + i), vh), cy));
        // Failures accumulate without leaving the loop early. Once a lane is false it stays false,
        // and NaN makes it false as well.
        ok = _mm256_and_ps(ok, _mm256_and_ps(_mm256_cmp_ps(du, slack, _CMP_LT_OQ), _mm256_cmp_ps(dv, slack, _CMP_LT_OQ)));
    }
    // The tail is checked only if the whole vectors passed. It gets x0 + i so that its pixel
    // centres continue where the loop stopped.
    return _mm256_movemask_ps(ok) == 0xFF && Sse2Kernels().onTexelCentres(u + i, v + i, n - i, w, h, x0 + i, y0);
}

// The texel fetches dominate general reads; the SSE2 version serves.
void SampleAtAvx2(uint32_t* out, const TexelSource& t, const float* u, const float* v, int n) {
    Sse2Kernels().sampleAt(out, t, u, v, n);
}

// EachRow compiled for AVX2, so that the AVX2 row kernel can be inlined into it.
template <void (*Row)(uint32_t*, const uint32_t*, int)>
SW3D_AVX2 __attribute__((flatten)) void EachRowAvx2(uint32_t* dst, ptrdiff_t dstPitch, const uint32_t* src, ptrdiff_t srcPitch, int n, int rows) {
    for (int r = 0; r < rows; ++r) {
        Row(dst, src, n);
        // The pitch is in bytes, so the pointer is moved as a byte pointer. It is signed, and a
        // negative pitch walks the rows in the opposite direction.
        dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + dstPitch);
        src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + srcPitch);
    }
}

// Filled by position in the field order of Kernels, with 8 as the number of floats per vector. The
// row versions use EachRowAvx2 and not the shared EachRow, which is built without this target.
const Kernels kAvx2{"avx2", OverAvx2, OverStraightAvx2, AddAvx2, RevSubAvx2, FillAvx2, ModulateAvx2, BilinearAvx2,
                    8, PlaneRowAvx2, UnitColorAvx2, PackColorAvx2, UnpackColorAvx2, OnTexelCentresAvx2,
                    SampleAtAvx2, EachRowAvx2<OverAvx2>, EachRowAvx2<OverStraightAvx2>, EachRowAvx2<AddAvx2>,
                    EachRowAvx2<RevSubAvx2>};

}  // namespace
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

const Kernels* Avx2Kernels() {
    // Asks the processor once and remembers the answer. The null returned otherwise is what keeps
    // these functions from being called where their instructions would be illegal, so a caller has
    // to test it first.
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported ? &kAvx2 : nullptr;
}

}  // namespace platform::sw3d
