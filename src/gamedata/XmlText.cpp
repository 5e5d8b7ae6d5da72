#include "gamedata/XmlText.h"

#include "core/StringUtil.h"
#include "platform/Utf8.h"

namespace {

bool InRange(uint32_t c, uint32_t lo, uint32_t hi) { return c >= lo && c <= hi; }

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
    const auto code = static_cast<uint32_t>(c);
    return code == 0 || (code >= 0xD800 && code <= 0xDFFF) || code > 0xFFFF;
}

bool NeedsEscape(wchar_t c) {
    const auto code = static_cast<uint32_t>(c);
    return code < 0x20 || c == L'&' || c == L'<' || c == L'>' || c == L'"' || c == L'\'' || code >= 0xD800;
}

// The runs that need nothing go as they are; each character that does, as EncodeXmlEntities
// writes it.
void AppendEscaped(std::string& out, std::wstring_view text) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!NeedsEscape(text[i])) continue;
        platform::AppendUtf8(out, text.substr(plain, i - plain));
        platform::AppendUtf8(out, EncodeXmlEntities(std::wstring(1, text[i])));
        plain = i + 1;
    }
    platform::AppendUtf8(out, text.substr(plain));
}

void AppendName(std::string& out, std::wstring_view name) {
    out += ' ';
    platform::AppendUtf8(out, name);
    out += "=\"";
}

}  // namespace

void AppendAttribute(std::string& out, std::wstring_view name, const std::wstring& value) {
    AppendName(out, name);
    AppendEscaped(out, value);
    out += '"';
}

void AppendAttribute(std::string& out, std::wstring_view name, int value) {
    AppendName(out, name);
    out += std::to_string(value);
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
        if (IsLostInXml(c)) c = static_cast<wchar_t>(0xFFFD);
    }
    return out;
}

void AppendTextChar(std::string& out, wchar_t c) { AppendEscaped(out, std::wstring_view(&c, 1)); }

bool IsXmlName(const std::wstring& text) {
    if (text.empty() || !IsNameStart(static_cast<uint32_t>(text[0]))) return false;
    for (wchar_t c : text) {
        if (!IsNameChar(static_cast<uint32_t>(c))) return false;
    }
    return true;
}
