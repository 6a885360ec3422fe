/*
 * Builds planes through three points, moves them by rigid transforms and intersects lines with
 * them, all kept in the form Dot(mNormal, p) + mD = 0.
 */
#include "core/math/Plane.h"

Plane::Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    mNormal = Cross(p1 - p0, p2 - p0);
    mNormal.Normalize(1.0f);
    mD = -Dot(mNormal, p0);
}

void Plane::TransformBy(const Transform& t)
{
    // The foot point -mD * mNormal lies on the plane only when the normal is unit length; it is
    // carried along, and mD is recomputed against the rotated normal.
    const Vector3 point = (mNormal * -mD) * t;
    mNormal = mNormal * t.mRot;
    mD = -Dot(mNormal, point);
}

bool Plane::RayIntersect(const Vector3& origin, const Vector3& dir, Vector3& hit) const
{
    const float k = Dot(mNormal, dir);
    if (k == 0.0f)
        return false;
    hit = origin - dir * ((Dot(mNormal, origin) + mD) / k);
    return true;
}
