/*
 * Reduces a size to its smallest whole-number shape by Euclid's algorithm: 1920 by 1080 share 120,
 * giving 16:9.
 */
#include "render/AspectRatio.h"

AspectRatio::AspectRatio(uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return;  // 1:1
    uint32_t a = width, b = height;
    while (b != 0) {
        const uint32_t t = a % b;
        a = b;
        b = t;
    }
    numerator = static_cast<int32_t>(width / a);
    denominator = static_cast<int32_t>(height / a);
}
