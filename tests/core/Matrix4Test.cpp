/*
 * Tests Matrix4 and its builder functions with points as row vectors multiplied on the left, so
 * translation sits in row 3 and a product s * t applies s first. Carry pushes a point through and
 * drops w, while Project divides by w. MatrixNear compares element by element and names the first
 * mismatch. The randomised loops use seeded Rng generators, so every run checks the same matrices
 * against quaternion, Transform and identity arithmetic.
 */
#include "core/math/Matrix4.h"
#include "core/math/Transform.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

using namespace zqtest;

namespace {

// The point (x, y, z, 1) through M, divided by w.
Vector3 Project(const Vector3& p, const Matrix4& M)
{
    const Vector4 r = Vector4(p, 1.0f) * M;
    return Vector3(r.x / r.w, r.y / r.w, r.z / r.w);
}

// Ignores w, so it only fits affine matrices whose column 3 is (0, 0, 0, 1); for example,
// translation (1, 2, 3) carries the origin to (1, 2, 3).
Vector3 Carry(const Vector3& p, const Matrix4& M)
{
    const Vector4 r = Vector4(p, 1.0f) * M;
    return Vector3(r.x, r.y, r.z);
}

::testing::AssertionResult MatrixNear(const Matrix4& got, const Matrix4& e, double tol)
{
    // The test is written as !(diff <= tol) so that a NaN element fails instead of slipping
    // through.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!(std::fabs(got.m[r][c] - e.m[r][c]) <= tol))
                return ::testing::AssertionFailure()
                       << "element (" << r << ", " << c << "): " << got.m[r][c] << " vs " << e.m[r][c];
    return ::testing::AssertionSuccess();
}

Matrix4 Identity()
{
    Matrix4 m;
    m.Identity();
    return m;
}

}  // namespace

TEST(Matrix4, RowVectorsAndProductOrder)
{
    Matrix4 t, s;
    MatrixTranslation(&t, Vector3(1, 2, 3));
    EXPECT_EQ(Carry(Vector3(0, 0, 0), t), Vector3(1, 2, 3));
    EXPECT_EQ(t.m[3][0], 1.0f);  // translation in row 3
    MatrixScaling(&s, 2.0f);
    // Scale first, then move: (1, 1, 1) -> (2, 2, 2) -> (3, 4, 5).
    EXPECT_EQ(Carry(Vector3(1, 1, 1), s * t), Vector3(3, 4, 5));
    // The reverse order moves first, then scales: (1, 1, 1) -> (2, 3, 4) -> (4, 6, 8).
    EXPECT_EQ(Carry(Vector3(1, 1, 1), t * s), Vector3(4, 6, 8));
    Matrix4 acc = s;
    acc *= t;
    // The compound product must keep the same order as the binary one, acc = acc * t.
    EXPECT_EQ(acc, s * t);

    MatrixScaling(&s, 1, 2, 3);
    EXPECT_EQ(Carry(Vector3(1, 1, 1), s), Vector3(1, 2, 3));
    Matrix4 m;
    // Identity returns the matrix itself, so it can be chained, as the Identity helper above
    // relies on.
    EXPECT_EQ(&m.Identity(), &m);
    EXPECT_EQ(m * t, t);
}

TEST(Matrix4, RotationTurnsAsTheQuaternion)
{
    Matrix4 r;
    MatrixRotation(&r, Quaternion(Vector3::Up, float(kPi / 2)));
    // A quarter turn about Up carries +z onto +x: (0, 0, 1) -> (1, 0, 0).
    EXPECT_TRUE(VecNear(Carry(Vector3(0, 0, 1), r), 1, 0, 0, 1e-6));

    Rng rng(41);
    for (int n = 0; n < 200; ++n) {
        const Quaternion q = rng.Rotation();
        const Vector3 v = rng.Vec(10);
        MatrixRotation(&r, q);
        EXPECT_TRUE(VecNear(Carry(v, r), v * q, 1e-5)) << n;

        // Scale, then rotate, then translate.
        const Vector3 scale(rng.Uniform(0.5f, 2), rng.Uniform(0.5f, 2), rng.Uniform(0.5f, 2));
        const Vector3 move = rng.Vec(10);
        Matrix4 m;
        MatrixTransformation(&m, scale, q, move);
        const Vector3 scaled(v.x * scale.x, v.y * scale.y, v.z * scale.z);
        // Per-axis scale is applied before the rotation, and the move is added last.
        EXPECT_TRUE(VecNear(Carry(v, m), scaled * q + move, 1e-4)) << n;
        MatrixTransformation(&m, 3.0f, q, move);
        // The uniform-scale overload must agree with rotating and moving the tripled point through
        // a Transform.
        EXPECT_TRUE(VecNear(Carry(v, m), (v * 3.0f) * Transform(q, move), 1e-4)) << n;
    }
}

