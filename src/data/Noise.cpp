/*
 * Fills shared permutation and gradient tables from the random generator and evaluates
 * one-dimensional noise from them, blending the contributions of the two integer points around the
 * input.
 */
#include "data/Noise.h"

#include <cmath>
#include <utility>

#include "core/Random.h"

namespace {

constexpr int B = 256;
constexpr int kSize = B + B + 2;

int p[kSize];
float g1[kSize];
float g2[kSize][2];
float g3[kSize][3];

float Draw() { return RandomFloatRange(-1.0f, 1.0f); }

}  // namespace

void NormalizeVector2InPlace(float* v) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
    v[0] = v[0] / length;
    v[1] = v[1] / length;
}

void NormalizeVector3InPlace(float* v) {
    float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] = v[0] / length;
    v[1] = v[1] / length;
    v[2] = v[2] / length;
}

Vector3 NormalizeVector3(const Vector3& v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0) return {v.x / length, v.y / length, v.z / length};
    return v;
}

void InitNoise() {
    for (int i = 0; i < B; ++i) {
        p[i] = i;
        g1[i] = Draw();
        // Separate statements: the draw order fixes the tables.
        g2[i][0] = Draw();
        g2[i][1] = Draw();
        NormalizeVector2InPlace(g2[i]);
        g3[i][0] = Draw();
        g3[i][1] = Draw();
        g3[i][2] = Draw();
        NormalizeVector3InPlace(g3[i]);
    }
    // Swapping keeps p a permutation of 0 to 255, so each index into g1 stays in range.
    for (int i = B - 1; i > 0; --i) {
        int j = RandomInt(B);
        std::swap(p[i], p[j]);
    }
    // Must run upwards: the last two steps copy entries 256 and 257, which steps 0 and 1 have just
    // written.
    for (int i = 0; i < B + 2; ++i) {
        p[B + i] = p[i];
        g1[B + i] = g1[i];
        g2[B + i][0] = g2[i][0];
        g2[B + i][1] = g2[i][1];
        for (int k = 0; k < 3; ++k) g3[B + i][k] = g3[i][k];
    }
}

float Noise1D(double x) {
    // The offset makes the later truncation round down for negative x too: -0.25 becomes 4095.75,
    // giving cell 255 and r0 0.75.
    float t = static_cast<float>(x) + 4096.0f;
    // Far outside the useful range the truncation would overflow; any integer part gives the same
    // cell pattern modulo 256, so reduce first.
    if (!std::isfinite(t)) return 0.0f;
    if (std::fabs(t) >= 1073741824.0f) t = std::fmod(t, 256.0f);
    int i = static_cast<int>(t);
    int b0 = i & (B - 1);
    int b1 = (b0 + 1) & (B - 1);
    float r0 = t - static_cast<float>(i);
    float r1 = r0 - 1.0f;
    float u = r0 * g1[p[b0]];
    float v = r1 * g1[p[b1]];
    // The weight runs from 0 to 1 with no slope at either end, so neighbouring cells join
    // smoothly; r0 0.5 gives 0.5.
    float s = r0 * r0 * (3.0f - 2.0f * r0);
    return u + s * (v - u);
}
