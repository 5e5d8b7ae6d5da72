/*
 * Manages the raw slots in which the map's values are built and destroyed by hand. A new value
 * takes a freed slot first, then an inline one, then one in the newest chunk; erasing a name puts
 * its slot on the free list, while chunks are released only all together. Copying builds new slots
 * in name order, whereas moving hands the chunks over and relocates just the inline values. After
 * ReleaseAll the index still holds dangling pointers, so its callers clear or discard it.
 */
#include "data/VariableMap.h"

#include <algorithm>

namespace {

// After the values held inline, each chunk is as large as all before it, up to a bound that
// keeps a big map's unused tail small.
constexpr uint32_t kFirstChunk = 8;
constexpr uint32_t kLargestChunk = 256;

}  // namespace

// A freed slot, until a new name takes it.
struct VariableMap::FreeSlot {
    FreeSlot* next;
};

// Sits after its values, so that they start where the allocation does.
struct alignas(16) VariableMap::Chunk {
    Chunk* older;
    uint32_t capacity;
    uint32_t used;

    // Steps back from the header over the full capacity, used or not, to the start of the
    // allocation; Free needs exactly that address for operator delete.
    std::byte* Values() { return reinterpret_cast<std::byte*>(this) - size_t{capacity} * sizeof(PropertyValue); }

    static Chunk* Make(uint32_t capacity, Chunk* older) {
        const size_t valueBytes = size_t{capacity} * sizeof(PropertyValue);
        auto* bytes = static_cast<std::byte*>(::operator new(valueBytes + sizeof(Chunk)));
        return ::new (bytes + valueBytes) Chunk{older, capacity, 0};
    }
    static void Free(Chunk* chunk) { ::operator delete(chunk->Values()); }
};

VariableMap::VariableMap(std::initializer_list<value_type> values) {
    // insert keeps an existing name, so of {a, 1}, {a, 2} the value 1 stays.
    for (const value_type& value : values) insert(value);
}

VariableMap::VariableMap(const VariableMap& other) {
    try {
        for (const auto& [name, value] : other.m_index) {
            auto* copy = ::new (TakeSlot()) PropertyValue(*value);
            m_index.emplace_hint(m_index.end(), name, copy);
        }
    } catch (...) {
        // The destructor does not run for a constructor that throws, so the values already indexed
        // and the chunks are released here.
        ReleaseAll();
        throw;
    }
}

VariableMap::VariableMap(VariableMap&& other) noexcept {
    TakeFrom(other);
    // The source has lost its names, so anything cached against its old generation must count as
    // stale.
    ++other.m_generation;
}

VariableMap& VariableMap::operator=(const VariableMap& other) {
    if (this != &other) {
        // Copied before anything is released: if copying throws, this map keeps its old contents.
        VariableMap copy(other);
        ReleaseAll();
        m_index.clear();
        TakeFrom(copy);
    }
    ++m_generation;
    return *this;
}

VariableMap& VariableMap::operator=(VariableMap&& other) noexcept {
    if (this != &other) {
        ReleaseAll();
        m_index.clear();
        TakeFrom(other);
        ++other.m_generation;
    }
    ++m_generation;
    return *this;
}

VariableMap::~VariableMap() { ReleaseAll(); }

VariableMap::size_type VariableMap::erase(const std::wstring& name) {
    const auto at = m_index.find(name);
    if (at == m_index.end()) return 0;
    erase(const_iterator(at));
    return 1;
}

VariableMap::iterator VariableMap::erase(const_iterator it) {
    ++m_generation;
    PropertyValue* value = it.m_it->second;
    // Destroyed before the slot is returned, because ReturnSlot writes the free-list link over the
    // same bytes.
    value->~PropertyValue();
    ReturnSlot(value);
    return iterator(m_index.erase(it.m_it));
}

void VariableMap::clear() {
    ++m_generation;
    ReleaseAll();
    m_index.clear();
}

void VariableMap::swap(VariableMap& other) noexcept {
    if (this == &other) {
        ++m_generation;
        return;
    }
    // Inline values cannot change maps by swapping pointers, so three moves do the work, and both
    // generations advance on the way.
    VariableMap held(std::move(other));
    other = std::move(*this);
    *this = std::move(held);
}

bool VariableMap::operator==(const VariableMap& other) const {
    return std::equal(m_index.begin(), m_index.end(), other.m_index.begin(), other.m_index.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && *a.second == *b.second; });
}

void* VariableMap::TakeSlot() {
    if (m_free) return std::exchange(m_free, m_free->next);
    const uint32_t used = InlineUsed();
    if (used < kInline) {
        // The count sits in the low three bits of the word that also holds the chunk pointer.
        // Adding one cannot carry into the pointer, since the count stops at 4.
        ++m_chunksAndUsed;
        return m_inline + size_t{used} * sizeof(PropertyValue);
    }
    Chunk* chunks = Chunks();
    if (!chunks || chunks->used == chunks->capacity) {
        // Capacities run 8, 16, 32, 64, 128, 256 and then stay at 256.
        const uint32_t capacity = chunks ? std::min(chunks->capacity * 2, kLargestChunk) : kFirstChunk;
        chunks = Chunk::Make(capacity, chunks);
        SetChunks(chunks, used);
    }
    return chunks->Values() + size_t{chunks->used++} * sizeof(PropertyValue);
}

void VariableMap::ReturnSlot(void* slot) {
    static_assert(sizeof(FreeSlot) <= sizeof(PropertyValue) && alignof(FreeSlot) <= alignof(PropertyValue));
    m_free = ::new (slot) FreeSlot{m_free};
}

void VariableMap::ReleaseAll() {
    for (auto& entry : m_index) entry.second->~PropertyValue();
    for (Chunk* chunk = Chunks(); chunk;) Chunk::Free(std::exchange(chunk, chunk->older));
    m_chunksAndUsed = 0;
    m_free = nullptr;
}

// This map is empty. Values in chunks stay where they are; inline ones move to the same offset
// here, and the free list is rebuilt with the inline slots it held at their new place.
void VariableMap::TakeFrom(VariableMap& other) noexcept {
    const auto here = [&](void* slot) -> void* {
        return other.IsInline(slot) ? m_inline + (static_cast<std::byte*>(slot) - other.m_inline) : slot;
    };
    m_index = std::move(other.m_index);
    // A moved-from std::map is valid but its contents are unspecified, so it is emptied
    // explicitly.
    other.m_index.clear();
    for (auto& entry : m_index) {
        if (!other.IsInline(entry.second)) continue;
        PropertyValue* moved = ::new (here(entry.second)) PropertyValue(std::move(*entry.second));
        entry.second->~PropertyValue();
        entry.second = moved;
    }
    FreeSlot** link = &m_free;
    for (FreeSlot* slot = other.m_free; slot; slot = slot->next) {
        *link = other.IsInline(slot) ? ::new (here(slot)) FreeSlot{nullptr} : slot;
        // A chunk slot is relinked in place. Its next field is overwritten only in the following
        // round, after the loop has read it, and the list keeps its order.
        link = &(*link)->next;
    }
    *link = nullptr;
    m_chunksAndUsed = std::exchange(other.m_chunksAndUsed, 0);
    other.m_free = nullptr;
}
