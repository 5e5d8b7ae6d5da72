/*
 * Feeds the GIF, TGA, PNG and JPEG readers with files built here byte by byte, made with libpng
 * and libjpeg directly, or written by the writers under test, and compares pixels as 32-bit words
 * with alpha in the top byte. For GIF, indices pass through LiteralCodes or LzwCodes into a
 * CodeWriter, GifFromCodes wraps the result in a file, and GifColor tells which pixel an index
 * must become. Tests that need files on disk build on ImageFolder, which gives each its own
 * temporary folder. The later tests cover size limits, failed writes, the choice of format by
 * extension and alpha from a companion image.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <unistd.h>
#include <vector>

#include "render/ImageFile.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Packs codes least significant bit first, as GIF wants, into data sub-blocks.
class CodeWriter {
public:
    // Fewer than 8 bits are left over between calls, so even a 12-bit code fits easily in the
    // accumulator. Codes 4, 0, 1 of 3 bits give the byte 0x44 and leave one bit waiting.
    void Put(int code, int size) {
        m_acc |= static_cast<uint32_t>(code) << m_bits;
        for (m_bits += size; m_bits >= 8; m_bits -= 8, m_acc >>= 8) m_data.push_back(static_cast<uint8_t>(m_acc));
    }
    std::vector<uint8_t> SubBlocks() {
        // Bits still waiting are padded with zeros to a last byte, so this is called once, after
        // the last Put.
        if (m_bits > 0) m_data.push_back(static_cast<uint8_t>(m_acc));
        m_bits = 0;
        std::vector<uint8_t> out;
        // A sub-block's length is a single byte, hence at most 255 bytes in each: 600 bytes go out
        // as 255, 255 and 90. The zero length after them ends the data, and is all there is when
        // no code was put.
        for (size_t pos = 0; pos < m_data.size(); pos += 255) {
            const size_t n = std::min<size_t>(255, m_data.size() - pos);
            out.push_back(static_cast<uint8_t>(n));
            out.insert(out.end(), m_data.begin() + static_cast<long>(pos), m_data.begin() + static_cast<long>(pos + n));
        }
        out.push_back(0);
        return out;
    }

private:
    std::vector<uint8_t> m_data;
    uint32_t m_acc = 0;
    int m_bits = 0;
};

// Literal codes only, with a clear code before the table would grow.
std::vector<uint8_t> LiteralCodes(const std::vector<uint8_t>& indices, int bits) {
    const int clear = 1 << bits;
    CodeWriter w;
    w.Put(clear, bits + 1);
    int sinceClear = 0;
    for (uint8_t index : indices) {
        // The decoder enters one string for each literal after the first, and its codes widen once
        // the table reaches 2^(bits + 1). With 2 bits, two literals take its next code from 6 to
        // 7, still below 8, so a clear code here keeps the width at 3.
        if (sinceClear == clear - 2) {
            w.Put(clear, bits + 1);
            sinceClear = 0;
        }
        w.Put(index, bits + 1);
        ++sinceClear;
    }
    w.Put(clear + 1, bits + 1);
    return w.SubBlocks();
}

// What the coder really went through. The test checks it, so that a row named for a full table
// cannot pass without filling one.
struct LzwStats {
    int widest = 0;     // largest code size used
    bool full = false;  // the 4096 codes were used up at some point
};

// A real LZW coder. Once the 4096 codes are used up it either goes on with the full table or
// sends a clear code.
std::vector<uint8_t> LzwCodes(const std::vector<uint8_t>& indices, int bits, bool clearWhenFull, LzwStats& stats) {
    const int clear = 1 << bits;
    // Codes below `clear` are the indices themselves and need no entry here. A `string` of -1
    // means that no index has been read yet.
    std::map<std::pair<int, int>, int> table;  // (string code, next index) -> code
    int size = bits + 1, next = clear + 2, string = -1;
    CodeWriter w;
    w.Put(clear, size);
    // The decoder adds its entry one code later, so it grows the size when `next` passes 2^size.
    auto add = [&](int key, int c) {
        if (next < 4096) {
            table[{key, c}] = next++;
            // With 2 bits the first free code is 6 at width 3. Entering 6 and 7 brings `next` to 8
            // and the width stays; entering 8 brings it to 9, and codes are 4 bits wide from then
            // on. The width stops at 12.
            if (next > (1 << size) && size < 12) ++size;
            stats.widest = std::max(stats.widest, size);
        }
    };
    for (uint8_t c : indices) {
        auto found = string < 0 ? table.end() : table.find({string, c});
        // As long as the string plus this index is known, nothing is written and the string grows.
        // The first index starts the string in the same way.
        if (string < 0 || found != table.end()) {
            string = string < 0 ? c : found->second;
            continue;
        }
        // The code goes out at the current width before the new entry is added, because that entry
        // may widen the codes that follow.
        w.Put(string, size);
        if (next == 4096) {
            stats.full = true;
            if (clearWhenFull) {
                // The clear code itself still has the full 12 bits; the decoder goes back to the
                // starting width after reading it.
                w.Put(clear, size);
                table.clear();
                size = bits + 1;
                next = clear + 2;
            }
        } else {
            add(string, c);
        }
        // The index that did not fit starts the next string, and its code is its own value.
        string = c;
    }
    if (string >= 0) {
        w.Put(string, size);
        // The key -1 is never looked up, so this entry changes nothing but `next` and the width.
        add(-1, 0);  // the decoder's entry for the last code, which may widen the end code
    }
    w.Put(clear + 1, size);
    return w.SubBlocks();
}

// Tests patch these files by offset: 6 bytes of signature and 7 of screen descriptor, so the table
// flags are byte 10 and the colour table starts at byte 13. `bits` must lie in 1..8, since the
// flags store it less one in three bits.
std::vector<uint8_t> GifFromCodes(int width, int height, int bits, const std::vector<uint8_t>& codes,
                                  int transparent = -1, bool interlaced = false) {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    // GIF stores its 16-bit numbers low byte first.
    auto word = [&out](int v) {
        out.push_back(static_cast<uint8_t>(v & 0xFF));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    word(width);
    word(height);
    out.push_back(static_cast<uint8_t>(0x80 | (bits - 1)));
    out.push_back(0);
    out.push_back(0);
    // Channels wrap at 256: colour 200 is 200, 144, 88. GifColor has to mask in the same way.
    for (int i = 0; i < (1 << bits); ++i) {  // colour i = (i, 2i, 3i)
        out.push_back(static_cast<uint8_t>(i));
        out.push_back(static_cast<uint8_t>(2 * i));
        out.push_back(static_cast<uint8_t>(3 * i));
    }
    if (transparent >= 0) {
        // A graphic control extension: the 1 after the length is the flag that makes the
        // transparent index count.
        out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, static_cast<uint8_t>(transparent), 0});
    }
    out.insert(out.end(), {0x21, 0xFE, 3, 'h', 'i', '!', 0});  // a comment is skipped
    out.push_back(0x2C);
    word(0);
    word(0);
    word(width);
    word(height);
    out.push_back(interlaced ? 0x40 : 0);
    out.push_back(static_cast<uint8_t>(bits));
    out.insert(out.end(), codes.begin(), codes.end());
    out.push_back(0x3B);
    return out;
}

int GifBits(int colors) {
    // GIF's smallest code size is 2, so two colours still get a table of four. Otherwise this
    // rounds up: 5 colours need 3 bits, 256 need 8.
    int bits = 2;
    while ((1 << bits) < colors) ++bits;
    return bits;
}

std::vector<uint8_t> MakeGif(int width, int height, const std::vector<uint8_t>& indices, int colors,
                             int transparent = -1, bool interlaced = false) {
    const int bits = GifBits(colors);
    return GifFromCodes(width, height, bits, LiteralCodes(indices, bits), transparent, interlaced);
}

uint32_t GifColor(int i) {
    return 0xFF000000u | uint32_t(i & 0xFF) << 16 | uint32_t(2 * i & 0xFF) << 8 | uint32_t(3 * i & 0xFF);
}

TEST(GifDecoderTest, PlainImageWithTransparentIndex) {
    std::vector<uint8_t> indices = {0, 1, 2, 3, 3, 2, 1, 0, 3, 3, 3, 3};
    std::vector<uint8_t> file = MakeGif(4, 3, indices, 4, 3);
    auto image = DecodeGIF(file.data(), file.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 4);
    ASSERT_EQ(image->GetHeight(), 3);
    for (size_t i = 0; i < indices.size(); ++i) {
        // A transparent pixel becomes 0 as a whole; the colour of its table entry does not remain
        // under the zero alpha.
        EXPECT_EQ(image->GetBits()[i], indices[i] == 3 ? 0u : GifColor(indices[i])) << i;
    }
}

TEST(GifDecoderTest, LongerThanOneTableStillDecodes) {
    std::vector<uint8_t> indices;
    // 1200 literals, 86 clear codes and the end code at 5 bits each make 805 bytes, so the data
    // also runs across four sub-blocks.
    for (int i = 0; i < 40 * 30; ++i) indices.push_back(static_cast<uint8_t>((i * 7) % 16));
    std::vector<uint8_t> file = MakeGif(40, 30, indices, 16);
    auto image = DecodeGIF(file.data(), file.size());
    ASSERT_TRUE(image);
    for (size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(image->GetBits()[i], GifColor(indices[i])) << i;
}

enum class Pattern { Run, Alternating, Phrase, Random };
struct LzwCase {
    const char* name;
    Pattern pattern;
    int colors, width, height;
    bool clearWhenFull;
    int widest;  // what the coder must reach for the row to test what its name says
    bool full;
};
void PrintTo(const LzwCase& c, std::ostream* os) { *os << c.name; }
const LzwCase kLzwCases[] = {
    // Every code after the first names the entry still being built.
    {"one_long_run", Pattern::Run, 16, 60, 50, false, 7, false},
    {"kwkwk_alternating", Pattern::Alternating, 4, 7, 1, false, 4, false},
    {"repeated_phrase", Pattern::Phrase, 8, 80, 50, false, 8, false},
    {"grows_to_twelve_bits", Pattern::Random, 256, 50, 50, false, 12, false},
    {"full_table_goes_on_small_alphabet", Pattern::Random, 4, 200, 200, false, 12, true},
    {"full_table_goes_on", Pattern::Random, 256, 100, 100, false, 12, true},
    {"clear_when_full", Pattern::Random, 256, 100, 100, true, 12, true},
};
std::vector<uint8_t> MakeIndices(const LzwCase& c) {
    std::vector<uint8_t> out(static_cast<size_t>(c.width) * c.height);
    uint32_t seed = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        // A fixed seed gives the same picture on each run. The low bits of such a generator repeat
        // quickly, so the index is taken from bit 16 upwards.
        seed = seed * 1103515245u + 12345u;
        switch (c.pattern) {
            case Pattern::Run: out[i] = 5; break;
            // Seven indices 1 2 1 2 1 2 1 are coded as 1, 2, 6, 8. The decoder meets 8 before it
            // has entered 8, and must build it from its previous string and that string's first
            // index.
            case Pattern::Alternating: out[i] = static_cast<uint8_t>(1 + i % 2); break;
            case Pattern::Phrase: out[i] = static_cast<uint8_t>(i % 7); break;
            case Pattern::Random: out[i] = static_cast<uint8_t>((seed >> 16) % c.colors); break;
        }
    }
    return out;
}
class GifLzwTest : public testing::TestWithParam<LzwCase> {};
TEST_P(GifLzwTest, DecodesEveryIndex) {
    const LzwCase& c = GetParam();
    const std::vector<uint8_t> indices = MakeIndices(c);
    const int bits = GifBits(c.colors);
    LzwStats stats;
    const std::vector<uint8_t> file =
        GifFromCodes(c.width, c.height, bits, LzwCodes(indices, bits, c.clearWhenFull, stats));
    // Both checks come before the decoding: if the pattern or the coder changes so that the wanted
    // width or full table is no longer reached, the row fails here.
    ASSERT_EQ(stats.widest, c.widest);
    ASSERT_EQ(stats.full, c.full);
    auto image = DecodeGIF(file.data(), file.size());
    ASSERT_TRUE(image);
    for (size_t i = 0; i < indices.size(); ++i) ASSERT_EQ(image->GetBits()[i], GifColor(indices[i])) << "pixel " << i;
}
INSTANTIATE_TEST_SUITE_P(Streams, GifLzwTest, testing::ValuesIn(kLzwCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GifDecoderTest, InterlacedRowsComeInPassOrder) {
    std::vector<uint8_t> indices;  // stored row k is filled with index k
    for (int row = 0; row < 10; ++row) indices.insert(indices.end(), 2, static_cast<uint8_t>(row));
    std::vector<uint8_t> file = MakeGif(2, 10, indices, 16, -1, true);
    auto image = DecodeGIF(file.data(), file.size());
    ASSERT_TRUE(image);
    // Four passes: rows 0, 8 by eights, then 4, then 2, 6 by fours, then the odd rows. Stored row
    // 1 therefore belongs at row 8 of the picture.
    const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int k = 0; k < 10; ++k) EXPECT_EQ(image->GetBits()[order[k] * 2], GifColor(k)) << "stored row " << k;
}

TEST(GifDecoderTest, DamagedFilesYieldNoImage) {
    std::vector<uint8_t> good = MakeGif(2, 2, {0, 1, 1, 0}, 2);
    auto whole = DecodeGIF(good.data(), good.size());
    ASSERT_TRUE(whole);
    const std::vector<uint32_t> pixels(whole->GetBits(), whole->GetBits() + 4);
    // A file cut anywhere gives the whole picture (only the trailer went) or none, never one with
    // holes; and it is never read past its end.
    for (size_t cut = 0; cut + 1 < good.size(); ++cut) {
        auto image = DecodeGIF(good.data(), cut);
        if (image) {
            EXPECT_EQ(std::vector<uint32_t>(image->GetBits(), image->GetBits() + 4), pixels) << "cut " << cut;
        }
    }
    // Cut right after the code-size byte: the one data block (length, 3 bytes), its end and ';' go.
    EXPECT_FALSE(DecodeGIF(good.data(), good.size() - 6));

    // An end code after two of the four pixels: the data ends early.
    CodeWriter codes;
    for (int code : {4, 0, 1, 5}) codes.Put(code, 3);
    std::vector<uint8_t> early = GifFromCodes(2, 2, 2, codes.SubBlocks());
    EXPECT_FALSE(DecodeGIF(early.data(), early.size()));
    std::vector<uint8_t> badSignature = good;
    // The signature now reads GIF70a.
    badSignature[3] = '7';
    badSignature[4] = '0';
    EXPECT_FALSE(DecodeGIF(badSignature.data(), badSignature.size()));

    std::vector<uint8_t> noTable = good;
    noTable[10] = 0;  // no global table, and the image has none
    EXPECT_FALSE(DecodeGIF(noTable.data(), noTable.size()));

    // Index 3 with a two-colour table.
    std::vector<uint8_t> outside = MakeGif(2, 1, {0, 3}, 4);
    outside[10] = 0x80;  // table of 2 entries...
    // The table starts at byte 13 with 3 bytes a colour, so 6 of its 12 bytes go. The codes stay
    // valid, but index 3 no longer has a colour.
    outside.erase(outside.begin() + 13 + 6, outside.begin() + 13 + 12);  // ...and only 2 stored
    EXPECT_FALSE(DecodeGIF(outside.data(), outside.size()));

    std::vector<uint8_t> zeroSize = MakeGif(0, 2, {}, 2);
    EXPECT_FALSE(DecodeGIF(zeroSize.data(), zeroSize.size()));
}

// An 18-byte header, the id, then four bytes a pixel in the order blue, green, red, alpha,
// whatever `bits` says. Only the low byte of each size is stored, so both must stay below 256.
// Alpha counts the pixels, which shows a shifted start.
std::vector<uint8_t> MakeTga(int width, int height, int bits, int descriptor, int idLength, int type = 2) {
    std::vector<uint8_t> out(18, 0);
    out[0] = static_cast<uint8_t>(idLength);
    out[2] = static_cast<uint8_t>(type);
    out[12] = static_cast<uint8_t>(width);
    out[14] = static_cast<uint8_t>(height);
    out[16] = static_cast<uint8_t>(bits);
    out[17] = static_cast<uint8_t>(descriptor);
    out.insert(out.end(), static_cast<size_t>(idLength), 0xEE);
    for (int i = 0; i < width * height; ++i) out.insert(out.end(), {0x10, 0x20, 0x30, static_cast<uint8_t>(i)});
    return out;
}

TEST(TgaDecoderTest, AcceptsOnlyTopLeftThirtyTwoBitAndSkipsTheId) {
    // Descriptor 0x28 is 8 alpha bits plus the flag for rows from the top. With an id of 3 bytes
    // the pixels start at byte 21; a reader that did not skip it would take 0xEE bytes for
    // colours.
    std::vector<uint8_t> file = MakeTga(2, 2, 32, 0x28, 3);
    auto image = DecodeTGA(file.data(), file.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetBits()[0], 0x00302010u);
    EXPECT_EQ(image->GetBits()[3], 0x03302010u);

    // Each of the following has one thing wrong: 24 bits, rows from the bottom, run-length type
    // 10, or the last byte gone.
    std::vector<uint8_t> rgb = MakeTga(2, 2, 24, 0x28, 0);
    EXPECT_FALSE(DecodeTGA(rgb.data(), rgb.size()));
    std::vector<uint8_t> bottomUp = MakeTga(2, 2, 32, 0x08, 0);
    EXPECT_FALSE(DecodeTGA(bottomUp.data(), bottomUp.size()));
    std::vector<uint8_t> rle = MakeTga(2, 2, 32, 0x28, 0, 10);
    EXPECT_FALSE(DecodeTGA(rle.data(), rle.size()));
    std::vector<uint8_t> shortFile = MakeTga(2, 2, 32, 0x28, 0);
    shortFile.pop_back();
    EXPECT_FALSE(DecodeTGA(shortFile.data(), shortFile.size()));
}

// A JPEG made with libjpeg directly: any component count, and a scan script when one is given.
std::vector<uint8_t> MakeJpeg(int width, int height, int components, const std::vector<jpeg_scan_info>& script = {}) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // libjpeg's standard handler ends the process on a fatal error, so a caller must pass sizes
    // and scripts that the library accepts.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space, so that is set first; the scan script comes
    // after, as the defaults would clear it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    if (!script.empty()) {
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * components, 0x80);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The buffer and its length are final only after jpeg_finish_compress. libjpeg allocated it
    // with malloc and leaves freeing it to the caller.
    std::vector<uint8_t> out(buffer, buffer + length);
    std::free(buffer);
    return out;
}

// A valid progressive script for three components: one DC scan, then every AC coefficient of
// every component alone, first at `al` bits short and refined one bit per scan.
std::vector<jpeg_scan_info> OneCoefficientScans(int al) {
    // The fields are the component count, the component indices, the first and last coefficient,
    // and the previous and present bit position. A progressive AC scan may hold one component
    // only, hence the loop over three.
    std::vector<jpeg_scan_info> script = {{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
    for (int c = 0; c < 3; ++c) {
        for (int k = 1; k < 64; ++k) {
            script.push_back({1, {c, 0, 0, 0}, k, k, 0, al});
            for (int a = al; a > 0; --a) script.push_back({1, {c, 0, 0, 0}, k, k, a, a - 1});
        }
    }
    return script;
}

// Decoding costs a pass over the whole picture per scan, so a file may not have thousands.
struct ScanCase {
    const char* name;
    int al;
    size_t scans;
    bool decodes;
};
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
const ScanCase kScanCases[] = {
    {"many_scans_within_bound", 4, 946, true},
    {"too_many_scans", 5, 1135, false},
};
class JpegScanLimitTest : public testing::TestWithParam<ScanCase> {};
TEST_P(JpegScanLimitTest, RefusesFilesWithTooManyScans) {
    const ScanCase& c = GetParam();
    const std::vector<jpeg_scan_info> script = OneCoefficientScans(c.al);
    // One DC scan plus 3 components x 63 coefficients x (1 + al) scans: 1 + 189 x 5 = 946 for al
    // 4, and 1 + 189 x 6 = 1135 for al 5. The reader's limit must lie between the two.
    ASSERT_EQ(script.size(), c.scans);
    const std::vector<uint8_t> file = MakeJpeg(16, 16, 3, script);
    auto image = DecodeJPEG(file.data(), file.size());
    EXPECT_EQ(image != nullptr, c.decodes);
    if (image) {
        EXPECT_NEAR(static_cast<int>(image->GetBits()[0] & 0xFF), 0x80, 2);
    }
}
INSTANTIATE_TEST_SUITE_P(Scripts, JpegScanLimitTest, testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ImageFolder : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return m_folder / name; }
    void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be read at once.
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          static_cast<std::streamsize>(bytes.size()));
    }
    // A PNG of any layout, written with libpng directly.
    void WriteRawPng(const std::string& name, int width, int height, int colorType, int depth, bool interlaced,
                     const std::vector<uint8_t>& samples) const {
        FILE* f = std::fopen(Path(name).c_str(), "wb");
        // This leaves only the helper, not the test that called it; it also requires the helper to
        // return void.
        ASSERT_NE(f, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, width, height, depth, colorType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // PNG stores 16-bit samples high byte first, while the samples come in low byte first.
        // libpng wants such a transformation set after the header is written.
        if (depth == 16) png_set_swap(png);
        // Seven passes when interlaced, otherwise one. libpng picks the pixels of each pass
        // itself, so each pass is handed all the rows again.
        int passes = png_set_interlace_handling(png);
        size_t rowBytes = png_get_rowbytes(png, info);
        for (int pass = 0; pass < passes; ++pass) {
            for (int y = 0; y < height; ++y) png_write_row(png, samples.data() + y * rowBytes);
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    TempFolder m_folder;
    // Initialised from m_folder, so it has to be declared after it.
    const std::string m_root = m_folder.path().string();
};

TEST_F(ImageFolder, PngRoundTripKeepsEveryChannel) {
    // Low and zero alphas are among the pixels: storing colours multiplied by alpha would lose
    // 0x01FEDCBA.
    const uint32_t pixels[6] = {0xFF112233, 0x80445566, 0x00000000, 0x7F010203, 0xFFFFFFFF, 0x01FEDCBA};
    ASSERT_TRUE(WritePNGImage(Path("out/rt.png"), 3, 2, pixels));
    auto image = ReadPNGImage(Path("out/rt.png"));
    ASSERT_TRUE(image);
    ASSERT_EQ(image->GetWidth(), 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image->GetBits()[i], pixels[i]) << i;
}

TEST_F(ImageFolder, PngGreyInterlacedAndSixteenBitArriveAsOpaqueEightBit) {
    std::vector<uint8_t> grey;
    for (int i = 0; i < 9 * 9; ++i) grey.push_back(static_cast<uint8_t>(i * 3));
    WriteRawPng("grey.png", 9, 9, PNG_COLOR_TYPE_GRAY, 8, true, grey);
    auto g = ReadPNGImage(Path("grey.png"));
    ASSERT_TRUE(g);
    for (int i = 0; i < 81; ++i) {
        uint32_t v = static_cast<uint32_t>(i * 3);
        ASSERT_EQ(g->GetBits()[i], 0xFF000000u | v << 16 | v << 8 | v) << i;
    }
    std::vector<uint8_t> deep;  // 2x1 RGB, 16 bits per sample, little-endian as written
    // The high byte is what must remain: 0xEF00 has to give 0xEF, where scaling by 255 / 65535 and
    // rounding would give 0xEE.
    for (uint16_t s : {0x1200, 0x3400, 0x5600, 0xAB00, 0xCD00, 0xEF00}) {
        deep.push_back(static_cast<uint8_t>(s & 0xFF));
        deep.push_back(static_cast<uint8_t>(s >> 8));
    }
    WriteRawPng("deep.png", 2, 1, PNG_COLOR_TYPE_RGB, 16, false, deep);
    auto d = ReadPNGImage(Path("deep.png"));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->GetBits()[0], 0xFF123456u);
    EXPECT_EQ(d->GetBits()[1], 0xFFABCDEFu);
}

// Unlike the other formats, a JPEG whose data stops after its header is finished by the library
// (a warning and an assumed end of image): the picture arrives whole in size, its rest grey.
TEST(JpegDecoderTest, CutShortAfterTheHeaderIsCompleted) {
    std::vector<uint32_t> flat(64 * 64, 0xFF336699u);
    std::string bytes;
    ASSERT_TRUE(EncodeJPEG(64, 64, flat.data(), bytes));
    // FF DA starts the first scan. The cut below keeps half of what follows, whereas a length of
    // `sos` keeps the headers and no scan.
    const size_t sos = bytes.find("\xFF\xDA");
    ASSERT_NE(sos, std::string::npos);
    const size_t cut = sos + (bytes.size() - sos) / 2;
    auto image = DecodeJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), cut);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetWidth(), 64);
    EXPECT_EQ(image->GetHeight(), 64);
    EXPECT_FALSE(DecodeJPEG(reinterpret_cast<const uint8_t*>(bytes.data()), sos)) << "no scan at all";
}

TEST_F(ImageFolder, JpegColourRoundTripAndGreyScale) {
    std::vector<uint32_t> flat(16 * 16, 0xFF336699u);
    ASSERT_TRUE(WriteJPEGImage(Path("flat.jpg"), 16, 16, flat.data()));
    auto image = ReadJPEGImage(Path("flat.jpg"));
    ASSERT_TRUE(image);
    for (uint32_t p : std::vector<uint32_t>(image->GetBits(), image->GetBits() + 256)) {
        ASSERT_EQ(p >> 24, 0xFFu);
        // JPEG is lossy, so colours get a tolerance of 3, but the alpha is not stored and must be
        // exactly opaque.
        ASSERT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x33, 3);
        ASSERT_NEAR(static_cast<int>(p & 0xFF), 0x99, 3);
    }

    WriteBytes("grey.jpg", MakeJpeg(8, 8, 1));
    auto grey = ReadJPEGImage(Path("grey.jpg"));
    ASSERT_TRUE(grey);
    uint32_t p = grey->GetBits()[0];
    EXPECT_EQ(p >> 24, 0xFFu);
    EXPECT_EQ((p >> 16) & 0xFF, p & 0xFF);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x80, 2);
}

// Real, well-formed files whose size is past what the readers accept.
struct OversizedCase {
    const char* name;
    bool png;
    int width, height;
};
void PrintTo(const OversizedCase& c, std::ostream* os) { *os << c.name; }
// 4100 x 4100 is 16,810,000 pixels with sides far shorter than those of the wide rows, so the
// pixel count has to be limited apart from the sides.
const OversizedCase kOversized[] = {
    {"jpeg_too_wide", false, 9000, 10},
    {"jpeg_too_many_pixels", false, 4100, 4100},
    {"png_too_wide", true, 10000, 1},
    {"png_too_many_pixels", true, 4100, 4100},
};
// ImageFolder already brings testing::Test, so only the parameter interface is added;
// TestWithParam would bring that base in a second time.
class OversizedFileTest : public ImageFolder, public testing::WithParamInterface<OversizedCase> {};
TEST_P(OversizedFileTest, YieldsNoImage) {
    const OversizedCase& c = GetParam();
    const std::vector<uint8_t> grey(static_cast<size_t>(c.width) * c.height, 0x40);
    if (c.png) {
        WriteRawPng("big.png", c.width, c.height, PNG_COLOR_TYPE_GRAY, 8, false, grey);
        EXPECT_FALSE(ReadPNGImage(Path("big.png")));
    } else {
        WriteBytes("big.jpg", MakeJpeg(c.width, c.height, 1));
        EXPECT_FALSE(ReadJPEGImage(Path("big.jpg")));
    }
}
INSTANTIATE_TEST_SUITE_P(Sizes, OversizedFileTest, testing::ValuesIn(kOversized),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ImageFolder, WritersRefuseUnwritablePathsAndLeaveNothingBehind) {
    WriteBytes("plain", {1, 2, 3});
    fs::create_directory(Path("taken.png"));
    fs::create_directory(Path("taken.jpg"));
    const uint32_t pixel = 0xFF102030u;
    // The first path needs a folder where a plain file stands, and the second name belongs to a
    // folder. Both fail for different reasons.
    for (const char* name : {"plain/out.png", "taken.png"}) EXPECT_FALSE(WritePNGImage(Path(name), 1, 1, &pixel)) << name;
    for (const char* name : {"plain/out.jpg", "taken.jpg"}) EXPECT_FALSE(WriteJPEGImage(Path(name), 1, 1, &pixel)) << name;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(m_root)) left.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. The comparison also catches a half-written or
    // temporary file left by a failed write.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"plain", "taken.jpg", "taken.png"}));
}

TEST_F(ImageFolder, ExtensionRulesPickTheFormat) {
    const uint32_t red = 0xFFFF0000u, blue = 0xFF0000FFu;
    ASSERT_TRUE(WritePNGImage(Path("logo.png"), 1, 1, &red));
    // The JPEG is 8 wide and the PNG 1, so the width tells which file was loaded.
    std::vector<uint32_t> blues(8 * 8, blue);
    ASSERT_TRUE(WriteJPEGImage(Path("logo.jpg"), 8, 8, blues.data()));
    ASSERT_TRUE(WritePNGImage(Path("only.png"), 1, 1, &red));

    auto bare = LoadImageData(Path("logo"), false);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->GetBits()[0], red);  // PNG is tried first
    auto jpg = LoadImageData(Path("logo.jpg"), false);
    ASSERT_TRUE(jpg);
    EXPECT_EQ(jpg->GetWidth(), 8);
    EXPECT_FALSE(LoadImageData(Path("only.jpg"), false));  // never falls back to the PNG
    EXPECT_FALSE(LoadImageData(Path("only.PNG"), false));  // extensions are case-sensitive
    EXPECT_FALSE(LoadImageData(Path("logo.bmp"), false));
    EXPECT_FALSE(LoadImageData(Path("missing"), false));
}

TEST_F(ImageFolder, CompanionImageGivesTheAlpha) {
    const uint32_t colours[2] = {0xFF102030, 0xFF405060};
    const uint32_t mask[2] = {0xFF0000AA, 0xFF000011};
    ASSERT_TRUE(WritePNGImage(Path("button.png"), 2, 1, colours));
    ASSERT_TRUE(WritePNGImage(Path("_button.png"), 2, 1, mask));
    auto image = LoadImageData(Path("button"), true);
    ASSERT_TRUE(image);
    // The mask's lowest byte becomes the alpha, 0xAA here; the mask's own alpha of 0xFF is not
    // used, and the colours stay.
    EXPECT_EQ(image->GetBits()[0], 0xAA102030u);
    EXPECT_EQ(image->GetBits()[1], 0x11405060u);

    // Only the mask: white with the mask as alpha; found under the "name_" form too.
    ASSERT_TRUE(WritePNGImage(Path("ghost_.png"), 2, 1, mask));
    auto ghost = LoadImageData(Path("ghost"), true);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->GetBits()[0], 0xAAFFFFFFu);

    // A mask of another size changes nothing.
    const uint32_t one = 0xFF000001;
    ASSERT_TRUE(WritePNGImage(Path("_odd.png"), 1, 1, &one));
    ASSERT_TRUE(WritePNGImage(Path("odd.png"), 2, 1, colours));
    auto odd = LoadImageData(Path("odd"), true);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->GetBits()[0], colours[0]);
}

TEST(ImageDataTest, RefusesSizesOutOfRange) {
    ImageData image;
    EXPECT_FALSE(image.Allocate(0, 5));
    EXPECT_FALSE(image.Allocate(ImageData::kMaxDimension + 1, 1));
    // The product of the two is 1, so a check of the pixel count alone would let this through.
    EXPECT_FALSE(image.Allocate(-1, -1));
    EXPECT_FALSE(image.Allocate(ImageData::kMaxDimension, ImageData::kMaxDimension));  // too many pixels
    EXPECT_TRUE(image.Allocate(3, 2));
    EXPECT_EQ(image.GetPixelCount(), 6u);
    // The last pixel is read to show that a new image is zero to its end.
    EXPECT_EQ(image.GetBits()[5], 0u);
}

}  // namespace
