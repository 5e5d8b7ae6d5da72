#pragma once
#include <cstdint>

#include "platform/sw3d/RefCounted.h"

// The programmable stages. A compiler elsewhere turns shader text into these; the device only runs them.
namespace platform::sw3d {

inline constexpr int kShaderConstantCount = 32;
using ShaderConstants = float[kShaderConstantCount][4];

// What one vertex brings in: untransformed position, optional normal, diffuse (0..1, in a, r, g, b
// order as stored: x = red, y = green, z = blue, w = alpha) and two texture coordinate sets.
struct VertexInput {
    float position[3];
    float normal[3];
    float diffuse[4];
    float tex[2][2];
};

struct VertexOutput {
    float position[4];  // clip space
    float diffuse[4];
    float tex[2][2];
};

class VertexProgram : public RefCounted {
public:
    virtual void Run(const VertexInput& in, const ShaderConstants& constants, VertexOutput& out) const = 0;
};

// Bilinear reads of the textures bound to the stages, in 0..1 rgba.
class TextureSampler {
public:
    virtual void Sample(int stage, float u, float v, float rgba[4]) const = 0;
    // n reads at once; lane i must equal Sample(stage, u[i], v[i]) bit for bit.
    virtual void SampleSpan(int stage, const float* u, const float* v, int n, float* const rgba[4]) const {
        for (int i = 0; i < n; ++i) {
            float p[4];
            Sample(stage, u[i], v[i], p);
            for (int c = 0; c < 4; ++c) rgba[c][i] = p[c];
        }
    }

protected:
    ~TextureSampler() = default;
};

struct PixelInput {
    float diffuse[4];  // rgba 0..1
    float tex[2][2];
    float x, y;  // pixel position
};

// Which inputs a pixel program reads: the rasterizer interpolates only those.
enum PixelInputBits : uint32_t {
    kReadsDiffuse = 1,
    kReadsTex0 = 2,
    kReadsTex1 = 4,
    kReadsAllInputs = 7,
};

// count pixels of one row as arrays, one per input: pixel i is (x + i, y). An input the program does
// not read may be null.
struct PixelSpan {
    int count = 0;
    int x = 0, y = 0;
    const float* diffuse[4] = {};
    const float* tex[2][2] = {};
    // Bit i set: input i (diffuse r, g, b, a, then u, v of each stage) has one value for every pixel,
    // and only [0] of its array is given.
    uint32_t same = 0;
    int vectorWidth = 0;  // floats per vector the device's kernels use (1, 4, 8); 0: the program picks
};

class PixelProgram : public RefCounted {
public:
    // Writes the pixel's rgba in 0..1; values outside are clamped.
    virtual void Run(const PixelInput& in, const ShaderConstants& constants, const TextureSampler& sampler,
                     float rgba[4]) const = 0;
    // Every pixel of a span into rgba[channel][i]. Must give exactly what Run gives pixel by pixel:
    // the device takes whichever path is cheaper.
    virtual void RunSpan(const PixelSpan& in, const ShaderConstants& constants, const TextureSampler& sampler,
                         float* const rgba[4]) const {
        auto at = [&](const float* a, int input, int i) {
            return a ? a[(in.same >> input) & 1 ? 0 : i] : 0.0f;
        };
        for (int i = 0; i < in.count; ++i) {
            PixelInput p{};
            for (int c = 0; c < 4; ++c) p.diffuse[c] = at(in.diffuse[c], c, i);
            for (int k = 0; k < 2; ++k)
                for (int c = 0; c < 2; ++c) p.tex[k][c] = at(in.tex[k][c], 4 + 2 * k + c, i);
            p.x = static_cast<float>(in.x + i);
            p.y = static_cast<float>(in.y);
            float out[4];
            Run(p, constants, sampler, out);
            for (int c = 0; c < 4; ++c) rgba[c][i] = out[c];
        }
    }
    virtual uint32_t Reads() const { return kReadsAllInputs; }
};

}  // namespace platform::sw3d
