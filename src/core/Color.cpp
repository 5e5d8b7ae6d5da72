/*
 * Builds colours from packed, float and integer channels, multiplies them and packs them for
 * drawing. The premultiplied flag steers the arithmetic: Premultiplied folds alpha into the colour
 * channels once, and the product and the packing both check the flag so that alpha is not applied
 * twice.
 */
#include "core/Color.h"

#include <cmath>

const Color Color::Black(0, 0, 0, 255);
const Color Color::White(255, 255, 255, 255);

namespace {

int Clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int FloatChannel(float x) {
    // Adding 0.5 makes the truncating cast round to nearest: 0.5 gives 127.5 + 0.5 = 128.
    float v = x * 255.0f + 0.5f;
    // Clamp before converting: an out-of-range or NaN float has no int value.
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<int>(v);
}

// c * a / 255 truncated toward zero, wide enough that no channel value can overflow.
int Scale(int c, int a) { return static_cast<int>(static_cast<int64_t>(c) * a / 255); }

}  // namespace

Color Color::FromRgbaFlagged(int r, int g, int b, int a, bool flag) {
    Color c(r, g, b, a);
    c.premultiplied = flag;
    return c;
}

// The result is unflagged, so packing it again multiplies by alpha: 0x80FF0000 comes back as
// 0x80800000.
Color Color::FromPackedArgb(uint32_t argb) {
    int a = static_cast<int>((argb >> 24) & 0xFF);
    return Color(static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF),
                 static_cast<int>(argb & 0xFF), a == 0 ? 255 : a);
}

Color Color::FromFloats(float r, float g, float b, float a) {
    return FromRgbaFlagged(FloatChannel(r), FloatChannel(g), FloatChannel(b), FloatChannel(a), true);
}

uint32_t Color::ToPackedArgb() const {
    uint32_t r = static_cast<uint32_t>(Clamp255(red));
    uint32_t g = static_cast<uint32_t>(Clamp255(green));
    uint32_t b = static_cast<uint32_t>(Clamp255(blue));
    uint32_t a = static_cast<uint32_t>(Clamp255(alpha));
    // Flagged channels already hold the alpha factor, and an alpha of 255 would change nothing.
    if (a == 255 || premultiplied) return (a << 24) | (r << 16) | (g << 8) | b;
    if (a == 0) return 0;
    // Channels 200, 100, 50 at alpha 128 become 100, 50, 25, packed as 0x80643219.
    return (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
}

Color Color::Premultiplied() const {
    if (premultiplied) return *this;
    if (alpha == 255) return FromRgbaFlagged(red, green, blue, alpha, true);
    return FromRgbaFlagged(Scale(red, alpha), Scale(green, alpha), Scale(blue, alpha), alpha, true);
}

Color operator*(const Color& a, const Color& b) {
    // Both operands are flagged after the conversion, so this recurses only once.
    if (a.premultiplied != b.premultiplied) return a.Premultiplied() * b.Premultiplied();
    return Color::FromRgbaFlagged(Scale(a.red, b.red), Scale(a.green, b.green), Scale(a.blue, b.blue),
                                  Scale(a.alpha, b.alpha), a.premultiplied);
}

bool operator==(const Color& a, const Color& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha &&
           a.premultiplied == b.premultiplied;
}
