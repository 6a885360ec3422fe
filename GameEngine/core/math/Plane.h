#pragma once
// The points p with Dot(mNormal, p) + mD = 0.

#include "core/math/Transform.h"
#include "core/math/Vector.h"

class Plane {
public:
    Vector3 mNormal;
    float mD;

    constexpr Plane() : mNormal(), mD(0.0f) {}
    constexpr Plane(const Vector3& normal, float d) : mNormal(normal), mD(d) {}
    // Through three points, normal (p1 - p0) x (p2 - p0) of unit length (a
    // degenerate triangle leaves it as the cross product gives it).
    Plane(const Vector3& p0, const Vector3& p1, const Vector3& p2);

    // Signed value of the plane equation at p.
    float Distance(const Vector3& p) const { return Dot(mNormal, p) + mD; }

    // Moves the plane with the transform.
    void TransformBy(const Transform& t);

    // The whole line through origin along dir, behind the origin too; false
    // (hit untouched) when dir runs parallel to the plane.
    bool RayIntersect(const Vector3& origin, const Vector3& dir, Vector3& hit) const;
};
