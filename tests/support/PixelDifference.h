#pragma once
// Where and how two pictures of one size differ: the golden comparison's measure, and the update
// report's. Needs no render, so the report's tool can use it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Rect.h"

// "x 3..5, y 1..2": the pixels a non-empty box covers, both ends included.
inline std::string DescribeBox(const Rect& box) {
    return "x " + std::to_string(box.x) + ".." + std::to_string(box.x + box.width - 1) + ", y " + std::to_string(box.y) +
           ".." + std::to_string(box.y + box.height - 1);
}

struct PixelDifference {
    int count = 0;
    Rect box;  // the differing pixels' bounding box; empty when none differs
    int largestChannel = 0;  // over alpha, red, green and blue

    std::string Describe() const {
        if (count == 0) return "the pictures are equal";
        return std::to_string(count) + (count == 1 ? " pixel differs" : " pixels differ") + " within " +
               DescribeBox(box) + "; the largest channel difference is " + std::to_string(largestChannel);
    }
};

inline PixelDifference ComparePixels(const std::vector<uint32_t>& expected, const std::vector<uint32_t>& drawn,
                                     int width) {
    PixelDifference difference;
    int left = 0, top = 0, right = -1, bottom = -1;
    for (size_t i = 0; i < std::min(expected.size(), drawn.size()); ++i) {
        if (expected[i] == drawn[i]) continue;
        const int x = static_cast<int>(i % size_t(width)), y = static_cast<int>(i / size_t(width));
        if (difference.count++ == 0) {
            left = right = x;
            top = bottom = y;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((expected[i] >> shift) & 0xFF), b = int((drawn[i] >> shift) & 0xFF);
            difference.largestChannel = std::max(difference.largestChannel, std::abs(a - b));
        }
    }
    if (difference.count > 0) difference.box = Rect(left, top, right - left + 1, bottom - top + 1);
    return difference;
}
