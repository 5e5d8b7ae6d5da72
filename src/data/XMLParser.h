#pragma once
#include <string>

#include "data/EncodingParser.h"
#include "data/XMLElement.h"

// A forgiving, character-driven XML reader: start tags with attributes, end tags, text,
// processing instructions and comments. Not validating.
class XMLParser : public EncodingParser {
public:
    void Reset() override;

    // Reads one item; false at the end of the file or on an error (then recorded with SetError).
    bool NextElement(XMLElement& element);

    void SetKeepComments(bool keep) { m_keepComments = keep; }
    const std::wstring& GetPath() const { return m_path; }

private:
    bool ReadItem(XMLElement& element);
    void FlushAttribute(XMLElement& element);
    bool FinishStartTag(XMLElement& element);
    bool FinishEndTag(XMLElement& element);

    bool m_keepComments = false;
    std::wstring m_path;  // open elements joined by '/'

    // The attribute being built; members so their storage is reused from item to item.
    std::wstring m_attributeName;
    std::wstring m_attributeValue;
    std::wstring m_flushedName;
};
