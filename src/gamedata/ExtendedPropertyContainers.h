#pragma once
#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/StringUtil.h"
#include "data/PropertyTable.h"

template <class T>
struct IsUniquePointer : std::false_type {};
template <class T, class D>
struct IsUniquePointer<std::unique_ptr<T, D>> : std::true_type {};

// How a stored element answers as a property value: numbers and text by value, records (and
// nested containers) as property objects the value does not own, also when the container owns them.
template <class T>
PropertyValue ElementAsProperty(const T& element) {
    if constexpr (IsUniquePointer<T>::value) {
        return PropertyValue(static_cast<ExtendedPropertyInterface*>(element.get()));
    } else if constexpr (std::is_pointer_v<T>) {
        return PropertyValue(static_cast<ExtendedPropertyInterface*>(element));
    } else if constexpr (std::derived_from<T, ExtendedPropertyInterface>) {
        return PropertyValue(static_cast<ExtendedPropertyInterface*>(const_cast<T*>(&element)));
    } else {
        return PropertyValue(element);
    }
}

// A list of a record's elements: "length" gives the count, a decimal index the element.
template <class T>
class ExtendedPropertyVector : public ExtendedPropertyInterface, public std::vector<T> {
public:
    using std::vector<T>::vector;

    // An index past the end is known and reads false: a script may walk off its list.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override {
        int index = 0;
        if (name == kLength) {
            out = PropertyValue(static_cast<int>(this->size()));
        } else if (!ParseIntWide(name, index)) {
            return false;
        } else if (index >= 0 && static_cast<size_t>(index) < this->size()) {
            out = ElementAsProperty((*this)[static_cast<size_t>(index)]);
        } else {
            out = PropertyValue(false);
        }
        return true;
    }

private:
    static constexpr std::wstring_view kLength = L"length";
};

// A table of a record's elements, answering by key.
template <class T>
class ExtendedPropertyMap : public ExtendedPropertyInterface, public std::map<std::wstring, T> {
public:
    using std::map<std::wstring, T>::map;

    // Its keys are data, not names a script could misspell: a missing key reads false unremarked.
    bool FindProperty(const std::wstring& name, PropertyValue& out) override {
        auto it = this->find(name);
        out = it != this->end() ? ElementAsProperty(it->second) : PropertyValue(false);
        return true;
    }
};
