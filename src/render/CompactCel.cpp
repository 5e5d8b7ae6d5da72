/*
 * Packs 32-bit pixels into one of three run-length forms and unpacks them into texels.
 * EncodeCompactCel picks the form from the image flags; EncodeCompactCelBlock gives the same
 * result for a mostly clear cel, streaming the 4-byte form through Writer4 and filling out a whole
 * cel for the others. Visible items and runs share one stream, so each encoder must keep a visible
 * item from looking like a run, and ExpandCompactCel relies on that.
 */
#include "render/CompactCel.h"

#include <algorithm>
#include <cstring>

#include "render/Image.h"

namespace {

// A pixel of alpha 0 is transparent whatever colour it carries; it always goes into a run.
bool Transparent(uint32_t p) { return (p >> 24) == 0; }

// The 16-bit word of a visible pixel: never one whose top nibble reads as a run.
uint16_t Visible4444(uint32_t p) {
    // Alpha 1 to 15 would lose its only set bits in the cut to a nibble and read as a run, so it
    // is raised to 16: 0x05FF0000 becomes 0x10FF0000 and is stored as 0x1F00.
    if ((p >> 24) < 0x10) p = (p & 0x00FFFFFFu) | 0x10000000u;
    return ToA4R4G4B4(p);
}

// Copies bytes rather than storing through a cast pointer, since in the palette form a run length
// can start at an odd offset.
template <class T>
void Put(std::vector<uint8_t>& out, T v) {
    const size_t at = out.size();
    out.resize(at + sizeof(T));
    std::memcpy(out.data() + at, &v, sizeof(T));
}

CompactCel Encode4(const uint32_t* px, size_t n) {
    CompactCel cel;
    cel.bytesPerItem = 4;
    // Words gathered first and visible stretches copied whole: growing the bytes word by word
    // cost more than the rest of an employee's composition.
    std::vector<uint32_t> words;
    // Enough for the worst case, as each word stands for at least one pixel.
    words.reserve(n);
    size_t i = 0;
    while (i < n) {
        const size_t visible = i;
        while (i < n && !Transparent(px[i])) ++i;
        words.insert(words.end(), px + visible, px + i);
        // Without this exit, a cel ending in a visible pixel would add a run of length 0, whose
        // run - 1 wraps to 0xFFFFFFFF, an extra white pixel.
        if (i == n) break;
        size_t run = 0;
        while (i < n && Transparent(px[i]) && run < 0x01000000u) ++run, ++i;
        // The cap of 0x01000000 keeps run - 1 within 24 bits, so the top byte stays 0 and marks
        // the run. Three clear pixels become 0x00000002.
        words.push_back(static_cast<uint32_t>(run - 1));
    }
    cel.data.resize(words.size() * 4);
    if (!words.empty()) std::memcpy(cel.data.data(), words.data(), cel.data.size());
    cel.count = static_cast<uint32_t>(words.size());
    return cel;
}

CompactCel Encode2(const uint32_t* px, size_t n) {
    CompactCel cel;
    cel.bytesPerItem = 2;
    size_t i = 0;
    while (i < n) {
        if (!Transparent(px[i])) {
            Put<uint16_t>(cel.data, Visible4444(px[i++]));
            continue;
        }
        // Run - 1 must fit 12 bits to keep the top nibble 0: 5000 clear pixels become 0x0FFF for
        // 4096 and 0x0387 for the other 904.
        size_t run = 0;
        while (i < n && Transparent(px[i]) && run < 4096) ++run, ++i;
        Put<uint16_t>(cel.data, static_cast<uint16_t>(run - 1));
    }
    cel.count = static_cast<uint32_t>(cel.data.size() / 2);
    return cel;
}

// Returns false at the 256th distinct colour and leaves cel half filled, so the caller must
// discard it. Colours are told apart after the cut to 4 bits a channel, so pixels with slightly
// different shades can share an entry.
bool EncodePalette(const uint32_t* px, size_t n, CompactCel& cel) {
    cel.bytesPerItem = 1;
    std::vector<std::pair<uint16_t, uint8_t>> sorted;  // colour, index: searched by binary search
    size_t i = 0;
    while (i < n) {
        if (Transparent(px[i])) {
            size_t run = 0;
            while (i < n && Transparent(px[i]) && run < 65536) ++run, ++i;
            cel.data.push_back(0xFF);
            Put<uint16_t>(cel.data, static_cast<uint16_t>(run - 1));
            continue;
        }
        const uint16_t c = Visible4444(px[i++]);
        // Only the colour is compared; the 0 in the key is a filler. The palette itself stays in
        // order of first appearance, so inserting here never changes an index already written.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(c, uint8_t{0}),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        if (it == sorted.end() || it->first != c) {
            // Indices stop at 254 because 0xFF marks a run.
            if (cel.palette.size() == 255) return false;
            const auto index = static_cast<uint8_t>(cel.palette.size());
            cel.palette.push_back(c);
            it = sorted.insert(it, {c, index});
        }
        cel.data.push_back(it->second);
    }
    // Counts bytes, so a run adds three.
    cel.count = static_cast<uint32_t>(cel.data.size());
    return true;
}

