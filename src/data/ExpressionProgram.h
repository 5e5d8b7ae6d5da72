#pragma once
// The cached parsed form of an expression text: a tree of nodes run against the evaluator's
// variables. Built only when the parse does not depend on values (member access on something that
// may be an object does), so running it has exactly the effects of the one-pass evaluation.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ExpressionRuntime.h"

class ExpressionProgram {
public:
    // nullptr when the text must be evaluated in one pass every time.
    static std::unique_ptr<ExpressionProgram> Compile(const std::wstring& text);
    // Not re-entrant: the evaluator that owns the program never runs it twice at once.
    PropertyValue Run(ExpressionRuntime& runtime) const;

private:
    friend class ProgramBuilder;
    friend class ProgramEmitter;

    // The parse tree, kept only while compiling.
    enum class Kind : uint8_t { kConst, kVar, kNegate, kNot, kBinary, kTernary, kCall, kDefined, kGlobalDefined };
    struct Node {
        Kind kind;
        uint8_t op;            // BinaryOp or Builtin
        bool effectFree;       // may be skipped when its value is not used
        bool mayBeObject;
        uint32_t depth;
        int32_t a = 0, b = 0, c = 0;
    };

    // The code run on a value stack. A binary operator takes each operand from the stack, a
    // constant or a variable, so that "x * 2 + y" is two instructions.
    enum class Op : uint8_t { kConst, kVar, kNegate, kNot, kBinary, kJumpIfFalse, kJump, kPop, kCall, kDefined, kGlobalDefined };
    enum class Operand : uint8_t { kStack, kConst, kVar };
    struct Instr {
        Op op;
        uint8_t sub = 0;  // BinaryOp or Builtin
        Operand left = Operand::kStack;
        Operand right = Operand::kStack;
        int32_t a = 0, b = 0;
    };
    // A variable read: where it last found its value, valid while the map's set of names is unchanged.
    struct VarRef {
        int32_t name;
        int32_t fallback;  // the name as a string value, for a name with no variable
        uint64_t generation = UINT64_MAX;
        const PropertyValue* value = nullptr;
    };

    const PropertyValue& Lookup(ExpressionRuntime& runtime, int32_t index, uint64_t generation) const {
        VarRef& var = m_vars[static_cast<size_t>(index)];
        if (var.generation != generation) {
            var.value = runtime.FindVariable(m_names[static_cast<size_t>(var.name)]);
            var.generation = generation;
        }
        return var.value ? *var.value : m_constants[static_cast<size_t>(var.fallback)];
    }
    const PropertyValue& Fetch(ExpressionRuntime& runtime, Operand kind, int32_t index, uint64_t generation) const {
        return kind == Operand::kConst ? m_constants[static_cast<size_t>(index)] : Lookup(runtime, index, generation);
    }

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_args;
    std::vector<Instr> m_code;
    std::vector<PropertyValue> m_constants;
    std::vector<std::wstring> m_names;
    mutable std::vector<VarRef> m_vars;
    mutable std::vector<PropertyValue> m_stack;
};

// The parsed forms of one evaluator, found first by the caller's text buffer (attribute texts
// live in the scripts and are passed again and again) and then by content.
class ExpressionCache {
public:
    struct Entry {
        bool compiled = false;                       // false: seen once, not parsed yet
        std::unique_ptr<ExpressionProgram> program;  // null once compiled: evaluate in one pass
    };
    // Null when the text has no entry yet.
    Entry* Find(const std::wstring& text) {
        Slot& slot = SlotFor(text);
        if (slot.data == text.data() && slot.size == text.size() && slot.key && SameText(slot.key->data(), text.data(), text.size()))
            return slot.entry;
        return FindByContent(text, slot);
    }
    void Add(const std::wstring& text);

private:
    struct Slot {
        const wchar_t* data = nullptr;
        size_t size = 0;
        const std::wstring* key = nullptr;
        Entry* entry = nullptr;
    };
    static constexpr size_t kSlots = 64;
    // Texts built at run time could grow the cache without end; start again past this many.
    static constexpr size_t kMaxEntries = 2048;

    Entry* FindByContent(const std::wstring& text, Slot& slot);
    // Inline: texts are short, and a library call costs more than the comparison.
    static bool SameText(const wchar_t* a, const wchar_t* b, size_t count) {
        const char* pa = reinterpret_cast<const char*>(a);
        const char* pb = reinterpret_cast<const char*>(b);
        size_t bytes = count * sizeof(wchar_t), i = 0;
        uint64_t difference = 0;  // no early exit: the loop stays branch-free
        for (; i + 16 <= bytes; i += 16) {
            uint64_t x[2], y[2];
            std::memcpy(x, pa + i, 16);
            std::memcpy(y, pb + i, 16);
            difference |= (x[0] ^ y[0]) | (x[1] ^ y[1]);
        }
        for (; i < bytes; i += 4) {
            uint32_t x, y;
            std::memcpy(&x, pa + i, 4);
            std::memcpy(&y, pb + i, 4);
            difference |= x ^ y;
        }
        return difference == 0;
    }
    Slot& SlotFor(const std::wstring& text) {
        auto p = reinterpret_cast<uintptr_t>(text.data());
        return m_slots[((p >> 4) ^ (p >> 10) ^ text.size()) % kSlots];
    }

    std::unordered_map<std::wstring, Entry> m_entries;
    Slot m_slots[kSlots];
};
