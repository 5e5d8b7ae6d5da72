#include "data/ExpressionProgram.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <new>
#include <type_traits>

#include "data/ExpressionParser.h"

using expr::BinaryOp;
using expr::Builtin;

namespace {

// Deeper trees are evaluated in one pass instead: running them recursively could exhaust the
// stack, where the one-pass evaluator loops.
constexpr uint32_t kMaxTreeDepth = 400;
constexpr size_t kMaxCompiledLength = 4096;

std::atomic<uint64_t> gLastSerial{0};

}  // namespace

class ProgramBuilder {
public:
    struct Value {
        int32_t node = 0;
    };

    explicit ProgramBuilder(ExpressionProgram& program) : m_p(program) {}
    bool failed = false;

    Value Empty() { return Constant(PropertyValue(std::wstring())); }
    Value Constant(PropertyValue v) {
        m_p.m_constants.push_back(std::move(v));
        return Add({Kind::kConst, 0, true, false, 1, static_cast<int32_t>(m_p.m_constants.size() - 1)});
    }
    Value Name(std::wstring_view name) {
        m_p.m_names.emplace_back(name);
        m_p.m_constants.emplace_back(std::wstring(name));
        m_p.m_vars.push_back({static_cast<int32_t>(m_p.m_names.size() - 1), static_cast<int32_t>(m_p.m_constants.size() - 1)});
        return Add({Kind::kVar, 0, true, true, 1, static_cast<int32_t>(m_p.m_vars.size() - 1)});
    }
    Value Negate(Value v) {
        if (IsConst(v)) return Constant(ConstOf(v).Negate());
        return Add({Kind::kNegate, 0, Node(v).effectFree, false, Node(v).depth + 1, v.node});
    }
    Value Not(Value v) {
        if (IsConst(v)) return Constant(PropertyValue(!ConstOf(v).ToBool()));
        return Add({Kind::kNot, 0, Node(v).effectFree, false, Node(v).depth + 1, v.node});
    }
    Value Binary(BinaryOp op, Value a, Value b) {
        if (IsConst(a) && IsConst(b)) return Constant(expr::ApplyBinary(op, ConstOf(a), ConstOf(b)));
        return Add({Kind::kBinary, static_cast<uint8_t>(op), Node(a).effectFree && Node(b).effectFree, false,
                    std::max(Node(a).depth, Node(b).depth) + 1, a.node, b.node});
    }
    Value Ternary(Value c, Value yes, Value no) {
        bool free = Node(yes).effectFree && Node(no).effectFree;
        if (IsConst(c) && free) return ConstOf(c).ToBool() ? yes : no;
        return Add({Kind::kTernary, 0, free && Node(c).effectFree, Node(yes).mayBeObject || Node(no).mayBeObject,
                    std::max({Node(c).depth, Node(yes).depth, Node(no).depth}) + 1, c.node, yes.node, no.node});
    }
    Value Call(Builtin id, std::wstring_view name, std::vector<Value>&& args) {
        bool allConst = true, free = expr::IsEffectFree(id);
        uint32_t depth = 1;
        for (Value v : args) {
            allConst = allConst && IsConst(v);
            free = free && Node(v).effectFree;
            depth = std::max(depth, Node(v).depth + 1);
        }
        if (allConst && expr::IsFoldable(id)) {
            std::vector<PropertyValue> values;
            for (Value v : args) values.push_back(ConstOf(v));
            // Foldable built-ins never reach the evaluator's state.
            return Constant(FoldCall(id, name, values));
        }
        int32_t first = static_cast<int32_t>(m_p.m_args.size());
        for (Value v : args) m_p.m_args.push_back(v.node);
        m_p.m_names.emplace_back(name);
        return Add({Kind::kCall, static_cast<uint8_t>(id), free, expr::MayGiveObject(id), depth, first,
                    static_cast<int32_t>(args.size()), static_cast<int32_t>(m_p.m_names.size() - 1)});
    }
    Value RawTest(Builtin id, const std::wstring& raw) {
        m_p.m_names.push_back(raw);
        return Add({id == Builtin::kDefined ? Kind::kDefined : Kind::kGlobalDefined, 0, true, false, 1,
                    static_cast<int32_t>(m_p.m_names.size() - 1)});
    }
    template <class Parser>
    void Postfix(Parser& parser, Value& v) {
        if (!Node(v).mayBeObject) return;
        parser.SkipBlanks();
        // What follows depends on whether the value turns out to be an object at run time.
        if (parser.Peek() == L'.' || parser.Peek() == L'[') failed = true;
    }

    static PropertyValue FoldCall(Builtin id, std::wstring_view name, const std::vector<PropertyValue>& args);

private:
    using Kind = ExpressionProgram::Kind;
    using NodeT = ExpressionProgram::Node;

    Value Add(NodeT node) {
        if (node.depth > kMaxTreeDepth) failed = true;
        m_p.m_nodes.push_back(node);
        return Value{static_cast<int32_t>(m_p.m_nodes.size() - 1)};
    }
    const NodeT& Node(Value v) const { return m_p.m_nodes[static_cast<size_t>(v.node)]; }
    bool IsConst(Value v) const { return Node(v).kind == Kind::kConst; }
    const PropertyValue& ConstOf(Value v) const { return m_p.m_constants[static_cast<size_t>(Node(v).a)]; }

    ExpressionProgram& m_p;
};

namespace {

// Folding needs a runtime only for its type: the foldable built-ins read no evaluator state.
VariableMap gNoVariables;

}  // namespace

PropertyValue ProgramBuilder::FoldCall(Builtin id, std::wstring_view name, const std::vector<PropertyValue>& args) {
    ExpressionEvaluator evaluator(gNoVariables);
    ExpressionRuntime runtime(evaluator);
    return runtime.Call(id, name, args);
}

// Turns the parse tree into stack code. Effect-free branches of a ternary are skipped at run time;
// a branch with effects is also run, and its value dropped, on the path that does not use it.
class ProgramEmitter {
public:
    explicit ProgramEmitter(ExpressionProgram& program) : m_p(program) {}
    bool failed = false;

