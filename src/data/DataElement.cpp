/*
 * Copies command values in depth: each element clones itself through Duplicate, and a list does so
 * for everything nested in it.
 */
#include "data/DataElement.h"

std::unique_ptr<DataElement> SingleDataElement::Duplicate() const {
    return std::make_unique<SingleDataElement>(m_string);
}

ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true) { *this = other; }

ListDataElement& ListDataElement::operator=(const ListDataElement& other) {
    if (this == &other) return *this;
    // The copies are finished before the old elements go, so an exception halfway leaves this list
    // unchanged.
    std::vector<std::unique_ptr<DataElement>> copies;
    copies.reserve(other.m_elements.size());
    for (const auto& element : other.m_elements) copies.push_back(element->Duplicate());
    m_elements = std::move(copies);
    return *this;
}

std::unique_ptr<DataElement> ListDataElement::Duplicate() const { return std::make_unique<ListDataElement>(*this); }
