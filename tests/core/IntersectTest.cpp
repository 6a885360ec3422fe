/*
 * Tests the geometry helpers against hand-worked cases and seeded random samples. It covers
 * oriented box overlap and containment, point-in-triangle, nearest points on segments and lines,
 * and Plane construction, transformation and line intersection. Random cases are checked against
 * brute-force references computed in double. Those references drop samples too close to a boundary
 * to judge in float.
 */
#include "core/math/Intersect.h"
#include "core/math/Plane.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace zqtest;

namespace {

// A 2-unit cube centred on its own origin; most worked cases place two copies of it.
const BoundingBox kUnitBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));

// Builds a placement from a translation and an optional rotation, which defaults to none.
Transform At(float x, float y, float z, const Quaternion& q = Quaternion::kIdentity)
{
    return Transform(q, Vector3(x, y, z));
}

// Reference for the overlap test, by brute force in double: project the eight
// placed corners of both boxes on each of the 15 candidate axes and measure the
// widest gap between the two intervals (negative: the boxes overlap on all axes).
double SeparationGap(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb)
{
    // Both boxes' corners are moved into world space by their transforms, then widened to double
    // so the reference carries no float rounding.
    Vector3 ca[8], cb[8];
    a.GetCorners(ca);
    b.GetCorners(cb);
    DVec wa[8], wb[8];
    for (int i = 0; i < 8; ++i) {
        const Vector3 pa = ca[i] * ta, pb = cb[i] * tb;
        wa[i] = {pa.x, pa.y, pa.z};
        wb[i] = {pb.x, pb.y, pb.z};
    }
    auto sub = [](const DVec& p, const DVec& q) { return DVec{p.x - q.x, p.y - q.y, p.z - q.z}; };
    auto cross = [](const DVec& p, const DVec& q) {
        return DVec{p.y * q.z - p.z * q.y, p.z * q.x - p.x * q.z, p.x * q.y - p.y * q.x};
    };
    auto dot = [](const DVec& p, const DVec& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    // Edge directions from the corner order: 4-0 is x, 3-0 is y, 1-0 is z.
    const DVec ea[3] = {sub(wa[4], wa[0]), sub(wa[3], wa[0]), sub(wa[1], wa[0])};
    const DVec eb[3] = {sub(wb[4], wb[0]), sub(wb[3], wb[0]), sub(wb[1], wb[0])};
    // The separating-axis candidates are each box's three edge directions plus the nine pairwise
    // cross products: 3 + 3 + 9 = 15.
    DVec axes[15];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        axes[n++] = ea[i];
        axes[n++] = eb[i];
        for (int j = 0; j < 3; ++j)
            axes[n++] = cross(ea[i], eb[j]);
    }
    // Starts far below any real gap, so the first valid axis always replaces it.
    double widest = -1e30;
    for (const DVec& axis : axes) {
        const double len = std::sqrt(dot(axis, axis));
        // Parallel edges give a near-zero cross product; such an axis has no direction and cannot
        // separate, so it is skipped.
        if (len < 1e-6)
            continue;
        double amin = 1e30, amax = -1e30, bmin = 1e30, bmax = -1e30;
        for (int i = 0; i < 8; ++i) {
            const double pa = dot(wa[i], axis) / len, pb = dot(wb[i], axis) / len;
            amin = std::min(amin, pa);
            amax = std::max(amax, pa);
            bmin = std::min(bmin, pb);
            bmax = std::max(bmax, pb);
        }
        // A positive value means the intervals are disjoint on this axis. Example: unit cubes at x
        // = 0 and x = 2.1 project to [-1, 1] and [1.1, 3.1], so bmin - amax = 0.1.
        widest = std::max(widest, std::max(bmin - amax, amin - bmax));
    }
    return widest;
}

}  // namespace

