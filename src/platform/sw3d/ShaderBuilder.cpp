/*
 * Builds a shader as a graph of numbered values and a list of operations, then turns the part that
 * some outputs need into ShaderCode. Identical inputs, literals, constants and operations share
 * one value. Since an operation can read just values made before it, the list is already in
 * execution order, and the later passes lean on that. Finish works on a copy: it drops dead
 * operations, fuses pairs, then numbers the slots with inputs first, uniforms next and reusable
 * result slots last. The builder itself stays unchanged, so other outputs can be finished from the
 * same graph.
 */
#include "platform/sw3d/ShaderBuilder.h"

#include <algorithm>
#include <bit>

#include "platform/sw3d/ShaderMachine.h"

namespace platform::sw3d {

// The default also answers for codes that are not plain operations, so Reads handles Sample, Pair
// and CompareSelect before asking here. A new one-operand code must be listed, or Op would keep
// its b operand.
int ShaderOpArity(ShaderOpCode code) {
    switch (code) {
    case ShaderOpCode::Neg:
    case ShaderOpCode::Abs:
    case ShaderOpCode::Sqrt:
    case ShaderOpCode::Floor: return 1;
    case ShaderOpCode::Select: return 3;
    default: return 2;
    }
}

// Node 0 is a placeholder, so real values start at 1 and the per-value tables can be indexed by an
// absent operand without a check.
ShaderBuilder::ShaderBuilder() { m_nodes.push_back({Kind::Unset}); }

ShaderBuilder::Value ShaderBuilder::Add(const Node& node) {
    m_nodes.push_back(node);
    return static_cast<Value>(m_nodes.size() - 1);
}

ShaderBuilder::Value ShaderBuilder::Input(ShaderInput in) {
    auto [it, fresh] = m_inputs.try_emplace(in, 0);
    if (fresh) it->second = Add({Kind::Input, 0.0f, in});
    return it->second;
}

// Keyed by bit pattern rather than by float comparison: 0.0 and -0.0 stay two values, and a NaN
// finds itself again.
ShaderBuilder::Value ShaderBuilder::Literal(float value) {
    auto [it, fresh] = m_literals.try_emplace(std::bit_cast<uint32_t>(value), 0);
    if (fresh) it->second = Add({Kind::Literal, value});
    return it->second;
}

ShaderBuilder::Value ShaderBuilder::Constant(int constant, int component) {
    auto [it, fresh] = m_constants.try_emplace({constant, component}, 0);
    if (fresh) it->second = Add({Kind::Constant, 0.0f, constant, component});
    return it->second;
}

// Leaves *value alone when it returns false; an index beyond the nodes counts as no literal.
bool ShaderBuilder::IsLiteral(Value v, float* value) const {
    if (v >= m_nodes.size() || m_nodes[v].kind != Kind::Literal) return false;
    if (value) *value = m_nodes[v].literal;
    return true;
}

ShaderBuilder::Value ShaderBuilder::Op(ShaderOpCode code, Value a, Value b, Value c) {
    const int arity = ShaderOpArity(code);
    // Operands the code does not use are cleared so that a stray argument cannot split the sharing
    // key below.
    if (arity < 2) b = kUnset;
    if (arity < 3) c = kUnset;
    float va = 0, vb = 0, vc = 0;
    if (IsLiteral(a, &va) && (arity < 2 || IsLiteral(b, &vb)) && (arity < 3 || IsLiteral(c, &vc)))
        return Literal(FoldShaderOp(code, va, vb, vc));
    // The choice tests bits, not the number: -0.0 has its sign bit set and so picks b. No
    // operation is recorded, as one branch is already the answer.
    if (code == ShaderOpCode::Select && IsLiteral(a, &va)) return std::bit_cast<uint32_t>(va) ? b : c;
    // IEEE sums and products do not depend on the operand order: one order shares more.
    if ((code == ShaderOpCode::Add || code == ShaderOpCode::Mul) && b < a) std::swap(a, b);
    auto [it, fresh] = m_shared.try_emplace({static_cast<int>(code), 0, a, b, c}, 0);
    if (!fresh) return it->second;
    // The node's index is the position the operation is about to take in m_ops, so it must be read
    // before the push. Fuse follows it back from a value to its producer.
    const Value result = Add({Kind::Result, 0.0f, static_cast<int>(m_ops.size()), 0});
    m_ops.push_back({code, 0, a, b, c, result});
    it->second = result;
    return result;
}

std::array<ShaderBuilder::Value, 4> ShaderBuilder::Sample(int stage, Value u, Value v) {
    auto [it, fresh] = m_shared.try_emplace({static_cast<int>(ShaderOpCode::Sample), stage, u, v, kUnset}, 0);
    if (fresh) {
        const int op = static_cast<int>(m_ops.size());
        it->second = Add({Kind::Result, 0.0f, op, 0});
        // The other three channels must directly follow the first: callers get first to first + 3,
        // and LiveOps and Finish reach a channel as result + ch.
        for (int ch = 1; ch < 4; ++ch) Add({Kind::Result, 0.0f, op, ch});
        m_ops.push_back({ShaderOpCode::Sample, static_cast<uint8_t>(stage), u, v, kUnset, it->second});
    }
    const Value first = it->second;
    return {first, first + 1, first + 2, first + 3};
}

// The values an operation reads.
int ShaderBuilder::Reads(const PendingOp& op, Value out[4]) {
    // All four entries are filled, but just the returned count is meaningful. A Pair reads a and b
    // for its inner operation and c for the outer one; a CompareSelect compares a with b and
    // chooses c or e.
    out[0] = op.a;
    out[1] = op.b;
    out[2] = op.c;
    out[3] = op.e;
    switch (op.code) {
    case ShaderOpCode::Sample: return 2;
    case ShaderOpCode::Pair: return 3;
    case ShaderOpCode::CompareSelect: return 4;
    default: return ShaderOpArity(op.code);
    }
}

// Merges an operation into the one that reads its result, when nothing else does: the value then
// never goes to memory. Sums, differences and products pair up; a comparison joins its choice.
void ShaderBuilder::Fuse(std::vector<PendingOp>& ops, std::vector<bool>& live, const std::vector<Value>& outputs) const {
    // These counts stay right while operations merge, because the merged operation takes over its
    // producer's reads one for one.
    std::vector<int> uses(m_nodes.size(), 0);
    for (Value v : outputs) uses[v] += 2;  // an output stays in its slot
    for (size_t i = 0; i < ops.size(); ++i) {
        if (!live[i]) continue;
        Value r[4];
        const int n = Reads(ops[i], r);
        for (int k = 0; k < n; ++k) ++uses[r[k]];
    }
    auto arith = [](ShaderOpCode c) { return c == ShaderOpCode::Add || c == ShaderOpCode::Sub || c == ShaderOpCode::Mul; };
    auto compare = [](ShaderOpCode c) {
        return c == ShaderOpCode::Less || c == ShaderOpCode::LessEqual || c == ShaderOpCode::Equal || c == ShaderOpCode::NotEqual;
    };
    // The plain operation that alone reads v, or -1.
    auto producer = [&](Value v, bool (*kind)(ShaderOpCode)) -> int {
        // A value read twice by one operation, as in x + x, has two uses and is not merged.
        if (m_nodes[v].kind != Kind::Result || uses[v] != 1) return -1;
        const int j = m_nodes[v].index;
        return live[static_cast<size_t>(j)] && kind(ops[static_cast<size_t>(j)].code) ? j : -1;
    };
    // Merging stops at two operations. For a * b + c + d, the first sum absorbs the product and
    // becomes a Pair; the second sum then finds a Pair as its producer, which is not arithmetic,
    // and stays separate.
    for (size_t i = 0; i < ops.size(); ++i) {
        PendingOp& op = ops[i];
        if (!live[i]) continue;
        if (arith(op.code)) {
            for (const bool right : {false, true}) {
                const int j = producer(right ? op.b : op.a, +arith);
                if (j < 0) continue;
                const PendingOp& in = ops[static_cast<size_t>(j)];
                op.outer = op.code;
                op.inner = in.code;
                op.innerRight = right;
                // The remaining operand must be saved before a and b are overwritten. For d - a *
                // b, innerRight is true and c holds d, which keeps the order of the subtraction.
                op.c = right ? op.a : op.b;
                op.a = in.a;
                op.b = in.b;
                op.code = ShaderOpCode::Pair;
                live[static_cast<size_t>(j)] = false;
                break;
            }
        } else if (op.code == ShaderOpCode::Select) {
            const int j = producer(op.a, +compare);
            if (j < 0) continue;
            const PendingOp& in = ops[static_cast<size_t>(j)];
            // Shifts the two choices up from the back, c to e and then b to c, to make room for
            // the compared operands.
            op.e = op.c;
            op.c = op.b;
            op.inner = in.code;
            op.a = in.a;
            op.b = in.b;
            op.code = ShaderOpCode::CompareSelect;
            live[static_cast<size_t>(j)] = false;
        }
    }
}

std::vector<bool> ShaderBuilder::LiveOps(const std::vector<Value>& outputs) const {
    std::vector<bool> needed(m_nodes.size(), false), live(m_ops.size(), false);
    for (Value v : outputs) needed[v] = true;
    // Going backwards meets every reader before the producer it needs, so one pass is enough. A
    // Sample is live when any of its four channels is needed.
    for (size_t i = m_ops.size(); i-- > 0;) {
        const PendingOp& op = m_ops[i];
        const int results = op.code == ShaderOpCode::Sample ? 4 : 1;
        for (int r = 0; r < results; ++r) live[i] = live[i] || needed[op.result + r];
        if (!live[i]) continue;
        needed[op.a] = true;
        needed[op.b] = true;
        needed[op.c] = true;
    }
    return live;
}

// Gives constant numbers, sorted and without repeats, including constants that are outputs
// themselves. Working before fusion is fine, since merging operations does not change which
// constants are read.
std::vector<int> ShaderBuilder::ConstantsRead(const std::vector<Value>& outputs) const {
    const std::vector<bool> live = LiveOps(outputs);
    std::vector<Value> reads(outputs);
    for (size_t i = 0; i < m_ops.size(); ++i)
        if (live[i]) reads.insert(reads.end(), {m_ops[i].a, m_ops[i].b, m_ops[i].c});
    std::vector<int> out;
    for (Value v : reads)
        if (m_nodes[v].kind == Kind::Constant) out.push_back(m_nodes[v].index);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

ShaderCode ShaderBuilder::Finish(const std::vector<Value>& outputs, const std::vector<int>& constantRegister,
                                 const std::vector<int>& constantColumns) const {
    std::vector<bool> live = LiveOps(outputs);
    std::vector<PendingOp> ops = m_ops;
    // Must come before the last uses are computed: a merged operation reads its producer's
    // operands later than the producer did, so their slots have to live longer.
    Fuse(ops, live, outputs);
    // The values read by live operations or outputs, and the last operation reading each.
    const size_t kForever = ops.size();
    std::vector<size_t> lastUse(m_nodes.size(), 0);
    std::vector<bool> read(m_nodes.size(), false);
    for (size_t i = 0; i < ops.size(); ++i) {
        if (!live[i]) continue;
        Value operands[4];
        const int n = Reads(ops[i], operands);
        for (int k = 0; k < n; ++k) {
            read[operands[k]] = true;
            lastUse[operands[k]] = i;
        }
    }
    for (Value v : outputs) {
        read[v] = true;
        // No operation has this index, so release does not match it and an output keeps its slot
        // to the end.
        lastUse[v] = kForever;
    }
    ShaderCode code;
    std::vector<ShaderSlot> slot(m_nodes.size(), 0);
    // Inputs first, in input order; then the uniforms.
    for (const auto& [in, v] : m_inputs)
        if (read[v]) {
            slot[v] = static_cast<ShaderSlot>(code.inputs.size());
            code.inputs.push_back(static_cast<ShaderInput>(in));
        }
    std::vector<Value> uniforms;
    for (Value v = 1; v < m_nodes.size(); ++v)
        if (read[v] && (m_nodes[v].kind == Kind::Literal || m_nodes[v].kind == Kind::Constant)) uniforms.push_back(v);
    for (Value v : uniforms) {
        slot[v] = static_cast<ShaderSlot>(code.inputs.size() + code.uniforms.size());
        const Node& n = m_nodes[v];
        ShaderUniform u;
        if (n.kind == Kind::Literal) {
            u.value = n.literal;
        } else {
            const int columns = constantColumns[static_cast<size_t>(n.index)];
            // Components run along the rows: with 4 columns, component 6 is the constant's first
            // register plus 1, component 2.
            u.reg = static_cast<int8_t>(constantRegister[static_cast<size_t>(n.index)] + n.component / columns);
            u.component = static_cast<uint8_t>(n.component % columns);
        }
        code.uniforms.push_back(u);
    }
    // Results: a slot is free again after the last operation that reads it.
    int next = static_cast<int>(code.inputs.size() + code.uniforms.size());
    std::vector<ShaderSlot> freeSlots;
    // Reuses the most recently freed slot and grows the count just when none is free, so next ends
    // as the total needed. With 2 inputs and 1 uniform, the first result takes slot 3; if the next
    // operation is its last reader, it writes slot 3 again and the total is 4.
    auto take = [&] {
        if (!freeSlots.empty()) {
            const ShaderSlot s = freeSlots.back();
            freeSlots.pop_back();
            return s;
        }
        return static_cast<ShaderSlot>(next++);
    };
    auto release = [&](Value v, size_t i) {
        // Input and uniform slots are not given back, so their values survive the whole run.
        if (m_nodes[v].kind == Kind::Result && lastUse[v] == i) {
            freeSlots.push_back(slot[v]);
            lastUse[v] = kForever + 1;  // released once, even when read twice by one operation
        }
    };
    for (size_t i = 0; i < ops.size(); ++i) {
        if (!live[i]) continue;
        const PendingOp& p = ops[i];
        ShaderOp op{p.code, p.stage};
        // An absent operand comes out as slot 0, which may also be a real input, so the
        // operation's code decides which operands count.
        op.a = slot[p.a];
        op.b = slot[p.b];
        op.c = slot[p.c];
        op.e = slot[p.e];
        op.outer = p.outer;
        op.inner = p.inner;
        op.innerRight = p.innerRight;
        if (p.code == ShaderOpCode::Sample) {
            // The sampler may write a channel before it reads every coordinate: no sharing with them.
            ShaderSlot* dsts[4] = {&op.dst, &op.dst1, &op.dst2, &op.dst3};
            for (int ch = 0; ch < 4; ++ch) *dsts[ch] = slot[p.result + ch] = take();
            release(p.a, i);
            release(p.b, i);
            // Unread channels are freed after all four slots are taken, so the four destinations
            // differ from one another.
            for (int ch = 0; ch < 4; ++ch)
                if (!read[p.result + ch]) freeSlots.push_back(slot[p.result + ch]);
        } else {
            // Element-wise operations read each lane before writing it: the result may reuse an operand's slot.
            release(p.a, i);
            release(p.b, i);
            release(p.c, i);
            release(p.e, i);
            op.dst = slot[p.result] = take();
            if (!read[p.result]) freeSlots.push_back(op.dst);
        }
        code.ops.push_back(op);
    }
    code.slotCount = next;
    for (Value v : outputs) code.outputs.push_back(slot[v]);
    return code;
}

}  // namespace platform::sw3d
