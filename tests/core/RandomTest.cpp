/*
 * Compares the generator with the standard library's Mersenne Twister and checks the global
 * helpers' ranges. Those helpers share gRandom, so how many draws each one takes matters as much
 * as its result: one draw too many shifts everything that follows.
 */
#include <gtest/gtest.h>

#include <random>

#include "core/Random.h"

namespace {

TEST(RandomGeneratorTest, MatchesReferenceMt19937WithTopBitCleared) {
    RandomGenerator ours(4357);
    std::mt19937 reference(4357);
    // The twister refills its 624-word state as it runs dry, so 10000 draws cross many refills.
    for (int i = 0; i < 10000; ++i) {
        ASSERT_EQ(ours.Next(), static_cast<uint32_t>(reference()) & 0x7FFFFFFFu) << "draw " << i;
    }
}

TEST(RandomGeneratorTest, SeedZeroMeans4357) {
    RandomGenerator a(0);
    RandomGenerator b(4357);
    // 700 draws go past the first refill of the state.
    for (int i = 0; i < 700; ++i) ASSERT_EQ(a.Next(), b.Next());
}

TEST(RandomGeneratorTest, NextFloatStaysInRange) {
    RandomGenerator g(1);
    for (int i = 0; i < 1000; ++i) {
        float f = g.NextFloat(2.5f);
        ASSERT_GE(f, 0.0f);
        ASSERT_LE(f, 2.5f);
    }
}

// Reseeds the shared generator before and after each test, so neither order nor earlier draws leak
// in.
class GlobalRandomTest : public testing::Test {
protected:
    void SetUp() override { RandomReseed(4357); }
    void TearDown() override { RandomReseed(4357); }
};

TEST_F(GlobalRandomTest, ZeroRangesDoNotDraw) {
    RandomGenerator reference(4357);
    EXPECT_EQ(RandomInt(0), 0);
    EXPECT_EQ(RandomFloat(0.0f), 0.0f);
    EXPECT_EQ(RandomDouble(0.0), 0.0);
    EXPECT_EQ(RandomIntRange(5, 5), 5);
    // Nothing was drawn above: the next draw is the sequence's first.
    EXPECT_EQ(gRandom.Next(), reference.Next());
}

TEST_F(GlobalRandomTest, RangeOneDrawsOnce) {
    RandomGenerator reference(4357);
    EXPECT_EQ(RandomInt(1), 0);
    // A range of 1 can only give 0 but still uses up a draw, so the reference must skip one to
    // stay level.
    reference.Next();
    EXPECT_EQ(gRandom.Next(), reference.Next());
}

TEST_F(GlobalRandomTest, NegativeRangeReturnsTheDrawItself) {
    RandomGenerator reference(4357);
    EXPECT_EQ(RandomInt(-5), static_cast<int>(reference.Next()));
}

TEST_F(GlobalRandomTest, RangesStayWithinBounds) {
    for (int i = 0; i < 2000; ++i) {
        int v = RandomIntRange(-3, 4);
        ASSERT_GE(v, -3);
        // The integer range excludes its upper end, while the float check below allows it.
        ASSERT_LT(v, 4);
        float f = RandomFloatRange(-1.0f, 1.0f);
        ASSERT_GE(f, -1.0f);
        ASSERT_LE(f, 1.0f);
    }
    // A reversed range is defined (no overflow), whatever it yields.
    (void)RandomIntRange(INT32_MAX, INT32_MIN);
    (void)RandomIntRange(10, 2);
}

}  // namespace
