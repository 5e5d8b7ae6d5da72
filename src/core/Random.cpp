/*
 * Keeps 624 state words, renews them in one batch when they run out, and scrambles one word per
 * draw. The free functions share gRandom without a lock, so a seed repeats its results only while
 * the order of draws stays the same.
 */
#include "core/Random.h"

RandomGenerator gRandom(4357);

void RandomGenerator::Seed(uint32_t seed) {
    if (seed == 0) seed = 4357;
    m_state[0] = seed;
    for (uint32_t i = 1; i < 624; ++i) {
        uint32_t prev = m_state[i - 1];
        m_state[i] = 1812433253u * (prev ^ (prev >> 30)) + i;
    }
    // Marks the state as used up, so the next draw regenerates first.
    m_index = 624;
}

void RandomGenerator::Regenerate() {
    constexpr uint32_t kUpper = 0x80000000u;
    constexpr uint32_t kLower = 0x7FFFFFFFu;
    constexpr uint32_t kMatrix = 0x9908B0DFu;
    for (int i = 0; i < 624; ++i) {
        uint32_t y = (m_state[i] & kUpper) | (m_state[(i + 1) % 624] & kLower);
        // Works in place: from i = 227 the index i + 397 wraps to words already renewed in this
        // pass.
        m_state[i] = m_state[(i + 397) % 624] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    m_index = 0;
}

uint32_t RandomGenerator::Next() {
    if (m_index >= 624) Regenerate();
    uint32_t y = m_state[m_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y & 0x7FFFFFFFu;
}

uint32_t RandomGenerator::NextBelow(uint32_t range) {
    // A zero range has no valid answer; give 0 rather than divide by zero.
    uint32_t value = Next();
    // Even a zero range has used up one draw here, while RandomInt(0) uses none.
    return range == 0 ? 0 : value % range;
}

float RandomGenerator::NextFloat(float range) {
    return static_cast<float>(static_cast<double>(Next()) / 2147483647.0 * static_cast<double>(range));
}

int RandomInt(int range) {
    if (range == 0) return 0;
    // A negative range converts to a number above every draw, so the raw 31-bit value comes back.
    return static_cast<int>(gRandom.NextBelow(static_cast<uint32_t>(range)));
}

float RandomFloat(float range) {
    if (range == 0.0f) return 0.0f;
    return gRandom.NextFloat(range);
}

double RandomDouble(double range) {
    if (range == 0.0) return 0.0;
    return gRandom.NextFloat(static_cast<float>(range));
}

int RandomIntRange(int lo, int hi) {
    // hi < lo: the span wraps as unsigned, like the original arithmetic, but without signed overflow.
    uint32_t span = static_cast<uint32_t>(hi) - static_cast<uint32_t>(lo);
    // hi is excluded: 5 and 8 give span 3, so 5 to 7.
    int offset = RandomInt(static_cast<int>(span));
    return static_cast<int>(static_cast<uint32_t>(lo) + static_cast<uint32_t>(offset));
}

float RandomFloatRange(float lo, float hi) { return lo + RandomFloat(hi - lo); }

void RandomReseed(uint32_t seed) { gRandom.Seed(seed); }
