#include "render/CompactCel.h"

#include <algorithm>
#include <cstring>

#include "render/Image.h"

namespace {

// A pixel of alpha 0 is transparent whatever colour it carries; it always goes into a run.
bool Transparent(uint32_t p) { return (p >> 24) == 0; }

// The 16-bit word of a visible pixel: never one whose top nibble reads as a run.
uint16_t Visible4444(uint32_t p) {
    if ((p >> 24) < 0x10) p = (p & 0x00FFFFFFu) | 0x10000000u;
    return ToA4R4G4B4(p);
}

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
    words.reserve(n);
    size_t i = 0;
    while (i < n) {
        const size_t visible = i;
        while (i < n && !Transparent(px[i])) ++i;
        words.insert(words.end(), px + visible, px + i);
        if (i == n) break;
        size_t run = 0;
        while (i < n && Transparent(px[i]) && run < 0x01000000u) ++run, ++i;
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
        size_t run = 0;
        while (i < n && Transparent(px[i]) && run < 4096) ++run, ++i;
        Put<uint16_t>(cel.data, static_cast<uint16_t>(run - 1));
    }
    cel.count = static_cast<uint32_t>(cel.data.size() / 2);
    return cel;
}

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
        auto it = std::lower_bound(sorted.begin(), sorted.end(), std::make_pair(c, uint8_t{0}),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        if (it == sorted.end() || it->first != c) {
            if (cel.palette.size() == 255) return false;
            const auto index = static_cast<uint8_t>(cel.palette.size());
            cel.palette.push_back(c);
            it = sorted.insert(it, {c, index});
        }
        cel.data.push_back(it->second);
    }
    cel.count = static_cast<uint32_t>(cel.data.size());
    return true;
}

}  // namespace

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
        while (repeat-- > 0 && written < total) {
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
                if (at + 2 >= size) break;
                uint16_t run;
                std::memcpy(&run, d + at + 1, 2);
                emit(0, size_t{run} + 1);
                at += 2;
            } else if (d[at] < cel.palette.size()) {
                emit(cel.palette[d[at]], 1);
            } else {
                emit(0, 1);
            }
        }
    }
}