    void Emit(int32_t index) {
        if (m_p.m_code.size() > kMaxCode) {
            failed = true;
            return;
        }
        const Node n = m_p.m_nodes[static_cast<size_t>(index)];
        switch (n.kind) {
        case Kind::kConst: Push({Op::kCopy, 0, Operand::kConst, Operand::kStack, 0, n.a}); break;
        case Kind::kVar: Push({Op::kCopy, 0, Operand::kVar, Operand::kStack, 0, n.a}); break;
        case Kind::kNegate: Emit(n.a); Add({Op::kNegate, 0, Operand::kStack, Operand::kStack, m_depth - 1}); break;
        case Kind::kNot: Emit(n.a); Add({Op::kNot, 0, Operand::kStack, Operand::kStack, m_depth - 1}); break;
        case Kind::kBinary: {
            const Node left = m_p.m_nodes[static_cast<size_t>(n.a)];
            const Node right = m_p.m_nodes[static_cast<size_t>(n.b)];
            ExpressionProgram::Instr in{Op::kBinary, n.op};
            // A variable on the left is read when the operator runs, after the right side: only
            // when the right side cannot change the variables.
            bool leftCell = left.kind == Kind::kConst || (left.kind == Kind::kVar && right.effectFree);
            bool rightCell = right.kind == Kind::kConst || right.kind == Kind::kVar;
            if (leftCell) {
                in.left = left.kind == Kind::kConst ? Operand::kConst : Operand::kVar;
                in.b = left.a;
            } else {
                Emit(n.a);
                in.b = m_depth - 1;
            }
            if (rightCell) {
                in.right = right.kind == Kind::kConst ? Operand::kConst : Operand::kVar;
                in.c = right.a;
            } else {
                Emit(n.b);
                in.c = m_depth - 1;
            }
            if (!leftCell) {
                in.a = in.b;
                if (!rightCell) --m_depth;
            } else if (!rightCell) {
                in.a = in.c;
            } else {
                in.a = m_depth++;
            }
            Add(in);
            break;
        }
        case Kind::kTernary: {
            const Node& yes = m_p.m_nodes[static_cast<size_t>(n.b)];
            const Node& no = m_p.m_nodes[static_cast<size_t>(n.c)];
            Emit(n.a);
            size_t jumpIfFalse = Add({Op::kJumpIfFalse, 0, Operand::kStack, Operand::kStack, 0, m_depth - 1});
            --m_depth;
            // Both branches write the same slot; a branch run only for its effects is overwritten.
            Emit(n.b);
            if (!no.effectFree) {
                Emit(n.c);
                --m_depth;
            }
            size_t jump = Add({Op::kJump});
            --m_depth;
            m_p.m_code[jumpIfFalse].a = static_cast<int32_t>(m_p.m_code.size());
            if (!yes.effectFree) {
                Emit(n.b);
                --m_depth;
            }
            Emit(n.c);
            m_p.m_code[jump].a = static_cast<int32_t>(m_p.m_code.size());
            break;
        }
        case Kind::kCall: {
            int32_t first = m_depth;
            Builtin id = static_cast<Builtin>(n.op);
            if (expr::IsMath(id) && static_cast<size_t>(n.b) == expr::MathArgumentCount(id)) {
                EmitMath(n, first);
                break;
            }
            for (int32_t i = 0; i < n.b; ++i) Emit(m_p.m_args[static_cast<size_t>(n.a + i)]);
            Add({Op::kCall, n.op, Operand::kStack, Operand::kStack, n.b, n.c, first});
            m_depth = first + 1;
            break;
        }
        case Kind::kDefined: Push({Op::kDefined, 0, Operand::kStack, Operand::kStack, 0, n.a}); break;
        case Kind::kGlobalDefined: Push({Op::kGlobalDefined, 0, Operand::kStack, Operand::kStack, 0, n.a}); break;
        }
        m_maxDepth = std::max(m_maxDepth, m_depth);
    }
    // A math built-in reads its arguments as cells; a variable is read when the built-in runs, so
    // only when the arguments after it cannot change the variables.
    void EmitMath(const ExpressionProgram::Node& n, int32_t first) {
        ExpressionProgram::Instr in{Op::kMath, n.op};
        Operand* kinds[2] = {&in.left, &in.right};
        int32_t* refs[2] = {&in.b, &in.c};
        for (int32_t i = 0; i < n.b; ++i) {
            int32_t index = m_p.m_args[static_cast<size_t>(n.a + i)];
            const Node arg = m_p.m_nodes[static_cast<size_t>(index)];
            bool laterFree = true;
            for (int32_t j = i + 1; j < n.b; ++j)
                laterFree = laterFree && m_p.m_nodes[static_cast<size_t>(m_p.m_args[static_cast<size_t>(n.a + j)])].effectFree;
            if (arg.kind == Kind::kConst || (arg.kind == Kind::kVar && laterFree)) {
                *kinds[i] = arg.kind == Kind::kConst ? Operand::kConst : Operand::kVar;
                *refs[i] = arg.a;
            } else {
                Emit(index);
                *refs[i] = m_depth - 1;
            }
        }
        if (n.b == 1) {
            in.right = in.left;
            in.c = in.b;
        }
        in.a = first;
        Add(in);
        m_depth = first + 1;
    }

    int MaxDepth() const { return m_maxDepth; }

private:
    using Kind = ExpressionProgram::Kind;
    using Node = ExpressionProgram::Node;
    using Op = ExpressionProgram::Op;
    using Operand = ExpressionProgram::Operand;
    // Impure branches are emitted twice; nested ones could multiply without end.
    static constexpr size_t kMaxCode = 8192;

    size_t Add(ExpressionProgram::Instr in) {
        m_p.m_code.push_back(in);
        return m_p.m_code.size() - 1;
    }
    // The instruction writes the next free slot.
    void Push(ExpressionProgram::Instr in) {
        in.a = m_depth;
        Add(in);
        ++m_depth;
        m_maxDepth = std::max(m_maxDepth, m_depth);
    }

