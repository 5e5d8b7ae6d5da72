#pragma once
#include <cstdint>
#include <string>

#include "core/Color.h"
#include "core/Rect.h"

class Graphics;

// The text interface that Graphics and the widgets use: float metrics, kerned measuring and
// drawing. y is always the baseline.
class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    virtual ~Font() = default;

    virtual float GetAscent() { return m_ascent; }
    virtual float GetAscentPadding() { return m_ascentPadding; }
    virtual float GetDescent() { return m_height - m_ascent; }
    virtual float GetHeight() { return m_height; }
    virtual float GetLineSpacingOffset() { return m_lineSpacingOffset; }
    virtual float GetLineSpacing() { return m_height + m_lineSpacingOffset; }
    virtual float GetStringWidth(const std::wstring& text) { return 0; }
    virtual float GetCharWidth(wchar_t c) { return GetStringWidth(std::wstring(1, c)); }
    virtual float GetCharWidthKerned(wchar_t c, wchar_t previous) { return GetCharWidth(c); }
    virtual void DrawString(Graphics* g, float x, float y, const std::wstring& text, const Color& color,
                            const FRect& clip) {}
    [[nodiscard]] virtual Font* Duplicate() = 0;

    void SetLineSpacingOffset(float offset) { m_lineSpacingOffset = offset; }
    const Color& GetColor() const { return m_color; }
    // Multiplied into every draw of the font.
    void SetColor(const Color& color) { m_color = color; }
    bool IsBatching() const { return m_batch; }

protected:
    float m_ascent = 0;
    float m_ascentPadding = 0;
    float m_height = 0;
    float m_lineSpacingOffset = 0;
    Color m_color = Color::White;
    // Word-wrapped text is drawn batched, and image fonts batch their glyphs.
    bool m_batch = false;
};

// A character code as the font tables key it: the whole code point, never cut to 16 bits.
inline char32_t CodePoint(wchar_t c) { return static_cast<char32_t>(static_cast<uint32_t>(c)); }
