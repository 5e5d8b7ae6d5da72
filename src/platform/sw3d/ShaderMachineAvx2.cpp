// The shader machine eight lanes at a time, compiled for AVX2 only and chosen at run time.
#include <immintrin.h>

#include "platform/sw3d/ShaderCode.h"

// Raises the target of one function at a time. An F8 method without it would not build for a lower
// base target, since the AVX intrinsics can only be inlined into a function that has their target.
#define SW3D_LANES __attribute__((target("avx2")))
#include "platform/sw3d/ShaderLanes.h"

namespace platform::sw3d {
namespace {

struct F8 {
    static constexpr int kWidth = 8;
    __m256 v;

    SW3D_LANES static F8 Load(const float* p) { return {_mm256_loadu_ps(p)}; }
    SW3D_LANES void Store(float* p) const { _mm256_storeu_ps(p, v); }
    SW3D_LANES static F8 Splat(float f) { return {_mm256_set1_ps(f)}; }

    SW3D_LANES friend F8 operator+(F8 a, F8 b) { return {_mm256_add_ps(a.v, b.v)}; }
    SW3D_LANES friend F8 operator-(F8 a, F8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
    SW3D_LANES friend F8 operator*(F8 a, F8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
    SW3D_LANES friend F8 operator/(F8 a, F8 b) { return {_mm256_div_ps(a.v, b.v)}; }
    SW3D_LANES static F8 Min(F8 a, F8 b) { return {_mm256_min_ps(a.v, b.v)}; }
    SW3D_LANES static F8 Max(F8 a, F8 b) { return {_mm256_max_ps(a.v, b.v)}; }
    SW3D_LANES static F8 Less(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OS)}; }
    SW3D_LANES static F8 LessEqual(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_LE_OS)}; }
    SW3D_LANES static F8 Equal(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_EQ_OQ)}; }
    // The unordered predicate is true when either side is NaN, as != and _mm_cmpneq_ps are. An
    // ordered one would make NaN differ from the narrower widths.
    SW3D_LANES static F8 NotEqual(F8 a, F8 b) { return {_mm256_cmp_ps(a.v, b.v, _CMP_NEQ_UQ)}; }
    // blendv takes its second operand where the top bit of the mask lane is set, hence b before a.
    // This equals the bitwise pick of F1 and F4 only while masks are all ones or all zeros.
    SW3D_LANES static F8 Select(F8 m, F8 a, F8 b) { return {_mm256_blendv_ps(b.v, a.v, m.v)}; }
    SW3D_LANES static F8 And(F8 a, F8 b) { return {_mm256_and_ps(a.v, b.v)}; }
    SW3D_LANES static F8 Or(F8 a, F8 b) { return {_mm256_or_ps(a.v, b.v)}; }
    SW3D_LANES static F8 Xor(F8 a, F8 b) { return {_mm256_xor_ps(a.v, b.v)}; }
    SW3D_LANES static F8 Sqrt(F8 a) { return {_mm256_sqrt_ps(a.v)}; }
    SW3D_LANES static F8 Truncate(F8 a) { return {_mm256_cvtepi32_ps(_mm256_cvttps_epi32(a.v))}; }
    SW3D_LANES static F8 Mantissa(F8 a) {
        const __m256i bits = _mm256_castps_si256(a.v);
        return {_mm256_castsi256_ps(
            _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007FFFFF)), _mm256_set1_epi32(0x3F800000)))};
    }
    SW3D_LANES static F8 Exponent(F8 a) {
        const __m256i e = _mm256_and_si256(_mm256_srli_epi32(_mm256_castps_si256(a.v), 23), _mm256_set1_epi32(0xFF));
        return {_mm256_cvtepi32_ps(_mm256_sub_epi32(e, _mm256_set1_epi32(127)))};
    }
    // Has the same range as F1::Pow2: whole i from -126 to 127 gives exact powers.
    SW3D_LANES static F8 Pow2(F8 i) {
        return {_mm256_castsi256_ps(
            _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(i.v), _mm256_set1_epi32(127)), 23))};
    }
};

}  // namespace

using ShaderOpsRunner = void (*)(const ShaderCode& code, float* const* slot, int valid, const TextureSampler* sampler);

// Carries no AVX2 target itself, as it only hands out an address; calling the function behind that
// address needs the processor to have AVX2.
ShaderOpsRunner ShaderOpsAvx2() { return RunShaderOps<F8, kSpanLanes>; }

}  // namespace platform::sw3d
