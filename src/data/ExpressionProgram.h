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

    // The code run on a value stack.
    enum class Op : uint8_t {
        kConst, kVar, kNegate, kNot, kBinary, kBinaryConst, kBinaryVar, kJumpIfFalse, kJump, kPop, kCall,
        kDefined, kGlobalDefined,
    };
    struct Instr {
        Op op;
        uint8_t sub;  // BinaryOp or Builtin
        int32_t a = 0, b = 0, c = 0;
    };
    // Where each variable read found its value, valid while the map's set of names is unchanged.
    struct Binding {
        uint64_t generation = UINT64_MAX;
        const PropertyValue* value = nullptr;
    };

    const PropertyValue& Lookup(ExpressionRuntime& runtime, const Instr& in, uint64_t generation) const {
        Binding& binding = m_bindings[static_cast<size_t>(in.a)];
        if (binding.generation != generation) {
            binding.value = runtime.FindVariable(m_names[static_cast<size_t>(in.b)]);
            binding.generation = generation;
        }
        return binding.value ? *binding.value : m_constants[static_cast<size_t>(in.c)];
    }

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_args;
    std::vector<Instr> m_code;
    std::vector<PropertyValue> m_constants;
    std::vector<std::wstring> m_names;
    mutable std::vector<Binding> m_bindings;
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
        for (; i + 8 <= bytes; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, pa + i, 8);
            std::memcpy(&y, pb + i, 8);
            if (x != y) return false;
        }
        for (; i < bytes; ++i)
            if (pa[i] != pb[i]) return false;
        return true;
    }
    Slot& SlotFor(const std::wstring& text) {
        auto p = reinterpret_cast<uintptr_t>(text.data());
        return m_slots[((p >> 4) ^ (p >> 10) ^ text.size()) % kSlots];
    }

    std::unordered_map<std::wstring, Entry> m_entries;
    Slot m_slots[kSlots];
};
