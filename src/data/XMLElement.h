#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

// One item of an XML file as the reader delivers it.
struct XMLElement {
    enum Type { kNone = 0, kStart = 1, kEnd = 2, kText = 3, kInstruction = 4, kComment = 5 };

    int type = kNone;
    // The open elements joined by '/' when reading of the item began.
    std::wstring section;
    // Element name; the text of a text item; the target of a processing instruction.
    std::wstring name;
    // The rest of a processing instruction, or the text of a comment.
    std::wstring body;
    std::map<std::wstring, std::wstring, std::less<>> attributes;
    // Names in the order they were added; a name added twice is listed twice. Names rather than
    // map positions, so that a copied element stays consistent.
    std::vector<std::wstring> attributeOrder;

    // A name that exists gets the new value.
    void AddAttribute(const std::wstring& attributeName, const std::wstring& value);
    void Clear();
};
