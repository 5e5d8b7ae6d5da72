#pragma once
// The cached parsed form of an expression text: code run against the evaluator's variables,
// made from a parse tree, so running it has exactly the effects of the one-pass evaluation. Member
// reads are the one place where the parse depends on values: the code reads as if each value
// before "." or "[" is an object, and at the first that is not, hands the whole text to the
// one-pass evaluation (which then reads the rest as it must). So that nothing runs twice, a
// program is made only when no built-in with an effect can run before such a hand-over; property
// reads may, since reading again gives the same.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/ExpressionRuntime.h"

class ExpressionProgram {
public:
    // One instruction as one binding runs it: the values it reads and writes, found once when the
    // binding is resolved instead of through a table at every step. What to do is the program's.
    struct BoundInstr {
        union {
            PropertyValue* out = nullptr;
            const BoundInstr* target;  // of a jump
        };
        const PropertyValue* left = nullptr;  // of the end: the value it returns
        union {
            const PropertyValue* right = nullptr;
            const uint16_t* targetOp;  // of a jump: the target's instruction in RunNumbers
        };
    };
    // Where one evaluator runs a program: the head of the code bound to it, which follows it, the
    // variable operands pointing into that evaluator's map, and of its own stack, kept apart. A
    // program shared by many evaluators (a script command's attribute, run by every widget that
    // plays the script) is run through each evaluator's own binding, so the program itself never
    // changes after it is compiled. What a run reads first (the generation, the target) sits just
    // before the code, in the same line; the stack, which a run of numbers seldom touches, does not.
    struct Binding {
        uint64_t serial = 0;  // of the program bound
        uint64_t generation = UINT64_MAX;
        // Where RunInto stored last: the variable of that name, while the map's names stay.
        PropertyValue* target = nullptr;
        const std::wstring* targetName = nullptr;
        uint64_t targetGeneration = UINT64_MAX;
        uint16_t codeCount = 0;
        uint16_t stackSlots = 0;
        int32_t stackAt = 0;  // bytes from the head

        // Parallel to the program's code, right after the head.
        BoundInstr* Code() { return std::launder(reinterpret_cast<BoundInstr*>(this + 1)); }
        const BoundInstr* Code() const { return std::launder(reinterpret_cast<const BoundInstr*>(this + 1)); }
        PropertyValue* Stack() { return std::launder(reinterpret_cast<PropertyValue*>(reinterpret_cast<std::byte*>(this) + stackAt)); }
        // The head and the code; the stack is StackBytes() more, wherever it is.
        size_t Bytes() const { return sizeof(Binding) + codeCount * sizeof(BoundInstr); }
        size_t StackBytes() const { return stackSlots * sizeof(PropertyValue); }
        // Moved to `place` (Bytes() there) and `stack` (StackBytes() there), this one ended; the
        // code stays resolved.
        Binding* MoveTo(std::byte* place, std::byte* stack);
        // Ends the stack's values; the bytes are the owner's.
        void Destroy();
    };
    static_assert(sizeof(BoundInstr) % alignof(PropertyValue) == 0 && alignof(PropertyValue) <= alignof(Binding));
    static_assert(sizeof(Binding) % alignof(BoundInstr) == 0);