TEST(Matrix4, Inverse)
{
    Matrix4 t, inv;
    MatrixTranslation(&t, Vector3(1, 2, 3));
    MatrixTranslation(&inv, Vector3(-1, -2, -3));
    // A translation's inverse is the negated translation, and it is expected bit for bit.
    EXPECT_EQ(t.GetInverse(), inv);

    // Singular: the identity, and the matrix itself is left alone.
    Matrix4 singular = t;
    // Zeroing all of row 1 makes the determinant zero.
    singular.m[1][0] = singular.m[1][1] = singular.m[1][2] = singular.m[1][3] = 0;
    const Matrix4 copy = singular;
    EXPECT_EQ(singular.GetInverse(), Identity());
    EXPECT_EQ(singular, copy);
    // A default-constructed matrix also gets the identity as its inverse.
    EXPECT_EQ(Matrix4().GetInverse(), Identity());

    Rng rng(42);
    for (int n = 0; n < 200; ++n) {
        // Drawn in sequence, so both compilers test the same matrices.
        const Vector3 move = rng.Vec(10);
        const Quaternion turn = rng.Rotation();
        const float sz = rng.Uniform(0.5f, 2), sy = rng.Uniform(0.5f, 2), sx = rng.Uniform(0.5f, 2);
        Matrix4 m;
        MatrixTransformation(&m, Vector3(sx, sy, sz), turn, move);
        // Odd draws put values in m[0][3] and m[2][3], so GetInverse must handle a general matrix,
        // not only affine ones.
        if (n % 2) {  // general, with a projective column
            m.m[0][3] = rng.Uniform(-0.5f, 0.5f);
            m.m[2][3] = rng.Uniform(-0.5f, 0.5f);
        }
        const Matrix4 i = m.GetInverse();
        EXPECT_TRUE(MatrixNear(m * i, Identity(), 1e-4)) << n;
        EXPECT_TRUE(MatrixNear(i * m, Identity(), 1e-4)) << n;
        // Only the affine draws check the double inverse, and with a looser tolerance.
        if (n % 2 == 0) {
            EXPECT_TRUE(MatrixNear(i.GetInverse(), m, 1e-3)) << n;
        }
    }
}

