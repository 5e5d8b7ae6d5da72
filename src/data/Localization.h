#pragma once
#include <string>

#include "data/Parser.h"

// Reads localized texts into gLocalizedText: <id tag="" value=""/>, <pair tag="" title="" text=""/>
// (stored as tag_title and tag_text), and the text of any other element under that element's name.
class Localization : public Parser {
public:
    void OnStartElement(const std::wstring& name) override;
    void OnText(const std::wstring& text) override;

    // Every "[br]" becomes a line feed.
    static std::wstring ReplaceLineBreaks(const std::wstring& text);

protected:
    std::wstring m_pendingKey;  // the element whose text comes next
};
