#pragma once
#include <array>
#include <span>
#include <string_view>
#include <utility>

#include "data/ExtendedPropertyInterface.h"

// One script-visible property of a class: its name, how it reads and, for an animatable float,
// where it lives and which change categories a write of it signals. A class keeps its properties
// as one constexpr table of these rows and chains to its base class for a name it lacks, so adding
// a property is adding a row.
template <class T>
struct PropertyRow {
    std::wstring_view name;
    // Null for a float that is only animated: reading it gives false.
    PropertyValue (*read)(T&) = nullptr;
    // Null when the property is not animatable.
    float* (*animate)(T&) = nullptr;
    int changeBits = 0;

    bool IsReadable() const { return read != nullptr; }
    bool IsAnimatable() const { return animate != nullptr; }

    // A field, read as its value.
    template <auto Field>
    static constexpr PropertyRow Member(std::wstring_view name) {
        return {name, [](T& object) { return PropertyValue(object.*Field); }};
    }
    // A record the object holds, read as an object of its own.
    template <auto Field>
    static constexpr PropertyRow Record(std::wstring_view name) {
        return {name, [](T& object) { return PropertyValue(static_cast<ExtendedPropertyInterface*>(&(object.*Field))); }};
    }
    // A float field that is read and animated.
    template <auto Field>
    static constexpr PropertyRow Animated(std::wstring_view name, int changeBits = 0) {
        return {name, [](T& object) { return PropertyValue(object.*Field); },
                [](T& object) { return &(object.*Field); }, changeBits};
    }
    // An element of a float array field, read and animated.
    template <auto Field, size_t I>
    static constexpr PropertyRow AnimatedElement(std::wstring_view name, int changeBits = 0) {
        return {name, [](T& object) { return PropertyValue((object.*Field)[I]); },
                [](T& object) { return &(object.*Field)[I]; }, changeBits};
    }
    // A float field that is animated but not read by name.
    template <auto Field>
    static constexpr PropertyRow AnimatedOnly(std::wstring_view name, int changeBits = 0) {
        return {name, nullptr, [](T& object) { return &(object.*Field); }, changeBits};
    }
    // A value worked out on each read.
    static constexpr PropertyRow Computed(std::wstring_view name, PropertyValue (*read)(T&)) { return {name, read}; }
};

// Rows reading the fields of a table of {name, field, ...} entries that a reader also goes by, so a
// field is named once for both.
template <class T, const auto& kFields, size_t... I>
constexpr std::array<PropertyRow<T>, sizeof...(I)> FieldRows(std::index_sequence<I...>) {
    return {PropertyRow<T>::template Member<kFields[I].field>(kFields[I].name)...};
}
template <class T, const auto& kFields>
constexpr auto FieldRows() {
    return FieldRows<T, kFields>(std::make_index_sequence<std::size(kFields)>());
}

// One table of two.
template <class T, size_t N, size_t M>
constexpr std::array<PropertyRow<T>, N + M> JoinRows(const std::array<PropertyRow<T>, N>& first,
                                                      const std::array<PropertyRow<T>, M>& second) {
    std::array<PropertyRow<T>, N + M> rows{};
    for (size_t i = 0; i < N; ++i) rows[i] = first[i];
    for (size_t i = 0; i < M; ++i) rows[N + i] = second[i];
    return rows;
}

// True when no two rows share a name: a second row of a name would never be reached.
consteval bool HasUniqueNames(const auto& rows) {
    for (size_t i = 0; i < std::size(rows); ++i) {
        for (size_t j = i + 1; j < std::size(rows); ++j) {
            if (rows[i].name == rows[j].name) return false;
        }
    }
    return true;
}

// Reads the row of the name into `out`; false (and `out` untouched) when the table has none.
template <class T>
bool ReadPropertyRow(std::span<const PropertyRow<T>> rows, T& object, std::wstring_view name, PropertyValue& out) {
    for (const PropertyRow<T>& row : rows) {
        if (row.name == name) {
            out = row.read ? row.read(object) : PropertyValue(false);
            return true;
        }
    }
    return false;
}

// The float of the name's animatable row, its change categories ORed into `bits`; null when the
// table has no animatable row of the name.
template <class T>
float* AnimatePropertyRow(std::span<const PropertyRow<T>> rows, T& object, std::wstring_view name, int& bits) {
    for (const PropertyRow<T>& row : rows) {
        if (row.animate && row.name == name) {
            bits |= row.changeBits;
            return row.animate(object);
        }
    }
    return nullptr;
}
