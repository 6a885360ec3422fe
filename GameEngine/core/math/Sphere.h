/*
 * A plain centre-and-radius record; the default is a zero-radius sphere at the origin.
 */
#pragma once

#include "core/math/Vector.h"

class Sphere {
public:
    Vector3 mCenter;
    float mRadius;

    constexpr Sphere() : mCenter(), mRadius(0.0f) {}
    constexpr Sphere(const Vector3& center, float radius) : mCenter(center), mRadius(radius) {}
};
