#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

// A stack whose first N entries live inside its owner; a push past them moves the whole stack to
// the heap, where it stays, as a vector keeps its block. The interpreter reads its innermost
// frames at every run: inline, they come in with the widget's own lines instead of as heap blocks
// of their own. As with a vector, a push that grows the stack moves every entry, so no reference
// to an entry may be kept across a push.
template <class T, uint32_t N>
class FrameStack {
    static_assert(N > 0);
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    FrameStack() = default;
    ~FrameStack() {
        clear();
        if (!IsInline()) ::operator delete(m_data, std::align_val_t(alignof(T)));
    }
    FrameStack(const FrameStack&) = delete;
    FrameStack& operator=(const FrameStack&) = delete;

    bool empty() const { return m_size == 0; }
    size_t size() const { return m_size; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }
    T& back() { return m_data[m_size - 1]; }
    const T& back() const { return m_data[m_size - 1]; }
    T& operator[](size_t i) { return m_data[i]; }
    bool IsInline() const { return m_data == InlineData(); }

    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (m_size == m_capacity) [[unlikely]]
            Grow();
        T* made = ::new (static_cast<void*>(m_data + m_size)) T(std::forward<Args>(args)...);
        ++m_size;
        return *made;
    }
    void push_back(T value) { emplace_back(std::move(value)); }
    // At the bottom: the first entry to be reached by pops.
    void push_front(T value) {
        emplace_back(std::move(value));
        std::rotate(begin(), end() - 1, end());
    }
    void pop_back() { m_data[--m_size].~T(); }
    void clear() {
        while (m_size > 0) pop_back();
    }

private:
    T* InlineData() const { return std::launder(reinterpret_cast<T*>(const_cast<unsigned char*>(m_inline))); }

    [[gnu::noinline]] void Grow() {
        if (m_capacity > UINT32_MAX / 2) throw std::length_error("FrameStack: too many entries");
        const uint32_t capacity = m_capacity * 2;
        T* moved = static_cast<T*>(::operator new(sizeof(T) * capacity, std::align_val_t(alignof(T))));
        for (uint32_t i = 0; i < m_size; ++i) {
            ::new (static_cast<void*>(moved + i)) T(std::move(m_data[i]));
            m_data[i].~T();
        }
        if (!IsInline()) ::operator delete(m_data, std::align_val_t(alignof(T)));
        m_data = moved;
        m_capacity = capacity;
    }

    T* m_data = InlineData();
    uint32_t m_size = 0;
    uint32_t m_capacity = N;
    alignas(T) unsigned char m_inline[sizeof(T) * N];
};
