/*
 * Runs compiled shader code over one lane or over a span of lanes. Both entry points build a table
 * of slot pointers, inputs first, then uniforms, then everything else, pass it to an instance of
 * RunShaderOps and copy the output slots back to the caller. The instance depends on a lane type,
 * F1 or F4 here, or on the AVX2 runner reached by pointer. F1 copies the edge cases of the SSE
 * instructions so that results keep the same bits. Working memory is thread_local and reused from
 * call to call.
 */
#include "platform/sw3d/ShaderMachine.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "platform/sw3d/Kernels.h"

#define SW3D_LANES
#include "platform/sw3d/ShaderLanes.h"

namespace platform::sw3d {

// The AVX2 width lives in its own file, compiled for that processor; null when this one lacks it.
using ShaderOpsRunner = void (*)(const ShaderCode& code, float* const* slot, int valid, const TextureSampler* sampler);
ShaderOpsRunner ShaderOpsAvx2();

namespace {

// One lane: the reference every vector width reproduces.
struct F1 {
    static constexpr int kWidth = 1;
    float v;

    static F1 Load(const float* p) { return {*p}; }
    void Store(float* p) const { *p = v; }
    static F1 Splat(float f) { return {f}; }
    static uint32_t Bits(F1 x) { return std::bit_cast<uint32_t>(x.v); }
    static F1 FromBits(uint32_t b) { return {std::bit_cast<float>(b)}; }
    // True is all ones and false all zeros, the patterns the SSE comparisons give, so masks can be
    // combined with And, Or and Xor and used by Select. All ones read as a float is a NaN, so test
    // a mask by its bits, not by comparing it.
    static F1 Mask(bool on) { return FromBits(on ? ~0u : 0u); }

    friend F1 operator+(F1 a, F1 b) { return {a.v + b.v}; }
    friend F1 operator-(F1 a, F1 b) { return {a.v - b.v}; }
    friend F1 operator*(F1 a, F1 b) { return {a.v * b.v}; }
    friend F1 operator/(F1 a, F1 b) { return {a.v / b.v}; }
    // Returns b on a tie or when either side is NaN, as minps does: Min(NaN, 2) is 2 and Min(2,
    // NaN) is NaN. std::min would return a there and disagree with the vector widths. Max follows
    // the same rule.
    static F1 Min(F1 a, F1 b) { return a.v < b.v ? a : b; }
    static F1 Max(F1 a, F1 b) { return a.v > b.v ? a : b; }
    static F1 Less(F1 a, F1 b) { return Mask(a.v < b.v); }
    static F1 LessEqual(F1 a, F1 b) { return Mask(a.v <= b.v); }
    static F1 Equal(F1 a, F1 b) { return Mask(a.v == b.v); }
    static F1 NotEqual(F1 a, F1 b) { return Mask(a.v != b.v); }
    static F1 Select(F1 m, F1 a, F1 b) { return FromBits((Bits(m) & Bits(a)) | (~Bits(m) & Bits(b))); }
    static F1 And(F1 a, F1 b) { return FromBits(Bits(a) & Bits(b)); }
    static F1 Or(F1 a, F1 b) { return FromBits(Bits(a) | Bits(b)); }
    static F1 Xor(F1 a, F1 b) { return FromBits(Bits(a) ^ Bits(b)); }
    static F1 Sqrt(F1 a) { return {_mm_cvtss_f32(_mm_sqrt_ss(_mm_set_ss(a.v)))}; }
    static F1 Truncate(F1 a) {
        return {static_cast<float>(_mm_cvttss_si32(_mm_set_ss(a.v)))};  // 0x80000000 when out of range, as the vectors give
    }
    // Keeps the 23 fraction bits and forces a positive sign and exponent 0, so the result lies in
    // [1, 2): 10 = 1.25 * 2^3 gives 1.25, and 0 gives 1.
    static F1 Mantissa(F1 a) { return FromBits((Bits(a) & 0x007FFFFFu) | 0x3F800000u); }
    // For 10 the exponent field is 130, so the result is 3. The mask drops the sign bit. Zero and
    // denormals give -127, infinities and NaN give 128.
    static F1 Exponent(F1 a) { return {static_cast<float>(static_cast<int>((Bits(a) >> 23) & 0xFF) - 127)}; }
    // Writes i + 127 into the exponent field: 3 gives 130 and so 8.0. Holds for whole i from -126
    // to 127; -127 gives 0, 128 gives infinity, and below -127 the sum turns negative and spoils
    // the sign bit.
    static F1 Pow2(F1 i) { return FromBits(static_cast<uint32_t>(static_cast<int>(i.v) + 127) << 23); }
};

struct F4 {
    static constexpr int kWidth = 4;
    __m128 v;

