#include "core/Curve.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using namespace zqtest;

namespace {

// Textbook uniform Catmull-Rom, in double:
// 0.5 (2 p1 + (p2 - p0) t + (2 p0 - 5 p1 + 4 p2 - p3) t^2 + (3 p1 - p0 - 3 p2 + p3) t^3).
double CatmullRom(double p0, double p1, double p2, double p3, double t)
{
    return 0.5 *
           (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t + (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

}  // namespace

TEST(Curve, Vector3MatchesTheTextbookSpline)
{
    Rng rng(21);
    for (int n = 0; n < 50; ++n) {
        const Vector3 p[4] = {rng.Vec(10), rng.Vec(10), rng.Vec(10), rng.Vec(10)};
        const CatmullRomCurve<Vector3> c(p[0], p[1], p[2], p[3]);
        for (float t : {0.0f, 0.1f, 0.5f, 0.77f, 1.0f}) {
            const Vector3 got = c.GetPoint(t);
            EXPECT_TRUE(VecNear(got, CatmullRom(p[0].x, p[1].x, p[2].x, p[3].x, t),
                                CatmullRom(p[0].y, p[1].y, p[2].y, p[3].y, t),
                                CatmullRom(p[0].z, p[1].z, p[2].z, p[3].z, t), 1e-4));
        }
        // Runs from p1 to p2; t is limited to [0, 1].
        EXPECT_EQ(c.GetPoint(0.0f), p[1]);
        EXPECT_EQ(c.GetPoint(-3.0f), p[1]);
        EXPECT_EQ(c.GetPoint(7.0f), c.GetPoint(1.0f));
        EXPECT_TRUE(VecNear(c.GetPoint(1.0f), p[2], 1e-5));
    }
}

TEST(Curve, ScalarsAndColoursPerComponent)
{
    const CatmullRomCurve<float> f(1.0f, 2.0f, 4.0f, 8.0f);
    EXPECT_NEAR(f.GetPoint(0.3f), CatmullRom(1, 2, 4, 8, 0.3), 1e-5);

    const Color c0(0, 0.1f, 0.2f, 1), c1(0.5f, 0.5f, 0.5f, 1), c2(1, 0, 1, 0.5f), c3(0.2f, 0.2f, 0.2f, 0);
    const CatmullRomCurve<Color> c(c0, c1, c2, c3);
    const Color got = c.GetPoint(0.6f);
    EXPECT_NEAR(got.r, CatmullRom(0, 0.5, 1, 0.2, 0.6), 1e-5);
    EXPECT_NEAR(got.g, CatmullRom(0.1, 0.5, 0, 0.2, 0.6), 1e-5);
    EXPECT_NEAR(got.b, CatmullRom(0.2, 0.5, 1, 0.2, 0.6), 1e-5);
    EXPECT_NEAR(got.a, CatmullRom(1, 1, 0.5, 0, 0.6), 1e-5);
}

TEST(Curve, IntegersAndBooleansTruncateTheirCoefficients)
{
    // Evenly spaced points: k = (0, 10, 0, 0) + 10, exact; 15.5 truncates to 15.
    EXPECT_EQ(CatmullRomCurve<int>(0, 10, 20, 30).GetPoint(0.55f), 15);
    // Points 0, 1, 0, 0: k3 = 1.5 -> 1, k2 = -2.5 -> -2, k1 = 0, k0 = 1.
    const CatmullRomCurve<int> bump(0, 1, 0, 0);
    EXPECT_EQ(bump.mValue[3], 1);
    EXPECT_EQ(bump.mValue[2], -2);
    EXPECT_EQ(bump.GetPoint(1.0f), 0);  // 1 - 2 + 0 + 1
    EXPECT_EQ(bump.GetPoint(0.5f), 0);  // 0.125 - 0.5 + 1 = 0.625
    // Out of int range: saturates instead of an undefined conversion.
    EXPECT_EQ(CatmullRomCurve<int>(0, 0x7FFFFFFF, -0x7FFFFFFF, 0).mValue[3], 0x7FFFFFFF);

    // Points false, true, false, false: coefficients 1.5, -2.5, 0, 1 -> true, true, false, true.
    const CatmullRomCurve<bool> b(false, true, false, false);
    EXPECT_TRUE(b.mValue[3] && b.mValue[2] && !b.mValue[1] && b.mValue[0]);
    EXPECT_TRUE(b.GetPoint(0.7f));
    EXPECT_FALSE(CatmullRomCurve<bool>(false, false, false, false).GetPoint(0.5f));
}

TEST(Curve, OtherTypesKeepTheirControlPoints)
{
    const CatmullRomCurve<std::string> s("a", "b", "c", "d");
    EXPECT_EQ(s.mValue[0], "a");
    EXPECT_EQ(s.mValue[1], "b");
    EXPECT_EQ(s.mValue[2], "c");
    EXPECT_EQ(s.mValue[3], "d");
    const Curve<std::string> empty;
    EXPECT_TRUE(empty.mValue[2].empty());
}

TEST(Curve, RotationsFollowTheSplineOfTheirAngles)
{
    // Rotations about one axis: slerp blends the angle linearly, so the slerp
    // pyramid must give the rotation by the Catmull-Rom spline of the angles.
    const Vector3 axis(0.3f, -0.5f, 0.8f);
    const double angles[4] = {-0.4, 0.3, 0.5, 1.4};
    Quaternion q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = Quaternion(axis, float(angles[i]));
    const CatmullRomCurve<Quaternion> c(q[0], q[1], q[2], q[3]);
    for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
        const double a = CatmullRom(angles[0], angles[1], angles[2], angles[3], t);
        EXPECT_TRUE(SameRotation(c.GetPoint(t), Quaternion(axis, float(a)), 1e-3)) << t;
    }
    EXPECT_EQ(c.GetPoint(-1.0f), c.GetPoint(0.0f));
    EXPECT_EQ(c.GetPoint(2.0f), c.GetPoint(1.0f));

    // Any four rotations: the ends are p1 and p2.
    Rng rng(22);
    for (int n = 0; n < 100; ++n) {
        const CatmullRomCurve<Quaternion> r(rng.Rotation(), rng.Rotation(), rng.Rotation(), rng.Rotation());
        EXPECT_TRUE(SameRotation(r.GetPoint(0.0f), r.mValue[1], 1e-3)) << n;
        EXPECT_TRUE(SameRotation(r.GetPoint(1.0f), r.mValue[2], 1e-3)) << n;
    }

    // Until set up it holds identities.
    EXPECT_EQ(CatmullRomCurve<Quaternion>().GetPoint(0.4f), Quaternion::kIdentity);
}

TEST(Curve, TransformsEvaluateRotationAndTranslationAtOneTime)
{
    Rng rng(23);
    Transform p[4];
    for (Transform& t : p)
        t = Transform(rng.Rotation(), rng.Vec(5));
    const CatmullRomCurve<Transform> c(p[0], p[1], p[2], p[3]);
    const CatmullRomCurve<Quaternion> rot(p[0].mRot, p[1].mRot, p[2].mRot, p[3].mRot);
    const CatmullRomCurve<Vector3> pos(p[0].mTrans, p[1].mTrans, p[2].mTrans, p[3].mTrans);
    for (float t : {0.0f, 0.35f, 1.0f}) {
        const Transform got = c.GetPoint(t);
        EXPECT_EQ(got.mRot, rot.GetPoint(t));
        EXPECT_EQ(got.mTrans, pos.GetPoint(t));
    }
}
