/*
 * Converts between the settings file's text and the volumes, names and versions the program uses.
 * The functions share no state. Damaged volume text still yields a percentage, while a bad name or
 * version is refused with false.
 */
#include "app/SettingsValues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace settings_values {

// Rounding matters: 0.29 * 100.0 falls just below 29, and a plain cast would give 28.
int Percent(double volume) { return static_cast<int>(std::lround(volume * 100.0)); }

bool IsAttributeNamePart(const std::wstring& name) {
    if (name.empty()) return false;
    for (wchar_t c : name) {
        const bool ok = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') ||
                        c == L'-' || c == L'_' || c == L'.';
        if (!ok) return false;
    }
    return true;
}

int PercentAttribute(const std::wstring& text) {
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (negative) i = 1;
    int base = 10, value = 0;
    if (!negative && text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        i = 2;
    }
    for (; i < text.size(); ++i) {
        const wchar_t c = text[i];
        int digit = -1;
        if (c >= L'0' && c <= L'9') digit = c - L'0';
        else if (base == 16 && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
        else if (base == 16 && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
        if (digit < 0) break;
        // The cap in each round keeps int from overflowing: "99999" runs 9, 99, 999, 1000, 1000
        // and returns 100.
        value = std::min(value * base + digit, 1000);
    }
    return negative ? 0 : std::min(value, 100);
}

bool ParseVersion(const std::wstring& text, int& version) {
    // Ten digits fit int64_t, so the range test below sees the true value: "2147483648" is refused
    // and version stays untouched.
    if (text.empty() || text.size() > 10) return false;
    int64_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + (c - L'0');
    }
    if (value > INT32_MAX) return false;
    version = static_cast<int>(value);
    return true;
}

}  // namespace settings_values
