/*
 * Checks Transform, a rotation plus a translation: how * and / map points, that parent * local
 * applies local first, and the inverse and division identities on 500 transforms from a seeded
 * Rng. SameTransform compares the rotation first and then the translation.
 */
#include "core/math/Transform.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

using namespace zqtest;

namespace {

Transform RandomTransform(Rng& rng) { return Transform(rng.Rotation(), rng.Vec(20.0f)); }

::testing::AssertionResult SameTransform(const Transform& got, const Transform& e, double tol)
{
    ::testing::AssertionResult r = SameRotation(got.mRot, e.mRot, tol);
    if (!r)
        return r;
    // Translations come from rng.Vec(20.0f), so their tolerance is twenty times the rotation's.
    return VecNear(got.mTrans, e.mTrans, tol * 20);
}

}  // namespace

TEST(Transform, CarriesPointsRotationFirst)
{
    // (1, 0, 0) a quarter turn about up is (0, 0, -1); then moved by (0, 0, 5).
    const Transform t(Quaternion(Vector3::Up, float(kPi / 2)), Vector3(0, 0, 5));
    EXPECT_TRUE(VecNear(Vector3(1, 0, 0) * t, 0, 0, 4, 1e-6));
    // Division undoes the transform: (0, 0, 4) minus (0, 0, 5) is (0, 0, -1), which turns back to
    // (1, 0, 0).
    EXPECT_TRUE(VecNear(Vector3(0, 0, 4) / t, 1, 0, 0, 1e-6));
    EXPECT_TRUE(VecNear(Vector3(3, 4, 5) * Transform::kIdentity, 3, 4, 5, 0));
}

TEST(Transform, RandomizedIdentities)
{
    Rng rng(11);
    for (int n = 0; n < 500; ++n) {
        const Transform parent = RandomTransform(rng), local = RandomTransform(rng);
        const Vector3 v = rng.Vec(10.0f);

        // parent * local = world: the local transform acts first.
        EXPECT_TRUE(VecNear(v * (parent * local), (v * local) * parent, 1e-4)) << n;
        Transform acc = parent;
        acc *= local;
        // *= must match the binary operator exactly, not just within tolerance.
        EXPECT_EQ(acc, parent * local);

        // Inverses.
        EXPECT_TRUE(SameTransform(parent * ~parent, Transform::kIdentity, 1e-5)) << n;
        EXPECT_TRUE(SameTransform(~parent * parent, Transform::kIdentity, 1e-5)) << n;
        EXPECT_TRUE(SameTransform(~~parent, parent, 1e-6)) << n;
        EXPECT_TRUE(VecNear(v / parent, v * ~parent, 1e-4)) << n;
        EXPECT_TRUE(VecNear((v * parent) / parent, v, 1e-4)) << n;

        // a / b is a in b's frame: (a * b) / a = b and b * (a / b) = a.
        EXPECT_TRUE(SameTransform((parent * local) / parent, local, 1e-4)) << n;
        EXPECT_TRUE(SameTransform(local * (parent / local), parent, 1e-4)) << n;
    }
}
