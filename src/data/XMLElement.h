#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

// One item of an XML file as the reader delivers it.
struct XMLElement {
    enum Type { kNone = 0, kStart = 1, kEnd = 2, kText = 3, kInstruction = 4, kComment = 5 };
    using AttributeMap = std::map<std::wstring, std::wstring, std::less<>>;

    XMLElement() = default;
    XMLElement(const XMLElement& other);
    XMLElement& operator=(const XMLElement& other);

    int type = kNone;
    // The open elements joined by '/' when reading of the item began.
    std::wstring section;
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
