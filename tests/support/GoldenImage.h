#pragma once
// Compares a drawn picture with its golden PNG. CORVANE_UPDATE_GOLDEN=1 rewrites the golden first:
// read the test's own checks and look at the picture before committing it. For suites that link
// render.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "render/ImageData.h"
#include "render/ImageFile.h"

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
    EXPECT_EQ(drawn, expected);
}
