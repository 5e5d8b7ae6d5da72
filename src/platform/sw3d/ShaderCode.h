#pragma once
#include <cstdint>
#include <vector>

// The compiled form of one entry point: straight-line operations on scalar slots. A slot holds one
// float per lane (pixel or vertex); a vector value is several slots, so swizzles and write masks cost
// nothing at run time. The one-pixel and the span runs execute the same list with the same float
// operations, which is what makes them agree bit for bit.
namespace platform::sw3d {

using ShaderSlot = uint16_t;

enum class ShaderOpCode : uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    Min,  // a < b ? a : b
    Max,  // a > b ? a : b
    Neg,
    Abs,
    Sqrt,
    Floor,
    Pow,
    Less,       // masks: all bits set where true
    LessEqual,
    Equal,
    NotEqual,
    Select,  // a is a mask: a ? b : c
    Sample,  // dst, dst1..dst3 = rgba of texture stage 'stage' at (a, b)
    // Two operations in one pass, each rounded as on its own: the result of inner on (a, b) meets c
    // in outer, on the left (or the right when innerRight). inner and outer are Add, Sub or Mul.
    Pair,
    // (inner(a, b) ? c : e) with inner a comparison.
    CompareSelect,
};

struct ShaderOp {
    ShaderOpCode code;
    uint8_t stage = 0;
    ShaderSlot dst = 0, a = 0, b = 0, c = 0;
    ShaderSlot dst1 = 0, dst2 = 0, dst3 = 0;
    ShaderOpCode outer = ShaderOpCode::Add, inner = ShaderOpCode::Add;  // Pair, CompareSelect
    bool innerRight = false;
    ShaderSlot e = 0;  // CompareSelect
};

// Inputs a slot may read, in one numbering for both stages.
enum ShaderInput : uint8_t {
    kInDiffuseR, kInDiffuseG, kInDiffuseB, kInDiffuseA,
    kInTex0U, kInTex0V, kInTex1U, kInTex1V,
    kInPositionX, kInPositionY, kInPositionZ,
    kShaderInputCount,
};

// Outputs, in one numbering: a pixel entry fills the first four (rgba), a vertex entry all twelve.
enum ShaderOutput : uint8_t {
    kOutColorR, kOutColorG, kOutColorB, kOutColorA,
    kOutPositionX, kOutPositionY, kOutPositionZ, kOutPositionW,
    kOutTex0U, kOutTex0V, kOutTex1U, kOutTex1V,
    kShaderOutputCount,
};

// A slot whose value is the same for every lane: a literal, or one component of a constant register.
struct ShaderUniform {
    float value = 0.0f;
    int8_t reg = -1;  // -1: the literal value
    uint8_t component = 0;
};

// Slots [0, inputs) read inputs, the next uniforms.size() are uniforms, the rest hold results.
struct ShaderCode {
    std::vector<ShaderOp> ops;
    std::vector<ShaderInput> inputs;
    std::vector<ShaderUniform> uniforms;
    int slotCount = 0;
    std::vector<ShaderSlot> outputs;  // by ShaderOutput; 4 for a pixel entry, 12 for a vertex entry
};

}  // namespace platform::sw3d
