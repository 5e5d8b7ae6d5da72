#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The open elements joined by '/', as a view of the reader's own path text. Items share that text
// instead of copying it, so that reading stays linear however deeply a file nests; the reader
// writes over a part of it only while no view but its current item's can reach that part.
class XMLSection {
public:
    XMLSection() = default;
    XMLSection(const std::shared_ptr<std::wstring>& text, size_t length) : m_text(text), m_length(length) {}

    std::wstring_view View() const { return m_text ? std::wstring_view(m_text->data(), m_length) : std::wstring_view(); }
    std::wstring Text() const { return std::wstring(View()); }
    bool empty() const { return m_length == 0; }
    size_t size() const { return m_length; }
    void clear() { m_length = 0; }  // keeps the text shared: the next item views the same one
    void Assign(const std::shared_ptr<std::wstring>& text, size_t length) {
        if (m_text != text) m_text = text;
        m_length = length;
    }
    friend bool operator==(const XMLSection& section, std::wstring_view text) { return section.View() == text; }

private:
    std::shared_ptr<const std::wstring> m_text;
    size_t m_length = 0;
};

// One item of an XML file as the reader delivers it.
struct XMLElement {
    enum Type { kNone = 0, kStart = 1, kEnd = 2, kText = 3, kInstruction = 4, kComment = 5 };
    using AttributeMap = std::map<std::wstring, std::wstring, std::less<>>;

    XMLElement() = default;
    XMLElement(const XMLElement& other);
    XMLElement& operator=(const XMLElement& other);

    int type = kNone;
    // The open elements joined by '/' when reading of the item began.
    XMLSection section;
    // Element name; the text of a text item; the target of a processing instruction.
    std::wstring name;
    // The rest of a processing instruction, or the text of a comment.
    std::wstring body;
    AttributeMap attributes;
    // Positions in the map in the order the names were added; a name added twice is listed twice.
    std::vector<AttributeMap::const_iterator> attributeOrder;

    // A name that exists gets the new value; "/" is stored but not listed in the order.
    void AddAttribute(const std::wstring& attributeName, const std::wstring& value);
    void Clear();

private:
    // Map nodes of earlier items, reused so that reading attributes does not allocate once the
    // reader is warm.
    std::vector<AttributeMap::node_type> m_spareNodes;
};
