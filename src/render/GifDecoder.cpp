// GIF: the first image of the file, LZW-decoded by our own code. Every index, code and row is
// checked, so a damaged file yields no image rather than a read or write out of bounds; a code
// stream that ends before every pixel is set (a file cut short) yields none either, rather than a
// picture with holes.
#include <cstring>

#include "render/ImageFile.h"

namespace {

class ByteReader {
public:
    // The bytes are borrowed and must outlive the reader.
    ByteReader(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}
    bool Byte(uint8_t& out) {
        if (m_pos >= m_size) return false;
        out = m_bytes[m_pos++];
        return true;
    }
    bool Word(int& out) {
        uint8_t lo, hi;
        if (!Byte(lo) || !Byte(hi)) return false;
        // Low byte first: 0x40 then 0x01 gives 0x0140, which is 320.
        out = lo | (hi << 8);
        return true;
    }
    bool Bytes(uint8_t* out, size_t n) {
        // Comparing with what is left can't wrap, since m_pos never passes m_size, whereas m_pos +
        // n could overflow. A failed call leaves the position unchanged.
        if (m_size - m_pos < n) return false;
        std::memcpy(out, m_bytes + m_pos, n);
        m_pos += n;
        return true;
    }
    bool Skip(size_t n) {
        if (m_size - m_pos < n) return false;
        m_pos += n;
        return true;
    }
    // Skips data sub-blocks up to and including the empty one.
    bool SkipSubBlocks() {
        uint8_t length;
        while (Byte(length) && length != 0) {
            if (!Skip(length)) return false;
        }
        return true;
    }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_pos = 0;
};

[[nodiscard]] bool ReadColorTable(ByteReader& in, uint8_t flags, uint32_t* table, int& count) {
    // The low three bits give 2 to 256 entries, for example 2 gives 8, so a table of 256 always
    // has room.
    count = 1 << ((flags & 7) + 1);
    for (int i = 0; i < count; ++i) {
        uint8_t rgb[3];
        if (!in.Bytes(rgb, 3)) return false;
        // Entries are opaque, with alpha in the top byte, then red, green and blue.
        table[i] = 0xFF000000u | (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
    }
    return true;
}

// Codes, least significant bit first, from the concatenated data sub-blocks.
class CodeReader {
public:
    explicit CodeReader(ByteReader& in) : m_in(in) {}
    // Bytes are added above the bits still waiting, and codes are taken from the bottom. With size
    // 3, the byte 0x4C (01 001 100) gives 4, then 1, and the remaining 01 becomes the low bits of
    // the next code. For sizes up to 12 at most 19 bits wait at once, so m_bits has room.
    bool Next(int size, int& code) {
        while (m_bitCount < size) {
            if (m_blockLeft == 0) {
                uint8_t length;
                // Once the empty block or the end of input is met, m_ended stays set, so a later
                // call can't take the bytes that follow for another block length.
                if (m_ended || !m_in.Byte(length) || length == 0) {
                    m_ended = true;
                    return false;
                }
                m_blockLeft = length;
            }
            uint8_t b;
            if (!m_in.Byte(b)) {
                m_ended = true;
                return false;
            }
            --m_blockLeft;
            m_bits |= static_cast<uint32_t>(b) << m_bitCount;
            m_bitCount += 8;
        }
        code = static_cast<int>(m_bits & ((1u << size) - 1));
        m_bits >>= size;
        m_bitCount -= size;
        return true;
    }

private:
    ByteReader& m_in;
    uint32_t m_bits = 0;
    int m_bitCount = 0;
    int m_blockLeft = 0;
    bool m_ended = false;
};

// Writes decoded indices row by row, in interlaced pass order when asked.
class PixelSink {
public:
    PixelSink(ImageData& image, const uint32_t* palette, int paletteSize, int transparent, bool interlaced)
        : m_image(image), m_palette(palette), m_paletteSize(paletteSize), m_transparent(transparent),
          m_interlaced(interlaced) {}

    // False when the index is outside the colour table.
    bool Put(uint8_t index) {
        if (m_row >= m_image.GetHeight()) return true;  // extra output is dropped
        uint32_t value;
        // Tested before the palette range, so a transparent index beyond the colour table is still
        // accepted. Without transparency the value is -1, which no index equals.
        if (index == m_transparent) {
            value = 0;
        } else if (index < m_paletteSize) {
            value = m_palette[index];
        } else {
            return false;
        }
        m_image.GetBits()[static_cast<size_t>(m_row) * m_image.GetWidth() + m_x] = value;
        if (++m_x == m_image.GetWidth()) {
            m_x = 0;
            NextRow();
        }
        return true;
    }
    bool Full() const { return m_row >= m_image.GetHeight(); }

private:
    void NextRow() {
        if (!m_interlaced) {
            ++m_row;
            return;
        }
        static const int kStart[4] = {0, 4, 2, 1};
        static const int kStep[4] = {8, 8, 4, 2};
        // With 10 rows the order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        m_row += kStep[m_pass];
        // A loop, since a low image can have no row in a pass: with 3 rows, pass 1 would start at
        // row 4 and is passed over for row 2. After the last pass the row stays past the height,
        // which is what Full tests.
        while (m_row >= m_image.GetHeight() && m_pass < 3) {
            ++m_pass;
            m_row = kStart[m_pass];
        }
    }

    ImageData& m_image;
    const uint32_t* m_palette;
    int m_paletteSize;
    int m_transparent;
    bool m_interlaced;
    int m_x = 0;
    int m_row = 0;
    int m_pass = 0;
};

// Rebuilds the LZW table while reading. Each entry is an earlier code (prefix) plus one final
// index (suffix), so a string is recovered by following prefixes back to a root.
[[nodiscard]] bool DecodeLzw(ByteReader& in, PixelSink& sink) {
    uint8_t minimumSize;
    if (!in.Byte(minimumSize) || minimumSize < 1 || minimumSize > 11) return false;
    const int clearCode = 1 << minimumSize;
    const int endCode = clearCode + 1;
    int codeSize = minimumSize + 1;
    // The two codes after the roots are reserved for clear and end. With a minimum size of 2 the
    // roots are 0 to 3, clear is 4, end is 5 and the first free code is 6.
    int freeCode = clearCode + 2;
    int previous = -1;
    uint8_t firstChar = 0;

    // Entries from freeCode upwards may be left over from an earlier image or reset, so the checks
    // against freeCode must come before they are read.
    static thread_local uint16_t prefix[4096];
    static thread_local uint8_t suffix[4096];
    static thread_local uint8_t stack[4097];
    for (int i = 0; i < clearCode; ++i) {
        prefix[i] = 0;
        suffix[i] = static_cast<uint8_t>(i);
    }

    CodeReader codes(in);
    int code;
    while (!sink.Full() && codes.Next(codeSize, code)) {
        if (code == clearCode) {
            codeSize = minimumSize + 1;
            freeCode = clearCode + 2;
            previous = -1;
            continue;
        }
        // A code equal to freeCode is allowed, as it names the entry about to be made. A higher
        // one ends decoding, and the image then counts only if it is already full.
        if (code == endCode || code > freeCode) break;
        if (previous < 0) {
            // The first code after a reset must be a root.
            if (code >= clearCode) return false;
            firstChar = suffix[code];
            if (!sink.Put(firstChar)) return false;
            previous = code;
            continue;
        }
        int top = 0;
        int current = code;
        // The entry being named doesn't exist yet, but it must be the previous string followed by
        // that string's first index. That index goes on the stack first because it comes out last.
        if (code == freeCode) {
            stack[top++] = firstChar;
            current = previous;
        }
        while (current >= clearCode) {
            // Leaves the stack's last place, index 4096, for the root pushed after the loop.
            if (top >= 4096 || current >= freeCode) return false;
            stack[top++] = suffix[current];
            current = prefix[current];
        }
        firstChar = suffix[current];
        stack[top++] = firstChar;
        // A full table stops growing and stays in use until a clear code arrives.
        if (freeCode < 4096) {
            prefix[freeCode] = static_cast<uint16_t>(previous);
            suffix[freeCode] = firstChar;
            ++freeCode;
            // With a minimum size of 2, codes start at 3 bits. Adding entries 6 and 7 brings
            // freeCode to 8, so the next code is read with 4 bits.
            if (freeCode == (1 << codeSize) && codeSize < 12) ++codeSize;
        }
        previous = code;
        while (top > 0) {
            // The walk collected the string from its end, so popping restores the order. A string
            // may run past the last pixel, and the sink drops the surplus.
            if (!sink.Put(stack[--top])) return false;
        }
    }
    return sink.Full();
}

}  // namespace

std::unique_ptr<ImageData> DecodeGIF(const uint8_t* bytes, size_t size) {
    ByteReader in(bytes, size);
    uint8_t signature[6];
    if (!in.Bytes(signature, 6)) return nullptr;
    // Only the first five characters are compared; the sixth may be anything.
    if (std::memcmp(signature, "GIF87", 5) != 0 && std::memcmp(signature, "GIF89", 5) != 0) return nullptr;

    int screenWidth, screenHeight;
    uint8_t flags, background, aspect;
    if (!in.Word(screenWidth) || !in.Word(screenHeight) || !in.Byte(flags) || !in.Byte(background) ||
        !in.Byte(aspect)) {
        return nullptr;
    }
    uint32_t globalTable[256];
    int globalCount = 0;
    if ((flags & 0x80) && !ReadColorTable(in, flags, globalTable, globalCount)) return nullptr;

    int transparent = -1;
    // Walks the blocks before the first image. An image separator (0x2C) leaves the loop, the
    // trailer (0x3B) means there is no image, and other bytes that don't introduce an extension
    // (0x21) are stepped over.
    while (true) {
        uint8_t introducer;
        if (!in.Byte(introducer) || introducer == 0x3B) return nullptr;
        if (introducer == 0x2C) break;
        if (introducer != 0x21) continue;
        uint8_t label;
        if (!in.Byte(label)) return nullptr;
        if (label == 0xF9) {
            uint8_t length;
            // A sub-block's length is one byte, so 255 bytes hold the longest.
            uint8_t data[255];
            bool first = true;
            while (in.Byte(length) && length != 0) {
                if (!in.Bytes(data, length)) return nullptr;
                // Only the first sub-block of a graphic control extension counts: bit 0 of its
                // flags says that the fourth byte is the transparent index.
                if (first && length >= 4 && (data[0] & 1)) transparent = data[3];
                first = false;
            }
        } else if (!in.SkipSubBlocks()) {
            return nullptr;
        }
    }

    int left, top, width, height;
    uint8_t imageFlags;
    if (!in.Word(left) || !in.Word(top) || !in.Word(width) || !in.Word(height) || !in.Byte(imageFlags)) {
        return nullptr;
    }
    uint32_t localTable[256];
    int localCount = 0;
    if ((imageFlags & 0x80) && !ReadColorTable(in, imageFlags, localTable, localCount)) return nullptr;
    // The image's own colour table replaces the global one entirely; the two are not merged.
    const uint32_t* palette = localCount > 0 ? localTable : globalTable;
    int paletteSize = localCount > 0 ? localCount : globalCount;
    if (paletteSize == 0) return nullptr;  // no colours to give the indices

    auto image = std::make_unique<ImageData>();
    // The size must be accepted before the sink is built, because Put writes straight into the
    // image's bits.
    if (!image->Allocate(width, height)) return nullptr;
    PixelSink sink(*image, palette, paletteSize, transparent, (imageFlags & 0x40) != 0);
    if (!DecodeLzw(in, sink)) return nullptr;
    return image;
}
