#pragma once

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

struct Vector4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
};

// Float sine and cosine that snap a value within 1e-5 of an integer to that integer, so quarter
// turns give exact 0, 1 and -1.
float SinSnapped(float radians);
float CosSnapped(float radians);

// 4x4 float matrix, row-major (element = row * 4 + column); points are column vectors, so the
// translation lies in elements 3, 7 and 11. A new matrix is the identity.
class Matrix4 {
public:
    Matrix4() { LoadIdentity(); }

    void LoadIdentity();
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }
    // Bit for bit, so -0 and 0 differ and a NaN equals its own copy.
    bool operator==(const Matrix4& other) const;
    bool operator!=(const Matrix4& other) const { return !(*this == other); }

    // out := a x b; out may be a or b.
    static void Multiply(Matrix4& out, const Matrix4& a, const Matrix4& b);
    void Transpose(Matrix4& out) const;
    // Writes the inverse and returns true; a zero determinant leaves out untouched. A determinant
    // that is not finite still writes, as it always did, but reports failure.
    [[nodiscard]] bool Invert(Matrix4& out) const;
    // Rows 0..2 applied to (x, y, z, 1); no w and no division.
    void TransformPoint(Vector3& out, const Vector3& p) const;
    void TransformVector4(Vector4& out, const Vector4& v) const;
    // z passes through untouched and never mixes into x and y.
    bool IsPlanar() const;

    // The builders pre-multiply: M := X x M.
    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    void RotateRadians(float angle, float ax, float ay, float az);
    void Rotate(float degrees, float ax, float ay, float az);

    float m[16];
};

// A widget's or draw call's transform: a plain translation (tx, ty) until a scale or rotation
// needs the full matrix. The owner writes tx and ty directly while in translation form.
class Transform {
public:
    Transform() { Reset(); }

    void Reset();
    void UseMatrixForm();
    void UpdateMatrix();
    void Scale(float sx, float sy);
    void Translate(float x, float y, float z);
    void Rotate(float degrees, float ax, float ay, float az);
    const Matrix4& GetMatrix();
    Transform& KeepMatrixForm();
    bool IsMatrixForm() const { return m_matrixForm; }

    float tx = 0;
    float ty = 0;

private:
    Matrix4 m_matrix;
    bool m_translationPending = true;
    bool m_matrixForm = false;
    bool m_keepMatrix = false;
};
