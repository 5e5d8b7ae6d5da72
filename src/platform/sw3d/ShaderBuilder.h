#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "platform/sw3d/ShaderCode.h"

namespace platform::sw3d {

// Collects the operations of one function while it is parsed. Operations on literals are folded
// with the machine's own arithmetic, a repeated operation on the same values is made once, and
// Finish drops what no output needs and packs the rest into as few slots as stay alive at once.
class ShaderBuilder {
public:
    using Value = uint32_t;
    static constexpr Value kUnset = 0;  // a component nothing has written yet
    static constexpr size_t kMaxOps = 4096;
    static constexpr size_t kMaxValues = 60000;  // slots are 16-bit

    ShaderBuilder();

    Value Input(ShaderInput in);
    Value Literal(float value);
    // One component (0..15, row by row) of a global constant; its register is chosen in Finish.
    Value Constant(int constant, int component);
    // a, b and c must be set; unused operands are ignored.
    Value Op(ShaderOpCode code, Value a, Value b = kUnset, Value c = kUnset);
    std::array<Value, 4> Sample(int stage, Value u, Value v);

    bool IsLiteral(Value v, float* value = nullptr) const;
    size_t OpCount() const { return m_ops.size(); }
    // True once the limits above are passed; the parser stops at the next check.
    bool Full() const { return m_ops.size() > kMaxOps || m_nodes.size() > kMaxValues; }

    // The constants (by index) that the given outputs depend on.
    std::vector<int> ConstantsRead(const std::vector<Value>& outputs) const;
    // constantRegister[i]: first register of constant i (read ones only); a matrix fills four, row by row.
    ShaderCode Finish(const std::vector<Value>& outputs, const std::vector<int>& constantRegister,
                      const std::vector<int>& constantColumns) const;

private:
    enum class Kind : uint8_t { Unset, Input, Literal, Constant, Result };
    struct Node {
        Kind kind;
        float literal = 0.0f;
        int index = 0;      // input, constant, or operation
        int component = 0;  // constant component, or channel of a sample
    };
    struct PendingOp {
        ShaderOpCode code;
        uint8_t stage;
        Value a, b, c;
        Value result;  // first of four for a sample
        ShaderOpCode outer = ShaderOpCode::Add, inner = ShaderOpCode::Add;
        bool innerRight = false;
        Value e = kUnset;
    };
    Value Add(const Node& node);
    std::vector<bool> LiveOps(const std::vector<Value>& outputs) const;
    static int Reads(const PendingOp& op, Value out[4]);
    void Fuse(std::vector<PendingOp>& ops, std::vector<bool>& live, const std::vector<Value>& outputs) const;

    std::vector<Node> m_nodes;
    std::vector<PendingOp> m_ops;
    std::map<uint32_t, Value> m_literals;  // by bit pattern
    std::map<std::pair<int, int>, Value> m_constants;
    std::map<int, Value> m_inputs;
    std::map<std::tuple<int, int, Value, Value, Value>, Value> m_shared;
};

// Operands an operation reads: 1, 2 or 3.
int ShaderOpArity(ShaderOpCode code);

}  // namespace platform::sw3d