    ExpressionProgram& m_p;
    int m_depth = 0;
    int m_maxDepth = 0;
};

std::unique_ptr<ExpressionProgram> ExpressionProgram::Compile(const std::wstring& text) {
    if (text.size() > kMaxCompiledLength) return nullptr;
    auto program = std::make_unique<ExpressionProgram>();
    ProgramBuilder builder(*program);
    size_t pos = 0;
    expr::Parser<ProgramBuilder> parser(text, pos, builder);
    ProgramBuilder::Value root = parser.Conditional();
    if (builder.failed) return nullptr;
    ProgramEmitter emitter(*program);
    emitter.Emit(root.node);
    if (emitter.failed) return nullptr;
    size_t slots = static_cast<size_t>(std::max(1, emitter.MaxDepth()));
    ExpressionProgram& p = *program;
    p.m_stackSlots = slots;
    p.m_firstVarCell = slots + p.m_constants.size();
    auto cell = [&](Operand kind, int32_t index) {
        if (kind == Operand::kStack) return index;
        size_t base = kind == Operand::kConst ? slots : p.m_firstVarCell;
        return static_cast<int32_t>(base + static_cast<size_t>(index));
    };
    for (Instr& in : p.m_code) {
        if (in.op == Op::kCopy) in.b = cell(in.left, in.b);
        if (in.op == Op::kBinary || in.op == Op::kMath) {
            in.b = cell(in.left, in.b);
            in.c = cell(in.right, in.c);
            if (in.op == Op::kBinary) in.op = static_cast<Op>(static_cast<int>(Op::kBinary) + in.sub);
        }
    }
    for (const Instr& in : p.m_code) p.m_calls = p.m_calls || in.op == Op::kCall;
    p.m_code.push_back({Op::kEnd});
    p.m_numberOps = p.NumberOps(p.m_code);
    p.m_anyOps = p.AnyOps();
    if (p.m_code.size() == 2 && p.m_code[0].op == Op::kCopy && p.m_code[0].left == Operand::kConst) {
        p.m_constant = &p.m_constants[static_cast<size_t>(p.m_code[0].b) - slots];
    }
    program->m_nodes = {};
    program->m_args = {};
    program->m_serial = ++gLastSerial;
    auto* own = static_cast<std::byte*>(::operator new(program->CodeBytes() + program->StackBytes()));
    program->m_own.reset(program->Bind(own, own + program->CodeBytes()));
    return program;
}

ExpressionProgram::Binding* ExpressionProgram::Bind(std::byte* place, std::byte* stack) const {
    static_assert(sizeof(Binding) % alignof(BoundInstr) == 0 && alignof(PropertyValue) <= alignof(Binding));
    auto* binding = new (place) Binding;
    binding->serial = m_serial;
    binding->codeCount = static_cast<uint16_t>(m_code.size());
    binding->stackSlots = static_cast<uint16_t>(m_stackSlots);
    binding->stackAt = static_cast<int32_t>(stack - place);
    new (binding->Code()) BoundInstr[m_code.size()];
    for (size_t i = 0; i < m_stackSlots; ++i) new (&binding->Stack()[i]) PropertyValue();
    return binding;
}

ExpressionProgram::Binding* ExpressionProgram::Binding::MoveTo(std::byte* place, std::byte* stack) {
    static_assert(std::is_trivially_copyable_v<Binding> && std::is_trivially_copyable_v<BoundInstr>);
    static_assert(sizeof(BoundInstr) % sizeof(uintptr_t) == 0);
    // The code points into its own code and stack (jumps, slots) and elsewhere (variables,
    // constants, the program's), never into another binding: what pointed into this one moves
    // with it.
    const uintptr_t from = reinterpret_cast<uintptr_t>(this), to = reinterpret_cast<uintptr_t>(place);
    const uintptr_t stackFrom = reinterpret_cast<uintptr_t>(Stack()), stackTo = reinterpret_cast<uintptr_t>(stack);
    const size_t codeBytes = Bytes() - sizeof(Binding);
    std::memcpy(place, this, Bytes());
    auto* moved = std::launder(reinterpret_cast<Binding*>(place));
    moved->stackAt = static_cast<int32_t>(stack - place);
    std::byte* code = place + sizeof(Binding);
    for (size_t at = 0; at < codeBytes; at += sizeof(uintptr_t)) {
        uintptr_t word;
        std::memcpy(&word, code + at, sizeof word);
        if (word - from < Bytes()) word = word - from + to;
        else if (word - stackFrom < StackBytes()) word = word - stackFrom + stackTo;
        else continue;
        std::memcpy(code + at, &word, sizeof word);
    }
    for (size_t i = 0; i < stackSlots; ++i) {
        new (&moved->Stack()[i]) PropertyValue(std::move(Stack()[i]));
        Stack()[i].~PropertyValue();
    }
    return moved;
}

void ExpressionProgram::Binding::Destroy() {
    // The stack's values may hold strings.
    for (size_t i = 0; i < stackSlots; ++i) Stack()[i].~PropertyValue();
}

void ExpressionProgram::OwnBinding::operator()(Binding* binding) const {
    binding->Destroy();
    ::operator delete(binding);
}

namespace {

// The handlers of Run, in this order: one per Op up to kEnd, one per binary operator, the same
// again for an operator that ends the code (it writes the returned value and returns at once
// instead of dispatching kEnd), one per math built-in, and those again for the end of the code.
constexpr size_t kBinaryCount = static_cast<size_t>(BinaryOp::kDiv) + 1;
constexpr size_t kMathCount = 12;
constexpr size_t kFirstBinary = 10;
constexpr size_t kFirstLastBinary = kFirstBinary + kBinaryCount;
constexpr size_t kFirstMath = kFirstLastBinary + kBinaryCount;
constexpr size_t kFirstLastMath = kFirstMath + kMathCount;
constexpr size_t kHandlerCount = kFirstLastMath + kMathCount;

size_t MathHandler(Builtin id) {
    switch (id) {
    case Builtin::kSqrt: return 0;
    case Builtin::kAbs: return 1;
    case Builtin::kMin: return 2;
    case Builtin::kMax: return 3;
    case Builtin::kSin: return 4;
    case Builtin::kCos: return 5;
    case Builtin::kTan: return 6;
    case Builtin::kMod: return 7;
    case Builtin::kPow: return 8;
    case Builtin::kLn: return 9;
    case Builtin::kSign: return 10;
    default: return 11;  // atan: only the ids IsMath accepts come here
    }
}

}  // namespace

