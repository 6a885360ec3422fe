#include "core/math/Vector.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Polar.h"
#include "core/math/Quaternion.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zqtest;

TEST(Vector3, NormalizeScalesToLengthAndReturnsOldLength)
{
    struct Case {
        Vector3 in;
        float length;
        float ret;
        Vector3 out;
    };
    const Case cases[] = {
        {Vector3(3, 4, 0), 1.0f, 5.0f, Vector3(0.6f, 0.8f, 0)},
        {Vector3(0, 0, -2), 3.0f, 2.0f, Vector3(0, 0, -3)},
        {Vector3(0, 0, 0), 1.0f, 0.0f, Vector3(0, 0, 0)},
        // Below 1e-20: untouched, reported as 0.
        {Vector3(1e-21f, 0, 0), 1.0f, 0.0f, Vector3(1e-21f, 0, 0)},
    };
    for (const Case& c : cases) {
        Vector3 v = c.in;
        EXPECT_FLOAT_EQ(v.Normalize(c.length), c.ret);
        EXPECT_TRUE(VecNear(v, c.out, 1e-6)) << c.in.x << "," << c.in.y << "," << c.in.z;
    }
}

TEST(Vector3, NormalizedScalesInPlace)
{
    Vector3 v(0, 5, 0);
    Vector3& r = v.Normalized(2.0f);
    EXPECT_EQ(&r, &v);
    EXPECT_TRUE(VecNear(v, Vector3(0, 2, 0), 1e-6));
}

TEST(Vector3, NamedAxesAreRightHandedWithXToTheLeft)
{
    // With y up and z forward, up x forward points left.
    EXPECT_EQ(Cross(Vector3::Up, Vector3::Forward), Vector3::Left);
    EXPECT_EQ(Vector3::Right, -Vector3::Left);
    EXPECT_EQ(Vector3::Down, -Vector3::Up);
    EXPECT_EQ(Vector3::Backward, -Vector3::Forward);
}

TEST(SphericalNormals, PolesAndRoundTrip)
{
    EXPECT_EQ(NormalToSpherical(Vector3(0, 0, 1)), Vector2(0, 0));
    const Vector2 south = NormalToSpherical(Vector3(0, 0, -1));
    EXPECT_EQ(south.x, 0.0f);
    EXPECT_EQ(south.y, 3.14159274f);
    // Past the poles (non-unit z) clamps rather than taking acos out of range.
    EXPECT_EQ(NormalToSpherical(Vector3(0, 0, 1.5f)).y, 0.0f);

    // (cos a.x sin a.y, sin a.x sin a.y, cos a.y), written out in double here.
    const Vector3 n = SphericalToNormal(Vector2(0.5f, 1.0f));
    EXPECT_TRUE(VecNear(n, std::cos(0.5) * std::sin(1.0), std::sin(0.5) * std::sin(1.0), std::cos(1.0), 1e-7));

    Rng rng(117);
    for (int i = 0; i < 1000; ++i) {
        const Vector3 u = rng.UnitVec();
        EXPECT_TRUE(VecNear(SphericalToNormal(NormalToSpherical(u)), u, 2e-4)) << i;
    }
}

TEST(SphericalNormals, InvalidNormalGivesZeroAndIsReportedAtMostFiftyTimes)
{
    ConsoleBase* saved = ConsoleBase::pgCon;
    ConsoleBase con;
    ConsoleBase::pgCon = &con;
    con.SetLevel(3);  // the line sets its own level: 0, printed
    const float nan = std::nanf("");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 60; ++i) {
        const Vector2 r = NormalToSpherical(Vector3(i % 3 == 0 ? nan : 0, i % 3 == 1 ? nan : 0, i % 3 == 2 ? nan : 1));
        EXPECT_EQ(r, Vector2(0, 0));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "NormalToSpherical - given invalid normal\n";
    int count = 0;
    for (size_t at = err.find(line); at != std::string::npos; at = err.find(line, at + 1))
        ++count;
    EXPECT_EQ(count, 50);
    ConsoleBase::pgCon = saved;
}

TEST(QuantisedNumbers, DecompressMapsOntoTheRange)
{
    struct Case {
        uint32_t value;
        int bits;
        float a, b;
        float expected;  // hand-worked: lo + (value & mask) / mask * (hi - lo)
    };
    const Case cases[] = {
        {1023, 10, 1.0f, -1.0f, 1.0f},
        {0, 10, 1.0f, -1.0f, -1.0f},
        {0x400 | 341, 10, 0.0f, 3.0f, 1.0f},  // bits above the field are ignored
        {1, 1, 2.0f, 4.0f, 4.0f},
        {0x7FFFFFFF, 31, -5.0f, 5.0f, 5.0f},
        {0xFFFFFFFF, 32, 0.0f, 1.0f, 1.0f},  // full word
        {12345, 0, 7.0f, 9.0f, 7.0f},        // no bits: the low end
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Decompress(c.value, c.bits, c.a, c.b), c.expected) << c.value << " " << c.bits;
}

TEST(Polar, ConvertsBothWaysWithOppositeElevationSigns)
{
    const Polar p(Vector3(0, 0, 5));
    EXPECT_FLOAT_EQ(p.mR, 5.0f);
    EXPECT_FLOAT_EQ(p.mTheta, 0.0f);
    EXPECT_FLOAT_EQ(p.mPhi, 0.0f);
    const Polar side(Vector3(3, 0, 0));
    EXPECT_FLOAT_EQ(side.mTheta, float(kPi / 2));

    Rng rng(118);
    for (int i = 0; i < 200; ++i) {
        const Vector3 v = rng.Vec(10.0f);
        const Polar pv(v);
        // Polar -> vector is (0, 0, r) turned by phi about Right, then theta about Up.
        const Quaternion turn = Quaternion(Vector3::Up, pv.mTheta) * Quaternion(Vector3::Right, pv.mPhi);
        const Vector3 viaRotation = Vector3(0, 0, pv.mR) * turn;
        const Vector3 back = pv;
        EXPECT_TRUE(VecNear(back, viaRotation, 1e-4)) << i;
        EXPECT_TRUE(VecNear(back, v.x, -v.y, v.z, 1e-4)) << i;
    }
}
