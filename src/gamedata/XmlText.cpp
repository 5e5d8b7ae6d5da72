#include "gamedata/XmlText.h"

#include "core/StringUtil.h"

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

}  // namespace

void AppendAttribute(std::wstring& out, const wchar_t* name, const std::wstring& value) {
    out += L' ';
    out += name;
    out += L"=\"";
    bool plain = true;
    for (wchar_t c : value) plain = plain && !NeedsEscape(c);
    out += plain ? value : EncodeXmlEntities(value);
    out += L'"';
}

void AppendAttribute(std::wstring& out, const wchar_t* name, int value) {
    AppendAttribute(out, name, std::to_wstring(value));
}

void AppendAttribute(std::wstring& out, const wchar_t* name, bool value) {
    AppendAttribute(out, name, std::wstring(value ? L"true" : L"false"));
}

void AppendAttribute(std::wstring& out, const wchar_t* name, float value) {
    AppendAttribute(out, name, FormatReal(value));
}

std::wstring AsWrittenText(const std::wstring& text) {
    std::wstring out = text;
    for (wchar_t& c : out) {
        if (IsLostInXml(c)) c = static_cast<wchar_t>(0xFFFD);
    }
    return out;
}

void AppendTextChar(std::wstring& out, wchar_t c) {
    if (NeedsEscape(c)) {
        out += EncodeXmlEntities(std::wstring(1, c));
    } else {
        out.push_back(c);
    }
}

bool IsXmlName(const std::wstring& text) {
    if (text.empty() || !IsNameStart(static_cast<uint32_t>(text[0]))) return false;
    for (wchar_t c : text) {
        if (!IsNameChar(static_cast<uint32_t>(c))) return false;
    }
    return true;
}
