#pragma once

// Gradient noise for smooth pseudo-random motion. InitNoise fills the tables once from the global
// random generator; before that Noise1D reads zero tables and gives 0.
void InitNoise();
float Noise1D(double x);

void NormalizeVector2InPlace(float* v);
void NormalizeVector3InPlace(float* v);
struct NoiseVector3 {
    float x, y, z;
};
// The vector divided by its length, or unchanged when the length is 0.
NoiseVector3 NormalizeVector3(const float* v);
