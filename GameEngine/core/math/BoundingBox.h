#pragma once
// Axis-aligned box in the local frame of whatever it bounds.

#include "core/math/Transform.h"
#include "core/math/Vector.h"

class BoundingBox {
public:
    // One bit per face.  x grows to the left, z forward.
    // Any int is a value of it (a number that names no face selects the front face's centre and moves nothing).
    enum eFace : int {
        eFaceNone = 0,
        eFaceTop = 1,     // mMax.y
        eFaceBottom = 2,  // mMin.y
        eFaceLeft = 4,    // mMax.x
        eFaceRight = 8,   // mMin.x
        eFaceFront = 16,  // mMax.z
        eFaceBack = 32,   // mMin.z
    };

    Vector3 mMin;
    Vector3 mMax;

    constexpr BoundingBox() : mMin(), mMax() {}
    constexpr BoundingBox(const Vector3& vmin, const Vector3& vmax) : mMin(vmin), mMax(vmax) {}

    bool operator==(const BoundingBox& b) const { return mMin == b.mMin && mMax == b.mMax; }

    // Corners 0..7: (min x, min y, min z), (min, min, max), (min, max, max), (min, max, min),
    // then the same four with max x.
    void GetCorners(Vector3* corners) const;
    // Carries only mMin and mMax through t; under a rotation the result is the
    // box those two images span, and its mMin need not lie below its mMax.
    void XForm(const Transform& t, BoundingBox& out) const;

    // Any value other than 1, 2, 4, 8 and 32 is taken as the front face.
    Vector3 GetFaceCenter(eFace face) const;
    // Moves one face by the matching component of v; other values change nothing.
    void TranslateFace(eFace face, const Vector3& v);
    // Next face of the cycle 1, 16, 8, 32, 4, 2 (reversed when !forward); 0 for other values.
    static eFace CycleEdges(eFace face, bool forward);

    // Segment a-b against the box; t of the first contact (0 at a, 1 at b) and its point.
    bool CollideWithLine(const Vector3& a, const Vector3& b) const;
    bool CollideWithLine(const Vector3& a, const Vector3& b, float* t) const;
    bool CollideWithLine(const Vector3& a, const Vector3& b, float* t, Vector3* point) const;

    // The line through a and b against the face planes an outcode mask selects.
    // The first form stops at the first crossing inside the face; the second
    // keeps the nearest one and writes point and t only when there is one.
    bool LineIntersection(const Vector3& a, const Vector3& b, int mask) const;
    bool LineIntersection(const Vector3& a, const Vector3& b, int mask, Vector3& point, float& t) const;

    bool CollideWithTriangle(const Vector3& p0, const Vector3& p1, const Vector3& p2) const;

    // 4 x below, 8 x above, 2 y below, 1 y above, 16 z below, 32 z above; 0 inside or on the box.
    int Outcode(const Vector3& p) const;
};

// A node of a box tree; offers the bounds of its eight octants.
class OctreeNode {
public:
    BoundingBox mBounds;

    // The eighth between the centre and the corner the octant's bits pick:
    // a clear bit takes the high side (4 x, 2 y, 1 z); octant 0 is the high corner.
    BoundingBox GetOctantBounds(int octant) const;
};
