/*
 * Fixes the conventions of Matrix4 and Transform: elements are stored row by row, points are
 * column vectors, and the translation sits in elements 3, 7 and 11. Each builder call multiplies
 * from the left, so it acts after the ones before it. Transform holds a bare translation until an
 * operation needs a full matrix.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/Matrix4.h"

namespace {

// Takes the 16 elements in storage order. The index is not checked, so a longer list would write
// past the array.
Matrix4 FromRows(std::initializer_list<float> values) {
    Matrix4 m;
    int i = 0;
    for (float v : values) m.m[i++] = v;
    return m;
}

// A tolerance of 0 asks for exact values but still accepts -0 for 0, which operator== does not.
void ExpectNear(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(Matrix4Test, QuarterTurnsAreExact) {
    Matrix4 m;
    m.Rotate(90, 0, 0, 1);
    // The builder negates the sine: a positive angle maps x onto -y with points as column vectors.
    ExpectNear(m, FromRows({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);
    Matrix4 half;
    half.Rotate(180, 0, 0, 1);
    ExpectNear(half, FromRows({-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}), 0);
    Matrix4 tilt;
    tilt.Rotate(90, 1, 0, 0);
    ExpectNear(tilt, FromRows({1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}), 0);
    // The float nearest to pi has a sine of about -9e-8; snapping turns it into a true 0, which
    // keeps quarter turns exact.
    EXPECT_EQ(SinSnapped(3.1415927f), 0.0f);
    EXPECT_EQ(CosSnapped(3.1415927f), -1.0f);
    EXPECT_NE(SinSnapped(0.5f), 0.0f);

    // The axis is normalised first, so its length has no effect on the angle.
    Matrix4 unitAxis, longAxis;
    unitAxis.RotateRadians(0.7f, 0, 0, 1);
    longAxis.RotateRadians(0.7f, 0, 0, 2);
    EXPECT_EQ(unitAxis, longAxis);
}

TEST(Matrix4Test, BuildersPremultiply) {
    Matrix4 m;
    m.Translate(5, 6, 7);
    m.Scale(2, 3, 4);
    // Scale x Translate: the translation is scaled too.
    EXPECT_EQ(m, FromRows({2, 0, 0, 10, 0, 3, 0, 18, 0, 0, 4, 28, 0, 0, 0, 1}));
    Vector3 p;
    m.TransformPoint(p, {1, 1, 1});
    // 1 * 2 + 10, with the translation already scaled from 5 to 10.
    EXPECT_EQ(p.x, 12);
    EXPECT_EQ(p.y, 21);
    EXPECT_EQ(p.z, 32);
    Vector4 v;
    // With w = 0 the translation drops out and only the scale remains: x is 2, not 12.
    m.TransformVector4(v, {1, 1, 1, 0});
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.w, 0);

    Matrix4 a = FromRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    Matrix4 t;
    a.Transpose(t);
    EXPECT_EQ(t.m[1], 5);
    EXPECT_EQ(t.m[4], 2);
    Matrix4 product;
    Matrix4::Multiply(product, a, t);
    EXPECT_EQ(product.m[0], 30);   // 1 + 4 + 9 + 16
    EXPECT_EQ(product.m[1], 70);   // row 0 . row 1
    // The product must be complete before the output is written, or later elements would be
    // computed from overwritten ones.
    Matrix4::Multiply(a, a, t);  // aliasing the output with an input
    EXPECT_EQ(a, product);
}

TEST(Matrix4Test, InvertReportsSuccess) {
    Matrix4 m;
    m.Rotate(30, 0, 0, 1);
    m.Scale(2, 4, 1);
    m.Translate(3, -2, 1);
    Matrix4 inverse;
    ASSERT_TRUE(m.Invert(inverse));
    Matrix4 product;
    Matrix4::Multiply(product, m, inverse);
    ExpectNear(product, Matrix4());

    Matrix4 singular;
    // Flattening y makes the determinant 0, so no inverse exists.
    singular.Scale(1, 0, 1);
    Matrix4 untouched = FromRows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    Matrix4 out = untouched;
    EXPECT_FALSE(singular.Invert(out));
    // A failed inversion leaves the caller's matrix as it was.
    EXPECT_EQ(out, untouched);
}

TEST(Matrix4Test, IsPlanarAndBitEquality) {
    Matrix4 m;
    m.Rotate(45, 0, 0, 1);
    m.Translate(3, 4, 0);
    EXPECT_TRUE(m.IsPlanar());
    Matrix4 perspective;
    // Element 14 is in the bottom row, where a nonzero z term makes w depend on depth.
    perspective.m[14] = 0.5f;
    EXPECT_FALSE(perspective.IsPlanar());
    Matrix4 tilted;
    tilted.Rotate(10, 1, 0, 0);
    EXPECT_FALSE(tilted.IsPlanar());
    Matrix4 negativeZero;
    // -0 equals 0 as a number, but matrices are compared by their bits.
    negativeZero.m[1] = -0.0f;
    EXPECT_NE(negativeZero, Matrix4());
}

TEST(TransformTest, TranslationUntilMatrixNeeded) {
    Transform t;
    t.tx = 3;
    t.ty = 4;
    EXPECT_FALSE(t.IsMatrixForm());
    // Scaling needs a matrix, so the pending translation goes in first and is scaled too: 3 and 4
    // become 6 and 8.
    t.Scale(2, 2);
    EXPECT_TRUE(t.IsMatrixForm());
    EXPECT_EQ(t.GetMatrix().m[3], 6);
    EXPECT_EQ(t.GetMatrix().m[7], 8);
    EXPECT_EQ(t.GetMatrix().m[0], 2);

    t.Reset();
    EXPECT_FALSE(t.IsMatrixForm());
    t.tx = 1;
    EXPECT_EQ(t.GetMatrix().m[3], 1);  // the pending translation is built on demand

    Transform kept;
    // After this call Reset clears the values but no longer returns to the translation-only form.
    kept.KeepMatrixForm();
    kept.Reset();
    EXPECT_TRUE(kept.IsMatrixForm());
    kept.Translate(5, 6, 0);
    EXPECT_EQ(kept.GetMatrix().m[3], 5);
}

}  // namespace
