#pragma once
// Compares a drawn picture with its golden PNG. CORVANE_UPDATE_GOLDEN=1 rewrites the golden first:
// read the test's own checks and look at the picture before committing it. On a mismatch the
// failure says how many pixels differ, where and by how much, and the drawn picture and a picture
// of the differences are left in the build's Testing/golden-failures folder. For suites that link
// render.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Rect.h"
#include "render/ImageData.h"
#include "render/ImageFile.h"

// Where and how two pictures of one size differ.
struct PixelDifference {
    int count = 0;
    Rect box;  // the differing pixels' bounding box; empty when none differs
    int largestChannel = 0;  // over alpha, red, green and blue

    std::string Describe() const {
        if (count == 0) return "the pictures are equal";
        return std::to_string(count) + (count == 1 ? " pixel differs" : " pixels differ") + " within x " +
               std::to_string(box.x) + ".." + std::to_string(box.x + box.width - 1) + ", y " + std::to_string(box.y) +
               ".." + std::to_string(box.y + box.height - 1) + "; the largest channel difference is " +
               std::to_string(largestChannel);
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

// Writes "<golden name>.drawn.png" and "<golden name>.difference.png" (magenta where the pixels
// differ, the golden darkened elsewhere) into the folder; the two paths come back.
inline std::pair<std::string, std::string> WriteGoldenFailurePictures(const std::string& goldenPath,
                                                                      const std::vector<uint32_t>& expected,
                                                                      const std::vector<uint32_t>& drawn, int width,
                                                                      int height, const std::string& folder) {
    std::filesystem::create_directories(folder);
    const std::string stem = folder + "/" + std::filesystem::path(goldenPath).stem().string();
    std::vector<uint32_t> marked(drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        const uint32_t dim = i < expected.size() ? (expected[i] >> 2) & 0x3F3F3F : 0;
        marked[i] = i < expected.size() && expected[i] == drawn[i] ? 0xFF000000u | dim : 0xFFFF00FFu;
    }
    std::pair<std::string, std::string> paths{stem + ".drawn.png", stem + ".difference.png"};
    EXPECT_TRUE(WritePNGImage(paths.first, width, height, drawn.data())) << paths.first;
    EXPECT_TRUE(WritePNGImage(paths.second, width, height, marked.data())) << paths.second;
    return paths;
}

inline void ExpectMatchesGolden(const std::string& path, int width, int height, const std::vector<uint32_t>& drawn) {
    ASSERT_EQ(drawn.size(), size_t(width) * size_t(height));
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(WritePNGImage(path, width, height, drawn.data()));
    }
    const std::unique_ptr<ImageData> golden = ReadPNGImage(path);
    ASSERT_NE(golden, nullptr) << path;
    ASSERT_EQ(golden->GetWidth(), width);
    ASSERT_EQ(golden->GetHeight(), height);
    const std::vector<uint32_t> expected(golden->GetBits(), golden->GetBits() + golden->GetPixelCount());
    const PixelDifference difference = ComparePixels(expected, drawn, width);
    if (difference.count == 0) return;
    const auto [drawnPath, differencePath] = WriteGoldenFailurePictures(
        path, expected, drawn, width, height, std::string(CORVANE_BINARY_DIR) + "/Testing/golden-failures");
    ADD_FAILURE() << path << ": " << difference.Describe() << "\n  drawn: " << drawnPath
                  << "\n  differences: " << differencePath;
}
