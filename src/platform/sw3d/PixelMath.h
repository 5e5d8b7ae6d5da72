#pragma once
#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

// The exact integer arithmetic every drawing path shares; the vector kernels compute the same formulas.
namespace platform::sw3d {

// Nearest integer (ties to even); every path converts through this. Values are held to +-2^40 (NaN to
// 0) so that stepping them across any span stays far from overflow, whatever coordinates came in.
inline int64_t Round(double x) {
    constexpr double kLimit = 1099511627776.0;
    x = x != x ? 0.0 : std::clamp(x, -kLimit, kLimit);
    return _mm_cvtsd_si64(_mm_set_sd(x));
}

// round(v / 255) for 0 <= v <= 65535.
inline uint32_t Div255(uint32_t v) {
    v += 128;
    return (v + (v >> 8)) >> 8;
}

inline uint32_t Channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Per-channel product, each channel rounded.
inline uint32_t Modulate(uint32_t x, uint32_t y) {
    return Pack(Div255(Channel(x, 24) * Channel(y, 24)), Div255(Channel(x, 16) * Channel(y, 16)),
                Div255(Channel(x, 8) * Channel(y, 8)), Div255(Channel(x, 0) * Channel(y, 0)));
}

// A4R4G4B4 to 8 bits a channel by replicating each nibble, and back with rounding.
inline uint32_t Expand4444(uint16_t p) {
    const uint32_t a = (p >> 12) & 0xF, r = (p >> 8) & 0xF, g = (p >> 4) & 0xF, b = p & 0xF;
    return Pack(a * 17, r * 17, g * 17, b * 17);
}

inline uint16_t Compress4444(uint32_t p) {
    auto c = [](uint32_t v) { return (v * 15 + 127) / 255; };
    return static_cast<uint16_t>((c(Channel(p, 24)) << 12) | (c(Channel(p, 16)) << 8) | (c(Channel(p, 8)) << 4) |
                                 c(Channel(p, 0)));
}

// Bilinear blend of four texels with 8-bit weights: first along x, rounded, then along y, rounded.
inline uint32_t Bilerp(uint32_t t00, uint32_t t10, uint32_t t01, uint32_t t11, uint32_t wx, uint32_t wy) {
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const uint32_t h0 = (Channel(t00, s) * (256 - wx) + Channel(t10, s) * wx + 128) >> 8;
        const uint32_t h1 = (Channel(t01, s) * (256 - wx) + Channel(t11, s) * wx + 128) >> 8;
        out |= ((h0 * (256 - wy) + h1 * wy + 128) >> 8) << s;
    }
    return out;
}

// A program's 0..1 result as a byte: nothing (NaN included) below 0, 255 from 1, else the nearest
// with halves rounded up.
inline uint32_t UnitToByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    const float x = v * 255.0f;
    const float whole = static_cast<float>(static_cast<int>(x));
    return static_cast<uint32_t>(whole) + (x - whole >= 0.5f ? 1u : 0u);
}

}  // namespace platform::sw3d
