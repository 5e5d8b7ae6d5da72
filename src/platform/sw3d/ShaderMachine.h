#pragma once
#include "platform/sw3d/Programs.h"
#include "platform/sw3d/ShaderCode.h"

// Runs compiled shader code: one lane at a time (the reference), or spans of lanes in vectors of 1, 4
// or 8 floats. Every width performs the same float operations in the same order, so all agree bit for
// bit; the width only changes how many lanes one instruction covers.
namespace platform::sw3d {

// One pixel or vertex. inputs by ShaderInput; outputs receives code.outputs.size() values.
void RunShaderOnce(const ShaderCode& code, const float inputs[kShaderInputCount], const ShaderConstants& constants,
                   const TextureSampler* sampler, float* outputs);

// n lanes. inputs[i] holds n values of input i (null for inputs the code does not read), or one
// value for all lanes where bit i of same is set; outputs[o] receives n values. width 0 picks the
// widest this processor runs; a width it lacks falls back.
void RunShaderSpan(const ShaderCode& code, const float* const inputs[kShaderInputCount], uint32_t same, int n,
                   const ShaderConstants& constants, const TextureSampler& sampler, float* const* outputs, int width);

// One operation on single values, exactly as the machine computes it; the compiler folds literals with it.
float FoldShaderOp(ShaderOpCode code, float a, float b, float c);

}  // namespace platform::sw3d
