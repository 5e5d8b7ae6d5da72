/*
 * Builds and multiplies 4x4 matrices for row vectors, so in a * b the transform a is applied
 * first.
 */
#include "platform/sw3d/Matrix.h"

#include <cstring>

namespace platform::sw3d {

Matrix Matrix::Identity() {
    Matrix r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Matrix Matrix::Translation(float x, float y, float z) {
    Matrix r = Identity();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix Matrix::PerspectiveOffCenterLH(float l, float r, float b, float t, float zn, float zf) {
    Matrix p;
    p.m[0][0] = 2.0f * zn / (r - l);
    p.m[1][1] = 2.0f * zn / (t - b);
    p.m[2][0] = (l + r) / (l - r);
    p.m[2][1] = (t + b) / (b - t);
    // Together with the last row this maps depth to 0..1 after division by w, which is z itself: z
    // = zn gives 0, z = zf gives zf / zf = 1. zn and zf must differ.
    p.m[2][2] = zf / (zf - zn);
    p.m[2][3] = 1.0f;
    p.m[3][2] = zn * zf / (zn - zf);
    return p;
}

Matrix Matrix::Transposed() const {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m[j][i];
    return r;
}

// Compares bits, so 0.0 and -0.0 count as different.
bool Matrix::operator==(const Matrix& other) const { return std::memcmp(m, other.m, sizeof m) == 0; }

Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

}  // namespace platform::sw3d