// The 4-byte form written as the pixels come: clear stretches counted across rows, runs split where
// Encode4 splits them.
class Writer4 {
public:
    explicit Writer4(size_t reserve) { m_words.reserve(reserve); }
    void Clear(size_t n) {
        while (n > 0) {
            // m_run is below kMaxRun on entry, as a full run is written out at once, so take is at
            // least 1 and the loop ends.
            const size_t take = std::min(n, kMaxRun - m_run);
            m_run += take;
            n -= take;
            if (m_run == kMaxRun) EndRun();
        }
    }
    void Pixels(const uint32_t* px, size_t n) {
        size_t i = 0;
        while (i < n) {
            const size_t visible = i;
            while (i < n && !Transparent(px[i])) ++i;
            if (i > visible) {
                // The pending run is closed only when a visible pixel follows, which lets clear
                // stretches join across calls and rows.
                EndRun();
                m_words.insert(m_words.end(), px + visible, px + i);
            }
            const size_t clear = i;
            while (i < n && Transparent(px[i])) ++i;
            Clear(i - clear);
        }
    }
    CompactCel Finish() {
        // Writes the run still pending; without it the clear tail of the cel would be lost.
        EndRun();
        CompactCel cel;
        cel.bytesPerItem = 4;
        cel.data.resize(m_words.size() * 4);
        if (!m_words.empty()) std::memcpy(cel.data.data(), m_words.data(), cel.data.size());
        cel.count = static_cast<uint32_t>(m_words.size());
        return cel;
    }

private:
    static constexpr size_t kMaxRun = 0x01000000u;
    void EndRun() {
        if (m_run > 0) m_words.push_back(static_cast<uint32_t>(m_run - 1));
        m_run = 0;
    }
    std::vector<uint32_t> m_words;
    size_t m_run = 0;
};

// Must agree with the choice in EncodeCompactCel: the palette flag wins, then 32-bit over 16-bit,
// and neither flag means 4 bytes.
bool FourByteForm(int flags) { return !(flags & kImagePalette) && ((flags & kImage32Bit) || !(flags & kImage16Bit)); }

}  // namespace