TEST(Matrix4, PerspectiveProjections)
{
    Matrix4 p;
    // A 90 degree field of view, aspect 1, near 1, far 100.
    MatrixPerspectiveFovRH(&p, float(kPi / 2), 1.0f, 1.0f, 100.0f);
    EXPECT_NEAR(p.m[0][0], 1.0f, 1e-6);
    EXPECT_NEAR(p.m[1][1], 1.0f, 1e-6);
    // m22 = far / (near - far) = 100 / (1 - 100); with near 1, m32 = near * far / (near - far)
    // comes to the same value.
    EXPECT_FLOAT_EQ(p.m[2][2], -100.0f / 99.0f);
    // This -1 copies -z into w, which gives the perspective divide.
    EXPECT_EQ(p.m[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p.m[3][2], -100.0f / 99.0f);
    EXPECT_EQ(p.m[3][3], 0.0f);
    // The row (0, 0, -1, 1) gives z' = 100/99 - 100/99 = 0 with w = 1; at z = -100, z' = 9900/99 =
    // 100 over w = 100, which is 1.
    EXPECT_NEAR(Project(Vector3(0, 0, -1), p).z, 0.0f, 1e-6);
    EXPECT_NEAR(Project(Vector3(0, 0, -100), p).z, 1.0f, 1e-6);
    // A 90 degree view: the edge of the picture at x = -z.
    EXPECT_NEAR(Project(Vector3(7, -7, -7), p).x, 1.0f, 1e-6);
    EXPECT_NEAR(Project(Vector3(7, -7, -7), p).y, -1.0f, 1e-6);

    // Aspect 2: the horizontal extent doubles.
    MatrixPerspectiveFovRH(&p, float(kPi / 2), 2.0f, 1.0f, 100.0f);
    // Aspect 2 halves m00, so x = 14 at depth 7 reaches the edge.
    EXPECT_NEAR(Project(Vector3(14, 7, -7), p).x, 1.0f, 1e-6);

    // Near-plane size w x h: its corners reach the picture's corners.
    MatrixPerspectiveRH(&p, 4.0f, 2.0f, 0.5f, 50.0f);
    const Vector3 corner = Project(Vector3(2, 1, -0.5f), p);
    EXPECT_TRUE(VecNear(corner, 1, 1, 0, 1e-6));
    EXPECT_NEAR(Project(Vector3(0, 0, -50), p).z, 1.0f, 1e-6);
}

TEST(Matrix4, OrthographicProjections)
{
    Matrix4 o;
    // Maps x in 0..640 and y in 0..480 to -1..1, and z in 0..1 to 0..1.
    MatrixOrthographicOffCenterLH(&o, 0, 640, 0, 480, 0, 1);
    EXPECT_TRUE(VecNear(Project(Vector3(0, 0, 0), o), -1, -1, 0, 1e-6));
    EXPECT_TRUE(VecNear(Project(Vector3(640, 480, 1), o), 1, 1, 1, 1e-6));
    EXPECT_TRUE(VecNear(Project(Vector3(320, 240, 0.5f), o), 0, 0, 0.5f, 1e-6));

    // Right-handed: the camera looks along -z.
    MatrixOrthographicOffCenterRH(&o, -2, 2, -1, 1, 1, 11);
    // The near distance 1 lies at z = -1 and maps to depth 0.
    EXPECT_TRUE(VecNear(Project(Vector3(-2, -1, -1), o), -1, -1, 0, 1e-6));
    EXPECT_TRUE(VecNear(Project(Vector3(2, 1, -11), o), 1, 1, 1, 1e-6));
}

TEST(Matrix4, ViewMatrices)
{
    Matrix4 v, t;
    // An eye at (0, 0, 5) looking at the origin with y up needs no turn, so the view is a pure
    // translation and matches exactly.
    MatrixLookAtRH(&v, Vector3(0, 0, 5), Vector3(0, 0, 0), Vector3(0, 1, 0));
    MatrixTranslation(&t, Vector3(0, 0, -5));
    EXPECT_TRUE(MatrixNear(v, t, 0));

    Rng rng(43);
    for (int n = 0; n < 200; ++n) {
        const Vector3 eye = rng.Vec(10), at = rng.Vec(10);
        // The target must land at depth -dist on the camera axis.
        const float dist = (at - eye).Length();
        MatrixLookAtRH(&v, eye, at, Vector3::Up);
        // The eye goes to the origin, the target onto the camera's -z axis,
        // and up stays up in the picture.
        EXPECT_TRUE(VecNear(Carry(eye, v), 0, 0, 0, 1e-4)) << n;
        EXPECT_TRUE(VecNear(Carry(at, v), 0, 0, -dist, 1e-4)) << n;
        EXPECT_GT(Carry(eye + Vector3::Up, v).y, 0.0f) << n;

        const Vector3 dir = rng.Vec(3);
        // The left-handed version looks along +z, so eye + dir lands at +dir.Length().
        MatrixLookDirectionLH(&v, eye, dir, Vector3::Up);
        EXPECT_TRUE(VecNear(Carry(eye + dir, v), 0, 0, dir.Length(), 1e-4)) << n;
    }
}
