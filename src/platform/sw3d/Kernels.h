#pragma once
#include <cstddef>
#include <cstdint>

// Row kernels of the rasterizer. Each has a plain version (the reference) and vector versions picked at
// run time; all versions give the same bits.
namespace platform::sw3d {

struct TexelSource {
    const uint8_t* bits;
    int width, height, pitch;  // A8R8G8B8 texels
    bool wrapU, wrapV;         // otherwise clamp
};

// A row kernel over rows: row r of dst and of src lies r pitches (in bytes) after the first.
using RowsKernel = void (*)(uint32_t* dst, ptrdiff_t dstPitch, const uint32_t* src, ptrdiff_t srcPitch, int n, int rows);

struct Kernels {
    const char* name;
    // dst = src + dst * (255 - src alpha): premultiplied "over".
    void (*over)(uint32_t* dst, const uint32_t* src, int n);
    // colour: src * src alpha + dst * (255 - src alpha); alpha: as over. Straight-alpha source.
    void (*overStraight)(uint32_t* dst, const uint32_t* src, int n);
    void (*add)(uint32_t* dst, const uint32_t* src, int n);     // min(dst + src, 255)
    void (*revSub)(uint32_t* dst, const uint32_t* src, int n);  // max(dst - src, 0)
    void (*fill)(uint32_t* dst, uint32_t color, int n);
    void (*modulate)(uint32_t* out, const uint32_t* src, uint32_t color, int n);
    // Bilinear samples along an affine span; coordinates in 16.16 texel units (0 = centre of texel 0).
    void (*bilinear)(uint32_t* out, const TexelSource& tex, int32_t u, int32_t v, int32_t du, int32_t dv, int n);

    // For pixel programs, which work in floats.
    int floatWidth;  // floats per vector: programs run this many lanes per instruction
    // out[i] = float((c + dx * (x0 + i)) + dyy): an attribute plane along a row, in double as the
    // one-pixel path evaluates it (dyy is dy * y).
    void (*planeRow)(float* out, double c, double dx, double dyy, int x0, int n);
    // out[i] = clamp(in[i] / 255, 0, 1), NaN kept: interpolated diffuse as programs read it.
    void (*unitColor)(float* out, const float* in, int n);
    // Program results (0..1 floats per channel) to A8R8G8B8 with UnitToByte.
    void (*packColor)(uint32_t* out, const float* const rgba[4], int n);
    // A8R8G8B8 to floats per channel, each channel times 1 / 255 (as a float).
    void (*unpackColor)(float* const rgba[4], const uint32_t* in, int n);
    // True when every (u[i] w, v[i] h) lies within 1/1024 of (x0 + i + 0.5, y0 + 0.5), NaN never.
    bool (*onTexelCentres)(const float* u, const float* v, int n, float w, float h, int x0, int y0);
    // Bilinear reads at coordinates as programs give them (0..1 across the texture), each exactly the
    // device's one-pixel read.
    void (*sampleAt)(uint32_t* out, const TexelSource& tex, const float* u, const float* v, int n);

    // over, overStraight, add and revSub over rows: a sprite drawn 1:1 is one call, not one per row.
    RowsKernel overRows, overStraightRows, addRows, revSubRows;
};

// The rows version of a row kernel, with the row kernel inlined so that its set-up is not paid per row.
template <void (*Row)(uint32_t*, const uint32_t*, int)>
__attribute__((flatten)) void EachRow(uint32_t* dst, ptrdiff_t dstPitch, const uint32_t* src, ptrdiff_t srcPitch, int n, int rows) {
    for (int r = 0; r < rows; ++r) {
        Row(dst, src, n);
        dst = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(dst) + dstPitch);
        src = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(src) + srcPitch);
    }
}

inline constexpr float kUnitPerByte = 1.0f / 255;  // 255 of them make exactly 1
inline constexpr float kTexelCentreSlack = 1.0f / 1024;

const Kernels& ScalarKernels();
const Kernels& Sse2Kernels();
const Kernels* Avx2Kernels();  // null when the processor lacks AVX2
// The widest set this processor runs; CORVANE_SW3D_KERNELS=scalar|sse2|avx2 overrides it for measurements.
const Kernels& BestKernels();

// One texel with the sampler's addressing.
inline uint32_t FetchTexel(const TexelSource& t, int x, int y) {
    if (t.wrapU) {
        x %= t.width;
        if (x < 0) x += t.width;
    } else {
        x = x < 0 ? 0 : (x >= t.width ? t.width - 1 : x);
    }
    if (t.wrapV) {
        y %= t.height;
        if (y < 0) y += t.height;
    } else {
        y = y < 0 ? 0 : (y >= t.height ? t.height - 1 : y);
    }
    return reinterpret_cast<const uint32_t*>(t.bits + static_cast<size_t>(y) * t.pitch)[x];
}

}  // namespace platform::sw3d
