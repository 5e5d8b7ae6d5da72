#pragma once
// The cached parsed form of an expression text: a tree of nodes run against the evaluator's
// variables. Built only when the parse does not depend on values (member access on something that
// may be an object does), so running it has exactly the effects of the one-pass evaluation.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ExpressionRuntime.h"

class ExpressionProgram {
public:
    // nullptr when the text must be evaluated in one pass every time.
    static std::unique_ptr<ExpressionProgram> Compile(const std::wstring& text);
    PropertyValue Run(ExpressionRuntime& runtime) const { return RunNode(runtime, m_root); }

private:
    friend class ProgramBuilder;
    enum class Kind : uint8_t { kConst, kVar, kNegate, kNot, kBinary, kTernary, kCall, kDefined, kGlobalDefined };
    struct Node {
        Kind kind;
        uint8_t op;            // BinaryOp or Builtin
        bool effectFree;       // may be skipped when its value is not used
        bool mayBeObject;
        uint32_t depth;
        int32_t a = 0, b = 0, c = 0;
    };

    PropertyValue RunNode(ExpressionRuntime& runtime, int32_t index) const;

    std::vector<Node> m_nodes;
    std::vector<PropertyValue> m_constants;
    std::vector<std::wstring> m_names;
    std::vector<int32_t> m_args;
    int32_t m_root = 0;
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
    Entry* Find(const std::wstring& text);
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

    Slot& SlotFor(const std::wstring& text) {
        auto p = reinterpret_cast<uintptr_t>(text.data());
        return m_slots[((p >> 4) ^ (p >> 10) ^ text.size()) % kSlots];
    }

    std::unordered_map<std::wstring, Entry> m_entries;
    Slot m_slots[kSlots];
};
