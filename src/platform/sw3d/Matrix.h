#pragma once

// 4x4 float matrices in the row-vector convention of the device: a point is a row (x, y, z, w) multiplied
// from the left, so translation sits in the last row.
namespace platform::sw3d {

struct Matrix {
    float m[4][4] = {};

    static Matrix Identity();
    static Matrix Translation(float x, float y, float z);
    // Left-handed perspective over the view volume (l..r, b..t) at the near plane zn, far plane zf.
    static Matrix PerspectiveOffCenterLH(float l, float r, float b, float t, float zn, float zf);

    Matrix Transposed() const;
    bool operator==(const Matrix& other) const;
};

Matrix operator*(const Matrix& a, const Matrix& b);

// (x, y, z, 1) times the matrix; inline, as every vertex of every draw takes it.
inline void TransformPoint(const Matrix& mat, const float in[3], float out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = in[0] * mat.m[0][j] + in[1] * mat.m[1][j] + in[2] * mat.m[2][j] + mat.m[3][j];
}

}  // namespace platform::sw3d
