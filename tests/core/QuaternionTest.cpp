#include "core/math/Quaternion.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zqtest;

TEST(Quaternion, AxisAngleTurnsRightHanded)
{
    struct Case {
        Vector3 axis;
        float angle;
        Vector3 v;
        Vector3 expected;  // worked by hand with the right-hand rule
    };
    const Case cases[] = {
        {Vector3::Up, float(kPi / 2), Vector3(0, 0, 1), Vector3(1, 0, 0)},
        {Vector3::Forward, float(kPi / 2), Vector3(1, 0, 0), Vector3(0, 1, 0)},
        {Vector3::Left, float(kPi / 2), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {Vector3(0, 3, 0), float(kPi / 2), Vector3(0, 0, 1), Vector3(1, 0, 0)},  // axis need not be unit
        {Vector3::Up, float(kPi), Vector3(1, 2, 3), Vector3(-1, 2, -3)},
    };
    for (const Case& c : cases) {
        const Quaternion q(c.axis, c.angle);
        EXPECT_TRUE(VecNear(c.v * q, c.expected, 1e-6));
        EXPECT_TRUE(VecNear(c.expected / q, c.v, 1e-6));
    }
}

TEST(Quaternion, RotationMatchesRodriguesFormula)
{
    Rng rng(1);
    for (int i = 0; i < 500; ++i) {
        const Vector3 axis = rng.UnitVec();
        const float angle = rng.Uniform(-7.0f, 7.0f);
        const Vector3 v = rng.Vec(10.0f);
        EXPECT_TRUE(VecNear(v * Quaternion(axis, angle), RotateAxisAngle(axis, angle, v), 2e-5)) << i;
    }
}

TEST(Quaternion, HamiltonProductComposesRightToLeft)
{
    // i * j = k, j * i = -k.
    const Quaternion i(1, 0, 0, 0), j(0, 1, 0, 0);
    EXPECT_EQ(i * j, Quaternion(0, 0, 1, 0));
    EXPECT_EQ(j * i, Quaternion(0, 0, -1, 0));
    Quaternion k = i;
    k *= j;
    EXPECT_EQ(k, Quaternion(0, 0, 1, 0));

    Rng rng(2);
    for (int n = 0; n < 300; ++n) {
        const Quaternion a = rng.Rotation(), b = rng.Rotation();
        const Vector3 v = rng.Vec(5.0f);
        // Turning by a, then by b, is turning by b * a.
        EXPECT_TRUE(VecNear((v * a) * b, v * (b * a), 1e-5)) << n;
        // a / b is a relative to b: b * (a / b) = a.
        EXPECT_TRUE(SameRotation(b * (a / b), a, 1e-3)) << n;
        EXPECT_TRUE(VecNear((v * a) / a, v, 1e-5)) << n;
    }
}

TEST(Quaternion, NormalizeFallsBackToIdentity)
{
    Quaternion q(1, 1, 1, 1);
    q.Normalize();
    EXPECT_EQ(q, Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    Quaternion zero(0, 0, 0, 0);
    zero.Normalize();
    EXPECT_EQ(zero, Quaternion::kIdentity);
    Quaternion tiny(1e-21f, 0, 0, 0);
    tiny.Normalize();
    EXPECT_EQ(tiny, Quaternion::kIdentity);
}

TEST(Quaternion, NamedRotationsAreTheAxisAngleRotations)
{
    EXPECT_EQ(Quaternion::kBackward, Quaternion(Vector3::Up, 3.14159265f));
    EXPECT_EQ(Quaternion::kUp, Quaternion(Vector3::Left, 3.14159265f / 2));
    EXPECT_EQ(Quaternion::kDown, Quaternion(Vector3::Left, -3.14159265f / 2));
    // kUp tips Forward up; kBackward turns Forward round.
    EXPECT_TRUE(VecNear(Vector3::Forward * Quaternion::kUp, Vector3::Down, 1e-6));
    EXPECT_TRUE(VecNear(Vector3::Forward * Quaternion::kBackward, Vector3::Backward, 1e-6));
}

TEST(Quaternion, EulerAngles)
{
    // SetEuler is Qz * Qy * Qx.
    Rng rng(3);
    for (int n = 0; n < 200; ++n) {
        const float ax = rng.Uniform(-3, 3), ay = rng.Uniform(-3, 3), az = rng.Uniform(-3, 3);
        Quaternion q;
        q.SetEuler(ax, ay, az);
        const Quaternion ref =
            Quaternion(Vector3(0, 0, 1), az) * Quaternion(Vector3(0, 1, 0), ay) * Quaternion(Vector3(1, 0, 0), ax);
        EXPECT_TRUE(SameRotation(q, ref, 1e-3)) << n;

        // GetEuler gives the angles of Qy * Qz * Qx.
        float gx, gy, gz;
        q.GetEuler(gx, gy, gz);
        const float t = q.x * q.y + q.z * q.w;
        if (std::fabs(t) < 0.49f) {
            const Quaternion back =
                Quaternion(Vector3(0, 1, 0), gy) * Quaternion(Vector3(0, 0, 1), gz) * Quaternion(Vector3(1, 0, 0), gx);
            EXPECT_TRUE(SameRotation(back, q, 1e-3)) << n;
        }
    }

    Quaternion q;
    float x, y, z;
    q.SetEuler(0.2f, 0.3f, 0.0f);
    q.GetEuler(x, y, z);
    EXPECT_NEAR(x, 0.2f, 1e-6);
    EXPECT_NEAR(y, 0.3f, 1e-6);
    EXPECT_NEAR(z, 0.0f, 1e-6);

    q.SetEuler(0.3f, -0.7f, 1.1f);
    q.GetEuler(x, y, z);
    EXPECT_GT(std::fabs(x - 0.3f) + std::fabs(y + 0.7f) + std::fabs(z - 1.1f), 0.1f);

    // Past the singularity: a quarter turn about z.
    Quaternion(Vector3(0, 0, 1), float(kPi / 2)).GetEuler(x, y, z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_NEAR(y, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(z, float(kPi / 2));
}

TEST(Quaternion, SetDirectionTurnsForwardOntoTheDirection)
{
    Rng rng(4);
    for (int n = 0; n < 300; ++n) {
        const Vector3 d = rng.UnitVec();
        Quaternion q(9, 9, 9, 9);
        q.SetDirection(d);
        EXPECT_TRUE(VecNear(Vector3::Forward * q, d, 1e-5)) << n;
        // No roll: the turned x axis stays level.
        EXPECT_NEAR((Vector3(1, 0, 0) * q).y, 0.0f, 1e-5) << n;
    }
    const Quaternion before(0.1f, 0.2f, 0.3f, 0.9f);
    for (const Vector3& bad : {Vector3(0, 0, 0), Vector3(0, 0, 2), Vector3(0, 0, 1.00001f)}) {
        Quaternion q = before;
        q.SetDirection(bad);
        EXPECT_EQ(q, before);
    }
}

TEST(Quaternion, SlerpTakesTheShortArc)
{
    const Quaternion a(Vector3(1, 2, 3), 0.8f);
    const Quaternion negA(-a.x, -a.y, -a.z, -a.w);
    for (float t : {-0.5f, 0.0f, 0.3f, 1.0f, 2.0f}) {
        Quaternion out;
        a.Slerp(negA, t, out);
        EXPECT_NEAR(out.x, a.x, 1e-6);
        EXPECT_NEAR(out.y, a.y, 1e-6);
        EXPECT_NEAR(out.z, a.z, 1e-6);
        EXPECT_NEAR(out.w, a.w, 1e-6);
    }

    Quaternion half;
    Quaternion::kIdentity.Slerp(Quaternion(Vector3::Up, float(kPi / 2)), 0.5f, half);
    EXPECT_TRUE(SameRotation(half, Quaternion(Vector3::Up, float(kPi / 4)), 1e-6));

    Rng rng(5);
    for (int n = 0; n < 300; ++n) {
        const Quaternion from = rng.Rotation(), to = rng.Rotation();
        const float t = rng.Uniform(0.0f, 1.0f);
        Quaternion out, nl;
        from.Slerp(to, t, out);
        from.NLerp(to, t, nl);
        EXPECT_EQ(out, nl);
        // Constant angular speed along the shorter arc.
        const double total = RotationAngleBetween(from, to);
        EXPECT_NEAR(out.Length(), 1.0f, 1e-5) << n;
        EXPECT_NEAR(RotationAngleBetween(from, out), t * total, 2e-3) << n;
        EXPECT_NEAR(RotationAngleBetween(out, to), (1 - t) * total, 2e-3) << n;
    }

    // Outside [0, 1] it runs on along the same great circle.
    const Quaternion q0(Vector3::Up, 0.2f), q1(Vector3::Up, 0.5f);
    Quaternion ext;
    q0.Slerp(q1, 2.0f, ext);
    EXPECT_TRUE(SameRotation(ext, Quaternion(Vector3::Up, 0.8f), 1e-5));
    q0.Slerp(q1, -1.0f, ext);
    EXPECT_TRUE(SameRotation(ext, Quaternion(Vector3::Up, -0.1f), 1e-5));

    // The result may overwrite either input.
    Quaternion from = rng.Rotation();
    const Quaternion to = rng.Rotation();
    Quaternion expected;
    from.Slerp(to, 0.25f, expected);
    from.Slerp(to, 0.25f, from);
    EXPECT_EQ(from, expected);
}

TEST(Quaternion, SlerpBlendsLinearlyWhenNearlyEqual)
{
    const Quaternion a(0, 0, 0, 1);
    const Quaternion b(0.0001f, 0, 0, 1);  // dot 1: no arc to speak of
    Quaternion out;
    a.Slerp(b, 0.5f, out);
    EXPECT_EQ(out, Quaternion(0.00005f, 0, 0, 1));
}

// Packing.  The expected codes are worked by hand from the layout: bits 0-2
// signs, 3-13 trunc(sqrt(1 - w) * 2047), 14-31 row^2 + column of the direction.
TEST(QuaternionPacking, HandWorkedCodes)
{
    struct Case {
        Quaternion q;
        uint32_t code;
    };
    const Case cases[] = {
        {Quaternion(0, 0, 0, 1), 0},
        {Quaternion(0, 0, 0, -1), 0},                              // same rotation, w made positive
        {Quaternion(0, 0, 1, 0), (2047u << 3) | (260100u << 14)},  // horizon row 510, column 0
        {Quaternion(1, 0, 0, 0), (2047u << 3) | (261120u << 14)},  // last cell of the last row
        {Quaternion(0, 1, 0, 0), (2047u << 3)},                    // the pole, index 0
        {Quaternion(0, -1, 0, 0), 2u | (2047u << 3)},
        {Quaternion(0, 0, -2, 0), 4u | (2047u << 3) | (260100u << 14)},  // normalized first
    };
    for (const Case& c : cases) {
        Quaternion q = c.q;
        EXPECT_EQ(q.Compress(), c.code) << c.q.x << "," << c.q.y << "," << c.q.z << "," << c.q.w;
    }

    Quaternion id(5, 5, 5, 5);
    id.Decompress(0);
    EXPECT_EQ(id, Quaternion::kIdentity);
    id.Decompress(0xFFFFC007u);  // payload bits 3-13 clear: identity whatever else
    EXPECT_EQ(id, Quaternion::kIdentity);

    Quaternion q(0, 0, 3, 4);
    q.Compress();
    EXPECT_EQ(q, Quaternion(0, 0, 0.6f, 0.8f));  // left normalized
}

TEST(QuaternionPacking, RoundTripErrorIsSmallAndKeepsTheSign)
{
    Rng rng(6);
    double worst = 0;
    for (int n = 0; n < 20000; ++n) {
        Quaternion q = rng.Rotation();
        if (n % 4 == 0)  // also small rotations, where w is near 1
            q = Quaternion(rng.UnitVec(), rng.Uniform(-0.05f, 0.05f));
        Quaternion packed = q;
        const uint32_t code = packed.Compress();
        EXPECT_LE(code >> 14, 261120u);
        Quaternion back;
        back.Decompress(code);
        const double err = RotationAngleBetween(packed, back);
        worst = std::max(worst, err);
        // Same hemisphere as the (w >= 0) packed form: never the negated quaternion.
        EXPECT_GT(packed.Dot(back), 0.0f) << n;
    }
    // Truncation on the direction grid (rows 90/510 degrees apart, cells no
    // wider across) moves the axis by up to 0.0044 rad, which moves the
    // rotation by up to twice that; the 11-bit w adds up to about 0.002 rad.
    EXPECT_LT(worst, 0.012);
}

TEST(QuaternionPacking, AnyCodeUnpacksToAUnitRotation)
{
    Rng rng(7);
    for (int n = 0; n < 5000; ++n) {
        const uint32_t code = uint32_t(rng.mGen());
        Quaternion q;
        q.Decompress(code);
        EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) << code;
        EXPECT_NEAR(q.Length(), 1.0f, 1e-5) << code;
    }
}
