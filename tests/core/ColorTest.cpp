/*
 * Pins down how a Color becomes a packed 32-bit value and back, and how the premultiplied flag
 * steers that. An unflagged colour has its channels scaled by alpha on packing, while a flagged
 * one is taken as scaled already. The table covers packing; the plain tests cover the factories,
 * Premultiplied and the product.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Color.h"

namespace {

struct PackCase {
    const char* name;
    Color color;
    uint32_t packed;
};

// Keeps the channels as they are and only marks them as already multiplied by alpha.
Color Flagged(Color c) { return Color::FromRgbaFlagged(c.red, c.green, c.blue, c.alpha, true); }

// Scaling is channel * alpha / 255 with the fraction dropped: 254 at alpha 100 gives 99.6, stored
// as 99 (0x63). Channels and alpha are clamped to 0..255. A flagged colour keeps its channels even
// at alpha 0.
const PackCase kPackCases[] = {
    {"opaque",                 Color(10, 20, 30, 255),          0xFF0A141Eu},
    {"half_unflagged",         Color(255, 255, 255, 128),       0x80808080u},
    {"half_flagged",           Flagged(Color(255, 255, 255, 128)), 0x80FFFFFFu},
    {"transparent_unflagged",  Color(200, 100, 50, 0),          0u},
    {"transparent_flagged",    Flagged(Color(1, 2, 3, 0)),      0x00010203u},
    {"truncates_toward_zero",  Color(100, 3, 254, 100),         0x64270163u},
    {"clamps_high_channels",   Color(300, 256, 1000, 255),      0xFFFFFFFFu},
    {"clamps_negative",        Color(-5, 20, -1, 255),          0xFF001400u},
    {"clamps_alpha",           Color(255, 0, 0, 999),           0xFFFF0000u},
    {"negative_alpha_is_zero", Color(255, 0, 0, -3),            0u},
};

void PrintTo(const PackCase& c, std::ostream* os) { *os << c.name; }

class ColorPackTest : public testing::TestWithParam<PackCase> {};
TEST_P(ColorPackTest, Packs) { EXPECT_EQ(GetParam().color.ToPackedArgb(), GetParam().packed); }
INSTANTIATE_TEST_SUITE_P(Cases, ColorPackTest, testing::ValuesIn(kPackCases),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(ColorTest, Constructors) {
    // A packed alpha of 0 is read as opaque; other values, such as 0x7F below, are kept.
    EXPECT_EQ(Color::FromPackedArgb(0x00FF0000u), Color(255, 0, 0, 255));
    EXPECT_EQ(Color::FromPackedArgb(0x7F102030u), Color(0x10, 0x20, 0x30, 0x7F));
    // Floats are rounded, unlike packing: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(Color::FromFloats(1, 0.5f, 0, 1), Color::FromRgbaFlagged(255, 128, 0, 255, true));
    // Out-of-range input is clamped and NaN becomes 0.
    EXPECT_EQ(Color::FromFloats(2, -1, std::nanf(""), 0.0f), Color::FromRgbaFlagged(255, 0, 0, 0, true));
    EXPECT_EQ(Color::FromRgb(1, 2, 3), Color(1, 2, 3, 255));
    // The flag takes part in equality, so equal channels are not enough.
    EXPECT_NE(Color(1, 2, 3, 4), Color::FromRgbaFlagged(1, 2, 3, 4, true));
    EXPECT_EQ(Color::Black, Color(0, 0, 0, 255));
    EXPECT_EQ(Color::White, Color(255, 255, 255, 255));
}

TEST(ColorTest, PremultiplyAndProduct) {
    EXPECT_EQ(Color(200, 100, 50, 128).Premultiplied(), Color::FromRgbaFlagged(100, 50, 25, 128, true));
    EXPECT_EQ(Color(200, 100, 50, 255).Premultiplied(), Color::FromRgbaFlagged(200, 100, 50, 255, true));
    Color already = Color::FromRgbaFlagged(200, 100, 50, 128, true);
    // A second call must not scale again, or the colour would darken each time.
    EXPECT_EQ(already.Premultiplied(), already);

    EXPECT_EQ(Color(200, 100, 50, 255) * Color(255, 255, 255, 128), Color(200, 100, 50, 128));
    // Mixed flags: both sides premultiplied first, the result keeps the first operand's (now set) flag.
    EXPECT_EQ(Color(255, 255, 255, 128) * Color::FromRgbaFlagged(255, 255, 255, 255, true),
              Color::FromRgbaFlagged(128, 128, 128, 128, true));
}

}  // namespace
