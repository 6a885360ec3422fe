#pragma once
// Test helpers shared by the maths tests: seeded random values and references
// computed in double precision by textbook formulas, independent of the
// engine code under test.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zqtest {

constexpr double kPi = 3.14159265358979323846;

struct Rng {
    std::mt19937 mGen;
    explicit Rng(unsigned seed) : mGen(seed) {}
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(mGen); }
    // The draws are sequenced (z, y, x), so every compiler makes the same vectors from a seed: the
    // arguments of one call are evaluated in an order each compiler picks.
    Vector3 Vec(float range)
    {
        const float z = Uniform(-range, range), y = Uniform(-range, range), x = Uniform(-range, range);
        return Vector3(x, y, z);
    }
    Vector3 UnitVec()
    {
        for (;;) {
            Vector3 v = Vec(1.0f);
            const float l = v.Length();
            if (l > 0.1f && l <= 1.0f)
                return v / l;
        }
    }
    // Uniformly distributed rotation (Shoemake), built in double.
    Quaternion Rotation()
    {
        const double u1 = Uniform(0.0f, 1.0f), u2 = Uniform(0.0f, 1.0f), u3 = Uniform(0.0f, 1.0f);
        const double a = std::sqrt(1.0 - u1), b = std::sqrt(u1);
        return Quaternion(float(a * std::sin(2 * kPi * u2)), float(a * std::cos(2 * kPi * u2)),
                          float(b * std::sin(2 * kPi * u3)), float(b * std::cos(2 * kPi * u3)));
    }
};

struct DVec {
    double x, y, z;
};

// Rodrigues: v turned by angle radians about the unit axis k, right-handed.
inline DVec RotateAxisAngle(const Vector3& axis, double angle, const Vector3& v)
{
    const double n = std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z);
    const double kx = axis.x / n, ky = axis.y / n, kz = axis.z / n;
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = kx * v.x + ky * v.y + kz * v.z;
    const double cx = ky * v.z - kz * v.y, cy = kz * v.x - kx * v.z, cz = kx * v.y - ky * v.x;
    return {v.x * c + cx * s + kx * dot * (1 - c), v.y * c + cy * s + ky * dot * (1 - c),
            v.z * c + cz * s + kz * dot * (1 - c)};
}

// Angle in radians of the rotation that takes a to b (either sign of b).
inline double RotationAngleBetween(const Quaternion& a, const Quaternion& b)
{
    const double na = std::sqrt(double(a.x) * a.x + double(a.y) * a.y + double(a.z) * a.z + double(a.w) * a.w);
    const double nb = std::sqrt(double(b.x) * b.x + double(b.y) * b.y + double(b.z) * b.z + double(b.w) * b.w);
    double d = (double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z + double(a.w) * b.w) / (na * nb);
    d = std::fabs(d);
    if (d > 1.0)
        d = 1.0;
    return 2.0 * std::acos(d);
}

inline ::testing::AssertionResult VecNear(const Vector3& got, double ex, double ey, double ez, double tol)
{
    if (std::fabs(got.x - ex) <= tol && std::fabs(got.y - ey) <= tol && std::fabs(got.z - ez) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << got.x << ", " << got.y << ", " << got.z << "), expected (" << ex
                                         << ", " << ey << ", " << ez << ") within " << tol;
}
inline ::testing::AssertionResult VecNear(const Vector3& got, const Vector3& e, double tol)
{
    return VecNear(got, e.x, e.y, e.z, tol);
}
inline ::testing::AssertionResult VecNear(const Vector3& got, const DVec& e, double tol)
{
    return VecNear(got, e.x, e.y, e.z, tol);
}

// Same rotation, either sign.
inline ::testing::AssertionResult SameRotation(const Quaternion& got, const Quaternion& e, double tolRadians)
{
    const double a = RotationAngleBetween(got, e);
    if (a <= tolRadians)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rotations differ by " << a << " rad: got (" << got.x << ", " << got.y
                                         << ", " << got.z << ", " << got.w << "), expected (" << e.x << ", " << e.y
                                         << ", " << e.z << ", " << e.w << ")";
}

}  // namespace zqtest
