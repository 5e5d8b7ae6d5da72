#include "data/XMLElement.h"

void XMLElement::AddAttribute(const std::wstring& attributeName, const std::wstring& value) {
    attributes.insert_or_assign(attributeName, value);
    if (attributeName != L"/") attributeOrder.push_back(attributeName);
}

void XMLElement::Clear() {
    type = kNone;
    section.clear();
    name.clear();
    body.clear();
    attributes.clear();
    attributeOrder.clear();
}
