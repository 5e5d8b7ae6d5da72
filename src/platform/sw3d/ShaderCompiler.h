#pragma once
// The device's shader compiler: text in a subset of HLSL to the programs the device runs.
//
// The subset, in full (anything else is a compile error naming the line, what was found and what
// was expected):
//   Types        float, float2, float3, float4, float4x4 (values and globals); sampler2D (globals only).
//   Globals      `[uniform] type name [= default];` constants, set by name through the constant table.
//                A default is a constant expression or a brace list `{1, 0, 0, 1}`; without one the
//                constant is 0. A float4x4 default and value are 16 floats, row by row.
//                `sampler2D name [: register(sN)];` binds texture stage N, else the lowest free stage in
//                declaration order; the device has stages 0 and 1.
//   Functions    Only the entry points, named PS and VS. Parameters are `[in|out] type name : SEMANTIC`;
//                a non-void entry gives its return value a semantic (`float4 PS(...) : COLOR`).
//                PS reads COLOR0 (the interpolated diffuse), TEXCOORD0, TEXCOORD1 and writes COLOR0 (float4).
//                VS reads POSITION (w = 1), COLOR0, TEXCOORD0, TEXCOORD1 and writes POSITION (float4,
//                required), COLOR0 (float4; white when not written), TEXCOORD0, TEXCOORD1 (0 when not written).
//                Semantic names ignore case; COLOR means COLOR0, TEXCOORD means TEXCOORD0. An input read
//                wider than it is gets 0 then 1 (a TEXCOORD read as float4 is u, v, 0, 1).
//   Statements   local declarations with optional initialisers (`float3 a = ..., b;`), assignments
//                `= += -= *= /=` to a variable or a write mask (`c.rgb = ...`), and a final `return`.
//                Every out parameter must be fully set when the entry ends; a value is used only once set.
//   Expressions  + - * / and unary - on floats and vectors (a float widens to any vector; other sizes
//                must match); comparisons < > <= >= == != only as the condition of `?:`, which chooses
//                per component; swizzles .xyzw / .rgba (up to four, repeats allowed); constructors
//                floatN(...) and float4x4(...) from any mix of floats and vectors adding up to the size;
//                a vector narrows silently when assigned or returned, as in HLSL.
//   Intrinsics   lerp, saturate, clamp, min, max, abs, dot, mul (vector x matrix, matrix x vector,
//                matrix x matrix, vector x vector, and with a float), pow, sqrt, frac, step; tex2D(sampler,
//                float2) in PS only: bilinear, clamp or wrap as the device's sampler states say.
//   Comments     // and /* */.
// Not in it: control flow, helper functions, structs, integer and bool types, casts, indexing, the
// preprocessor. Limits: 256 KiB of source, 64 levels of nesting in an expression, 4096 operations
// per entry, 32 constant registers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sw3d/Device.h"
#include "platform/sw3d/Programs.h"

namespace platform::sw3d {

using ShaderConstantHandle = int32_t;
inline constexpr ShaderConstantHandle kNoShaderConstant = -1;

// The global constants one compiled entry point reads, and the registers the compiler gave them.
// A constant the entry never reads is not in the table.
class ShaderConstantTable {
public:
    ShaderConstantHandle Find(std::string_view name) const;  // kNoShaderConstant when there is none
    // Writes every constant's default into the stage's registers.
    [[nodiscard]] Result SetDefaults(Device& device) const;
    // Writes size bytes of floats (a matrix row by row) from the start of the constant; the rest of it
    // becomes 0. False when the handle is unknown, or size is 0, not whole floats or more than the
    // constant holds.
    [[nodiscard]] bool SetValue(Device& device, ShaderConstantHandle handle, const void* bytes, size_t size) const;

private:
    friend struct ShaderConstantTableBuilder;
    struct Constant {
        std::string name;
        int rows, columns;
        int reg;
        std::vector<float> defaults;
    };
    Result Write(Device& device, const Constant& c, const float* values, size_t count) const;

    bool m_pixel = true;  // which stage's registers
    std::vector<Constant> m_constants;
};

struct CompiledShader {
    Ref<PixelProgram> pixel;    // for profile ps_2_0
    Ref<VertexProgram> vertex;  // for profile vs_2_0
    ShaderConstantTable constants;
    std::string error;  // empty when it compiled; otherwise no program is set
};

// Compiles the entry "PS" (profile "ps_2_0") or "VS" (profile "vs_2_0") of the source.
[[nodiscard]] CompiledShader CompileShader(std::string_view source, std::string_view entry, std::string_view profile);

// The entry points the source defines, found by reading it as the compiler does (a line break or a
// blank before the parenthesis changes nothing). error is the compile error when it defines neither,
// or cannot be read.
struct ShaderEntries {
    bool pixel = false;
    bool vertex = false;
    std::string error;
};
[[nodiscard]] ShaderEntries FindShaderEntries(std::string_view source);

}  // namespace platform::sw3d
