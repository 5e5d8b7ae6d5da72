#pragma once
#include <cstdint>

// A width:height shape reduced by the greatest common divisor. A zero size reads as 1:1, so the
// shape comparisons of the display layout never divide by zero.
struct AspectRatio {
    int32_t numerator = 1;
    int32_t denominator = 1;

    AspectRatio() = default;
    AspectRatio(uint32_t width, uint32_t height);
    bool operator==(const AspectRatio&) const = default;
};