    // nullptr when the text must be evaluated in one pass every time.
    static std::unique_ptr<ExpressionProgram> Compile(const std::wstring& text);
    // Not re-entrant: the evaluator that owns the program never runs it twice at once.
    PropertyValue Run(ExpressionEvaluator& evaluator) const { return Run(evaluator, *m_own); }
    // Not re-entrant for one binding. Marks the evaluator busy while it runs, so that its callers
    // can hand over to it with nothing left to do after.
    PropertyValue Run(ExpressionEvaluator& evaluator, Binding& binding) const {
        PropertyValue result;
        RunTo(evaluator, binding, result);
        return result;
    }
    // Run, the value stored in the evaluator's variable `name` (a name with a fixed address, such
    // as an attribute's), as insert_or_assign would, without finding the name again while the
    // map's set of names is unchanged.
    void RunInto(ExpressionEvaluator& evaluator, Binding& binding, const std::wstring& name) const;
    // A fresh binding made at `place` (CodeBytes() there) with its stack at `stack` (StackBytes()
    // there): its code is resolved at the first run.
    Binding* Bind(std::byte* place, std::byte* stack) const;
    size_t CodeBytes() const { return sizeof(Binding) + m_code.size() * sizeof(BoundInstr); }
    size_t StackBytes() const { return m_stackSlots * sizeof(PropertyValue); }
    // Unique in the process, so that a binding kept for a program that is gone is never taken
    // for a new program at the same address.
    uint64_t Serial() const { return m_serial; }
    // The value of a text that is a single constant ("1", "0.5", "true"): running it reads no
    // variable and has no effect. Null for any other text.
    const PropertyValue* Constant() const { return m_constant; }

private:
    friend class ProgramBuilder;
    friend class ProgramEmitter;

    // The parse tree, kept only while compiling.
    enum class Kind : uint8_t { kConst, kVar, kNegate, kNot, kBinary, kTernary, kCall, kDefined, kGlobalDefined, kMember, kIndex };
    struct Node {
        Kind kind;
        uint8_t op;            // BinaryOp or Builtin
        bool effectFree;       // may be skipped when its value is not used
        bool mayBeObject;
        uint32_t depth;
        int32_t a = 0, b = 0, c = 0;
    };

    // The code: each instruction names the stack slot it writes and the cells it reads, where a
    // cell is a stack slot, a constant or a variable, so that "x * 2 + y" is two instructions
    // with no stack pointer to keep.
    // The emitter writes kBinary with the operator in sub; Compile folds the operator into the op
    // (kBinary + operator) so that running it is one dispatch, and ends the code with kEnd.
    // kMember, kIndex and kGuard hand the text over when the value they read is no object; kGuard
    // checks the object of an index before its key's code runs.
    enum class Op : uint8_t {
        kCopy, kNegate, kNot, kJumpIfFalse, kJump, kCall, kMath, kDefined, kGlobalDefined, kMember, kIndex, kGuard, kEnd, kBinary
    };
    enum class Operand : uint8_t { kStack, kConst, kVar };  // what a cell is, while compiling
    struct Instr {
        Op op;
        uint8_t sub = 0;  // BinaryOp or Builtin
        Operand left = Operand::kStack;
        Operand right = Operand::kStack;
        int32_t a = 0, b = 0, c = 0;
    };
    struct VarRef {
        int32_t name;
        int32_t fallback;  // the name as a string value, for a name with no variable
    };

    // Run, the value written into `result` by the last step, after its operands are read: the
    // result may be a variable the code reads.
    void RunTo(ExpressionEvaluator& evaluator, Binding& binding, PropertyValue& result) const {
        if (!m_numberOps || !RunNumbers(evaluator, binding, result)) RunAny(evaluator, binding, result);
    }
    void RunAny(ExpressionEvaluator& evaluator, Binding& binding, PropertyValue& result) const;
    // The same run for code of number operators and the small math built-ins only, while every value
    // it meets is a number: no call, so none of the work of one (saved registers, the busy flag).
    // The value just made stays in registers when the next instruction reads it; it is stored in
    // its stack slot only when a later one does.
    // False at the first value that is no number, or code not bound yet: then RunAny does the whole
    // run, repeating what was done; nothing done before is seen outside the run's own stack.
    bool RunNumbers(const ExpressionEvaluator& evaluator, const Binding& binding, PropertyValue& result) const;
    // The instructions of RunNumbers, one per instruction of the code; null when the code has one
    // it lacks.
    std::unique_ptr<uint16_t[]> NumberOps(const std::vector<Instr>& code) const;
    // The handlers of RunAny, one per instruction of the code.
    std::unique_ptr<uint8_t[]> AnyOps() const;
    // Fills the binding's code, pointing the variable operands at the map's values; they stay
    // valid while its set of names is unchanged.
    [[gnu::noinline]] void Resolve(ExpressionRuntime& runtime, Binding& binding) const;
    // A built-in's call at `in`, out of the run's loop so that the loop keeps no values of its own.
    [[gnu::noinline]] void RunCall(ExpressionRuntime& runtime, Binding& binding, const BoundInstr* in) const;
    // A member read at `in` ("." or "[ ]"): false, nothing read, when the value before it is no
    // object. Out of the loop, as RunCall.
    [[gnu::noinline]] bool RunMember(ExpressionRuntime& runtime, Binding& binding, const BoundInstr* in) const;
    // The whole text evaluated in one pass, for a value read as an object that is none.
    [[gnu::noinline]] void RunDirect(ExpressionEvaluator& evaluator, PropertyValue& result) const;
    // Whether the instruction at `at` ends the run: kEnd, or a jump to it.
    static bool IsEnd(const std::vector<Instr>& code, size_t at);
    // Out of line, as Resolve has always called it.
    [[gnu::noinline]] const PropertyValue* CellOf(ExpressionRuntime& runtime, Binding& binding, int32_t cell) const;