    // Unaligned, because a slot may point straight into a caller's array at any float.
    static F4 Load(const float* p) { return {_mm_loadu_ps(p)}; }
    void Store(float* p) const { _mm_storeu_ps(p, v); }
    static F4 Splat(float f) { return {_mm_set1_ps(f)}; }

    friend F4 operator+(F4 a, F4 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend F4 operator-(F4 a, F4 b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend F4 operator*(F4 a, F4 b) { return {_mm_mul_ps(a.v, b.v)}; }
    friend F4 operator/(F4 a, F4 b) { return {_mm_div_ps(a.v, b.v)}; }
    static F4 Min(F4 a, F4 b) { return {_mm_min_ps(a.v, b.v)}; }
    static F4 Max(F4 a, F4 b) { return {_mm_max_ps(a.v, b.v)}; }
    static F4 Less(F4 a, F4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
    static F4 LessEqual(F4 a, F4 b) { return {_mm_cmple_ps(a.v, b.v)}; }
    static F4 Equal(F4 a, F4 b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
    static F4 NotEqual(F4 a, F4 b) { return {_mm_cmpneq_ps(a.v, b.v)}; }
    // Picks bit by bit, so each mask lane has to be all ones or all zeros; a partial mask would
    // mix the bits of a and b.
    static F4 Select(F4 m, F4 a, F4 b) { return {_mm_or_ps(_mm_and_ps(m.v, a.v), _mm_andnot_ps(m.v, b.v))}; }
    static F4 And(F4 a, F4 b) { return {_mm_and_ps(a.v, b.v)}; }
    static F4 Or(F4 a, F4 b) { return {_mm_or_ps(a.v, b.v)}; }
    static F4 Xor(F4 a, F4 b) { return {_mm_xor_ps(a.v, b.v)}; }
    static F4 Sqrt(F4 a) { return {_mm_sqrt_ps(a.v)}; }
    static F4 Truncate(F4 a) { return {_mm_cvtepi32_ps(_mm_cvttps_epi32(a.v))}; }
    static F4 Mantissa(F4 a) {
        const __m128i bits = _mm_castps_si128(a.v);
        return {_mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007FFFFF)), _mm_set1_epi32(0x3F800000)))};
    }
    static F4 Exponent(F4 a) {
        const __m128i e = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(a.v), 23), _mm_set1_epi32(0xFF));
        return {_mm_cvtepi32_ps(_mm_sub_epi32(e, _mm_set1_epi32(127)))};
    }
    static F4 Pow2(F4 i) {
        return {_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(_mm_cvttps_epi32(i.v), _mm_set1_epi32(127)), 23))};
    }
};

// Scratch of one thread: slot lanes and the pointer table. Each band thread has its own. The
// compiler's limit on operations bounds it: every slot is an input, an operand an operation reads or
// a result, a few per operation at most, at 512 bytes each.
struct SpanScratch {
    struct alignas(32) Block {
        float lanes[kSpanLanes];
    };
    std::vector<Block> blocks;
    std::vector<float*> slots;
};

SpanScratch& Scratch() {
    thread_local SpanScratch scratch;
    return scratch;
}

// A negative reg means the value travels with the code itself; constants must not be indexed with
// it.
float UniformValue(const ShaderUniform& u, const ShaderConstants& constants) {
    return u.reg < 0 ? u.value : constants[u.reg][u.component];
}

// The processor is tested once, on the first call. Width 0 and widths from 8 up take AVX2 where it
// exists; otherwise any width but 1 ends up with four lanes.
ShaderOpsRunner RunnerOf(int width) {
    static const ShaderOpsRunner avx2 = Avx2Kernels() ? ShaderOpsAvx2() : nullptr;
    if ((width == 0 || width >= 8) && avx2) return avx2;
    if (width == 1) return RunShaderOps<F1, kSpanLanes>;
    return RunShaderOps<F4, kSpanLanes>;
}

}  // namespace

