#pragma once
#include <cstdint>

// Red, green, blue and alpha meant to lie in 0..255. When `premultiplied` is set, red, green and
// blue already carry the factor alpha/255.
struct Color {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    bool premultiplied = false;

    Color() = default;
    Color(int r, int g, int b, int a) : red(r), green(g), blue(b), alpha(a) {}

    static Color FromRgb(int r, int g, int b) { return Color(r, g, b, 255); }
    static Color FromRgbaFlagged(int r, int g, int b, int a, bool flag);
    // 0xAARRGGBB; an alpha byte of 0 reads as opaque, so colours written without alpha stay visible.
    static Color FromPackedArgb(uint32_t argb);
    // Components 0..1; the result is flagged as premultiplied.
    static Color FromFloats(float r, float g, float b, float a);

    // Always premultiplied, as the draw back end expects. Each channel is clamped to 0..255 first.
    uint32_t ToPackedArgb() const;
    Color Premultiplied() const;

    static const Color Black;
    static const Color White;
};

Color operator*(const Color& a, const Color& b);
bool operator==(const Color& a, const Color& b);
inline bool operator!=(const Color& a, const Color& b) { return !(a == b); }