    std::vector<Node> m_nodes;
    std::vector<int32_t> m_args;
    std::vector<Instr> m_code;
    std::vector<PropertyValue> m_constants;
    std::vector<std::wstring> m_names;
    std::vector<VarRef> m_vars;
    size_t m_stackSlots = 0;
    // The cells: the stack slots, then the constants, then the variables.
    size_t m_firstVarCell = 0;
    uint64_t m_serial = 0;
    const PropertyValue* m_constant = nullptr;
    // Calls a built-in that is no math instruction or reads a member (whose getter may run
    // anything): the only code that can change the variables' names while it runs.
    bool m_calls = false;
    std::unique_ptr<uint16_t[]> m_numberOps;
    std::unique_ptr<uint8_t[]> m_anyOps;
    // The text, for a program that reads members and may hand it over; null for any other (most
    // programs: kept out of line, as the programs a widget runs lie together).
    std::unique_ptr<const std::wstring> m_text;
    // The binding of the one evaluator whose cache owns the program.
    struct OwnBinding {
        void operator()(Binding* binding) const;
    };
    std::unique_ptr<Binding, OwnBinding> m_own;
};

// The bindings of one evaluator for programs held by others, all in one block: a small index by
// the program's serial, then each binding with its code, in the order they were first run, and
// their stacks at the end. A widget runs the same few programs again and again, one after
// another, so a run of them reads a few adjacent lines instead of a table's line and a code block
// of its own for each. The block grows by being made again elsewhere, the bindings moved as they
// are; past kMaxBindings it starts again empty. Nothing runs from the block meanwhile: a run that
// can call out marks the evaluator busy, and a text that re-enters it takes a fresh evaluator.
class ProgramBindings {
public:
    using Binding = ExpressionProgram::Binding;

    static ProgramBindings* Make();
    static void Free(ProgramBindings* table);

    // The binding kept for the program where its serial points, or null. The caller keeps the
    // index's mask beside its pointer to the block: one load less before the index is read.
    [[gnu::always_inline]] Binding* Find(size_t mask, const ExpressionProgram& program) {
        std::byte* at = reinterpret_cast<std::byte*>(this) + size_t{Index()[program.Serial() & mask]} * kUnit;
        uint64_t serial;
        std::memcpy(&serial, at, sizeof serial);  // an empty entry points at m_none
        return serial == program.Serial() ? std::launder(reinterpret_cast<Binding*>(at)) : nullptr;
    }
    // The program's binding when Find gave none: found further on, or made. `table` may be
    // replaced by a larger block; `mask` is kept as its index's, `lines` as its lines in use.
    static Binding& Miss(ProgramBindings*& table, uint16_t& mask, uint16_t& lines, const ExpressionProgram& program);
    // The lines of the block's index and code, from the line of its start.
    size_t Lines() const {
        return (reinterpret_cast<uintptr_t>(this) % kLine + RecordsBegin(m_mask) + m_used + kLine - 1) / kLine;
    }
    static constexpr size_t kLine = 64;
    // Asks for the variable each binding stored into last and the first one its code reads.
    void PrefetchOperands() {
        for (size_t at = 0; at < m_used;) {
            const Binding* binding = std::launder(reinterpret_cast<const Binding*>(Records() + at));
            __builtin_prefetch(binding->target);
            __builtin_prefetch(binding->Code()->left);
            at += binding->Bytes();
        }
    }

private:
    // Index entries give a binding's place in these from the block's start; 0 is m_none.
    static constexpr size_t kUnit = 8;
    static constexpr size_t kFirstIndex = 8;
    static constexpr size_t kMaxIndex = 1024;
    static constexpr size_t kFirstBlock = 512;
    static constexpr size_t kMaxBindings = 256;
    static_assert(std::has_single_bit(kFirstIndex) && std::has_single_bit(kMaxIndex) && kMaxBindings * 2 <= kMaxIndex);

