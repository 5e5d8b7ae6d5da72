/*
 * Computes the overlap of two integer rectangles from their nearest right and bottom edges.
 */
#include "core/Rect.h"

#include <algorithm>
#include <cstdint>

Rect Rect::Intersect(const Rect& a, const Rect& b) {
    // Edges in 64 bits: x + width may pass the int range.
    int64_t x0 = std::max(a.x, b.x);
    int64_t y0 = std::max(a.y, b.y);
    int64_t w = std::min(int64_t{a.x} + a.width, int64_t{b.x} + b.width) - x0;
    int64_t h = std::min(int64_t{a.y} + a.height, int64_t{b.y} + b.height) - y0;
    // Touching edges give zero, not negative: x 0, width 10 against x 10 keeps x 10, width 0.
    if (w < 0 || h < 0) return Rect();
    w = std::min<int64_t>(w, std::min(a.width, b.width));
    h = std::min<int64_t>(h, std::min(a.height, b.height));
    return Rect(static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(w), static_cast<int>(h));
}
