#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>

#include "data/PropertyValue.h"

// The map from wide name to value that an expression evaluator is bound to (script variables,
// global values, a player's symbols). It counts every change to its set of names, so that a
// cached expression may keep where a variable lives until a name is added or removed. The base is
// private: no change can bypass the count.
class VariableMap : private std::map<std::wstring, PropertyValue> {
    using Base = std::map<std::wstring, PropertyValue>;

public:
    using Base::const_iterator;
    using Base::iterator;
    using Base::key_type;
    using Base::mapped_type;
    using Base::size_type;
    using Base::value_type;

    VariableMap() = default;
    VariableMap(std::initializer_list<value_type> values) : Base(values) {}
    VariableMap(const VariableMap& other) : Base(other) {}
    VariableMap(VariableMap&& other) noexcept : Base(std::move(other)) { ++other.m_generation; }
    VariableMap& operator=(const VariableMap& other) {
        Base::operator=(other);
        ++m_generation;
        return *this;
    }
    VariableMap& operator=(VariableMap&& other) noexcept {
        Base::operator=(std::move(other));
        ++m_generation;
        ++other.m_generation;
        return *this;
    }

    using Base::at;
    using Base::begin;
    using Base::cbegin;
    using Base::cend;
    using Base::contains;
    using Base::count;
    using Base::empty;
    using Base::end;
    using Base::equal_range;
    using Base::find;
    using Base::lower_bound;
    using Base::rbegin;
    using Base::rend;
    using Base::size;
    using Base::upper_bound;

    PropertyValue& operator[](const std::wstring& name) { return try_emplace(name).first->second; }
    PropertyValue& operator[](std::wstring&& name) { return try_emplace(std::move(name)).first->second; }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(const std::wstring& name, Args&&... args) {
        return Counted(Base::try_emplace(name, std::forward<Args>(args)...));
    }
    template <class... Args>
    std::pair<iterator, bool> try_emplace(std::wstring&& name, Args&&... args) {
        return Counted(Base::try_emplace(std::move(name), std::forward<Args>(args)...));
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        return Counted(Base::emplace(std::forward<Args>(args)...));
    }
    std::pair<iterator, bool> insert(const value_type& value) { return Counted(Base::insert(value)); }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const std::wstring& name, V&& value) {
        return Counted(Base::insert_or_assign(name, std::forward<V>(value)));
    }
    size_type erase(const std::wstring& name) {
        ++m_generation;
        return Base::erase(name);
    }
    iterator erase(const_iterator it) {
        ++m_generation;
        return Base::erase(it);
    }
    iterator erase(iterator it) {
        ++m_generation;
        return Base::erase(it);
    }
    void clear() {
        ++m_generation;
        Base::clear();
    }
    void swap(VariableMap& other) {
        ++m_generation;
        ++other.m_generation;
        Base::swap(other);
    }
    bool operator==(const VariableMap& other) const { return static_cast<const Base&>(*this) == other; }

    // Changes whenever a name is added or removed (never for a value assigned to a name).
    uint64_t Generation() const { return m_generation; }

private:
    std::pair<iterator, bool> Counted(std::pair<iterator, bool> result) {
        if (result.second) ++m_generation;
        return result;
    }

    uint64_t m_generation = 0;
};
