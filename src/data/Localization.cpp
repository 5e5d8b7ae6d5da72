/*
 * Fills gLocalizedText from element events: id and pair carry their texts in attributes, other
 * elements in the text that follows.
 */
#include "data/Localization.h"

#include "data/LocalizedText.h"

void Localization::OnStartElement(const std::wstring& name) {
    if (name == L"id") {
        gLocalizedText.Set(GetAttribute(L"tag"), ReplaceLineBreaks(GetAttribute(L"value")));
    } else if (name == L"pair") {
        const std::wstring& tag = GetAttribute(L"tag");
        // The tag "quit" gives the keys "quit_title" and "quit_text".
        gLocalizedText.Set(tag + L"_title", ReplaceLineBreaks(GetAttribute(L"title")));
        gLocalizedText.Set(tag + L"_text", ReplaceLineBreaks(GetAttribute(L"text")));
    } else {
        m_pendingKey = name;
    }
}

void Localization::OnText(const std::wstring& text) {
    gLocalizedText.Set(m_pendingKey, ReplaceLineBreaks(text));
    // Further text before the next start element must not overwrite this entry.
    m_pendingKey.clear();
}

std::wstring Localization::ReplaceLineBreaks(const std::wstring& text) {
    static const std::wstring kBreak = L"[br]";
    std::wstring out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at; (at = text.find(kBreak, from)) != std::wstring::npos; from = at + kBreak.size()) {
        out.append(text, from, at - from);
        out += L'\n';
    }
    // For "a[br]b" the loop adds "a" and a newline, leaving from at 5; this adds "b".
    out.append(text, from, std::wstring::npos);
    return out;
}