    ProgramBindings(uint32_t mask, uint32_t capacity) : m_mask(mask), m_capacity(capacity) {
        std::memset(Index(), 0, (size_t{mask} + 1) * sizeof(uint16_t));
    }
    static ProgramBindings* MakeBlock(size_t indexSize, size_t capacity);
    // A block of another size with the same bindings, in the same order; the old one is freed.
    static ProgramBindings* Remake(ProgramBindings* table, size_t indexSize, size_t capacity);
    void Clear();
    void Insert(Binding* binding);
    static size_t RecordsBegin(size_t mask) {
        return (sizeof(ProgramBindings) + (mask + 1) * sizeof(uint16_t) + kUnit - 1) / kUnit * kUnit;
    }
    uint16_t* Index() { return reinterpret_cast<uint16_t*>(this + 1); }
    std::byte* Records() { return reinterpret_cast<std::byte*>(this) + RecordsBegin(m_mask); }
    // The stacks are made from the block's end down.
    std::byte* NextStack(size_t bytes) { return Records() + m_capacity - m_stackUsed - bytes; }
    Binding* At(uint16_t entry) { return std::launder(reinterpret_cast<Binding*>(reinterpret_cast<std::byte*>(this) + size_t{entry} * kUnit)); }

    uint64_t m_none = 0;  // no program has serial 0
    uint32_t m_mask;
    uint32_t m_count = 0;
    uint32_t m_used = 0;       // bytes of bindings, from Records()
    uint32_t m_stackUsed = 0;  // bytes of their stacks, from the end
    uint32_t m_capacity;       // bytes from Records() to the end
};

// Inline, so that the holder's call goes straight to the program.
inline PropertyValue ExpressionEvaluator::Run(const ExpressionProgram& program, const std::wstring& text) {
    if (!m_busy && m_bindings) [[likely]] {
        if (ExpressionProgram::Binding* binding = m_bindings->Find(m_bindingMask, program)) [[likely]]
            return program.Run(*this, *binding);
    }
    return RunSlow(program, text);
}

// The block from its start: the index, then the bindings in the order first run. A grown one is
// fetched in part only.
inline void ExpressionEvaluator::PrefetchBindings() const {
    const char* at = reinterpret_cast<const char*>(m_bindings);
    for (size_t line = 0; line < m_prefetchLines && line < kMaxPrefetch; ++line) __builtin_prefetch(at + line * ProgramBindings::kLine);
}

// Once the block is near: what its code reads first.
inline void ExpressionEvaluator::PrefetchBoundCode() const {
    if (m_prefetchLines != 0 && m_prefetchLines <= kMaxPrefetch) m_bindings->PrefetchOperands();
}

inline void ExpressionEvaluator::RunInto(const ExpressionProgram& program, const std::wstring& text,
                                         const std::wstring& name) {
    if (!m_busy && m_bindings) [[likely]] {
        if (ExpressionProgram::Binding* binding = m_bindings->Find(m_bindingMask, program)) [[likely]] {
            program.RunInto(*this, *binding, name);
            return;
        }
    }
    RunIntoSlow(program, text, name);
}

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
        if (const Slot* slot = FindSlot(text)) return slot->entry;
        return FindByContent(text);
    }
    // The parsed form of a text met recently; null otherwise (then Find tells more).
    [[gnu::always_inline]] const ExpressionProgram* FindProgram(const std::wstring& text) {
        const Slot* slot = FindSlot(text);
        return slot ? slot->program : nullptr;
    }
    // Lets the slots of a text just found run its entry's compiled form.
    void Compiled(const std::wstring& text, const Entry* entry);
    void Add(const std::wstring& text);

