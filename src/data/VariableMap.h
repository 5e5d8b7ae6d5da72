#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "data/PropertyValue.h"

// The map from wide name to value that an expression evaluator is bound to (script variables,
// global values, a player's symbols). It counts every change to its set of names, so that a
// cached expression may keep where a variable lives until a name is added or removed.
//
// The values of one map sit together, apart from the sorted index of names: the first few inside
// the map itself (so a widget's variables come in with the widget), the rest in chunks that never
// move. A script that reads and writes a few variables every tick touches one or two lines for
// them. A value keeps its address until its own name is erased (or the map is cleared, assigned,
// moved or swapped): inserts and erases of other names leave it where it is, as a map node would.
// Iteration runs in name order; an iterator gives `first` (the name) and `second` (the value)
// through a pair of references.
class VariableMap {
    using Index = std::map<std::wstring, PropertyValue*>;

    template <bool Const>
    class Iter {
        using IndexIt = std::conditional_t<Const, Index::const_iterator, Index::iterator>;
        using Value = std::conditional_t<Const, const PropertyValue, PropertyValue>;

    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::pair<const std::wstring, PropertyValue>;
        using difference_type = std::ptrdiff_t;
        using reference = std::pair<const std::wstring&, Value&>;
        struct pointer {
            reference ref;
            const reference* operator->() const { return &ref; }
        };

        Iter() = default;
        // iterator -> const_iterator, as with the standard containers.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iter(const Iter<false>& other) : m_it(other.m_it) {}

        reference operator*() const { return {m_it->first, *m_it->second}; }
        pointer operator->() const { return {**this}; }
        Iter& operator++() {
            ++m_it;
            return *this;
        }
        Iter operator++(int) { return Iter(m_it++); }
        Iter& operator--() {
            --m_it;
            return *this;
        }
        Iter operator--(int) { return Iter(m_it--); }
        friend bool operator==(const Iter& a, const Iter& b) { return a.m_it == b.m_it; }

    private:
        friend class VariableMap;
        friend class Iter<true>;
        explicit Iter(IndexIt it) : m_it(it) {}
        IndexIt m_it{};
    };

public:
    using key_type = std::wstring;
    using mapped_type = PropertyValue;
    using value_type = std::pair<const std::wstring, PropertyValue>;
    using size_type = std::size_t;
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    VariableMap() = default;
    VariableMap(std::initializer_list<value_type> values);
    VariableMap(const VariableMap& other);
    VariableMap(VariableMap&& other) noexcept;
    VariableMap& operator=(const VariableMap& other);
    VariableMap& operator=(VariableMap&& other) noexcept;
    ~VariableMap();