void RunShaderOnce(const ShaderCode& code, const float inputs[kShaderInputCount], const ShaderConstants& constants,
                   const TextureSampler* sampler, float* outputs) {
    thread_local std::vector<float> values;
    thread_local std::vector<float*> slots;
    values.assign(static_cast<size_t>(code.slotCount), 0.0f);
    slots.resize(values.size());
    // assign may have moved the storage, so the pointers are taken again after it on every call.
    for (size_t i = 0; i < values.size(); ++i) slots[i] = &values[i];
    const size_t nIn = code.inputs.size();
    for (size_t i = 0; i < nIn; ++i) values[i] = inputs[code.inputs[i]];
    for (size_t i = 0; i < code.uniforms.size(); ++i) values[nIn + i] = UniformValue(code.uniforms[i], constants);
    RunShaderOps<F1, 1>(code, slots.data(), 1, sampler);
    for (size_t o = 0; o < code.outputs.size(); ++o) outputs[o] = values[code.outputs[o]];
}

void RunShaderSpan(const ShaderCode& code, const float* const inputs[kShaderInputCount], uint32_t same, int n,
                   const ShaderConstants& constants, const TextureSampler& sampler, float* const* outputs, int width) {
    if (n <= 0) return;
    SpanScratch& s = Scratch();
    const size_t nIn = code.inputs.size(), nUni = code.uniforms.size();
    // Blocks: one per slot that is not an input, plus padded copies of the inputs for a short last piece.
    s.blocks.resize(static_cast<size_t>(code.slotCount) + nIn);
    s.slots.resize(static_cast<size_t>(code.slotCount));
    // Taken after blocks has its final size, since growing it would leave these pointers dangling.
    // Input slots are pointed further down.
    for (size_t i = nIn; i < s.slots.size(); ++i) s.slots[i] = s.blocks[i].lanes;
    for (size_t i = 0; i < nUni; ++i) std::fill_n(s.blocks[nIn + i].lanes, kSpanLanes, UniformValue(code.uniforms[i], constants));
    // An input with one value for all lanes is laid out once, like a uniform.
    uint32_t spread = 0;
    for (size_t i = 0; i < nIn; ++i) {
        const float* src = inputs[code.inputs[i]];
        if (!src || !((same >> code.inputs[i]) & 1)) continue;
        float* block = s.blocks[static_cast<size_t>(code.slotCount) + i].lanes;
        std::fill_n(block, kSpanLanes, src[0]);
        s.slots[i] = block;
        // Bits of spread count positions in code.inputs, while bits of same count input numbers:
        // with code.inputs = {5, 2}, bit 2 of same sets bit 1 of spread.
        spread |= 1u << i;
    }
    const ShaderOpsRunner run = RunnerOf(width);
    for (int start = 0; start < n; start += kSpanLanes) {
        const int valid = std::min(kSpanLanes, n - start);
        for (size_t i = 0; i < nIn; ++i) {
            if ((spread >> i) & 1) continue;
            const float* src = inputs[code.inputs[i]];
            // Only a full piece is read in place. A shorter one is copied and padded, since a
            // vector load at its end could reach past the caller's array.
            if (src && valid == kSpanLanes) {
                s.slots[i] = const_cast<float*>(src + start);  // read only: no operation writes an input slot
            } else {
                float* pad = s.blocks[static_cast<size_t>(code.slotCount) + i].lanes;
                const int have = src ? valid : 0;  // an input nobody supplied reads 0
                if (src) std::copy_n(src + start, valid, pad);
                std::fill(pad + have, pad + kSpanLanes, 0.0f);
                s.slots[i] = pad;
            }
        }
        run(code, s.slots.data(), valid, &sampler);
        // Copies the valid lanes only, so results computed from padding never reach the caller.
        for (size_t o = 0; o < code.outputs.size(); ++o) std::copy_n(s.slots[code.outputs[o]], valid, outputs[o] + start);
    }
}

float FoldShaderOp(ShaderOpCode code, float a, float b, float c) {
    return ApplyLanes(code, F1{a}, F1{b}, F1{c}).v;
}

}  // namespace platform::sw3d
