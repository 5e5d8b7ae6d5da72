#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "render/CompactCel.h"
#include "render/Image.h"

namespace {

// Expands to 32-bit ARGB whatever the form (16-bit words widen nibble by nibble).
std::vector<uint32_t> Expand(const CompactCel& cel, int w, int h) {
    std::vector<uint32_t> out(static_cast<size_t>(w) * h, 0xDEADBEEFu);
    if (cel.bytesPerItem == 4) {
        ExpandCompactCel(cel, reinterpret_cast<uint8_t*>(out.data()), w * 4, w, h);
        return out;
    }
    std::vector<uint16_t> narrow(out.size(), 0xBEEF);
    ExpandCompactCel(cel, reinterpret_cast<uint8_t*>(narrow.data()), w * 2, w, h);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint32_t p = narrow[i];
        out[i] = ((p >> 12) * 16 << 24) | (((p >> 8) & 15) * 16 << 16) | (((p >> 4) & 15) * 16 << 8) | (p & 15) * 16;
    }
    return out;
}

// What a pixel should read as after the round trip of a form.
uint32_t Expected(uint32_t p, int bytes) {
    if ((p >> 24) == 0) return 0;
    if (bytes == 4) return p;
    if ((p >> 24) < 0x10) p = (p & 0xFFFFFF) | 0x10000000u;
    return p & 0xF0F0F0F0u;
}

struct RoundTripCase {
    const char* name;
    int flags;
    int w, h;
    int bytesPerItem;
};
const RoundTripCase kRoundTrips[] = {
    {"four_byte", 0, 37, 23, 4},
    {"four_byte_forced", kImage32Bit | kImage16Bit, 37, 23, 4},
    {"two_byte", kImage16Bit, 37, 23, 2},
    {"palette", kImagePalette | kImage16Bit, 37, 23, 1},
    {"palette_too_many_colours_falls_back", kImagePalette | kImage16Bit, 64, 64, 2},
};
class CompactRoundTripTest : public testing::TestWithParam<RoundTripCase> {};
TEST_P(CompactRoundTripTest, Survives) {
    const RoundTripCase& c = GetParam();
    std::vector<uint32_t> px(static_cast<size_t>(c.w) * c.h);
    const bool manyColours = c.w == 64;
    for (size_t i = 0; i < px.size(); ++i) {
        if (manyColours) {
            // 4096 distinct 16-bit colours
            px[i] = 0xF0000000u | ((i & 0xF) << 20) | (((i >> 4) & 0xF) << 12) | (((i >> 8) & 0xF) << 4);
        } else if (i % 7 < 3) {
            px[i] = 0;  // runs
        } else if (i % 11 == 0) {
            px[i] = 0x00FF8040u;  // alpha 0 with colour: still transparent
        } else if (i % 13 == 0) {
            px[i] = 0x05030201u;  // faint: must not read as a run in the 16-bit forms
        } else {
            px[i] = 0xFF000000u | static_cast<uint32_t>((i % 5) * 0x302010);
        }
    }
    const CompactCel cel = EncodeCompactCel(px.data(), px.size(), c.flags);
    ASSERT_EQ(cel.bytesPerItem, c.bytesPerItem);
    EXPECT_LE(cel.palette.size(), 255u);
    const std::vector<uint32_t> out = Expand(cel, c.w, c.h);
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(out[i], Expected(px[i], c.bytesPerItem)) << "pixel " << i;
}
INSTANTIATE_TEST_SUITE_P(Forms, CompactRoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(CompactCelTest, LongRunsAreSplitAtTheirFormsLimit) {
    const std::vector<uint32_t> clear(300 * 300, 0);
    const CompactCel two = EncodeCompactCel(clear.data(), 100 * 100, kImage16Bit);
    ASSERT_EQ(two.count, 3u);
    const auto* words = reinterpret_cast<const uint16_t*>(two.data.data());
    EXPECT_EQ(words[0], 0xFFF);
    EXPECT_EQ(words[1], 0xFFF);
    EXPECT_EQ(words[2], 1808 - 1);

    const CompactCel pal = EncodeCompactCel(clear.data(), clear.size(), kImagePalette | kImage16Bit);
    EXPECT_EQ(pal.data, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x8F, 0x5F}));  // 65536 and 24464
    EXPECT_TRUE(pal.palette.empty());
    std::vector<uint16_t> out(300 * 300, 0x1234);
    ExpandCompactCel(pal, reinterpret_cast<uint8_t*>(out.data()), 600, 300, 300);
    for (uint16_t t : out) ASSERT_EQ(t, 0);
}

