#pragma once
// A font whose measures are easy to count with.
#include <string>

#include "render/Font.h"

// Every character 10 pixels wide (none for control characters), ascent 8, height 10.
class FixedFont final : public Font {
public:
    FixedFont() {
        m_ascent = 8;
        m_height = 10;
    }
    float GetStringWidth(const std::wstring& text) override {
        float width = 0;
        for (wchar_t c : text) width += GetCharWidth(c);
        return width;
    }
    float GetCharWidth(wchar_t c) override { return c < 32 ? 0.0f : 10.0f; }
    [[nodiscard]] Font* Duplicate() override { return new FixedFont(*this); }
};