TEST(IsOverlapping, WorkedCases)
{
    // Shared by the turned cases: a quarter-pi turn about the up axis.
    const Quaternion turn45(Vector3::Up, float(kPi / 4));
    struct Case {
        const char* what;
        BoundingBox a;
        Transform ta;
        BoundingBox b;
        Transform tb;
        bool overlap;
    };
    // Faces that exactly touch count as overlapping; the first separation tried is only 0.001
    // beyond that.
    const Case cases[] = {
        {"same place", kUnitBox, At(0, 0, 0), kUnitBox, At(0, 0, 0), true},
        {"touching faces", kUnitBox, At(0, 0, 0), kUnitBox, At(2.0f, 0, 0), true},
        {"just apart", kUnitBox, At(0, 0, 0), kUnitBox, At(2.001f, 0, 0), false},
        // A corner of the turned cube reaches 1 + sqrt(2) = 2.414 along x.
        {"turned, corner in", kUnitBox, At(0, 0, 0), kUnitBox, At(2.40f, 0, 0, turn45), true},
        {"turned, corner out", kUnitBox, At(0, 0, 0), kUnitBox, At(2.43f, 0, 0, turn45), false},
        {"diagonal, apart", kUnitBox, At(0, 0, 0), kUnitBox, At(2.1f, 2.1f, 0), false},
        // Box offset from its origin: b sits inside a although both the mMin
        // and mMax corners of a lie nearer a's origin than b's placement.
        {"inside an offset box", BoundingBox(Vector3(0, -10, -1), Vector3(10, 0, 1)), At(0, 0, 0),
         BoundingBox(Vector3(-0.1f, -0.1f, -0.1f), Vector3(0.1f, 0.1f, 0.1f)), At(9, -9, 0), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsOverlapping(c.a, c.ta, c.b, c.tb), c.overlap) << c.what;
        // Overlap is symmetric, so every case is also checked with the two boxes exchanged.
        EXPECT_EQ(IsOverlapping(c.b, c.tb, c.a, c.ta), c.overlap) << c.what << " (swapped)";
    }
}

TEST(IsOverlapping, AgreesWithBruteForceProjection)
{
    Rng rng(31);
    int overlaps = 0, separations = 0;
    for (int n = 0; n < 4000; ++n) {
        auto randomBox = [&rng]() {
            const Vector3 lo = rng.Vec(1.0f);
            // Each box gets a random corner within 1 of the origin and sides from 0.1 to 2, so
            // some boxes are thin.
            return BoundingBox(lo, lo + Vector3(rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2), rng.Uniform(0.1f, 2)));
        };
        const BoundingBox a = randomBox(), b = randomBox();
        const Transform ta(rng.Rotation(), rng.Vec(2.0f)), tb(rng.Rotation(), rng.Vec(2.0f));
        const double gap = SeparationGap(a, ta, b, tb);
        if (std::fabs(gap) < 1e-3)
            continue;  // too close to touching to call in float
        const bool expected = gap < 0;
        EXPECT_EQ(IsOverlapping(a, ta, b, tb), expected) << n << " gap " << gap;
        (expected ? overlaps : separations)++;
    }
    // The sample exercises both outcomes.
    EXPECT_GT(overlaps, 200);
    // Both thresholds guard against the sampling ranges drifting to a point where one answer
    // dominates and the test proves little.
    EXPECT_GT(separations, 200);
}

