#pragma once
#include <concepts>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/StringUtil.h"
#include "data/ExtendedPropertyInterface.h"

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

    PropertyValue GetProperty(const std::wstring& name) override {
        if (name == L"length") return PropertyValue(static_cast<int>(this->size()));
        int index = 0;
        if (ParseIntWide(name, index) && index >= 0 && static_cast<size_t>(index) < this->size())
            return ElementAsProperty((*this)[static_cast<size_t>(index)]);
        return ExtendedPropertyInterface::GetProperty(name);
    }
};

// A table of a record's elements, answering by key.
template <class T>
class ExtendedPropertyMap : public ExtendedPropertyInterface, public std::map<std::wstring, T> {
public:
    using std::map<std::wstring, T>::map;

    PropertyValue GetProperty(const std::wstring& name) override {
        auto it = this->find(name);
        if (it != this->end()) return ElementAsProperty(it->second);
        return ExtendedPropertyInterface::GetProperty(name);
    }
};
