// Where a point lies on the walk boxes, and switching triangles on and off.

#include "core/debug/ConsoleBase.h"
#include "core/math/BoundingBox.h"
#include "core/math/Intersect.h"
#include "core/math/Plane.h"
#include "walking/WalkBoxes.h"

#include <cfloat>
#include <cmath>

namespace {

// A point counts as inside an edge while the edge test in GetPointOnTri comes out at least minus
// this, so a point over an edge only by rounding still counts as on it.
constexpr float kEdgeTolerance = 1e-5f;
// A candidate this close to where the line crosses the triangle's plane counts as lying on the
// triangle, and the search stops there.
constexpr float kOnTriangle = 1e-5f;

}  // namespace

bool WalkBoxes::IsEligible(int tri, bool includeDisabled) const
{
    return includeDisabled || !(mTris[tri].mFlags.mFlags & (eTriDisabled | eTriBad));
}

Plane WalkBoxes::GetTriPlane(int tri) const
{
    const Tri& t = mTris[tri];
    return Plane(mVerts[t.mVerts[0]].mPos, mVerts[t.mVerts[1]].mPos, mVerts[t.mVerts[2]].mPos);
}

// With out given, the result is false only for a bad triangle, and *out is the plane point itself
// or its nearest point on an edge it lies outside of; with out null, the result is whether the
// plane point lies inside all three shrunk edges.
bool WalkBoxes::GetPointOnTri(int tri, const Vector3& point, float radius, Vector3* out) const
{
    const Tri& t = mTris[tri];
    if (t.mFlags.mFlags & eTriBad)
        return false;
    const Vector3 n = mNormals[t.mNormal];
    // Moves the point along the stored normal by its signed height above the plane through corner
    // 0, which lands it on the plane when the normal has unit length.
    const Vector3 q = point - n * (Dot(point, n) - Dot(mVerts[t.mVerts[0]].mPos, n));
    const Vector3 c[3] = {GetShrunkCorner(tri, 0, radius), GetShrunkCorner(tri, 1, radius),
                          GetShrunkCorner(tri, 2, radius)};
    bool outside = false;
    Vector3 best;
    float bestDistance = 0.0f;
    for (int k = 0; k < 3; ++k) {
        const Vector3& from = c[k];
        const Vector3& to = c[(k + 1) % 3];
        // The edge's cross product with the point's offset points along the normal for a point on
        // the triangle's side of that edge.
        if (Dot(n, Cross(to - from, q - from)) >= -kEdgeTolerance)
            continue;
        // Asked only whether the point lies inside: one edge it lies outside of answers.
        if (!out)
            return false;
        const Vector3 candidate = SegPointNearestPoint(from, to, q);
        const float distance = (candidate - q).LengthSquared();
        // A point beyond a corner is outside two edges; the nearer of their nearest points is
        // kept.
        if (!outside || distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
        outside = true;
    }
    if (!out)
        return !outside;
    *out = outside ? best : q;
    return true;
}

// Bad triangles never contain a point, so a mesh whose triangles are all bad gives -1.
int WalkBoxes::GetTriangleContainingPoint(const Vector3& point) const
{
    for (int i = 0; i < mTris.mSize; ++i)
        if (GetPointOnTri(i, point, 0.0f, nullptr))
            return i;
    return -1;
}

bool WalkBoxes::GetPointOnWalkBoxes(const Vector3& point, float radius, Vector3* out, bool includeDisabled,
                                    float height) const
{
    if (mTris.mSize == 0)
        return false;
    // With a height, the answer is a downward cast from that height above the point, with radius 0
    // and disabled triangles excluded.
    if (height != -1.0f)
        return IntersectsWalkBoxes(Vector3(point.x, point.y + height, point.z), -Vector3::Up, 0.0f, out, false, height);
    Vector3 best = point;
    bool found = false;
    for (int i = 0; i < mTris.mSize; ++i) {
        if (!IsEligible(i, includeDisabled))
            continue;
        Vector3 h;
        if (!GetTriPlane(i).RayIntersect(point, -Vector3::Up, h))
            continue;  // a vertical plane
        Vector3 q;
        if (!GetPointOnTri(i, h, radius, &q))
            continue;  // bad
        const float d = (q - h).Length();
        // True only here; otherwise *out gets the nearest candidate, or the point itself when no
        // triangle gave one.
        if (d < kOnTriangle) {
            if (out)
                *out = q;
            return true;
        }
        // Measured against this triangle's crossing of the vertical line, not the best's own: on
        // ground at several heights a far level can win over a near one.
        if (!found || d < (h - best).Length()) {
            best = q;
            found = true;
        }
    }
    if (out)
        *out = best;
    return false;
}

bool WalkBoxes::IntersectsWalkBoxes(const Vector3& origin, const Vector3& dir, float radius, Vector3* out,
                                    bool includeDisabled, float height) const
{
    if (mTris.mSize == 0)
        return false;
    // The candidate of triangle i and its distance; false when the line misses its plane, when
    // the triangle is bad (it has no point to give), or (after triangle 0) when it lies outside
    // the height band.
    auto candidate = [&](int i, Vector3& q, float& distance) {
        Vector3 h;
        if (!GetTriPlane(i).RayIntersect(origin, dir, h))
            return false;
        if (!GetPointOnTri(i, h, radius, &q))
            return false;
        if (height == -1.0f) {
            distance = (q - h).Length();
            return true;
        }
        // Whole units between the original point's height and the crossing. For example, origin.y
        // 12, height 2 and h.y 7.5 give 2.5, truncated to 2, which stays in the band; h.y 6.9
        // gives 3 and falls outside.
        const float offset = std::fabs(std::trunc(origin.y - height - h.y));
        if (offset > height) {
            distance = FLT_MAX;
            // Triangle 0 outside the band still counts as found, at a distance every later
            // candidate beats.
            return i == 0;
        }
        // In height mode, only the horizontal distance is measured.
        const float dx = q.x - h.x, dz = q.z - h.z;
        distance = sqrtf(dx * dx + dz * dz);
        return true;
    };
    Vector3 best;
    float bestDistance = 0.0f;
    // Triangle 0 is tried without the eligibility check.
    bool found = candidate(0, best, bestDistance);
    for (int i = 1; i < mTris.mSize; ++i) {
        if (!IsEligible(i, includeDisabled))
            continue;
        Vector3 q;
        float distance;
        if (!candidate(i, q, distance))
            continue;
        if (distance < kOnTriangle) {
            if (out)
                *out = q;
            return true;
        }
        if (!found || distance < bestDistance) {
            best = q;
            bestDistance = distance;
            found = true;
        }
    }
    if (!found) {
        ConsoleBase::Log(0) << "\"" << mName << "\": no walk-box triangle can place the point\n";
        return false;
    }
    if (out)
        *out = best;
    // A nearest point that does not lie on any triangle is written to *out but still answers
    // false.
    return false;
}

void WalkBoxes::EnableAllTris()
{
    for (Tri& tri : mTris)
        tri.mFlags.mFlags &= ~eTriDisabled;
}

void WalkBoxes::SetTrisIntersectingEnabled(const BoundingBox& box, const Transform& placement, bool enable)
{
    for (Tri& tri : mTris) {
        // Each vertex is taken through `/ placement` before the box test; the box itself is used
        // as given.
        const Vector3 p0 = mVerts[tri.mVerts[0]].mPos / placement;
        const Vector3 p1 = mVerts[tri.mVerts[1]].mPos / placement;
        const Vector3 p2 = mVerts[tri.mVerts[2]].mPos / placement;
        if (!box.CollideWithTriangle(p0, p1, p2))
            continue;
        if (enable)
            tri.mFlags.mFlags &= ~eTriDisabled;
        else
            tri.mFlags.mFlags |= eTriDisabled;
    }
}