bool ExpressionProgram::IsEnd(const std::vector<Instr>& code, size_t at) {
    return code[at].op == Op::kEnd || (code[at].op == Op::kJump && code[static_cast<size_t>(code[at].a)].op == Op::kEnd);
}

const PropertyValue* ExpressionProgram::CellOf(ExpressionRuntime& runtime, Binding& binding, int32_t cell) const {
    size_t index = static_cast<size_t>(cell);
    if (index < m_stackSlots) return &binding.Stack()[index];
    if (index < m_firstVarCell) return &m_constants[index - m_stackSlots];
    const VarRef& var = m_vars[index - m_firstVarCell];
    const PropertyValue* value = runtime.FindVariable(m_names[static_cast<size_t>(var.name)]);
    return value ? value : &m_constants[static_cast<size_t>(var.fallback)];
}

std::unique_ptr<uint8_t[]> ExpressionProgram::AnyOps() const {
    static_assert(static_cast<size_t>(Op::kBinary) == kFirstBinary && kHandlerCount <= UINT8_MAX);
    auto ops = std::make_unique<uint8_t[]>(m_code.size());
    for (size_t i = 0; i < m_code.size(); ++i) {
        const Instr& in = m_code[i];
        // The last instruction of the code, or of a branch that then jumps to the end; it writes
        // the slot of the value (a branch run only for its effects writes another).
        const bool last = in.a == 0 && i + 1 < m_code.size() && IsEnd(m_code, i + 1);
        size_t handler = static_cast<size_t>(in.op);
        if (in.op == Op::kJump && IsEnd(m_code, i)) {
            handler = static_cast<size_t>(Op::kEnd);  // a jump to the end is the end
        } else if (in.op == Op::kMath) {
            handler = (last ? kFirstLastMath : kFirstMath) + MathHandler(static_cast<Builtin>(in.sub));
        } else if (in.op >= Op::kBinary && last) {
            handler += kBinaryCount;
        }
        ops[i] = static_cast<uint8_t>(handler);
    }
    return ops;
}

void ExpressionProgram::Resolve(ExpressionRuntime& runtime, Binding& binding) const {
    PropertyValue* stack = binding.Stack();
    for (size_t i = 0; i < m_code.size(); ++i) {
        const Instr& in = m_code[i];
        BoundInstr& out = binding.Code()[i];
        out = BoundInstr{};
        switch (in.op) {
        case Op::kCopy:
            out.out = &stack[in.a];
            out.left = CellOf(runtime, binding, in.b);
            break;
        case Op::kNegate:
        case Op::kNot:
        case Op::kDefined:
        case Op::kGlobalDefined: out.out = &stack[in.a]; break;
        case Op::kJumpIfFalse:
            out.target = &binding.Code()[static_cast<size_t>(in.a)];
            out.left = &stack[in.b];
            if (m_numberOps) out.targetOp = &m_numberOps[static_cast<size_t>(in.a)];
            break;
        case Op::kJump:
            out.target = &binding.Code()[static_cast<size_t>(in.a)];
            if (m_numberOps) out.targetOp = &m_numberOps[static_cast<size_t>(in.a)];
            if (IsEnd(m_code, i)) out.left = &stack[0];
            break;
        case Op::kCall: out.out = &stack[in.c]; break;
        case Op::kEnd: out.left = &stack[0]; break;
        default:  // a binary operator or a math built-in
            out.out = &stack[in.a];
            out.left = CellOf(runtime, binding, in.b);
            out.right = CellOf(runtime, binding, in.c);
            break;
        }
    }
    binding.generation = runtime.Variables().Generation();
}

void ExpressionProgram::RunCall(ExpressionRuntime& runtime, Binding& binding, const BoundInstr* in) const {
    const Instr& op = m_code[static_cast<size_t>(in - binding.Code())];
    *in->out = runtime.Call(static_cast<Builtin>(op.sub), m_names[static_cast<size_t>(op.b)],
                            std::span<const PropertyValue>(in->out, static_cast<size_t>(op.a)));
    // Only a built-in can add or remove a name while the code runs.
    if (binding.generation != runtime.Variables().Generation()) Resolve(runtime, binding);
}

// The binary operators and the math built-ins both runners compute, each as its label, the label
// of its form that ends the code, and its id.
#define CORVANE_EACH_BINARY(X)                                                                       \
    X(orOp, orLast, kOr) X(andOp, andLast, kAnd) X(xorOp, xorLast, kXor) X(eqOp, eqLast, kEq)       \
    X(neOp, neLast, kNe) X(ltOp, ltLast, kLt) X(gtOp, gtLast, kGt) X(leOp, leLast, kLe)             \
    X(geOp, geLast, kGe) X(addOp, addLast, kAdd) X(subOp, subLast, kSub) X(mulOp, mulLast, kMul)    \
    X(divOp, divLast, kDiv)
#define CORVANE_EACH_NUMBER_MATH(X)                                                                  \
    X(sqrtOp, sqrtLast, kSqrt) X(absOp, absLast, kAbs) X(minOp, minLast, kMin) X(maxOp, maxLast, kMax) \
    X(signOp, signLast, kSign) X(modOp, modLast, kMod)

