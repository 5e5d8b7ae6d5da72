#pragma once
// The shared generator seeded for one test and given back as it was when the test ends, so no test
// draws what another left behind.
#include <cstdint>

#include "core/Random.h"

class SeededRandom {
public:
    explicit SeededRandom(uint32_t seed) : m_saved(gRandom) { RandomReseed(seed); }
    ~SeededRandom() { gRandom = m_saved; }
    SeededRandom(const SeededRandom&) = delete;
    SeededRandom& operator=(const SeededRandom&) = delete;

private:
    RandomGenerator m_saved;
};
