#pragma once
#include <array>
#include <string>
#include <vector>

#include "platform/sw3d/ShaderBuilder.h"

// What the compiler's values mean: which operands an operator or intrinsic takes, the code it makes
// of them, and the error when they do not fit. ShaderParser reads the text and calls these.
namespace platform::sw3d {

struct ShaderCompileError {
    std::string text;
};
[[noreturn]] void ShaderFail(int line, const std::string& text);  // throws "line N: text"

inline constexpr int kShaderMatrix = 16;  // components of a float4x4

enum class ShaderKind { Float, Bool, Sampler };

// A value while it is compiled: up to 16 components (a matrix row by row), each a builder value.
struct ShaderValue {
    ShaderKind kind = ShaderKind::Float;
    int width = 1;  // 1..4, or kShaderMatrix
    std::array<ShaderBuilder::Value, kShaderMatrix> c{};
    int stage = -1;    // a sampler's texture stage
    std::string name;  // the variable it was read from, for "used before it is set"
};

std::string ShaderTypeName(ShaderKind kind, int width);
std::string ShaderTypeName(const ShaderValue& v);

bool IsShaderIntrinsic(const std::string& name);
int ShaderIntrinsicArity(const std::string& name);  // of an intrinsic

class ShaderValueOps {
public:
    using Value = ShaderBuilder::Value;
    ShaderBuilder* builder = nullptr;  // where code goes: the parser points it at the function it reads

    ShaderValue Literal(float f) const;
    // Fails where a component of v (its first width ones) was never set.
    void Use(const ShaderValue& v, int line, int width = -1) const;
    // Fails unless v is a float or vector; what names the place for the error.
    void RequireVector(const ShaderValue& v, const std::string& what, int line) const;
    // v as width components for an assignment to what: a float widens, a vector narrows.
    std::array<Value, kShaderMatrix> Convert(const ShaderValue& v, int width, const std::string& what, int line) const;
    ShaderValue Swizzle(const ShaderValue& v, const std::string& text, int line) const;
    std::vector<int> WriteMask(const std::string& text, int width, int line) const;
    ShaderValue Negate(const ShaderValue& v, const std::string& op, int line);
    ShaderValue Binary(const std::string& op, const ShaderValue& l, const ShaderValue& r, int line);  // + - * /
    ShaderValue Compare(const std::string& op, const ShaderValue& l, const ShaderValue& r, int line);
    ShaderValue Choose(const ShaderValue& cond, const ShaderValue& a, const ShaderValue& b, int line);  // ?:
    ShaderValue Call(const std::string& name, const std::vector<ShaderValue>& args, bool inPixelEntry, int line);

private:
    Value Emit(ShaderOpCode code, int line, Value a, Value b = ShaderBuilder::kUnset, Value c = ShaderBuilder::kUnset);
    int Combine(const ShaderValue& a, const ShaderValue& b, const std::string& what, int line) const;
    int CombineAll(const std::vector<const ShaderValue*>& args, const std::string& what, int line) const;
    ShaderValue Each(ShaderOpCode code, const std::vector<const ShaderValue*>& args, const std::string& what, int line);
    ShaderValue Mul(const ShaderValue& a, const ShaderValue& b, int line);
};

}  // namespace platform::sw3d