// Each instruction ends with its own jump to the next one (labels as values, a GNU extension
// that g++ and clang share): the branch predictor then learns what follows each kind of
// instruction instead of guessing from one shared jump.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__GNUC__) && !defined(__clang__)
// g++ would otherwise merge the equal tails of the instructions back into one shared jump. Flattened:
// a function this large otherwise leaves the values' small accessors as calls, and a call in an
// instruction makes it keep its value in memory around it.
[[gnu::optimize("no-crossjumping", "no-gcse"), gnu::flatten]]
#endif
void ExpressionProgram::RunAny(ExpressionEvaluator& evaluator, Binding& binding, PropertyValue& result) const {
    static const void* const kHandlers[] = {
        &&copy, &&negate, &&logicalNot, &&jumpIfFalse, &&jump, &&call, &&math, &&defined, &&globalDefined, &&end,
        &&orOp, &&andOp, &&xorOp, &&eqOp, &&neOp, &&ltOp, &&gtOp, &&leOp, &&geOp, &&addOp, &&subOp, &&mulOp, &&divOp,
        &&orLast, &&andLast, &&xorLast, &&eqLast, &&neLast, &&ltLast, &&gtLast, &&leLast, &&geLast, &&addLast,
        &&subLast, &&mulLast, &&divLast,
        &&sqrtOp, &&absOp, &&minOp, &&maxOp, &&sinOp, &&cosOp, &&tanOp, &&modOp, &&powOp, &&lnOp, &&signOp, &&atanOp,
        &&sqrtLast, &&absLast, &&minLast, &&maxLast, &&sinLast, &&cosLast, &&tanLast, &&modLast, &&powLast, &&lnLast,
        &&signLast, &&atanLast,
    };
    static_assert(std::size(kHandlers) == kHandlerCount);
    // Re-entered through a property getter, the evaluator gives the nested text a fresh one.
    expr::BusyGuard busy(evaluator.m_busy);
    ExpressionRuntime runtime(evaluator);
    // Only a built-in can add or remove a name while the code runs: check again after each.
    const VariableMap& variables = *evaluator.m_variables;
    if (binding.generation != variables.Generation()) Resolve(runtime, binding);
    PropertyValue* const stack = binding.Stack();
    const BoundInstr* const code = binding.Code();
    const BoundInstr* in = code;
    // The handler of each instruction is the program's; the code holds only what it reads.
    const uint8_t* const ops = m_anyOps.get();
    const uint8_t* op = ops;
    // The last instruction writes the value straight into the result.
#define CORVANE_DISPATCH() goto* kHandlers[*op]
#define CORVANE_NEXT() \
    ++in;              \
    ++op;              \
    CORVANE_DISPATCH()
#define CORVANE_JUMP()             \
    op = ops + (in->target - code); \
    in = in->target;               \
    CORVANE_DISPATCH()
#define CORVANE_BINARY(label, last, op)                                   \
    label : expr::ApplyBinaryTo(*in->out, BinaryOp::op, *in->left, *in->right); \
    CORVANE_NEXT();                                                       \
    last : expr::ApplyBinaryTo(result, BinaryOp::op, *in->left, *in->right);    \
    return;
#define CORVANE_MATH(label, last, id)                                      \
    label : expr::MathTo(*in->out, Builtin::id, *in->left, *in->right);    \
    CORVANE_NEXT();                                                        \
    last : expr::MathTo(result, Builtin::id, *in->left, *in->right);       \
    return;
    CORVANE_DISPATCH();
copy:
    *in->out = *in->left;
    CORVANE_NEXT();
negate:
    *in->out = in->out->Negate();
    CORVANE_NEXT();
logicalNot:
    in->out->SetBool(!in->out->ToBool());
    CORVANE_NEXT();
jumpIfFalse:
    if (!in->left->ToBool()) {
        CORVANE_JUMP();
    }
    CORVANE_NEXT();
jump:
    CORVANE_JUMP();
call:
    RunCall(runtime, binding, in);
    CORVANE_NEXT();
math:  // not reached: Resolve gives each math built-in its own handler
    CORVANE_NEXT();
defined:
    *in->out = PropertyValue(runtime.IsDefined(m_names[static_cast<size_t>(m_code[static_cast<size_t>(in - code)].b)]));
    CORVANE_NEXT();
globalDefined:
    *in->out = PropertyValue(
        ExpressionRuntime::IsGlobalDefined(m_names[static_cast<size_t>(m_code[static_cast<size_t>(in - code)].b)]));
    CORVANE_NEXT();
    // No generation check after these: they read no variables and change none.
    CORVANE_EACH_BINARY(CORVANE_BINARY)
    CORVANE_EACH_NUMBER_MATH(CORVANE_MATH)
    CORVANE_MATH(sinOp, sinLast, kSin)
    CORVANE_MATH(cosOp, cosLast, kCos)
    CORVANE_MATH(tanOp, tanLast, kTan)
    CORVANE_MATH(powOp, powLast, kPow)
    CORVANE_MATH(lnOp, lnLast, kLn)
    CORVANE_MATH(atanOp, atanLast, kAtan)
end:
    result = std::move(stack[0]);
    return;
#undef CORVANE_MATH
#undef CORVANE_BINARY
#undef CORVANE_JUMP
#undef CORVANE_NEXT
#undef CORVANE_DISPATCH
}
#pragma GCC diagnostic pop

