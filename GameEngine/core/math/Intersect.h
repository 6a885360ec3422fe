#pragma once
// Geometric queries on points, segments, triangles and placed boxes.

#include "core/math/BoundingBox.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"

// Boxes a and b, each placed in the world by its transform, overlap (touching counts).
bool IsOverlapping(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb);
// Box b placed by tb lies inside box a placed by ta (bounds included).
bool IsContaining(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb);

// p, projected along the normal of triangle abc, falls inside it or on its edges.
bool IsPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c);
// Point of segment a-b nearest to p.
Vector3 SegPointNearestPoint(const Vector3& a, const Vector3& b, const Vector3& p);
// Distance of p from the infinite line through a and b.
float PointLineDist(const Vector3& a, const Vector3& b, const Vector3& p);
// Nearest points of segments p0-p1 (into onP) and q0-q1 (into onQ, may be null).
void SegSegNearestPoints(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3* onP,
                         Vector3* onQ);
