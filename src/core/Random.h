#pragma once
#include <cstdint>

// MT19937 with a 31-bit output (the top bit cleared). One global instance serves the program.
class RandomGenerator {
public:
    explicit RandomGenerator(uint32_t seed = 4357) { Seed(seed); }
    void Seed(uint32_t seed);  // 0 means 4357
    uint32_t Next();           // 0 .. 2^31 - 1
    uint32_t NextBelow(uint32_t range);
    float NextFloat(float range);  // in [0, range]

private:
    void Regenerate();
    uint32_t m_state[624];
    int m_index = 624;
};

extern RandomGenerator gRandom;

int RandomInt(int range);
float RandomFloat(float range);
double RandomDouble(double range);
int RandomIntRange(int lo, int hi);
float RandomFloatRange(float lo, float hi);
void RandomReseed(uint32_t seed);