namespace {

// Where a number instruction reads an operand: a cell in memory (a variable, a constant or a stack
// slot), the value the instruction before it made, kept in registers, or a constant whose tag is
// known when the code is made; kPow2 is an int constant divisor that is a positive power of two.
enum class Src : uint8_t { kMem, kAcc, kInt, kReal, kPow2 };
constexpr Src SrcM = Src::kMem, SrcA = Src::kAcc, SrcI = Src::kInt, SrcR = Src::kReal, SrcP = Src::kPow2;

// Where a number instruction leaves its value: in registers only, also in its stack slot (an
// instruction further on reads it there), or in the result (the code ends with it).
enum Dest : uint16_t { kToAcc, kToSlot, kToResult, kDestCount };

// The binary operators and math built-ins of RunNumbers, each with the sources it has forms for:
// and, or and xor read a constant as any cell; a one-argument built-in reads one operand.
#define CORVANE_LOGIC_SOURCES(X, op) X(op, M, M) X(op, A, M) X(op, M, A)
#define CORVANE_ARITH_SOURCES(X, op) \
    X(op, M, M) X(op, M, I) X(op, M, R) X(op, I, M) X(op, R, M) X(op, A, M) X(op, A, I) X(op, A, R) X(op, M, A)
#define CORVANE_EACH_BINARY_STEP(X)                                                                  \
    CORVANE_LOGIC_SOURCES(X, kOr) CORVANE_LOGIC_SOURCES(X, kAnd) CORVANE_LOGIC_SOURCES(X, kXor)       \
    CORVANE_ARITH_SOURCES(X, kEq) CORVANE_ARITH_SOURCES(X, kNe) CORVANE_ARITH_SOURCES(X, kLt)         \
    CORVANE_ARITH_SOURCES(X, kGt) CORVANE_ARITH_SOURCES(X, kLe) CORVANE_ARITH_SOURCES(X, kGe)         \
    CORVANE_ARITH_SOURCES(X, kAdd) CORVANE_ARITH_SOURCES(X, kSub) CORVANE_ARITH_SOURCES(X, kMul)      \
    CORVANE_ARITH_SOURCES(X, kDiv) X(kDiv, M, P) X(kDiv, A, P)
#define CORVANE_EACH_MATH_STEP(X)                                                                    \
    X(kSqrt, M, M) X(kSqrt, A, A) X(kAbs, M, M) X(kAbs, A, A) X(kSign, M, M) X(kSign, A, A)           \
    X(kMin, M, M) X(kMin, A, M) X(kMin, M, A) X(kMax, M, M) X(kMax, A, M) X(kMax, M, A)               \
    X(kMod, M, M) X(kMod, A, M) X(kMod, M, A)

// The instructions of RunNumbers, in the order of its table; a step comes in its Dest forms.
enum NumberOp : uint16_t {
    kNumberJump, kNumberEndAcc, kNumberEndMem, kNumberJumpIfFalseAcc, kNumberJumpIfFalseMem,
    kNumberCopy,
    kNumberNegateMem = kNumberCopy + kDestCount,
    kNumberNegateAcc = kNumberNegateMem + kDestCount,
    kNumberNotMem = kNumberNegateAcc + kDestCount,
    kNumberNotAcc = kNumberNotMem + kDestCount,
    kFirstNumberStep = kNumberNotAcc + kDestCount,
};

// The steps after kFirstNumberStep: which operator or built-in each is, and its sources.
struct StepKey {
    bool math;
    uint8_t id;  // BinaryOp or Builtin
    Src left, right;
};
#define CORVANE_BINARY_KEY(op, L, R) {false, static_cast<uint8_t>(BinaryOp::op), Src##L, Src##R},
#define CORVANE_MATH_KEY(op, L, R) {true, static_cast<uint8_t>(Builtin::op), Src##L, Src##R},
constexpr StepKey kStepKeys[] = {CORVANE_EACH_BINARY_STEP(CORVANE_BINARY_KEY) CORVANE_EACH_MATH_STEP(CORVANE_MATH_KEY)};
#undef CORVANE_MATH_KEY
#undef CORVANE_BINARY_KEY
constexpr size_t kNumberOpCount = kFirstNumberStep + std::size(kStepKeys) * kDestCount;
static_assert(kNumberOpCount <= UINT16_MAX);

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

using expr::Number;

bool IsNumberLike(Number n) {
    return static_cast<uint32_t>(n.tag) <= PropertyValue::kReal;  // bool, int or real
}

bool NumberToBool(Number n) {
    switch (n.tag) {
    case PropertyValue::kBool: return (n.bits & 0xFF) != 0;
    case PropertyValue::kInt: return expr::IntOf(n) != 0;
    default: return expr::RealBitsOf(n) != 0.0f;
    }
}

template <Src kSrc>
[[gnu::always_inline]] inline Number Fetch(const PropertyValue* cell, Number acc) {
    if constexpr (kSrc == Src::kAcc) return acc;
    else if constexpr (kSrc == Src::kInt || kSrc == Src::kPow2) return expr::NumberIn<PropertyValue::kInt>(*cell);
    else if constexpr (kSrc == Src::kReal) return expr::NumberIn<PropertyValue::kReal>(*cell);
    else return expr::NumberIn(*cell);
}

// acc = ApplyBinary(op, a, b) where RunNumbers computes it; false elsewhere. and, or and xor read
// any number as a truth value; the rest are the evaluator's own number cases.
template <BinaryOp kOp, Src kLeft, Src kRight>
[[gnu::always_inline]] inline bool BinaryStep(const ExpressionProgram::BoundInstr* in, Number& acc) {
    const Number a = Fetch<kLeft>(in->left, acc), b = Fetch<kRight>(in->right, acc);
    if constexpr (kOp <= BinaryOp::kXor) {
        if (!IsNumberLike(a) || !IsNumberLike(b)) return false;
        const bool x = NumberToBool(a), y = NumberToBool(b);
        if constexpr (kOp == BinaryOp::kXor) acc = expr::IntNumber(x != y ? 1 : 0);
        else acc = expr::BoolNumber(kOp == BinaryOp::kOr ? (y || x) : (x && y));
        return true;
    } else {
        if constexpr (kRight == Src::kPow2) {
            if (a.tag == PropertyValue::kInt) {
                acc = expr::IntNumber(expr::DivideByPowerOfTwo(expr::IntOf(a), expr::IntOf(b)));
                return true;
            }
        }
        return expr::NumberBinaryOf(kOp, a, b, acc);
    }
}

template <Builtin kId, Src kLeft, Src kRight>
[[gnu::always_inline]] inline bool MathStep(const ExpressionProgram::BoundInstr* in, Number& acc) {
    return expr::NumberMathOf(kId, Fetch<kLeft>(in->left, acc), Fetch<kRight>(in->right, acc), acc);
}

[[gnu::always_inline]] inline bool CopyStep(const PropertyValue& from, Number& acc) {
    acc = expr::NumberIn(from);
    return IsNumberLike(acc);
}

// As PropertyValue::Negate: a real changes sign, anything else becomes the int negation of its int view.
[[gnu::always_inline]] inline bool NegateStep(Number v, Number& acc) {
    switch (v.tag) {
    case PropertyValue::kReal: acc = expr::RealNumber(-expr::RealBitsOf(v)); return true;
    case PropertyValue::kInt: acc = expr::IntNumber(static_cast<int>(0u - static_cast<uint32_t>(expr::IntOf(v)))); return true;
    case PropertyValue::kBool: acc = expr::IntNumber(NumberToBool(v) ? -1 : 0); return true;
    default: return false;
    }
}

[[gnu::always_inline]] inline bool NotStep(Number v, Number& acc) {
    if (!IsNumberLike(v)) return false;
    acc = expr::BoolNumber(!NumberToBool(v));
    return true;
}

// A number into a value that holds no text; a value that holds text is left to the general run,
// so that no release call keeps the runner's values in memory around it.
[[gnu::always_inline]] inline bool Store(PropertyValue& out, Number n) {
    if (!expr::HoldsNoText(out)) return false;
    expr::SetNumber(out, n);
    return true;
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

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#if defined(__GNUC__) && !defined(__clang__)
// As RunAny's.
[[gnu::optimize("no-crossjumping", "no-gcse"), gnu::flatten]]
#endif
bool ExpressionProgram::RunNumbers(const ExpressionEvaluator& evaluator, const Binding& binding, PropertyValue& result) const {
#define CORVANE_FORM_LABELS(label) &&label##Acc, &&label##Slot, &&label##Result,
#define CORVANE_STEP_LABELS(op, L, R) CORVANE_FORM_LABELS(op##L##R)
    static const void* const kOps[] = {
        &&jump, &&endAcc, &&endMem, &&jumpIfFalseAcc, &&jumpIfFalseMem,
        CORVANE_FORM_LABELS(copy) CORVANE_FORM_LABELS(negateMem) CORVANE_FORM_LABELS(negateAcc)
        CORVANE_FORM_LABELS(notMem) CORVANE_FORM_LABELS(notAcc)
        CORVANE_EACH_BINARY_STEP(CORVANE_STEP_LABELS) CORVANE_EACH_MATH_STEP(CORVANE_STEP_LABELS)
    };
#undef CORVANE_STEP_LABELS
#undef CORVANE_FORM_LABELS
    static_assert(std::size(kOps) == kNumberOpCount);
    // A result that holds text is refused where it is written.
    if (binding.generation != evaluator.m_variables->Generation()) [[unlikely]]
        return false;
    // Only the instruction, its place in the code and the last value made: the run keeps
    // everything in registers.
    const BoundInstr* in = binding.Code();
    const uint16_t* op = m_numberOps.get();
    Number acc{0, PropertyValue::kInt};
#define CORVANE_DISPATCH() goto* kOps[*op]
#define CORVANE_NEXT() \
    ++in;              \
    ++op;              \
    CORVANE_DISPATCH()
#define CORVANE_JUMP()    \
    op = in->targetOp;    \
    in = in->target;      \
    CORVANE_DISPATCH()
// A step that leaves its value in acc, then the forms that also store it in the slot or the result.
#define CORVANE_FORMS(label, step)                            \
    label##Acc : if (!(step)) return false;                   \
    CORVANE_NEXT();                                           \
    label##Slot : if (!(step) || !Store(*in->out, acc)) return false; \
    CORVANE_NEXT();                                           \
    label##Result : return (step) && Store(result, acc);
#define CORVANE_BINARY_STEP(op, L, R) CORVANE_FORMS(op##L##R, (BinaryStep<BinaryOp::op, Src##L, Src##R>(in, acc)))
#define CORVANE_MATH_STEP(op, L, R) CORVANE_FORMS(op##L##R, (MathStep<Builtin::op, Src##L, Src##R>(in, acc)))
    CORVANE_DISPATCH();
jump:
    CORVANE_JUMP();
endAcc:
    return Store(result, acc);
endMem:
    return CopyStep(*in->left, acc) && Store(result, acc);
jumpIfFalseAcc:
    if (!IsNumberLike(acc)) return false;
    if (!NumberToBool(acc)) {
        CORVANE_JUMP();
    }
    CORVANE_NEXT();
jumpIfFalseMem:
    if (!IsNumberLike(expr::NumberIn(*in->left))) return false;
    if (!NumberToBool(expr::NumberIn(*in->left))) {
        CORVANE_JUMP();
    }
    CORVANE_NEXT();
    // A negation or not works on its slot in place.
    CORVANE_FORMS(copy, CopyStep(*in->left, acc))
    CORVANE_FORMS(negateMem, NegateStep(expr::NumberIn(*in->out), acc))
    CORVANE_FORMS(negateAcc, NegateStep(acc, acc))
    CORVANE_FORMS(notMem, NotStep(expr::NumberIn(*in->out), acc))
    CORVANE_FORMS(notAcc, NotStep(acc, acc))
    CORVANE_EACH_BINARY_STEP(CORVANE_BINARY_STEP)
    CORVANE_EACH_MATH_STEP(CORVANE_MATH_STEP)
#undef CORVANE_MATH_STEP
#undef CORVANE_BINARY_STEP
#undef CORVANE_FORMS
#undef CORVANE_JUMP
#undef CORVANE_NEXT
#undef CORVANE_DISPATCH
}
#undef CORVANE_EACH_MATH_STEP
#undef CORVANE_EACH_BINARY_STEP
#undef CORVANE_ARITH_SOURCES
#undef CORVANE_LOGIC_SOURCES
#undef CORVANE_EACH_NUMBER_MATH
#undef CORVANE_EACH_BINARY
#pragma GCC diagnostic pop

void ExpressionProgram::RunInto(ExpressionEvaluator& evaluator, Binding& binding, const std::wstring& name) const {
    VariableMap& variables = *evaluator.m_variables;
    if (!m_calls && binding.targetName == &name && binding.targetGeneration == variables.Generation()) {
        // Nothing in the run can add or remove a name: the kept place stays the variable's.
        RunTo(evaluator, binding, *binding.target);
        return;
    }
    PropertyValue value = Run(evaluator, binding);
    if (binding.targetName == &name && binding.targetGeneration == variables.Generation()) {
        *binding.target = std::move(value);
        return;
    }
    binding.target = &variables.insert_or_assign(name, std::move(value)).first->second;
    binding.targetName = &name;
    binding.targetGeneration = variables.Generation();
}

ExpressionCache::Entry* ExpressionCache::FindByContent(const std::wstring& text) {
    auto it = m_entries.find(text);
    if (it == m_entries.end()) return nullptr;
    Remember(text, &it->first, &it->second);
    return &it->second;
}

void ExpressionCache::Remember(const std::wstring& text, const std::wstring* key, Entry* entry) {
    // The newest text takes the first way; the one it displaces keeps the second.
    Slot* set = SetFor(text);
    set[1] = set[0];
    set[0] = Slot{text.data(), text.size(), key, entry, entry->program.get()};
}

void ExpressionCache::Compiled(const std::wstring& text, const Entry* entry) {
    Slot* set = SetFor(text);
    for (int way = 0; way < kWays; ++way) {
        if (set[way].entry == entry) set[way].program = entry->program.get();
    }
}

void ExpressionCache::Add(const std::wstring& text) {
    if (m_entries.size() >= kMaxEntries) {
        m_entries.clear();
        for (Slot& s : m_slots) s = Slot{};
    }
    auto [it, inserted] = m_entries.try_emplace(text);
    Remember(text, &it->first, &it->second);
}

ProgramBindings* ProgramBindings::Make() { return MakeBlock(kFirstIndex, kFirstBlock - RecordsBegin(kFirstIndex - 1)); }

ProgramBindings* ProgramBindings::MakeBlock(size_t indexSize, size_t capacity) {
    // Not aligned to a line: with thousands of evaluators, aligned blocks (cut from the heap with
    // gaps around them) measured far slower.
    void* block = ::operator new(RecordsBegin(indexSize - 1) + capacity);
    return new (block) ProgramBindings(static_cast<uint32_t>(indexSize - 1), static_cast<uint32_t>(capacity));
}

void ProgramBindings::Free(ProgramBindings* table) {
    if (!table) return;
    table->Clear();
    table->~ProgramBindings();
    ::operator delete(table);
}

void ProgramBindings::Clear() {
    for (size_t at = 0; at < m_used;) {
        Binding* binding = std::launder(reinterpret_cast<Binding*>(Records() + at));
        at += binding->Bytes();
        binding->Destroy();
    }
    m_used = 0;
    m_stackUsed = 0;
    m_count = 0;
    std::memset(Index(), 0, (size_t{m_mask} + 1) * sizeof(uint16_t));
}

void ProgramBindings::Insert(Binding* binding) {
    size_t at = binding->serial & m_mask;
    while (Index()[at] != 0) at = (at + 1) & m_mask;
    Index()[at] = static_cast<uint16_t>((reinterpret_cast<std::byte*>(binding) - reinterpret_cast<std::byte*>(this)) / kUnit);
    ++m_count;
}

ProgramBindings* ProgramBindings::Remake(ProgramBindings* table, size_t indexSize, size_t capacity) {
    ProgramBindings* made = MakeBlock(indexSize, capacity);
    for (size_t at = 0; at < table->m_used;) {
        Binding* binding = std::launder(reinterpret_cast<Binding*>(table->Records() + at));
        const size_t bytes = binding->Bytes(), stackBytes = binding->StackBytes();
        made->Insert(binding->MoveTo(made->Records() + made->m_used, made->NextStack(stackBytes)));
        made->m_used += static_cast<uint32_t>(bytes);
        made->m_stackUsed += static_cast<uint32_t>(stackBytes);
        at += bytes;
    }
    // Every binding has moved out: only the block is left.
    table->m_used = 0;
    Free(table);
    return made;
}

ExpressionProgram::Binding& ProgramBindings::Miss(ProgramBindings*& table, uint16_t& mask, uint16_t& lines,
                                                  const ExpressionProgram& program) {
    const uint64_t serial = program.Serial();
    for (size_t at = serial & table->m_mask; table->Index()[at] != 0; at = (at + 1) & table->m_mask) {
        Binding* binding = table->At(table->Index()[at]);
        if (binding->serial == serial) return *binding;
    }
    const size_t bytes = program.CodeBytes(), stackBytes = program.StackBytes();
    for (;;) {
        ProgramBindings& t = *table;
        const size_t indexSize = size_t{t.m_mask} + 1;
        // The entries' places count in 16 bits; a table this full starts again.
        if (t.m_count >= kMaxBindings || RecordsBegin(t.m_mask) + t.m_used > size_t{UINT16_MAX} * kUnit) {
            t.Clear();
            continue;
        }
        // Below the full size each program finds its binding at its first place: two programs
        // that share a place would both be found the slow way at every run.
        const bool crowded = (t.m_count + 1) * 4 > indexSize * 3 || (t.Index()[serial & t.m_mask] != 0 && indexSize < kMaxIndex);
        const bool full = t.m_used + bytes + t.m_stackUsed + stackBytes > t.m_capacity;
        if (!crowded && !full) break;
        const size_t size = crowded ? indexSize * 2 : indexSize;
        const size_t now = RecordsBegin(t.m_mask) + t.m_capacity;
        const size_t need = RecordsBegin(size - 1) + t.m_used + bytes + t.m_stackUsed + stackBytes;
        const size_t block = std::bit_ceil(std::max(need, full ? now * 2 : now));
        table = Remake(&t, size, block - RecordsBegin(size - 1));
    }
    ProgramBindings& t = *table;
    Binding* binding = program.Bind(t.Records() + t.m_used, t.NextStack(stackBytes));
    t.m_used += static_cast<uint32_t>(bytes);
    t.m_stackUsed += static_cast<uint32_t>(stackBytes);
    t.Insert(binding);
    static_assert(kMaxIndex - 1 <= UINT16_MAX);
    mask = static_cast<uint16_t>(t.m_mask);
    lines = static_cast<uint16_t>(std::min<size_t>(t.Lines(), UINT16_MAX));
    return *binding;
}
