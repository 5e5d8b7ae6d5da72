/*
 * Places, moves and ends bindings in raw memory, and keeps the two stores around them: an
 * evaluator's block of bindings and its cache of texts. Miss searches on from the first index
 * place, lets Remake carry the bindings into a larger block when room runs out, then has Bind
 * write the new one and Insert index it. In a block, bindings grow up from the front and stacks
 * down from the end, and the stacks' values must be ended by hand before the bytes go. The cache's
 * slots point into its map, so both are emptied together.
 */
#include "data/ExpressionProgram.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

ExpressionProgram::Binding* ExpressionProgram::Bind(std::byte* place, std::byte* stack) const {
    static_assert(sizeof(Binding) % alignof(BoundInstr) == 0 && alignof(PropertyValue) <= alignof(Binding));
    auto* binding = new (place) Binding;
    binding->serial = m_serial;
    // Both counts must fit in 16 bits, as Bytes and StackBytes work from them.
    binding->codeCount = static_cast<uint16_t>(m_code.size());
    binding->stackSlots = static_cast<uint16_t>(m_stackSlots);
    // A distance instead of a pointer; it must fit in 32 bits and is set anew whenever the binding
    // moves.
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
    // Only the code is rewritten. The head's target points at a variable of the evaluator, which
    // stays where it is.
    const size_t codeBytes = Bytes() - sizeof(Binding);
    // The old and new places must not overlap.
    std::memcpy(place, this, Bytes());
    auto* moved = std::launder(reinterpret_cast<Binding*>(place));
    moved->stackAt = static_cast<int32_t>(stack - place);
    std::byte* code = place + sizeof(Binding);
    for (size_t at = 0; at < codeBytes; at += sizeof(uintptr_t)) {
        uintptr_t word;
        std::memcpy(&word, code + at, sizeof word);
        // One unsigned comparison tests both ends of the range. With from 1000, to 5000 and 200
        // bytes, 1080 becomes 5080, while 900 or null wraps to a huge number and is left alone.
        if (word - from < Bytes()) word = word - from + to;
        else if (word - stackFrom < StackBytes()) word = word - stackFrom + stackTo;
        else continue;
        std::memcpy(code + at, &word, sizeof word);
    }
    for (size_t i = 0; i < stackSlots; ++i) {
        // Values may hold strings, so they are moved one by one, not copied as bytes.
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
    // The memory must come from the plain ::operator new, since it is returned as raw bytes.
    binding->Destroy();
    ::operator delete(binding);
}

ExpressionCache::Entry* ExpressionCache::FindByContent(const std::wstring& text) {
    auto it = m_entries.find(text);
    if (it == m_entries.end()) return nullptr;
    // Elements of an unordered_map keep their addresses when it rehashes, so a slot may point at
    // them until the map is cleared.
    Remember(text, &it->first, &it->second);
    return &it->second;
}

void ExpressionCache::Remember(const std::wstring& text, const std::wstring* key, Entry* entry) {
    // The newest text takes the first way; the one it displaces keeps the second.
    Slot* set = SetFor(text);
    set[1] = set[0];
    // The buffer's address is only compared, not read through: FindSlot checks the text against
    // the key, so a reused buffer with other content does not match.
    set[0] = Slot{text.data(), text.size(), key, entry, entry->program.get()};
}

// Slots copy the program pointer when they are filled, which may be before the text is compiled.
// Slots of the same entry in other sets are not updated; they still lead to it through Find.
void ExpressionCache::Compiled(const std::wstring& text, const Entry* entry) {
    Slot* set = SetFor(text);
    for (int way = 0; way < kWays; ++way) {
        if (set[way].entry == entry) set[way].program = entry->program.get();
    }
}

void ExpressionCache::Add(const std::wstring& text) {
    if (m_entries.size() >= kMaxEntries) {
        // This destroys the compiled programs, so none of them may be running and no Entry pointer
        // may be kept across Add. The slots are reset with it because they point into the map.
        m_entries.clear();
        for (Slot& s : m_slots) s = Slot{};
    }
    // A text already present keeps its entry.
    auto [it, inserted] = m_entries.try_emplace(text);
    Remember(text, &it->first, &it->second);
}

// The first block is 512 bytes in all: with a head of 32 bytes and an index of 16, 464 remain for
// bindings and stacks.
ProgramBindings* ProgramBindings::Make() { return MakeBlock(kFirstIndex, kFirstBlock - RecordsBegin(kFirstIndex - 1)); }

// indexSize must be a power of two, because size minus one serves as the mask.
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

// Keeps the block and its index size, so a table that starts again need not grow again.
void ProgramBindings::Clear() {
    for (size_t at = 0; at < m_used;) {
        Binding* binding = std::launder(reinterpret_cast<Binding*>(Records() + at));
        // Bindings lie back to back, so the size of one leads to the next.
        at += binding->Bytes();
        binding->Destroy();
    }
    m_used = 0;
    m_stackUsed = 0;
    m_count = 0;
    std::memset(Index(), 0, (size_t{m_mask} + 1) * sizeof(uint16_t));
}

void ProgramBindings::Insert(Binding* binding) {
    // Takes the next free place, wrapping at the end. Miss keeps at least a quarter of the index
    // empty, so the search ends.
    size_t at = binding->serial & m_mask;
    while (Index()[at] != 0) at = (at + 1) & m_mask;
    // Counted in units of 8 bytes: a binding 48 bytes into the block is entry 6.
    Index()[at] = static_cast<uint16_t>((reinterpret_cast<std::byte*>(binding) - reinterpret_cast<std::byte*>(this)) / kUnit);
    ++m_count;
}

ProgramBindings* ProgramBindings::Remake(ProgramBindings* table, size_t indexSize, size_t capacity) {
    ProgramBindings* made = MakeBlock(indexSize, capacity);
    for (size_t at = 0; at < table->m_used;) {
        Binding* binding = std::launder(reinterpret_cast<Binding*>(table->Records() + at));
        // Read first, because MoveTo ends the old binding.
        const size_t bytes = binding->Bytes(), stackBytes = binding->StackBytes();
        // Inserting anew matters: a larger mask gives other places.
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

// The returned binding stays valid until the next call that makes one, which may move or clear the
// block.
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
        // A full block at least doubles: 512 bytes needing 700 become 1024, needing 1100 become
        // 2048. One that is only crowded keeps its size if the larger index still fits.
        const size_t block = std::bit_ceil(std::max(need, full ? now * 2 : now));
        // The loop then tests again, as the new index may still have the place taken.
        table = Remake(&t, size, block - RecordsBegin(size - 1));
    }
    ProgramBindings& t = *table;
    Binding* binding = program.Bind(t.Records() + t.m_used, t.NextStack(stackBytes));
    t.m_used += static_cast<uint32_t>(bytes);
    t.m_stackUsed += static_cast<uint32_t>(stackBytes);
    t.Insert(binding);
    static_assert(kMaxIndex - 1 <= UINT16_MAX);
    // Find uses the caller's copy of the mask, so it must change together with the table.
    mask = static_cast<uint16_t>(t.m_mask);
    lines = static_cast<uint16_t>(std::min<size_t>(t.Lines(), UINT16_MAX));
    return *binding;
}
