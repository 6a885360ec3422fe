#include "animated_values/Curve.h"

#include "core/text/String.h"
#include "scripting/ScriptEnum.h"
#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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

// Colour channels against a numpy float32 model of the segment (tools/fixtures/curve_model.py, pasted
// verbatim and checked by tools/ci/check_fixtures.sh): exact bits, so the coefficients must be summed
// in the order P0..P3 with their zero-weight terms, and t clamped (NaN as 0).
struct CurvePointCase {
    float p0, p1, p2, p3, t;
    uint32_t bits;
};
// clang-format off
const CurvePointCase kColourCases[] = {
// curve_model.py: p0, p1, p2, p3, t, the point's float bits
    {0.3f, 0.3f, 0.3f, 0.3f, 0.0f, 0x3E99999Au},
    {0.3f, 0.3f, 0.3f, 0.3f, 0.5f, 0x3E99999Au},
    {0.3f, 0.3f, 0.3f, 0.3f, 1.0f, 0x3E99999Bu},
    {0.3f, 0.3f, 0.3f, 0.3f, -2.0f, 0x3E99999Au},
    {0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0x3F000000u},
    {0.0f, 0.0f, 1.0f, 1.0f, -3.0f, 0x00000000u},
    {0.0f, 0.0f, 1.0f, 1.0f, 7.0f, 0x3F800000u},
    {0.0f, 0.0f, 1.0f, 1.0f, 0.25f, 0x3E500000u},
    {0.1f, -0.4f, 2.5f, 7.0f, 0.25f, 0x3D466668u},
    {0.1f, -0.4f, 2.5f, 7.0f, 0.6f, 0x3F87E283u},
    {0.1f, -0.4f, 2.5f, 7.0f, 0.999f, 0x401FC360u},
    {-1000000.0f, 3.0f, -2.0f, 0.001f, 0.1f, 0x471E36CBu},
    {-1000000.0f, 3.0f, -2.0f, 0.001f, 0.9f, 0x458C9233u},
    {-1000000.0f, 3.0f, -2.0f, 0.001f, NAN, 0x40400000u},
    {5.0f, 1.0f, 0.5f, -8.0f, 0.333f, 0x3F5EBE66u},
    {5.0f, 1.0f, 0.5f, -8.0f, 0.75f, 0x3F8D8000u},
// end of curve_model.py
};
// clang-format on

static uint32_t Bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

TEST(Curve, ColourChannelsMatchTheFloat32Model)
{
    for (const CurvePointCase& c : kColourCases) {
        SCOPED_TRACE(testing::Message() << c.p0 << " " << c.p1 << " " << c.p2 << " " << c.p3 << " t " << c.t);
        // Each channel its own case, so a channel mixed up with another shows.
        const CatmullRomCurve<Color> curve(Color(c.p0, 0, 0, c.p0), Color(0, c.p1, 0, c.p1), Color(0, 0, c.p2, c.p2),
                                           Color(c.p3, c.p3, c.p3, c.p3));
        const CatmullRomCurve<Color> red(Color(c.p0, 0, 0, 0), Color(c.p1, 0, 0, 0), Color(c.p2, 0, 0, 0),
                                         Color(c.p3, 0, 0, 0));
        EXPECT_EQ(Bits(red.GetPoint(c.t).r), c.bits);
        EXPECT_EQ(Bits(curve.GetPoint(c.t).a), c.bits);
        EXPECT_EQ(Bits(CatmullRomCurve<float>(c.p0, c.p1, c.p2, c.p3).GetPoint(c.t)), c.bits);
    }
    // A default curve holds opaque black.
    EXPECT_EQ(Curve<Color>().mValue[2], Color(0, 0, 0, 1));
}

TEST(Curve, ZeroWeightTermsCarryInfinitiesIntoNaN)
{
    const float inf = INFINITY;
    struct Case {
        int point;    // which control point is infinite
        bool nan[4];  // K3, K2, K1, K0
    };
    for (const Case& c : {Case{0, {false, false, false, true}}, Case{1, {false, false, true, false}},
                          Case{2, {false, false, false, true}}, Case{3, {false, false, true, true}}}) {
        float p[4] = {1, 2, 3, 4};
        p[c.point] = inf;
        const CatmullRomCurve<float> curve(p[0], p[1], p[2], p[3]);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::isnan(curve.mValue[k]), c.nan[k]) << "point " << c.point << " K" << 3 - k;
    }
}

TEST(Curve, IntegersAndBooleansTruncateTheirCoefficients)
{
    // 0, 0, 3, 3: K3..K0 = -3, 4.5, 1.5, 0 truncated to -3, 4, 1, 0; t = 0.5 gives 1.125 -> 1.
    const CatmullRomCurve<int> ramp(0, 0, 3, 3);
    EXPECT_EQ(ramp.mValue[0], -3);
    EXPECT_EQ(ramp.mValue[1], 4);
    EXPECT_EQ(ramp.mValue[2], 1);
    EXPECT_EQ(ramp.mValue[3], 0);
    EXPECT_EQ(ramp.GetPoint(0.5f), 1);
    EXPECT_EQ(CatmullRomCurve<int>(0, 10, 20, 30).GetPoint(0.55f), 15);
    // Out of int range: saturates instead of an undefined conversion (kept from the core curve).
    EXPECT_EQ(CatmullRomCurve<int>(0, 0x7FFFFFFF, -0x7FFFFFFF, 0).mValue[0], 0x7FFFFFFF);

    // false, true, true, false: K0 = P1 is true, so t = 0 gives true.
    const CatmullRomCurve<bool> b(false, true, true, false);
    EXPECT_TRUE(b.GetPoint(0.0f));
    EXPECT_FALSE(CatmullRomCurve<bool>(false, false, false, false).GetPoint(0.5f));
}

TEST(Curve, SwitchedAndHandleForms)
{
    const CatmullRomCurve<String> s("a", "b", "c", "d");
    EXPECT_EQ(s.mValue[0], "a");
    EXPECT_EQ(s.mValue[3], "d");
    struct Case {
        float t;
        const char* expected;
    };
    // Compared unclamped: past 1 stays on P2, below 0 on P1.
    for (const Case& c : {Case{0.4999f, "b"}, Case{0.5f, "c"}, Case{3.0f, "c"}, Case{-1.0f, "b"}})
        EXPECT_EQ(s.GetPoint(c.t), c.expected) << c.t;
    ScriptEnum e0, e1, e2, e3;
    e1.mCurValue = "one";
    e2.mCurValue = "two";
    EXPECT_EQ(CatmullRomCurve<ScriptEnum>(e0, e1, e2, e3).GetPoint(0.7f).mCurValue, "two");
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
