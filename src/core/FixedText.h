#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Text written into a buffer its owner reserved: nothing here allocates, so it serves where the heap
// cannot be trusted (a report written while the allocator itself faulted). What does not fit is
// dropped.
class FixedText {
public:
    FixedText(char* buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}

    FixedText& operator<<(std::string_view text) {
        for (const char c : text) {
            if (m_size == m_capacity) break;
            m_buffer[m_size++] = c;
        }
        return *this;
    }
    // Upper-case hexadecimal, zero-padded to at least `digits`.
    FixedText& Hex(uint64_t value, int digits = 1) { return Digits(value, 16, "0123456789ABCDEF", digits); }
    FixedText& LowerHex(uint64_t value) { return Digits(value, 16, "0123456789abcdef", 1); }
    // Decimal, zero-padded to at least `digits`.
    FixedText& Decimal(int64_t value, int digits = 1) {
        if (value < 0) *this << "-";
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        return Digits(magnitude, 10, "0123456789", digits);
    }

    std::string_view View() const { return {m_buffer, m_size}; }
    size_t Size() const { return m_size; }
    void Clear() { m_size = 0; }

private:
    FixedText& Digits(uint64_t value, unsigned base, const char* alphabet, int digits) {
        char reversed[64];
        int count = 0;
        do {
            reversed[count++] = alphabet[value % base];
            value /= base;
        } while (value != 0);
        for (int i = count; i < digits; ++i) *this << "0";
        while (count > 0) *this << std::string_view(&reversed[--count], 1);
        return *this;
    }

    char* m_buffer;
    size_t m_capacity;
    size_t m_size = 0;
};