TEST(IsContaining, CornersMustAllLieInside)
{
    const Quaternion turn45(Vector3::Up, float(kPi / 4));
    const Quaternion spin(Vector3(1, 2, 3), 1.0f);
    // Half the size of kUnitBox, so it can turn freely inside it when set near the centre.
    const BoundingBox small(Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    // Rotated 45 degrees about up, this box's mMin and mMax land on the x axis
    // at +-1.697 (inside the long box) while two other corners reach z = +-1.697.
    const BoundingBox flat(Vector3(-1.2f, -0.1f, -1.2f), Vector3(1.2f, 0.1f, 1.2f));
    const BoundingBox wide(Vector3(-2, -1, -1), Vector3(2, 1, 1));
    struct Case {
        const char* what;
        BoundingBox a;
        Transform ta;
        BoundingBox b;
        Transform tb;
        bool inside;
    };
    // "itself" being contained shows the boundary counts as inside, while a 0.001 shift along any
    // one axis already puts a face outside.
    const Case cases[] = {
        {"itself", kUnitBox, At(0, 0, 0), kUnitBox, At(0, 0, 0), true},
        {"itself, both placed alike", kUnitBox, At(3, 4, 5, spin), kUnitBox, At(3, 4, 5, spin), true},
        {"itself, nudged x", kUnitBox, At(0, 0, 0), kUnitBox, At(0.001f, 0, 0), false},
        {"itself, nudged -y", kUnitBox, At(0, 0, 0), kUnitBox, At(0, -0.001f, 0), false},
        {"itself, nudged z", kUnitBox, At(0, 0, 0), kUnitBox, At(0, 0, 0.001f), false},
        {"small, turned, inside", kUnitBox, At(0, 0, 0), small, At(0.1f, 0.1f, 0.1f, spin), true},
        {"small, out past a face", kUnitBox, At(0, 0, 0), small, At(0.7f, 0, 0), false},
        {"turned corners out", wide, At(0, 0, 0), flat, At(0, 0, 0, turn45), false},
        {"same, unturned", wide, At(0, 0, 0), BoundingBox(Vector3(-1.2f, -0.1f, -0.9f), Vector3(1.2f, 0.1f, 0.9f)),
         At(0, 0, 0), true},
    };
    // Checks whether b, placed by tb, lies wholly inside a, placed by ta.
    for (const Case& c : cases)
        EXPECT_EQ(IsContaining(c.a, c.ta, c.b, c.tb), c.inside) << c.what;

    const float nan = std::nanf("");
    // A NaN in the placement makes every comparison false, and containment must then be refused
    // rather than granted.
    EXPECT_FALSE(IsContaining(kUnitBox, At(0, 0, 0), small, At(nan, 0, 0)));
}

TEST(IsPointOnTriangle, InsideEdgesAndProjection)
{
    const Vector3 a(0, 0, 0), b(4, 0, 0), c(0, 4, 0);
    struct Case {
        Vector3 p;
        bool on;
    };
    // Points above and below the triangle's plane still count, so the test judges the point's
    // projection onto that plane.
    const Case cases[] = {
        {a, true},
        {b, true},
        {c, true},  // corners
        {Vector3(2, 0, 0), true},
        {Vector3(2, 2, 0), true},  // on edges
        {Vector3(1, 1, 0), true},
        {Vector3(1, 1, 7), true},  // inside, and straight above it
        {Vector3(1, 1, -3), true},
        {Vector3(3, 3, 0), false},
        {Vector3(-0.1f, 1, 0), false},
        {Vector3(1, -0.1f, 5), false},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(IsPointOnTriangle(k.p, a, b, c), k.on) << k.p.x << "," << k.p.y << "," << k.p.z;
        // Swapping b and c reverses the normal; the answer must not depend on winding.
        EXPECT_EQ(IsPointOnTriangle(k.p, a, c, b), k.on) << "other winding";
    }
    // A degenerate triangle has no normal and lets every point through.
    EXPECT_TRUE(IsPointOnTriangle(Vector3(9, 9, 9), a, b, Vector3(8, 0, 0)));
}

TEST(NearestPoints, PointToSegmentAndLine)
{
    const Vector3 a(0, 0, 0), b(2, 0, 0);
    // Points beyond either end clamp to that endpoint; the third point projects inside the segment
    // onto the x axis.
    EXPECT_EQ(SegPointNearestPoint(a, b, Vector3(-1, 1, 0)), a);
    EXPECT_EQ(SegPointNearestPoint(a, b, Vector3(3, 1, 0)), b);
    EXPECT_EQ(SegPointNearestPoint(a, b, Vector3(0.5f, 7, -2)), Vector3(0.5f, 0, 0));
    // A segment without length is its one point.
    EXPECT_EQ(SegPointNearestPoint(b, b, Vector3(5, 5, 5)), b);

    // This is the distance to the infinite line through a and b. For (1, 3, 4) the offset from the
    // x axis is (3, 4), whose length is 5.
    EXPECT_FLOAT_EQ(PointLineDist(a, b, Vector3(0, 1, 0)), 1.0f);
    EXPECT_FLOAT_EQ(PointLineDist(a, b, Vector3(5, 1, 0)), 1.0f);  // the line is infinite
    EXPECT_FLOAT_EQ(PointLineDist(a, b, Vector3(1, 3, 4)), 5.0f);
    EXPECT_FLOAT_EQ(PointLineDist(b, b, Vector3(2, 3, 4)), 5.0f);  // through one point: distance to it
}

TEST(NearestPoints, SegmentToSegment)
{
    // Each case lists the expected nearest point on segment p and on segment q.
    struct Case {
        const char* what;
        Vector3 p0, p1, q0, q1;
        Vector3 onP, onQ;  // worked by hand
    };
    const Case cases[] = {
        {"crossing", Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0.5f, -1, 0), Vector3(0.5f, 1, 0),
         Vector3(0.5f, 0, 0), Vector3(0.5f, 0, 0)},
        {"skew", Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(1, -1, 1), Vector3(1, 1, 1), Vector3(1, 0, 0),
         Vector3(1, 0, 1)},
        {"parallel", Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0.5f, 1, 0), Vector3(3, 1, 0), Vector3(0.5f, 0, 0),
         Vector3(0.5f, 1, 0)},
        {"beyond p's end", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, -1, 1), Vector3(2, 1, 1), Vector3(1, 0, 0),
         Vector3(2, 0, 1)},
        {"beyond q's end", Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(1, 2, 1), Vector3(1, 1, 1), Vector3(1, 0, 0),
         Vector3(1, 1, 1)},
    };
    // The parallel case has a whole range of equally near pairs; the expected answer takes q's
    // start, (0.5, 1, 0), and its foot on p.
    for (const Case& c : cases) {
        Vector3 p, q;
        SegSegNearestPoints(c.p0, c.p1, c.q0, c.q1, &p, &q);
        EXPECT_TRUE(VecNear(p, c.onP, 1e-6)) << c.what;
        EXPECT_TRUE(VecNear(q, c.onQ, 1e-6)) << c.what;
        Vector3 alone;
        // The q output may be null; the p result must then match the one computed with both
        // outputs.
        SegSegNearestPoints(c.p0, c.p1, c.q0, c.q1, &alone, nullptr);
        EXPECT_EQ(alone, p) << c.what;
    }

    // Interior nearest points of random skew segments: the connecting line is
    // perpendicular to both, which a textbook check in double confirms.
    Rng rng(32);
    for (int n = 0; n < 300; ++n) {
        const Vector3 p0 = rng.Vec(5), p1 = rng.Vec(5), q0 = rng.Vec(5), q1 = rng.Vec(5);
        Vector3 p, q;
        SegSegNearestPoints(p0, p1, q0, q1, &p, &q);
        const Vector3 gap = q - p;
        // Only pairs that are interior on both segments must be mutually perpendicular; a clamped
        // end need not be.
        const bool pInside = (p - p0).Length() > 1e-3f && (p - p1).Length() > 1e-3f;
        const bool qInside = (q - q0).Length() > 1e-3f && (q - q1).Length() > 1e-3f;
        if (pInside && qInside) {
            const Vector3 u = (p1 - p0) / (p1 - p0).Length(), v = (q1 - q0) / (q1 - q0).Length();
            EXPECT_NEAR(Dot(gap, u), 0.0f, 1e-3) << n;
            EXPECT_NEAR(Dot(gap, v), 0.0f, 1e-3) << n;
        }
        // Whatever the case, both points lie on their segments.
        EXPECT_NEAR(PointLineDist(p0, p1, p), 0.0f, 1e-3) << n;
        EXPECT_NEAR(PointLineDist(q0, q1, q), 0.0f, 1e-3) << n;
    }
}

