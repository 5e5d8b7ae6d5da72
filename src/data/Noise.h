#pragma once
#include "core/Matrix4.h"

// Gradient noise for smooth pseudo-random motion. InitNoise fills the tables once from the global
// random generator; before that Noise1D reads zero tables and gives 0.
void InitNoise();
float Noise1D(double x);

void NormalizeVector2InPlace(float* v);
void NormalizeVector3InPlace(float* v);
// The vector divided by its length, or unchanged when the length is 0.
Vector3 NormalizeVector3(const Vector3& v);
