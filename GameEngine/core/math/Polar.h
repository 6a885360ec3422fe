#pragma once
// Polar coordinates: radius, angle about the up axis, elevation (radians).

#include "core/math/Vector.h"

class Polar {
public:
    float mR, mTheta, mPhi;

    constexpr Polar() : mR(0.0f), mTheta(0.0f), mPhi(0.0f) {}
    constexpr Polar(float r, float theta, float phi) : mR(r), mTheta(theta), mPhi(phi) {}
    // mPhi = -asin(y) of the unit vector, so a round trip negates y.
    explicit Polar(const Vector3& v);

    // mR * (cos mPhi sin mTheta, sin mPhi, cos mPhi cos mTheta).
    operator Vector3() const;
};
