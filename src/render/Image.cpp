/*
 * Exposes an image to scripts as named properties: FindProperty searches one constant table, whose
 * rows either read a member directly or compute a value through the image's getters.
 */
#include "render/Image.h"

std::span<const PropertyRow<Image>> Image::PropertyRows() {
    using Row = PropertyRow<Image>;
    static constexpr Row kRows[] = {
        Row::Member<&Image::m_name>(L"name"),
        Row::Member<&Image::m_columns>(L"cols"),
        Row::Member<&Image::m_rows>(L"rows"),
        Row::Computed(L"frames", [](Image& image) { return PropertyValue(image.CelCount()); }),
        Row::Computed(L"frame_width", [](Image& image) { return PropertyValue(image.GetCelWidth()); }),
        Row::Computed(L"frame_height", [](Image& image) { return PropertyValue(image.GetCelHeight()); }),
    };
    // A name used twice would make the lookup ambiguous, so it fails the build.
    static_assert(HasUniqueNames(kRows));
    return kRows;
}

bool Image::FindProperty(const std::wstring& name, PropertyValue& out) {
    return ReadPropertyRow(PropertyRows(), *this, name, out);
}
