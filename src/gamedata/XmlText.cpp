/*
 * Builds XML attributes, names and text characters as UTF-8 at the end of the caller's string.
 * Text first goes through a fast copy of plain ASCII; the rest is split into runs that are
 * converted as they are and single characters that EncodeXmlEntities handles. The attribute
 * overloads share one opening step and each closes its own quote. AsWrittenText and IsXmlName
 * write nothing: they tell callers how text will read back and whether it can serve as a name.
 */
#include "gamedata/XmlText.h"

#include <array>
#include <charconv>

#include "core/StringUtil.h"
#include "platform/Utf8.h"

namespace {

bool InRange(uint32_t c, uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; }

// The gaps between ranges are deliberate: U+00D7 and U+00F7, the multiplication and division
// signs, lie among letters but are not allowed in names.
bool IsNameStart(uint32_t c) {
    return InRange(c, 'a', 'z') || InRange(c, 'A', 'Z') || c == '_' || c == ':' || InRange(c, 0xC0, 0xD6) ||
           InRange(c, 0xD8, 0xF6) || InRange(c, 0xF8, 0x2FF) || InRange(c, 0x370, 0x37D) ||
           InRange(c, 0x37F, 0x1FFF) || InRange(c, 0x200C, 0x200D) || InRange(c, 0x2070, 0x218F) ||
           InRange(c, 0x2C00, 0x2FEF) || InRange(c, 0x3001, 0xD7FF) || InRange(c, 0xF900, 0xFDCF) ||
           InRange(c, 0xFDF0, 0xFFFD);
}

bool IsNameChar(uint32_t c) {
    return IsNameStart(c) || InRange(c, '0', '9') || c == '-' || c == '.' || c == 0xB7 || InRange(c, 0x300, 0x36F) ||
           InRange(c, 0x203F, 0x2040);
}

// What EncodeXmlEntities writes as U+FFFD.
bool IsLostInXml(wchar_t c) {
    // Where wchar_t is 16 bits, a character past the basic plane arrives as two surrogates and is
    // caught by that range; where it is 32 bits, the last test catches it.
    const auto code = static_cast<uint32_t>(c);
    return code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0xFFFF;
}

bool NeedsEscape(wchar_t c) {
    const auto code = static_cast<uint32_t>(c);
    // Wider than IsLostInXml: valid characters from U+E000 up also go through EncodeXmlEntities,
    // one at a time.
    return code < 0x20 || c == L'&' || c == L'<' || c == L'>' || c == L'"' || c == L'\'' || code >= 0xD800;
}

// Printable ASCII that needs no escape: one byte each, as it is.
constexpr bool IsPlainAscii(wchar_t c) { return c >= 0x20 && c < 0x80 && c != L'&' && c != L'<' && c != L'>' && c != L'"' && c != L'\''; }
static_assert(!IsPlainAscii(L'\x1F') && IsPlainAscii(L' ') && IsPlainAscii(L'\x7F') && !IsPlainAscii(L'\x80'));
constexpr auto kPlainAscii = [] {
    std::array<bool, 128> table{};
    for (wchar_t c = 0; c < 128; ++c) table[size_t(c)] = IsPlainAscii(c);
    return table;
}();

// Copies the leading run of plain ASCII straight into the buffer (saves are almost all of it) and
// returns how many characters it took.
size_t AppendPlainAscii(std::string& out, std::wstring_view text) {
    const size_t at = out.size();
    // Room for the whole text is made first, as each character taken is one byte, and the unused
    // end is cut off afterwards. For "Zoë" it grows by 3, keeps 2 and returns 2.
    out.resize(at + text.size());
    char* p = out.data() + at;
    size_t n = 0;
    for (; n < text.size(); ++n) {
        const auto c = static_cast<uint32_t>(text[n]);
        // The size test must come first, as the table has only 128 entries.
        if (c >= kPlainAscii.size() || !kPlainAscii[c]) break;
        p[n] = static_cast<char>(c);
    }
    out.resize(at + n);
    return n;
}

// The runs that need nothing go as they are; each character that does, as EncodeXmlEntities
// writes it.
void AppendEscaped(std::string& out, std::wstring_view text) {
    // With "Zoë & co" the fast copy takes "Zo". In the remaining "ë & co" the loop stops at index
    // 2, appends "ë ", then the escaped "&", and the last line appends " co".
    text.remove_prefix(AppendPlainAscii(out, text));
    if (text.empty()) return;
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!NeedsEscape(text[i])) continue;
        platform::AppendUtf8(out, text.substr(plain, i - plain));
        platform::AppendUtf8(out, EncodeXmlEntities(std::wstring(1, text[i])));
        plain = i + 1;
    }
    platform::AppendUtf8(out, text.substr(plain));
}

// Leaves the value's quote open; the caller must append the closing one.
void AppendName(std::string& out, std::wstring_view name) {
    out += ' ';
    AppendXmlName(out, name);
    out += "=\"";
}

}  // namespace

void AppendXmlName(std::string& out, std::wstring_view name) {
    name.remove_prefix(AppendPlainAscii(out, name));
    // Nothing is escaped here, so a "&" would go out raw: the name has to be valid already.
    if (!name.empty()) platform::AppendUtf8(out, name);
}

void AppendAttribute(std::string& out, std::wstring_view name, const std::wstring& value) {
    AppendName(out, name);
    AppendEscaped(out, value);
    out += '"';
}

void AppendAttribute(std::string& out, std::wstring_view name, std::initializer_list<std::wstring_view> pieces) {
    AppendName(out, name);
    // Escaping looks at one character at a time, so the pieces give the same bytes as their joined
    // text would.
    for (std::wstring_view piece : pieces) AppendEscaped(out, piece);
    out += '"';
}

void AppendAttribute(std::string& out, std::wstring_view name, int value) {
    AppendName(out, name);
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    out += '"';
}

void AppendAttribute(std::string& out, std::wstring_view name, bool value) {
    AppendName(out, name);
    out += value ? "true" : "false";
    out += '"';
}

void AppendAttribute(std::string& out, std::wstring_view name, float value) {
    AppendAttribute(out, name, FormatReal(value));
}

std::wstring AsWrittenText(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) {
        // One character replaces one, so the length stays the same. Characters such as "&" are
        // kept, since their escapes read back as themselves.
        if (IsLostInXml(c)) c = static_cast<wchar_t>(0xFFFD);
    }
    return out;
}

void AppendTextChar(std::string& out, wchar_t c) {
    if (IsPlainAscii(c)) {
        out += static_cast<char>(c);
    } else {
        AppendEscaped(out, std::wstring_view(&c, 1));
    }
}

bool IsXmlName(const std::wstring& text) {
    // The first character has the stricter rule: "day-1" is a name, "1day" and the empty text are
    // not.
    if (text.empty() || !IsNameStart(static_cast<uint32_t>(text[0]))) return false;
    for (wchar_t c : text) {
        if (!IsNameChar(static_cast<uint32_t>(c))) return false;
    }
    return true;
}