TEST(CompactCelTest, DamagedDataNeverWritesOutside) {
    CompactCel cel;
    cel.bytesPerItem = 1;
    cel.data = {0xFF, 0xFF, 0xFF, 7, 0xFF};  // a run longer than the cel, a bad index, a cut run code
    cel.palette = {0xF00F};
    std::vector<uint16_t> out(4 * 4 + 4, 0x1111);
    ExpandCompactCel(cel, reinterpret_cast<uint8_t*>(out.data()), 8, 4, 4);
    for (size_t i = 16; i < out.size(); ++i) EXPECT_EQ(out[i], 0x1111);
}

// A cel encoded from a block of a larger buffer's rows gives the bytes of the cel filled out first, in
// every form: a block inside, at each edge, past the cel (cut), empty, the whole cel, and a cel whose
// clear stretches cross rows and exceed the 4-byte form's longest run.
struct BlockCase {
    const char* name;
    int x, y, width, height;
    int celWidth, celHeight;
};
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }
const BlockCase kBlocks[] = {
    {"inside", 6, 30, 36, 40, 48, 96},
    {"top_left", 0, 0, 10, 7, 48, 96},
    {"bottom_right", 38, 89, 10, 7, 48, 96},
    {"whole_cel", 0, 0, 48, 96, 48, 96},
    {"past_the_cel", 40, 90, 20, 20, 48, 96},
    {"before_the_cel", -5, -3, 12, 9, 48, 96},
    {"empty", 6, 30, 0, 40, 48, 96},
    {"outside", 60, 10, 5, 5, 48, 96},
    {"one_column", 47, 0, 1, 96, 48, 96},
    {"runs_past_the_longest", 2000, 4000, 3, 2, 4100, 4100},
};
class CompactBlockTest : public testing::TestWithParam<BlockCase> {};
TEST_P(CompactBlockTest, EncodesWhatTheFilledOutCelEncodes) {
    const BlockCase& c = GetParam();
    // The buffer around the block: rows wider than it, pixels of every kind.
    constexpr int kPitch = 64, kBufferRows = 100;
    std::vector<uint32_t> buffer(size_t{kPitch} * kBufferRows);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = i % 9 < 2 ? 0 : i % 17 == 0 ? 0x00FF8040u : 0xFF000000u | static_cast<uint32_t>((i % 7) * 0x302010);
    const uint32_t* block = buffer.data() + 2 * kPitch + 3;
    std::vector<uint32_t> filled(static_cast<size_t>(c.celWidth) * c.celHeight, 0);
    for (int y = std::max(c.y, 0); y < std::min(c.y + c.height, c.celHeight); ++y)
        for (int x = std::max(c.x, 0); x < std::min(c.x + c.width, c.celWidth); ++x)
            filled[static_cast<size_t>(y) * c.celWidth + x] = block[static_cast<size_t>(y - c.y) * kPitch + (x - c.x)];
    for (const int flags : {0, int{kImage16Bit}, int{kImagePalette | kImage16Bit}}) {
        const CompactCel want = EncodeCompactCel(filled.data(), filled.size(), flags);
        const CompactCel got =
            EncodeCompactCelBlock(block, kPitch, c.x, c.y, c.width, c.height, c.celWidth, c.celHeight, flags);
        EXPECT_EQ(got.data, want.data) << "flags " << flags;
        EXPECT_EQ(got.count, want.count) << "flags " << flags;
        EXPECT_EQ(got.bytesPerItem, want.bytesPerItem) << "flags " << flags;
        EXPECT_EQ(got.palette, want.palette) << "flags " << flags;
    }
}
INSTANTIATE_TEST_SUITE_P(Cases, CompactBlockTest, testing::ValuesIn(kBlocks),
                         [](const auto& tc) { return std::string(tc.param.name); });

}  // namespace