    iterator begin() { return iterator(m_index.begin()); }
    iterator end() { return iterator(m_index.end()); }
    const_iterator begin() const { return const_iterator(m_index.begin()); }
    const_iterator end() const { return const_iterator(m_index.end()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    bool empty() const { return m_index.empty(); }
    size_type size() const { return m_index.size(); }

    iterator find(const std::wstring& name) { return iterator(m_index.find(name)); }
    const_iterator find(const std::wstring& name) const { return const_iterator(m_index.find(name)); }
    bool contains(const std::wstring& name) const { return m_index.contains(name); }
    size_type count(const std::wstring& name) const { return m_index.count(name); }
    iterator lower_bound(const std::wstring& name) { return iterator(m_index.lower_bound(name)); }
    const_iterator lower_bound(const std::wstring& name) const { return const_iterator(m_index.lower_bound(name)); }
    iterator upper_bound(const std::wstring& name) { return iterator(m_index.upper_bound(name)); }
    const_iterator upper_bound(const std::wstring& name) const { return const_iterator(m_index.upper_bound(name)); }
    std::pair<iterator, iterator> equal_range(const std::wstring& name) {
        auto [first, last] = m_index.equal_range(name);
        return {iterator(first), iterator(last)};
    }
    std::pair<const_iterator, const_iterator> equal_range(const std::wstring& name) const {
        auto [first, last] = m_index.equal_range(name);
        return {const_iterator(first), const_iterator(last)};
    }
    // std::out_of_range for a name not there.
    PropertyValue& at(const std::wstring& name) { return *m_index.at(name); }
    const PropertyValue& at(const std::wstring& name) const { return *m_index.at(name); }

    PropertyValue& operator[](const std::wstring& name) { return try_emplace(name).first->second; }
    PropertyValue& operator[](std::wstring&& name) { return try_emplace(std::move(name)).first->second; }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const std::wstring& name, Args&&... args) {
        auto [at, added] = m_index.try_emplace(name, nullptr);
        if (added) Fill(at, std::forward<Args>(args)...);
        return {iterator(at), added};
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::wstring&& name, Args&&... args) {
        auto [at, added] = m_index.try_emplace(std::move(name), nullptr);
        if (added) Fill(at, std::forward<Args>(args)...);
        return {iterator(at), added};
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        std::pair<std::wstring, PropertyValue> made(std::forward<Args>(args)...);
        return try_emplace(std::move(made.first), std::move(made.second));
    }
    std::pair<iterator, bool> insert(const value_type& value) { return try_emplace(value.first, value.second); }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const std::wstring& name, V&& value) {
        auto at = m_index.lower_bound(name);
        if (at != m_index.end() && at->first == name) {
            *at->second = std::forward<V>(value);
            return {iterator(at), false};
        }
        at = m_index.emplace_hint(at, name, nullptr);
        Fill(at, std::forward<V>(value));
        return {iterator(at), true};
    }

    size_type erase(const std::wstring& name);
    iterator erase(const_iterator it);
    iterator erase(iterator it) { return erase(const_iterator(it)); }
    void clear();
    void swap(VariableMap& other) noexcept;
    bool operator==(const VariableMap& other) const;

    // Changes whenever a name is added or removed (never for a value assigned to a name).
    uint64_t Generation() const { return m_generation; }

private:
    struct Chunk;
    struct FreeSlot;
    // Enough for most widgets' variables, and small enough that a widget's hot fields after the
    // map stay within the lines its update fetches ahead.
    static constexpr uint32_t kInline = 4;

    // A new name's value in a free slot; the name leaves again if making the value throws.
    template <class... Args>
    void Fill(Index::iterator at, Args&&... args) {
        void* slot = TakeSlot();
        try {
            at->second = ::new (slot) PropertyValue(std::forward<Args>(args)...);
        } catch (...) {
            ReturnSlot(slot);
            m_index.erase(at);
            throw;
        }
        ++m_generation;
    }
    void* TakeSlot();
    void ReturnSlot(void* slot);
    void ReleaseAll();
    Chunk* Chunks() const { return reinterpret_cast<Chunk*>(m_chunksAndUsed & ~kUsedMask); }
    uint32_t InlineUsed() const { return static_cast<uint32_t>(m_chunksAndUsed & kUsedMask); }
    void SetChunks(Chunk* chunks, uint32_t inlineUsed) {
        m_chunksAndUsed = reinterpret_cast<uintptr_t>(chunks) | inlineUsed;
    }
    static constexpr uintptr_t kUsedMask = 7;
    static_assert(kInline <= kUsedMask);
    // Takes other's values and names; those held inline move to the same place here.
    void TakeFrom(VariableMap& other) noexcept;
    bool IsInline(const void* slot) const {
        return reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(m_inline) < sizeof(m_inline);
    }

    Index m_index;
    uint64_t m_generation = 0;
    // The newest chunk, which leads to the older ones, and in its low bits the inline slots used
    // so far: the map stays small enough to keep its holder's next fields where they were.
    uintptr_t m_chunksAndUsed = 0;
    FreeSlot* m_free = nullptr;
    alignas(PropertyValue) std::byte m_inline[kInline * sizeof(PropertyValue)];
};
