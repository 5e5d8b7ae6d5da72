// Making a program: the parse tree built from the text, folded where its values are known, then
// turned into stack code.
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <new>

#include "data/ExpressionParser.h"
#include "data/ExpressionProgram.h"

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
        // A quotient by what reads as 0 is the dividend itself, an object too.
        return Add({Kind::kBinary, static_cast<uint8_t>(op), Node(a).effectFree && Node(b).effectFree,
                    op == BinaryOp::kDiv && Node(a).mayBeObject, std::max(Node(a).depth, Node(b).depth) + 1, a.node, b.node});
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
    // "." and "[ ]" read as the one-pass evaluation reads them while the value is an object; the
    // code checks that it is at each one. A read is never skipped: a name no object knows is
    // noted even in the branch not taken, as the one-pass evaluation notes it.
    template <class Parser>
    void Postfix(Parser& parser, Value& v) {
        while (Node(v).mayBeObject) {
            parser.SkipBlanks();
            if (parser.Peek() == L'.') {
                parser.Advance(1);
                m_p.m_names.emplace_back(parser.MemberName());
                v = Add({Kind::kMember, 0, false, true, Node(v).depth + 1, v.node, static_cast<int32_t>(m_p.m_names.size() - 1)});
            } else if (parser.Peek() == L'[') {
                parser.Advance(1);
                Value key = parser.Conditional();
                parser.SkipBlanks();
                if (parser.Peek() == L']') parser.Advance(1);
                v = Add({Kind::kIndex, 0, false, true, std::max(Node(v).depth, Node(key).depth) + 1, v.node, key.node});
            } else {
                return;
            }
        }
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
        case Kind::kMember: {
            // A variable is read where the member is: nothing runs between.
            ExpressionProgram::Instr in{Op::kMember, 0, Operand::kStack, Operand::kStack, 0, 0, n.b};
            if (IsVar(n.a)) {
                in.left = Operand::kVar;
                in.b = m_p.m_nodes[static_cast<size_t>(n.a)].a;
                Push(in);
            } else {
                Emit(n.a);
                in.a = in.b = m_depth - 1;
                Add(in);
            }
            break;
        }
        case Kind::kIndex: {
            // A key that is code runs only once the object is known to be one.
            const Node key = m_p.m_nodes[static_cast<size_t>(n.b)];
            const bool keyCell = key.kind == Kind::kConst || key.kind == Kind::kVar;
            ExpressionProgram::Instr in{Op::kIndex};
            if (keyCell && IsVar(n.a)) {
                in.left = Operand::kVar;
                in.b = m_p.m_nodes[static_cast<size_t>(n.a)].a;
                in.a = m_depth++;
            } else {
                Emit(n.a);
                in.a = in.b = m_depth - 1;
                if (!keyCell) Add({Op::kGuard, 0, Operand::kStack, Operand::kStack, 0, in.b});
            }
            if (keyCell) {
                in.right = key.kind == Kind::kConst ? Operand::kConst : Operand::kVar;
                in.c = key.a;
            } else {
                Emit(n.b);
                in.c = --m_depth;
            }
            Add(in);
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

    bool IsVar(int32_t index) const { return m_p.m_nodes[static_cast<size_t>(index)].kind == Kind::kVar; }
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
    // A hand-over to the one-pass evaluation runs the text from its start: only when nothing
    // before it can have had an effect. The code jumps forward only, so what runs before an
    // instruction lies before it.
    bool effect = false;
    for (const Instr& in : p.m_code) {
        const bool handsOver = in.op == Op::kMember || in.op == Op::kIndex || in.op == Op::kGuard;
        if (handsOver && effect) return nullptr;
        if (handsOver && !p.m_text) p.m_text = std::make_unique<const std::wstring>(text);
        effect = effect || (in.op == Op::kCall && !expr::IsEffectFree(static_cast<Builtin>(in.sub)));
    }
    for (Instr& in : p.m_code) {
        if (in.op == Op::kCopy || in.op == Op::kMember || in.op == Op::kGuard) in.b = cell(in.left, in.b);
        if (in.op == Op::kIndex) {
            in.b = cell(in.left, in.b);
            in.c = cell(in.right, in.c);
        }
        if (in.op == Op::kBinary || in.op == Op::kMath) {
            in.b = cell(in.left, in.b);
            in.c = cell(in.right, in.c);
            if (in.op == Op::kBinary) in.op = static_cast<Op>(static_cast<int>(Op::kBinary) + in.sub);
        }
    }
    for (const Instr& in : p.m_code) p.m_calls = p.m_calls || in.op == Op::kCall || in.op == Op::kMember || in.op == Op::kIndex;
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