CompactCel EncodeCompactCelBlock(const uint32_t* block, size_t pitch, int x, int y, int width, int height,
                                 int celWidth, int celHeight, int flags) {
    const size_t cw = static_cast<size_t>(std::max(celWidth, 0)), ch = static_cast<size_t>(std::max(celHeight, 0));
    // The block within the cel: what lies outside it is never read.
    const int left = std::max(x, 0), top = std::max(y, 0);
    // Added in 64 bits so that x + width cannot overflow, then clamped so that right is never
    // below left. With x -3, width 10 and a cel 5 wide, left is 0 and right is 5, and row() starts
    // 3 pixels into the block.
    const int right = static_cast<int>(std::clamp<int64_t>(int64_t{x} + width, left, std::max<int64_t>(left, cw)));
    const int bottom = static_cast<int>(std::clamp<int64_t>(int64_t{y} + height, top, std::max<int64_t>(top, ch)));
    const size_t n = static_cast<size_t>(right - left);
    auto row = [&](int r) { return block + static_cast<size_t>(r - y) * pitch + static_cast<size_t>(left - x); };
    if (!FourByteForm(flags)) {
        std::vector<uint32_t> cel(cw * ch, 0);
        for (int r = top; r < bottom && n > 0; ++r)
            std::memcpy(cel.data() + static_cast<size_t>(r) * cw + static_cast<size_t>(left), row(r), n * 4);
        return EncodeCompactCel(cel.data(), cel.size(), flags);
    }
    Writer4 out(n * static_cast<size_t>(bottom - top) + 2 * ch);
    if (n == 0 || top >= bottom) {
        out.Clear(cw * ch);
        return out.Finish();
    }
    // The rows above the block and the left margin of its first row form one clear stretch.
    out.Clear(static_cast<size_t>(top) * cw + static_cast<size_t>(left));
    for (int r = top; r < bottom; ++r) {
        out.Pixels(row(r), n);
        // Between rows this is the right margin plus the next left margin: in a cel 10 wide with
        // the block at 2 to 6, that is 4 + 2 = 6. After the last row only the right margin, 4,
        // remains.
        out.Clear(r + 1 < bottom ? cw - n : cw - static_cast<size_t>(right));
    }
    out.Clear((ch - static_cast<size_t>(bottom)) * cw);
    return out.Finish();
}

CompactCel EncodeCompactCel(const uint32_t* pixels, size_t count, int flags) {
    if (flags & kImagePalette) {
        CompactCel cel;
        if (EncodePalette(pixels, count, cel)) return cel;
        return Encode2(pixels, count);
    }
    if ((flags & kImage32Bit) || !(flags & kImage16Bit)) return Encode4(pixels, count);
    return Encode2(pixels, count);
}

void ExpandCompactCel(const CompactCel& cel, uint8_t* out, int pitch, int rowTexels, int rows) {
    if (rowTexels <= 0 || rows <= 0) return;
    const size_t texelBytes = cel.bytesPerItem == 4 ? 4 : 2;
    const size_t total = static_cast<size_t>(rowTexels) * static_cast<size_t>(rows);
    size_t written = 0;
    auto emit = [&](uint32_t value, size_t repeat) {
        // Stops at the last texel asked for, however long a run claims to be. If the data ends
        // early, the remaining texels keep what they held.
        while (repeat-- > 0 && written < total) {
            // Runs cross row ends, so the position is worked out per texel: with 5 texels a row,
            // texel 6 lands in row 1, column 1.
            uint8_t* at = out + (written / rowTexels) * static_cast<size_t>(pitch) + (written % rowTexels) * texelBytes;
            if (texelBytes == 4) {
                std::memcpy(at, &value, 4);
            } else {
                const auto v = static_cast<uint16_t>(value);
                std::memcpy(at, &v, 2);
            }
            ++written;
        }
    };
    const uint8_t* d = cel.data.data();
    const size_t size = cel.data.size();
    if (cel.bytesPerItem == 4) {
        for (size_t at = 0; at + 4 <= size; at += 4) {
            uint32_t w;
            std::memcpy(&w, d + at, 4);
            if ((w >> 24) == 0)
                emit(0, size_t{w} + 1);
            else
                emit(w, 1);
        }
    } else if (cel.bytesPerItem == 2) {
        for (size_t at = 0; at + 2 <= size; at += 2) {
            uint16_t w;
            std::memcpy(&w, d + at, 2);
            if ((w >> 12) == 0)
                emit(0, size_t{w} + 1);
            else
                emit(w, 1);
        }
    } else {
        for (size_t at = 0; at < size; ++at) {
            if (d[at] == 0xFF) {
                // A marker without its two length bytes ends the expansion before anything past
                // the data is read.
                if (at + 2 >= size) break;
                uint16_t run;
                std::memcpy(&run, d + at + 1, 2);
                emit(0, size_t{run} + 1);
                // Together with the loop's own step, this passes the marker and both length bytes.
                at += 2;
            } else if (d[at] < cel.palette.size()) {
                emit(cel.palette[d[at]], 1);
            } else {
                // An index beyond the palette still yields one clear texel, so the texels after it
                // keep their places.
                emit(0, 1);
            }
        }
    }
}
