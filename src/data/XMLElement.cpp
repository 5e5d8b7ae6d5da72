/*
 * Copies, fills and empties an XML item that is meant to be reused. The attribute order is a list
 * of iterators into the item's own map, so every operation has to keep the two in step. Clear
 * moves map nodes to a spare list, from which AddAttribute takes them back.
 */
#include "data/XMLElement.h"

namespace {

constexpr size_t kMaxSpareNodes = 64;

}  // namespace

XMLElement::XMLElement(const XMLElement& other)
    : type(other.type), section(other.section), name(other.name), body(other.body),
      attributes(other.attributes) {
    attributeOrder.reserve(other.attributeOrder.size());
    // The other item's iterators point into its own map, so each name is looked up in this one; an
    // order of a, b, a stays a, b, a.
    for (auto it : other.attributeOrder) attributeOrder.push_back(attributes.find(it->first));
}

XMLElement& XMLElement::operator=(const XMLElement& other) {
    if (this != &other) {
        XMLElement copy(other);
        type = copy.type;
        section = std::move(copy.section);
        name = std::move(copy.name);
        body = std::move(copy.body);
        attributes = std::move(copy.attributes);
        attributeOrder = std::move(copy.attributeOrder);  // map nodes move with the map
    }
    return *this;
}

void XMLElement::AddAttribute(const std::wstring& attributeName, const std::wstring& value) {
    // One walk down the tree finds the name or the place for it.
    auto it = attributes.lower_bound(attributeName);
    if (it != attributes.end() && it->first == attributeName) {
        it->second = value;
    } else if (!m_spareNodes.empty()) {
        AttributeMap::node_type node = std::move(m_spareNodes.back());
        m_spareNodes.pop_back();
        // An extracted node lets its key be changed, and assigning can reuse the string's old
        // capacity.
        node.key() = attributeName;
        node.mapped() = value;
        it = attributes.insert(it, std::move(node));
    } else {
        it = attributes.emplace_hint(it, attributeName, value);
    }
    if (!(attributeName.size() == 1 && attributeName[0] == L'/')) attributeOrder.push_back(it);
}

void XMLElement::Clear() {
    type = kNone;
    section.clear();
    name.clear();
    body.clear();
    attributeOrder.clear();
    // Nodes beyond the bound are freed by the clear below, so one item with very many attributes
    // does not hold its memory for good.
    while (!attributes.empty() && m_spareNodes.size() < kMaxSpareNodes)
        m_spareNodes.push_back(attributes.extract(attributes.begin()));
    attributes.clear();
}
