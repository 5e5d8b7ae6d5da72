/*
 * Does 4x4 matrix arithmetic and keeps a transform that starts as a plain offset and turns into a
 * full matrix when an operation needs one. Each builder fills an identity matrix with its own
 * values and multiplies it in from the left, so the last call made is the last applied to a point.
 * Transform copies tx and ty into its matrix once after each Reset; from then on its operations
 * work on the matrix alone.
 */
#include "core/Matrix4.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <cstring>

namespace {

constexpr float kSnap = 9.9999997e-06f;
constexpr float kPi = 3.1415927f;

// modf gives both parts the sign of the input, hence the fabs. The sine of kPi comes out near
// -8.7e-08 in float and is returned as zero.
float Snap(float s) {
    float whole = 0;
    float fraction = std::modf(s, &whole);
    return std::fabs(fraction) < kSnap ? whole : s;
}

}  // namespace

float SinSnapped(float radians) { return Snap(std::sin(radians)); }
float CosSnapped(float radians) { return Snap(std::cos(radians)); }

void Matrix4::LoadIdentity() {
    // The diagonal elements are 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

bool Matrix4::operator==(const Matrix4& other) const { return std::memcmp(m, other.m, sizeof m) == 0; }

void Matrix4::Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b) {
    // The product is built aside because the builders pass the same matrix as input and output;
    // writing directly would overwrite elements still to be read.
    float r[16];
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            // Starting from the first product and not from 0 keeps a negative zero, since 0 + -0
            // is 0. The difference is visible to operator==, which compares bits.
            float sum = a.m[row * 4] * b.m[col];
            for (int k = 1; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + col];
            r[row * 4 + col] = sum;
        }
    }
    std::memcpy(out.m, r, sizeof r);
}

void Matrix4::Transpose(Matrix4& out) const {
    float r[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) r[col * 4 + row] = m[row * 4 + col];
    std::memcpy(out.m, r, sizeof r);
}

bool Matrix4::Invert(Matrix4& out) const {
    // Works on a copy in double, which reduces rounding in the long sums and lets out be this same
    // matrix.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    // Each entry is a signed 3x3 determinant, already placed in transposed position, so only the
    // division by the determinant remains. For a scale of (2, 4, 1), inv[0] is 4 and the
    // determinant 8, which gives 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Expands along the first row, reusing the first column of the table above.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // NaN does not equal 0, so it passes this test and is reported by the isfinite check at the
    // end.
    if (det == 0.0) return false;
    for (int i = 0; i < 16; ++i) out.m[i] = static_cast<float>(inv[i] / det);
    return std::isfinite(det);
}

void Matrix4::TransformPoint(Vector3& out, const Vector3& p) const {
    // Collected in a local so that out may be the same object as p.
    Vector3 r;
    r.x = m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3];
    r.y = m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7];
    r.z = m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11];
    out = r;
}

void Matrix4::TransformVector4(Vector4& out, const Vector4& v) const {
    Vector4 r;
    r.x = m[0] * v.x + m[1] * v.y + m[2] * v.z + m[3] * v.w;
    r.y = m[4] * v.x + m[5] * v.y + m[6] * v.z + m[7] * v.w;
    r.z = m[8] * v.x + m[9] * v.y + m[10] * v.z + m[11] * v.w;
    r.w = m[12] * v.x + m[13] * v.y + m[14] * v.z + m[15] * v.w;
    out = r;
}

bool Matrix4::IsPlanar() const {
    // Compares exactly, with no tolerance, so tiny rounding residue in these elements makes the
    // answer false.
    return m[2] == 0 && m[6] == 0 && m[8] == 0 && m[9] == 0 && m[11] == 0 && m[14] == 0 && m[10] == 1;
}

void Matrix4::Translate(float x, float y, float z) {
    Matrix4 t;
    t.m[3] = x;
    t.m[7] = y;
    t.m[11] = z;
    // The new step acts after what is already there: scaling by 2 and then translating by 10 takes
    // x = 3 to 16, while the reverse order gives 26.
    Multiply(*this, t, *this);
}

void Matrix4::Scale(float x, float y, float z) {
    Matrix4 s;
    s.m[0] = x;
    s.m[5] = y;
    s.m[10] = z;
    Multiply(*this, s, *this);
}

void Matrix4::RotateRadians(float angle, float ax, float ay, float az) {
    // The negated sine sets the direction of turning: 90 degrees about +z takes (1, 0, 0) to (0,
    // -1, 0).
    float s = -SinSnapped(angle);
    float c = CosSnapped(angle);
    float t = 1.0f - c;
    float lengthSquared = ax * ax + ay * ay + az * az;
    // An axis of length exactly 1 skips the root and its rounding. The axis must not be zero,
    // because the divisions would then give NaN.
    if (lengthSquared != 1.0f) {
        float length = std::sqrt(lengthSquared);
        ax /= length;
        ay /= length;
        az /= length;
    }
    Matrix4 r;
    r.m[0] = t * ax * ax + c;
    r.m[1] = t * ax * ay - s * az;
    r.m[2] = t * ax * az + s * ay;
    r.m[4] = t * ax * ay + s * az;
    r.m[5] = t * ay * ay + c;
    r.m[6] = t * ay * az - s * ax;
    r.m[8] = t * ax * az - s * ay;
    r.m[9] = t * ay * az + s * ax;
    r.m[10] = t * az * az + c;
    // Clears residue near zero from the elements that IsPlanar compares exactly.
    for (int i : {2, 6, 8, 9, 10}) r.m[i] = Snap(r.m[i]);
    Multiply(*this, r, *this);
}

void Matrix4::Rotate(float degrees, float ax, float ay, float az) {
    RotateRadians(degrees * kPi / 180.0f, ax, ay, az);
}

void Transform::Reset() {
    tx = 0;
    ty = 0;
    // Both flags must be set before UseMatrixForm runs: it returns at once if the matrix form is
    // already on, and UpdateMatrix does nothing unless a translation is pending.
    m_translationPending = true;
    m_matrixForm = false;
    if (m_keepMatrix) UseMatrixForm();
}

void Transform::UseMatrixForm() {
    if (m_matrixForm) return;
    m_matrixForm = true;
    UpdateMatrix();
}

void Transform::UpdateMatrix() {
    if (!m_translationPending) return;
    m_matrix.LoadIdentity();
    m_matrix.m[3] = tx;
    m_matrix.m[7] = ty;
    // Without this, the next GetMatrix would rebuild the matrix from tx and ty and lose any scale
    // or rotation.
    m_translationPending = false;
}

void Transform::Scale(float sx, float sy) {
    UseMatrixForm();
    // A z factor of 1 leaves depth unchanged, which IsPlanar requires.
    m_matrix.Scale(sx, sy, 1.0f);
}

void Transform::Translate(float x, float y, float z) {
    UseMatrixForm();
    m_matrix.Translate(x, y, z);
}

void Transform::Rotate(float degrees, float ax, float ay, float az) {
    UseMatrixForm();
    m_matrix.Rotate(degrees, ax, ay, az);
}

const Matrix4& Transform::GetMatrix() {
    // May build the matrix on demand, so the method is not const. It does not switch the transform
    // to matrix form.
    UpdateMatrix();
    return m_matrix;
}

Transform& Transform::KeepMatrixForm() {
    // Stays set through Reset, which then returns straight to matrix form.
    m_keepMatrix = true;
    UseMatrixForm();
    return *this;
}
