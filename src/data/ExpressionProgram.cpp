#include "data/ExpressionProgram.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "data/ExpressionParser.h"

using expr::BinaryOp;
using expr::Builtin;

namespace {

// Deeper trees are evaluated in one pass instead: running them recursively could exhaust the
// stack, where the one-pass evaluator loops.
constexpr uint32_t kMaxTreeDepth = 400;
constexpr size_t kMaxCompiledLength = 4096;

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
        return Add({Kind::kVar, 0, true, true, 1, static_cast<int32_t>(m_p.m_names.size() - 1),
                    static_cast<int32_t>(m_p.m_constants.size() - 1)});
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

std::unique_ptr<ExpressionProgram> ExpressionProgram::Compile(const std::wstring& text) {
    if (text.size() > kMaxCompiledLength) return nullptr;
    auto program = std::make_unique<ExpressionProgram>();
    ProgramBuilder builder(*program);
    size_t pos = 0;
    expr::Parser<ProgramBuilder> parser(text, pos, builder);
    ProgramBuilder::Value root = parser.Conditional();
    if (builder.failed) return nullptr;
    program->m_root = root.node;
    return program;
}

PropertyValue ExpressionProgram::RunNode(ExpressionRuntime& runtime, int32_t index) const {
    const Node& n = m_nodes[static_cast<size_t>(index)];
    switch (n.kind) {
    case Kind::kConst: return m_constants[static_cast<size_t>(n.a)];
    case Kind::kVar:
        if (const PropertyValue* found = runtime.FindVariable(m_names[static_cast<size_t>(n.a)])) return *found;
        return m_constants[static_cast<size_t>(n.b)];
    case Kind::kNegate: return RunNode(runtime, n.a).Negate();
    case Kind::kNot: return PropertyValue(!RunNode(runtime, n.a).ToBool());
    case Kind::kBinary: {
        PropertyValue left = RunNode(runtime, n.a);
        PropertyValue right = RunNode(runtime, n.b);
        return expr::ApplyBinary(static_cast<BinaryOp>(n.op), left, right);
    }
    case Kind::kTernary: {
        bool condition = RunNode(runtime, n.a).ToBool();
        const Node& yes = m_nodes[static_cast<size_t>(n.b)];
        const Node& no = m_nodes[static_cast<size_t>(n.c)];
        // Both branches always run; one without effects whose value is dropped need not.
        if (condition) {
            PropertyValue result = RunNode(runtime, n.b);
            if (!no.effectFree) RunNode(runtime, n.c);
            return result;
        }
        if (!yes.effectFree) RunNode(runtime, n.b);
        return RunNode(runtime, n.c);
    }
    case Kind::kCall: {
        constexpr int kInline = 6;
        const std::wstring& name = m_names[static_cast<size_t>(n.c)];
        if (n.b <= kInline) {
            PropertyValue args[kInline];
            for (int32_t i = 0; i < n.b; ++i) args[i] = RunNode(runtime, m_args[static_cast<size_t>(n.a + i)]);
            return runtime.Call(static_cast<Builtin>(n.op), name, std::span<const PropertyValue>(args, static_cast<size_t>(n.b)));
        }
        std::vector<PropertyValue> args;
        args.reserve(static_cast<size_t>(n.b));
        for (int32_t i = 0; i < n.b; ++i) args.push_back(RunNode(runtime, m_args[static_cast<size_t>(n.a + i)]));
        return runtime.Call(static_cast<Builtin>(n.op), name, args);
    }
    case Kind::kDefined: return PropertyValue(runtime.IsDefined(m_names[static_cast<size_t>(n.a)]));
    case Kind::kGlobalDefined: return PropertyValue(ExpressionRuntime::IsGlobalDefined(m_names[static_cast<size_t>(n.a)]));
    }
    return PropertyValue();
}

ExpressionCache::Entry* ExpressionCache::Find(const std::wstring& text) {
    Slot& slot = SlotFor(text);
    if (slot.data == text.data() && slot.size == text.size() && slot.key &&
        std::wmemcmp(slot.key->data(), text.data(), text.size()) == 0) {
        return slot.entry;
    }
    auto it = m_entries.find(text);
    if (it == m_entries.end()) return nullptr;
    slot = Slot{text.data(), text.size(), &it->first, &it->second};
    return &it->second;
}

void ExpressionCache::Add(const std::wstring& text) {
    if (m_entries.size() >= kMaxEntries) {
        m_entries.clear();
        for (Slot& s : m_slots) s = Slot{};
    }
    auto [it, inserted] = m_entries.try_emplace(text);
    SlotFor(text) = Slot{text.data(), text.size(), &it->first, &it->second};
}
