#pragma once
#include <cstddef>
#include <string>

// The characters a player name may take, shared by the profile screen and the name entry. Names
// end up in profiles.xml attributes and as folder labels: no quote, no backslash, no control
// character, no leading space, and at most ten characters.
inline constexpr size_t kMaxProfileNameLength = 10;

inline bool ProfileNameAccepts(const std::wstring& name, wchar_t ch) {
    if (name.size() >= kMaxProfileNameLength) return false;
    if (ch == L'"' || ch == L'\\') return false;
    return ch >= (name.empty() ? L'!' : L' ');
}
