// Which instructions of a program RunNumbers runs, and where each one's value stays: in the
// accumulator when the next instruction run reads it from there, else in its stack slot too.
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "data/ExpressionProgram.h"
#include "data/ExpressionProgramSteps.h"

using expr::BinaryOp;
using expr::Builtin;
using namespace expr::numbers;

namespace {

// The first form of a step; -1 when RunNumbers has none for these sources.
int NumberStep(bool math, uint8_t id, Src left, Src right) {
    for (size_t i = 0; i < std::size(kStepKeys); ++i) {
        const StepKey& key = kStepKeys[i];
        if (key.math == math && key.id == id && key.left == left && key.right == right)
            return static_cast<int>(kFirstNumberStep + i * kDestCount);
    }
    return -1;
}

// The built-ins RunNumbers computes: those with no library call but the square root's instruction.
bool IsNumberMath(Builtin id) {
    switch (id) {
    case Builtin::kSqrt: case Builtin::kAbs: case Builtin::kMin: case Builtin::kMax: case Builtin::kSign: case Builtin::kMod:
        return true;
    default: return false;
    }
}

}  // namespace

std::unique_ptr<uint16_t[]> ExpressionProgram::NumberOps(const std::vector<Instr>& code) const {
    const size_t count = code.size();
    auto isStack = [&](int32_t cell) { return static_cast<size_t>(cell) < m_stackSlots; };
    auto isEndOp = [&](size_t at) { return IsEnd(code, at); };
    auto isWriter = [&](size_t at) {
        const Op op = code[at].op;
        return op == Op::kCopy || op == Op::kNegate || op == Op::kNot || op == Op::kMath || op >= Op::kBinary;
    };
    // As Resolve: the step that writes the value at the end of the code writes the result.
    auto isLast = [&](size_t at) { return isWriter(at) && code[at].a == 0 && at + 1 < count && isEndOp(at + 1); };
    auto target = [&](size_t at) { return static_cast<size_t>(code[at].a); };
    // The stack slots an instruction reads.
    auto reads = [&](size_t at, int slots[2]) {
        const Instr& in = code[at];
        slots[0] = slots[1] = -1;
        if (isEndOp(at)) slots[0] = 0;
        else if (in.op == Op::kNegate || in.op == Op::kNot) slots[0] = in.a;
        else if (in.op == Op::kJumpIfFalse) slots[0] = in.b;
        else if (in.op == Op::kMath || in.op >= Op::kBinary) {
            if (isStack(in.b)) slots[0] = in.b;
            if (isStack(in.c) && in.c != in.b) slots[1] = in.c;
        }
    };
    for (const Instr& in : code) {
        if (in.op == Op::kCall || in.op == Op::kDefined || in.op == Op::kGlobalDefined) return nullptr;
        if (in.op == Op::kMember || in.op == Op::kIndex || in.op == Op::kGuard) return nullptr;
        if (in.op == Op::kMath && !IsNumberMath(static_cast<Builtin>(in.sub))) return nullptr;
    }

    // The slot whose value the accumulator holds on entry to each instruction, the same on every
    // path that reaches it; the code jumps forward only, so one pass sees every way in first.
    constexpr int kUnknown = -1, kUnreached = -2;
    std::vector<int> held(count, kUnreached);
    held[0] = kUnknown;
    auto reach = [&](size_t at, int slot) { held[at] = held[at] == kUnreached || held[at] == slot ? slot : kUnknown; };
    std::vector<int> fromAcc(count, -1);  // the slot an instruction reads from the accumulator
    for (size_t i = 0; i < count; ++i) {
        if (held[i] == kUnreached) continue;
        int slots[2];
        reads(i, slots);
        for (int slot : slots) {
            if (slot >= 0 && slot == held[i]) fromAcc[i] = slot;
        }
        if (isEndOp(i) || isLast(i)) continue;
        if (isWriter(i)) {
            reach(i + 1, code[i].a);
        } else if (code[i].op == Op::kJumpIfFalse) {
            reach(i + 1, held[i]);
            reach(target(i), held[i]);
        } else if (code[i].op == Op::kJump) {
            reach(target(i), held[i]);
        }
    }

    // A writer stores its value in its slot too unless the next instruction run reads it from the
    // accumulator.
    std::vector<uint8_t> dest(count, kToAcc);
    for (size_t i = 0; i < count; ++i) {
        if (!isWriter(i) || held[i] == kUnreached) continue;
        if (isLast(i)) {
            dest[i] = kToResult;
            continue;
        }
        size_t next = i + 1;
        while (code[next].op == Op::kJump && !isEndOp(next)) next = target(next);
        if (fromAcc[next] != code[i].a) dest[i] = kToSlot;
    }
    // Every read of a slot in memory must find it stored on every path; if not, every writer stores.
    bool sound = m_stackSlots <= 64;
    if (sound) {
        std::vector<uint64_t> stored(count, 0);
        std::vector<bool> seen(count, false);
        seen[0] = true;
        auto pass = [&](size_t at, uint64_t mask) {
            stored[at] = seen[at] ? stored[at] & mask : mask;
            seen[at] = true;
        };
        for (size_t i = 0; i < count && sound; ++i) {
            if (held[i] == kUnreached) continue;
            uint64_t mask = stored[i];
            int slots[2];
            reads(i, slots);
            for (int slot : slots) {
                if (slot >= 0 && slot != fromAcc[i] && !(mask >> slot & 1)) sound = false;
            }
            if (isEndOp(i) || isLast(i)) continue;
            if (isWriter(i)) {
                const uint64_t bit = uint64_t{1} << code[i].a;
                mask = dest[i] == kToSlot ? mask | bit : mask & ~bit;
                pass(i + 1, mask);
            } else if (code[i].op == Op::kJumpIfFalse) {
                pass(i + 1, mask);
                pass(target(i), mask);
            } else if (code[i].op == Op::kJump) {
                pass(target(i), mask);
            }
        }
    }
    if (!sound) {
        for (size_t i = 0; i < count; ++i) {
            if (dest[i] == kToAcc && isWriter(i)) dest[i] = kToSlot;
        }
    }

    auto source = [&](size_t at, Operand kind, int32_t cell, bool divisor) {
        if (isStack(cell) && fromAcc[at] == cell) return Src::kAcc;
        if (kind != Operand::kConst) return Src::kMem;
        const PropertyValue& constant = m_constants[static_cast<size_t>(cell) - m_stackSlots];
        if (constant.GetTag() == PropertyValue::kInt) {
            const int v = constant.IntPayload();
            return divisor && v > 0 && (v & (v - 1)) == 0 ? Src::kPow2 : Src::kInt;
        }
        return constant.GetTag() == PropertyValue::kReal ? Src::kReal : Src::kMem;
    };
    auto plain = [](Src src) { return src == Src::kAcc ? src : Src::kMem; };
    auto ops = std::make_unique<uint16_t[]>(count);
    for (size_t i = 0; i < count; ++i) {
        const Instr& in = code[i];
        const bool acc = fromAcc[i] >= 0;
        int op = 0;
        if (isEndOp(i)) {
            op = acc ? kNumberEndAcc : kNumberEndMem;
        } else if (in.op == Op::kJump) {
            op = kNumberJump;
        } else if (in.op == Op::kJumpIfFalse) {
            op = acc ? kNumberJumpIfFalseAcc : kNumberJumpIfFalseMem;
        } else if (in.op == Op::kCopy) {
            op = kNumberCopy;
        } else if (in.op == Op::kNegate) {
            op = acc ? kNumberNegateAcc : kNumberNegateMem;
        } else if (in.op == Op::kNot) {
            op = acc ? kNumberNotAcc : kNumberNotMem;
        } else {
            const bool math = in.op == Op::kMath;
            const uint8_t id = math ? in.sub : static_cast<uint8_t>(static_cast<int>(in.op) - static_cast<int>(Op::kBinary));
            const bool divides = !math && id == static_cast<uint8_t>(BinaryOp::kDiv);
            const Src left = source(i, in.left, in.b, false), right = source(i, in.right, in.c, divides);
            // The constant forms first, then the same with a constant read as any cell.
            op = NumberStep(math, id, left, right);
            if (op < 0) op = NumberStep(math, id, plain(left), right);
            if (op < 0) op = NumberStep(math, id, left, plain(right));
            if (op < 0) op = NumberStep(math, id, plain(left), plain(right));
            if (op < 0) return nullptr;
        }
        if (isWriter(i)) op += dest[i];
        ops[i] = static_cast<uint16_t>(op);
    }
    return ops;
}
