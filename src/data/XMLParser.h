#pragma once
#include <atomic>
#include <memory>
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
    // The open elements joined by '/'.
    XMLSection GetPath() const { return XMLSection(m_pathText, m_pathLength); }

    // Once the flag is set, NextElement answers false within a few thousand characters, with no
    // error: the reading was given up, not refused.
    void SetStopFlag(const std::atomic<bool>* flag) { m_stopFlag = flag; }
    bool WasStopped() const { return m_stopped; }

private:
    bool ReadItem(XMLElement& element);
    bool StopRequested();
    void FlushAttribute(XMLElement& element);
    bool FinishStartTag(XMLElement& element);
    bool FinishEndTag(XMLElement& element);

    bool m_keepComments = false;
    // The first m_pathLength characters are the open elements; past them may lie names of closed
    // elements that items read earlier still view (see XMLSection).
    std::shared_ptr<std::wstring> m_pathText = std::make_shared<std::wstring>();
    size_t m_pathLength = 0;

    const std::atomic<bool>* m_stopFlag = nullptr;
    bool m_stopped = false;
    int m_stopCountdown = 0;

    // The attribute being built; members so their storage is reused from item to item.
    std::wstring m_attributeName;
    std::wstring m_attributeValue;
    std::wstring m_flushedName;
};
