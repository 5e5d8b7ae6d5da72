#include "render/Image.h"

PropertyValue Image::GetProperty(const std::wstring& name) {
    if (name == L"name") return PropertyValue(m_name);
    if (name == L"cols") return PropertyValue(m_columns);
    if (name == L"rows") return PropertyValue(m_rows);
    if (name == L"frames") return PropertyValue(CelCount());
    if (name == L"frame_width") return PropertyValue(GetCelWidth());
    if (name == L"frame_height") return PropertyValue(GetCelHeight());
    return ExtendedPropertyInterface::GetProperty(name);
}
