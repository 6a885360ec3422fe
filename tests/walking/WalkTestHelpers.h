#pragma once
// Shared by the walk-box tests.

#include "core/math/Vector.h"

#include <gtest/gtest.h>

namespace walktest {

inline void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace walktest
