#include "data/VariableMap.h"

#include <algorithm>

namespace {

// One cache line of values first, so that a widget's few variables share a line; then each chunk
// as large as all before it, up to a bound that keeps a big map's unused tail small.
constexpr uint32_t kFirstChunk = 4;
constexpr uint32_t kLargestChunk = 256;
constexpr std::align_val_t kLine{64};

struct FreeSlot {
    FreeSlot* next;
};
static_assert(sizeof(FreeSlot) <= sizeof(PropertyValue) && alignof(FreeSlot) <= alignof(PropertyValue));

}  // namespace

// Sits after its values, so that the values start on a line of their own.
struct VariableMap::Chunk {
    Chunk* older;
    FreeSlot* free;
    uint32_t capacity;
    uint32_t used;

    std::byte* Values() { return reinterpret_cast<std::byte*>(this) - size_t{capacity} * sizeof(PropertyValue); }

    static Chunk* Make(uint32_t capacity, Chunk* older) {
        const size_t valueBytes = size_t{capacity} * sizeof(PropertyValue);
        auto* bytes = static_cast<std::byte*>(::operator new(valueBytes + sizeof(Chunk), kLine));
        return ::new (bytes + valueBytes) Chunk{older, nullptr, capacity, 0};
    }
    static void Free(Chunk* chunk) { ::operator delete(chunk->Values(), kLine); }
};

VariableMap::VariableMap(std::initializer_list<value_type> values) {
    for (const value_type& value : values) insert(value);
}

VariableMap::VariableMap(const VariableMap& other) {
    if (other.empty()) return;
    const size_t wanted = (other.size() + kFirstChunk - 1) / kFirstChunk * kFirstChunk;
    m_chunks = Chunk::Make(static_cast<uint32_t>(std::max<size_t>(wanted, kFirstChunk)), nullptr);
    try {
        for (const auto& [name, value] : other.m_index) {
            auto* copy = ::new (TakeSlot()) PropertyValue(*value);
            m_index.emplace_hint(m_index.end(), name, copy);
        }
    } catch (...) {
        ReleaseAll();
        throw;
    }
}

VariableMap::VariableMap(VariableMap&& other) noexcept
    : m_index(std::move(other.m_index)), m_chunks(std::exchange(other.m_chunks, nullptr)) {
    other.m_index.clear();
    ++other.m_generation;
}

VariableMap& VariableMap::operator=(const VariableMap& other) {
    VariableMap copy(other);
    m_index.swap(copy.m_index);
    std::swap(m_chunks, copy.m_chunks);
    ++m_generation;
    return *this;
}

VariableMap& VariableMap::operator=(VariableMap&& other) noexcept {
    if (this != &other) {
        ReleaseAll();
        m_index = std::move(other.m_index);
        other.m_index.clear();
        m_chunks = std::exchange(other.m_chunks, nullptr);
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
    ++m_generation;
    ++other.m_generation;
    m_index.swap(other.m_index);
    std::swap(m_chunks, other.m_chunks);
}

bool VariableMap::operator==(const VariableMap& other) const {
    return std::equal(m_index.begin(), m_index.end(), other.m_index.begin(), other.m_index.end(),
                      [](const auto& a, const auto& b) { return a.first == b.first && *a.second == *b.second; });
}

void* VariableMap::TakeSlot() {
    if (m_chunks && m_chunks->free) {
        FreeSlot* slot = m_chunks->free;
        m_chunks->free = slot->next;
        return slot;
    }
    if (!m_chunks || m_chunks->used == m_chunks->capacity) {
        const uint32_t capacity = m_chunks ? std::min(m_chunks->capacity * 2, kLargestChunk) : kFirstChunk;
        // Only a full chunk with no free slot gets a successor, so the free list starts empty there.
        m_chunks = Chunk::Make(capacity, m_chunks);
    }
    return m_chunks->Values() + size_t{m_chunks->used++} * sizeof(PropertyValue);
}

void VariableMap::ReturnSlot(void* slot) { m_chunks->free = ::new (slot) FreeSlot{m_chunks->free}; }

void VariableMap::ReleaseAll() {
    for (auto& entry : m_index) entry.second->~PropertyValue();
    while (m_chunks) Chunk::Free(std::exchange(m_chunks, m_chunks->older));
}
