/*
 * Answers queries on an axis-aligned box held as mMin and mMax. Outcode tags a point with one bit
 * per face plane it lies beyond, and the line and triangle tests use those codes to accept or
 * reject early. Only then do they call LineIntersection, which, through CrossFace, solves each
 * selected face plane and checks that the crossing lies on that face. CollideWithTriangle adds a
 * last test of the four main diagonals against the triangle's plane. OctreeNode::GetOctantBounds
 * splits a node's box at its centre.
 */
#include "core/math/BoundingBox.h"

#include "core/math/Intersect.h"
#include "core/math/Plane.h"

void BoundingBox::GetCorners(Vector3* c) const
{
    // Corners 0 to 3 lie at mMin.x and corners 4 to 7 at mMax.x, with each group going round the
    // same y and z order.
    c[0] = Vector3(mMin.x, mMin.y, mMin.z);
    c[1] = Vector3(mMin.x, mMin.y, mMax.z);
    c[2] = Vector3(mMin.x, mMax.y, mMax.z);
    c[3] = Vector3(mMin.x, mMax.y, mMin.z);
    c[4] = Vector3(mMax.x, mMin.y, mMin.z);
    c[5] = Vector3(mMax.x, mMin.y, mMax.z);
    c[6] = Vector3(mMax.x, mMax.y, mMax.z);
    c[7] = Vector3(mMax.x, mMax.y, mMin.z);
}

void BoundingBox::XForm(const Transform& t, BoundingBox& out) const
{
    const Vector3 lo = mMin * t;
    const Vector3 hi = mMax * t;
    out.mMin = lo;
    out.mMax = hi;
}

Vector3 BoundingBox::GetFaceCenter(eFace face) const
{
    const Vector3 mid = (mMin + mMax) * 0.5f;
    switch (face) {
    case eFaceTop:
        return Vector3(mid.x, mMax.y, mid.z);
    case eFaceBottom:
        return Vector3(mid.x, mMin.y, mid.z);
    // Left answers the face at mMax.x and Right the one at mMin.x; eFaceFront and any other value
    // fall to the default at mMax.z.
    case eFaceLeft:
        return Vector3(mMax.x, mid.y, mid.z);
    case eFaceRight:
        return Vector3(mMin.x, mid.y, mid.z);
    case eFaceBack:
        return Vector3(mid.x, mid.y, mMin.z);
    default:
        return Vector3(mid.x, mid.y, mMax.z);
    }
}

void BoundingBox::TranslateFace(eFace face, const Vector3& v)
{
    // Only the named face moves, by the matching component of v; other values leave the box as it
    // was.
    switch (face) {
    case eFaceTop:
        mMax.y += v.y;
        break;
    case eFaceBottom:
        mMin.y += v.y;
        break;
    case eFaceLeft:
        mMax.x += v.x;
        break;
    case eFaceRight:
        mMin.x += v.x;
        break;
    case eFaceFront:
        mMax.z += v.z;
        break;
    case eFaceBack:
        mMin.z += v.z;
        break;
    default:
        break;
    }
}

BoundingBox::eFace BoundingBox::CycleEdges(eFace face, bool forward)
{
    static const eFace kCycle[6] = {eFaceTop, eFaceFront, eFaceRight, eFaceBack, eFaceLeft, eFaceBottom};
    for (int i = 0; i < 6; ++i) {
        if (kCycle[i] == face)
            return kCycle[forward ? (i + 1) % 6 : (i + 5) % 6];
    }
    return eFaceNone;
}

int BoundingBox::Outcode(const Vector3& p) const
{
    // Bits: 4 and 8 are below and above x, 2 and 1 below and above y, 16 and 32 below and above z;
    // 0 means inside or on the box.
    int code = 0;
    if (p.x < mMin.x)
        code |= 4;
    else if (p.x > mMax.x)
        code |= 8;
    if (p.y < mMin.y)
        code |= 2;
    else if (p.y > mMax.y)
        code |= 1;
    if (p.z < mMin.z)
        code |= 16;
    else if (p.z > mMax.z)
        code |= 32;
    return code;
}

