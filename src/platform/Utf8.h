#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-8 at the edges of this layer (SDL text, the clipboard, the terminal). A byte that does not
// start a valid sequence reads as Latin-1; a character that cannot be encoded writes as '?'.
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// The same encoding, appended to `out`: a writer fills one buffer it keeps.
void AppendUtf8(std::string& out, std::wstring_view text);

}  // namespace platform
