/*
 * Checks that the noise is repeatable for a given seed, smooth, periodic and finite for extreme
 * input, and that vectors normalise to unit length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/Random.h"
#include "data/Noise.h"

namespace {

std::vector<float> Samples() {
    std::vector<float> values;
    for (int i = 0; i < 64; ++i) values.push_back(Noise1D(i * 0.37 - 5.0));
    return values;
}

TEST(NoiseTest, SeededTablesRepeatAndTheCurveIsSmooth) {
    // InitNoise draws its tables from the random generator, so the seed has to be set before it on
    // each run.
    RandomReseed(99);
    InitNoise();
    std::vector<float> first = Samples();
    RandomReseed(99);
    InitNoise();
    EXPECT_EQ(Samples(), first);
    RandomReseed(100);
    InitNoise();
    EXPECT_NE(Samples(), first);

    float largest = 0;
    // The step of 0.125 is exact in binary, so x hits the whole numbers exactly; there the noise
    // is 0. Adding 256 goes round the table once.
    for (double x = -300; x < 300; x += 0.125) {
        float here = Noise1D(x);
        largest = std::max(largest, std::fabs(here));
        EXPECT_LT(std::fabs(Noise1D(x + 0.001) - here), 0.01f) << x;
        EXPECT_EQ(Noise1D(x + 256), here) << x;  // x + 4096 stays exact in float here
        if (x == std::floor(x)) {
            EXPECT_EQ(here, 0.0f) << x;
        }
    }
    EXPECT_GT(largest, 0.05f);
    // Far outside the useful range the noise stays defined.
    EXPECT_EQ(Noise1D(1e30), 0.0f);
    EXPECT_EQ(Noise1D(std::nan("")), 0.0f);
    EXPECT_TRUE(std::isfinite(Noise1D(-5e9)));
}

TEST(NoiseTest, Normalisation) {
    // A zero vector has no direction and comes back as zero instead of being divided by its
    // length.
    Vector3 zero = NormalizeVector3({0, 0, 0});
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
    Vector3 unit = NormalizeVector3({3, 0, 4});
    EXPECT_FLOAT_EQ(unit.x, 0.6f);
    EXPECT_FLOAT_EQ(unit.z, 0.8f);
    float v2[2] = {0, -2};
    NormalizeVector2InPlace(v2);
    EXPECT_EQ(v2[1], -1);
    float v3[3] = {2, 2, 1};
    NormalizeVector3InPlace(v3);
    EXPECT_FLOAT_EQ(v3[0], 2.0f / 3.0f);
}

}  // namespace