namespace {

// One face plane of the box: the axis it cuts and the outcode bit that selects it.
struct FacePlane {
    int mBit;
    int mAxis;
    bool mbMax;
};

// Test order of the planes.
const FacePlane kFacePlanes[6] = {
    {4, 0, false}, {8, 0, true}, {2, 1, false}, {1, 1, true}, {16, 2, false}, {32, 2, true},
};

inline float Axis(const Vector3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

inline bool Within(float v, float lo, float hi) { return v >= lo && v <= hi; }

// The crossing of the line a + s d with one face plane; true when it lies on the face.
bool CrossFace(const BoundingBox& box, const FacePlane& f, const Vector3& a, const Vector3& d, Vector3& point, float& s)
{
    const float plane = Axis(f.mbMax ? box.mMax : box.mMin, f.mAxis);
    // Solves a + s d on the plane's axis for s; point is where the line meets that plane.
    s = (1.0f / Axis(d, f.mAxis)) * (plane - Axis(a, f.mAxis));
    point = a + d * s;
    // u and v are the two other axes, on which the crossing must lie within the box.
    const int u = (f.mAxis + 1) % 3, v = (f.mAxis + 2) % 3;
    return Within(Axis(point, u), Axis(box.mMin, u), Axis(box.mMax, u)) &&
           Within(Axis(point, v), Axis(box.mMin, v), Axis(box.mMax, v));
}

}  // namespace

bool BoundingBox::LineIntersection(const Vector3& a, const Vector3& b, int mask) const
{
    const Vector3 d = b - a;
    for (const FacePlane& f : kFacePlanes) {
        if (!(mask & f.mBit))
            continue;
        Vector3 p;
        float s;
        if (CrossFace(*this, f, a, d, p, s))
            return true;
    }
    return false;
}

bool BoundingBox::LineIntersection(const Vector3& a, const Vector3& b, int mask, Vector3& point, float& t) const
{
    const Vector3 d = b - a;
    // Starting above 1 lets any crossing between a and b win, and keeping the smallest s gives the
    // one nearest a. Example: a = (-2,0,0) and b = (2,0,0) against a box from -1 to 1 cross x = -1
    // at s 0.25 and x = 1 at s 0.75, so t is 0.25.
    float best = 2.0f;
    bool found = false;
    for (const FacePlane& f : kFacePlanes) {
        if (!(mask & f.mBit))
            continue;
        Vector3 p;
        float s;
        if (CrossFace(*this, f, a, d, p, s) && s < best) {
            best = s;
            point = p;
            found = true;
        }
    }
    if (found)
        t = best;
    return found;
}

bool BoundingBox::CollideWithLine(const Vector3& a, const Vector3& b) const
{
    const int ca = Outcode(a);
    if (ca == 0)
        return true;
    const int cb = Outcode(b);
    if (cb == 0)
        return true;
    // Both ends beyond one face plane means the segment cannot reach the box. Otherwise ca ^ cb
    // names the planes that the segment crosses.
    if (ca & cb)
        return false;
    return LineIntersection(a, b, ca ^ cb);
}

bool BoundingBox::CollideWithLine(const Vector3& a, const Vector3& b, float* t) const
{
    return CollideWithLine(a, b, t, nullptr);
}

bool BoundingBox::CollideWithLine(const Vector3& a, const Vector3& b, float* t, Vector3* point) const
{
    const int ca = Outcode(a);
    if (ca == 0) {
        // An end inside answers at once: t 0 with point a, or t 1 with point b.
        if (t)
            *t = 0.0f;
        if (point)
            *point = a;
        return true;
    }
    const int cb = Outcode(b);
    if (cb == 0) {
        if (t)
            *t = 1.0f;
        if (point)
            *point = b;
        return true;
    }
    if (ca & cb)
        return false;
    Vector3 p;
    float s;
    if (!LineIntersection(a, b, ca ^ cb, p, s))
        return false;
    if (t)
        *t = s;
    if (point)
        *point = p;
    return true;
}

bool BoundingBox::CollideWithTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) const
{
    const int c0 = Outcode(p0), c1 = Outcode(p1), c2 = Outcode(p2);
    // All three corners beyond one face plane rule the triangle out; a corner inside rules it in.
    if (c0 & c1 & c2)
        return false;
    if (c0 == 0 || c1 == 0 || c2 == 0)
        return true;
    if (LineIntersection(p0, p1, c0 ^ c1) || LineIntersection(p1, p2, c1 ^ c2) || LineIntersection(p2, p0, c0 ^ c2))
        return true;

    // No corner inside and no edge through a face: the triangle can still cut
    // the box through its middle, which one of the main diagonals then crosses.
    const Plane plane(p0, p1, p2);
    const Vector3 diagonals[4][2] = {
        {Vector3(mMin.x, mMin.y, mMin.z), Vector3(mMax.x, mMax.y, mMax.z)},
        {Vector3(mMin.x, mMin.y, mMax.z), Vector3(mMax.x, mMax.y, mMin.z)},
        {Vector3(mMin.x, mMax.y, mMin.z), Vector3(mMax.x, mMin.y, mMax.z)},
        {Vector3(mMin.x, mMax.y, mMax.z), Vector3(mMax.x, mMin.y, mMin.z)},
    };
    for (const auto& diag : diagonals) {
        const float u = plane.Distance(diag[0]);
        const float w = plane.Distance(diag[1]);
        // Opposite signs put the diagonal's ends on either side of the plane, and u / (u - w) is
        // where it crosses: u 1 and w -3 give 0.25 of the way.
        if ((u >= 0.0f) != (w >= 0.0f)) {
            const Vector3 hit = diag[0] + (diag[1] - diag[0]) * (u / (u - w));
            if (IsPointOnTriangle(hit, p0, p1, p2))
                return true;
        }
    }
    return false;
}

BoundingBox OctreeNode::GetOctantBounds(int octant) const
{
    // Bit 4 picks x, 2 y, 1 z; a set bit takes the low half of that axis.
    static constexpr float Vector3::*kAxes[] = {&Vector3::x, &Vector3::y, &Vector3::z};
    const Vector3 c = (mBounds.mMin + mBounds.mMax) * 0.5f;
    BoundingBox r;
    for (int i = 0; i < 3; ++i) {
        float Vector3::*axis = kAxes[i];
        // Example: octant 5 (4 | 1) takes the low x and z halves and the high y half.
        const bool low = (octant & (4 >> i)) != 0;
        r.mMin.*axis = low ? mBounds.mMin.*axis : c.*axis;
        r.mMax.*axis = low ? c.*axis : mBounds.mMax.*axis;
    }
    return r;
}
