#pragma once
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

protected:
    ~TextureSampler() = default;
};

struct PixelInput {
    float diffuse[4];  // rgba 0..1
    float tex[2][2];
    float x, y;  // pixel position
};

class PixelProgram : public RefCounted {
public:
    // Writes the pixel's rgba in 0..1; values outside are clamped.
    virtual void Run(const PixelInput& in, const ShaderConstants& constants, const TextureSampler& sampler,
                     float rgba[4]) const = 0;
};

}  // namespace platform::sw3d
