#pragma once
#include <cstdint>

#include "platform/sw3d/Kernels.h"
#include "platform/sw3d/Rasterizer.h"

// What happens to one pixel once it is covered: texture reads, the stage combiner, pixel programs,
// stencil and blending. The plain functions here define the results; the row kernels reproduce them.
namespace platform::sw3d {

// The row kernel a blend state amounts to, or Generic.
BlendKind KindOf(const RasterState& s);
uint32_t BlendReference(const RasterState& s, uint32_t src, uint32_t dst);
void BlendRun(const Kernels& k, BlendKind kind, const RasterState& s, uint32_t* dst, const uint32_t* src, int n);
RowsKernel KernelFor(BlendKind kind, const Kernels& k);  // null for Generic
// The blend of texels drawn in one colour: "over" a source whose alpha is 255 everywhere (opaque
// texels, a colour of alpha 255) gives exactly the source, so it is a copy.
BlendKind TexelBlendKind(BlendKind kind, bool opaqueTexels, uint32_t color);

// True when the stages compute diffuse x texture0 x texture1.
bool IsProductCombiner(const RasterState& s);

// Bilinear read at 16.16 texel coordinates, weights rounded to 1/256.
uint32_t SampleReference(const Surface& t, bool wrapU, bool wrapV, int64_t u, int64_t v);

// Fixed-point values of one pixel: texel coordinates (16.16) and colour channels (8.16, r g b a).
struct PixelValues {
    int64_t u[kMaxTextureStages], v[kMaxTextureStages];
    int64_t color[4];
};
uint32_t ShadeReference(const RasterState& s, const PixelValues& p, bool constColor, uint32_t color);
uint32_t RunPixelProgram(const RasterState& s, const float attr[kAttrCount], int x, int y);
// The same for n pixels along a row (n <= kProgramChunk), attr[a][i] for pixel x + i; gives exactly
// what RunPixelProgram gives pixel by pixel. Only the attributes the program reads need be given; where
// bit a of flat is set, attribute a is the same for all n and only attr[a][0] is given.
inline constexpr int kProgramChunk = 256;
void RunPixelProgramSpan(const RasterState& s, const float* const attr[kAttrCount], uint32_t flat, int x, int y, int n,
                         uint32_t* out);
uint32_t PackAttrColor(const float a[kAttrCount]);

bool StencilPasses(uint32_t func, uint32_t ref, uint32_t value);
uint8_t StencilApply(uint32_t op, uint8_t value, uint32_t ref, uint32_t writeMask);

}  // namespace platform::sw3d
