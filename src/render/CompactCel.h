#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One cel kept in a compact run-length form; only the cel being drawn is expanded into textures.
//  4-byte form: 32-bit words; a word of alpha 0 is a run of value + 1 transparent pixels.
//  2-byte form: A4R4G4B4 words; a word of top nibble 0 is a run of value + 1 (at most 4096).
//  1-byte form: indices into a palette of A4R4G4B4 colours; 0xFF and a little-endian 16-bit value
//               is a run of value + 1 (at most 65536).
struct CompactCel {
    std::vector<uint8_t> data;
    uint32_t count = 0;          // items in data
    int bytesPerItem = 4;        // 4, 2 or 1
    std::vector<uint16_t> palette;  // 1-byte form only
};

// Encodes a cel's pixels (already premultiplied as wanted) in the form the image flags ask for. A cel
// with more than 255 distinct colours cannot use the palette form and falls back to the 2-byte form.
CompactCel EncodeCompactCel(const uint32_t* pixels, size_t count, int imageFlags);

// The same for a cel of celWidth x celHeight that is clear but for a width x height block of pixels
// at (x, y) in it, whose rows are `pitch` pixels apart from `block` on: what EncodeCompactCel gives
// for the cel filled out, without filling it out.
CompactCel EncodeCompactCelBlock(const uint32_t* block, size_t pitch, int x, int y, int width, int height,
                                 int celWidth, int celHeight, int imageFlags);

// Expands a cel into texels, `rowTexels` per cel row, each cel row starting `pitch` bytes after the
// previous one. 32-bit texels for the 4-byte form, 16-bit otherwise. Never writes past `rows` rows.
void ExpandCompactCel(const CompactCel& cel, uint8_t* out, int pitch, int rowTexels, int rows);

// The A4R4G4B4 word of a pixel: the high nibble of each channel.
inline uint16_t ToA4R4G4B4(uint32_t p) {
    return static_cast<uint16_t>(((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F));
}