TEST(Plane, ThroughThreePoints)
{
    // The plane holds points where Dot(mNormal, p) + mD = 0. At z = 2 with normal +z this gives mD
    // = -2. Counter-clockwise order seen from +z yields +z.
    const Plane ccw(Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(0, 1, 2));
    EXPECT_EQ(ccw.mNormal, Vector3(0, 0, 1));
    EXPECT_EQ(ccw.mD, -2.0f);
    // Reversing the point order flips the normal.
    const Plane cw(Vector3(0, 0, 2), Vector3(0, 1, 2), Vector3(1, 0, 2));
    EXPECT_EQ(cw.mNormal, Vector3(0, 0, -1));

    Rng rng(33);
    for (int n = 0; n < 100; ++n) {
        const Vector3 p0 = rng.Vec(10), p1 = rng.Vec(10), p2 = rng.Vec(10);
        const Plane pl(p0, p1, p2);
        EXPECT_NEAR(pl.mNormal.Length(), 1.0f, 1e-5);
        for (const Vector3& p : {p0, p1, p2})
            EXPECT_NEAR(pl.Distance(p), 0.0f, 1e-3) << n;

        // Moving the plane moves the points on it.
        const Transform t(rng.Rotation(), rng.Vec(10));
        // The transformed plane must contain the transformed points, and keep its side: a point
        // one unit along the old normal stays one unit along the new one.
        Plane moved = pl;
        moved.TransformBy(t);
        for (const Vector3& p : {p0, p1, p2})
            EXPECT_NEAR(moved.Distance(p * t), 0.0f, 2e-3) << n;
        EXPECT_NEAR(moved.Distance((p0 + pl.mNormal) * t), 1.0f, 2e-3) << n;  // same side, same sense
    }
}

TEST(Plane, RayIntersectUsesTheWholeLine)
{
    // The floor plane is y = 0, with its normal pointing up.
    const Plane floor(Vector3(0, 1, 0), 0.0f);
    Vector3 hit(7, 7, 7);
    // A parallel direction finds no hit and must leave the output untouched.
    EXPECT_FALSE(floor.RayIntersect(Vector3(0, 5, 0), Vector3(1, 0, 0), hit));  // parallel
    EXPECT_EQ(hit, Vector3(7, 7, 7));
    EXPECT_TRUE(floor.RayIntersect(Vector3(3, 0, 4), Vector3(1, 2, 3), hit));  // starts on it
    EXPECT_EQ(hit, Vector3(3, 0, 4));
    // From (1, 2, 0) moving (1, -1, 0), y reaches 0 after 2 steps, which gives (3, 0, 0).
    EXPECT_TRUE(floor.RayIntersect(Vector3(1, 2, 0), Vector3(1, -1, 0), hit));
    EXPECT_TRUE(VecNear(hit, 3, 0, 0, 1e-6));
    // This direction climbs away from the floor, yet the whole line is used. Stepping back 2 gives
    // (-1, 0, 0), so negative parameters also hit.
    EXPECT_TRUE(floor.RayIntersect(Vector3(1, 2, 0), Vector3(1, 1, 0), hit));  // behind the origin
    EXPECT_TRUE(VecNear(hit, -1, 0, 0, 1e-6));
}
