/*
 * Converts vectors to polar form and back; mR is the length, and the angles come from the unit
 * direction.
 */
#include "core/math/Polar.h"

Polar::Polar(const Vector3& v)
{
    Vector3 n = v;
    mR = n.Normalize(1.0f);
    mTheta = atan2f(n.x, n.z);
    mPhi = -asinf(n.y);
}

Polar::operator Vector3() const
{
    const float cp = cosf(mPhi);
    return Vector3(mR * (cp * sinf(mTheta)), mR * sinf(mPhi), mR * (cp * cosf(mTheta)));
}