private:
    struct Slot {
        const wchar_t* data = nullptr;
        size_t size = 0;
        const std::wstring* key = nullptr;
        Entry* entry = nullptr;
        const ExpressionProgram* program = nullptr;  // the entry's, one load closer
    };
    // Two ways per set: texts whose buffers land in the same set do not keep evicting each other.
    // 64 sets of two: about 5 KB for an evaluator that runs texts again (one per widget).
    static constexpr size_t kSets = 64;
    static_assert(std::has_single_bit(kSets));
    static constexpr int kWays = 2;
    // Texts built at run time could grow the cache without end; start again past this many.
    static constexpr size_t kMaxEntries = 2048;

    Entry* FindByContent(const std::wstring& text);
    void Remember(const std::wstring& text, const std::wstring* key, Entry* entry);
    // Inline: texts are short, and a library call costs more than the comparison. The last
    // block overlaps the one before instead of a loop over the rest.
    static bool SameText(const wchar_t* a, const wchar_t* b, size_t count) {
        const char* pa = reinterpret_cast<const char*>(a);
        const char* pb = reinterpret_cast<const char*>(b);
        size_t bytes = count * sizeof(wchar_t);
        if (bytes < 16) {
            if (bytes < 8) return bytes == 0 || Load<uint32_t>(pa) == Load<uint32_t>(pb);
            return ((Load<uint64_t>(pa) ^ Load<uint64_t>(pb)) | (Load<uint64_t>(pa + bytes - 8) ^ Load<uint64_t>(pb + bytes - 8))) == 0;
        }
        // No early exit: the loop stays branch-free. Up to 64 bytes without a loop, the last
        // blocks overlapping the first ones; longer texts 32 bytes a step.
        const char* ea = pa + bytes;
        const char* eb = pb + bytes;
        Block difference = (LoadBlock(pa) ^ LoadBlock(pb)) | (LoadBlock(ea - 16) ^ LoadBlock(eb - 16));
        if (bytes > 32) difference |= (LoadBlock(pa + 16) ^ LoadBlock(pb + 16)) | (LoadBlock(ea - 32) ^ LoadBlock(eb - 32));
        for (size_t i = 32; i + 32 < bytes; i += 32)
            difference |= (LoadBlock(pa + i) ^ LoadBlock(pb + i)) | (LoadBlock(pa + i + 16) ^ LoadBlock(pb + i + 16));
        return (difference[0] | difference[1]) == 0;
    }
    // Sixteen bytes in one vector register (a GNU extension g++ and clang share).
    using Block = uint64_t __attribute__((vector_size(16)));
    static Block LoadBlock(const char* p) {
        Block v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    template <class T>
    static T Load(const char* p) {
        T v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    [[gnu::always_inline]] const Slot* FindSlot(const std::wstring& text) {
        const Slot* set = SetFor(text);
        for (int way = 0; way < kWays; ++way) {
            const Slot& slot = set[way];
            if (slot.data == text.data() && slot.size == text.size() && SameText(slot.key->data(), text.data(), text.size()))
                return &slot;
        }
        return nullptr;
    }
    Slot* SetFor(const std::wstring& text) {
        // Heap addresses differ mostly in their middle bits; the multiply spreads them to the top.
        uint64_t p = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(text.data())) ^ (uint64_t{text.size()} << 56);
        return &m_slots[((p * 0x9E3779B97F4A7C15ull) >> (64 - std::bit_width(kSets - 1))) * kWays];
    }

    std::unordered_map<std::wstring, Entry> m_entries;
    Slot m_slots[kSets * kWays];
};
