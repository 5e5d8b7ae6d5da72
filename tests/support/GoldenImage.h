#pragma once
// Compares a drawn picture with its golden PNG. CORVANE_UPDATE_GOLDEN=1 rewrites the golden first
// and reports each picture it changed (GoldenReport.h): read the test's own checks and look at the
// picture before committing it. On a mismatch the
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

#include "render/ImageData.h"
#include "render/ImageFile.h"
#include "support/GoldenReport.h"
#include "support/PixelDifference.h"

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

// Where the suites append the update report (see GoldenReport.h).
inline std::string GoldenReportPath() { return std::string(CORVANE_BINARY_DIR) + "/Testing/golden-updates.txt"; }

// Writes the drawn picture as the golden at `path`, and when its pixels differ from the golden's
// before (or there was none of its size) adds the change to the report. False when either write
// failed, with the failure said.
[[nodiscard]] inline bool UpdateGolden(const std::string& path, int width, int height, const std::vector<uint32_t>& drawn,
                                       const std::string& reportPath) {
    GoldenChange change;
    const std::string fixtures = std::string(CORVANE_FIXTURES) + "/";
    change.name = path.starts_with(fixtures) ? path.substr(fixtures.size()) : path;
    change.width = width;
    change.height = height;
    const std::unique_ptr<ImageData> before = ReadPNGImage(path);
    change.fresh = !before || before->GetWidth() != width || before->GetHeight() != height;
    if (!change.fresh) {
        const std::vector<uint32_t> old(before->GetBits(), before->GetBits() + before->GetPixelCount());
        change.difference = ComparePixels(old, drawn, width);
    }
    if (!WritePNGImage(path, width, height, drawn.data())) {
        ADD_FAILURE() << "UpdateGolden: cannot write the golden " << path;
        return false;
    }
    if ((change.fresh || change.difference.count > 0) && !AppendGoldenChange(reportPath, change)) {
        ADD_FAILURE() << "UpdateGolden: cannot append the change of " << path << " to " << reportPath;
        return false;
    }
    return true;
}

inline void ExpectMatchesGolden(const std::string& path, int width, int height, const std::vector<uint32_t>& drawn) {
    ASSERT_EQ(drawn.size(), size_t(width) * size_t(height));
    if (std::getenv("CORVANE_UPDATE_GOLDEN")) {
        ASSERT_TRUE(UpdateGolden(path, width, height, drawn, GoldenReportPath()));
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
