/*
 * Tests BoundingBox geometry against hand-worked expectations: corner order, transforming the two
 * extremes, per-face centres and moves, face cycling, segment and triangle collision, and
 * OctreeNode octant splits. Each test runs a table of cases through one method and checks every
 * result against numbers derived by hand. The collision tests share one cube, so every expected
 * hit point lies on a plane at plus or minus one.
 */
#include "core/math/BoundingBox.h"

#include "support/MathsTestHelpers.h"

#include <gtest/gtest.h>

using namespace zqtest;

namespace {
const BoundingBox kUnit(Vector3(-1, -1, -1), Vector3(1, 1, 1));
}

TEST(BoundingBox, CornersInFixedOrder)
{
    const BoundingBox b(Vector3(1, 2, 3), Vector3(4, 5, 6));
    Vector3 c[8];
    b.GetCorners(c);
    // Corners come in two groups of four, x min then x max; within each group the four run round
    // the face: (y min, z min), (y min, z max), (y max, z max), (y max, z min).
    const Vector3 expected[8] = {Vector3(1, 2, 3), Vector3(1, 2, 6), Vector3(1, 5, 6), Vector3(1, 5, 3),
                                 Vector3(4, 2, 3), Vector3(4, 2, 6), Vector3(4, 5, 6), Vector3(4, 5, 3)};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[i], expected[i]) << i;
}

TEST(BoundingBox, XFormCarriesOnlyTheTwoExtremes)
{
    // A quarter turn about up takes (x, y, z) to (z, y, -x).
    const BoundingBox b(Vector3(-1, -2, -3), Vector3(1, 2, 3));
    BoundingBox out;
    // Min (-1,-2,-3) turns to (-3,-2,1) and shifts by 10 in x to give (7,-2,1); max (1,2,3)
    // likewise gives (13,2,-1).
    b.XForm(Transform(Quaternion(Vector3::Up, float(kPi / 2)), Vector3(10, 0, 0)), out);
    EXPECT_TRUE(VecNear(out.mMin, 7, -2, 1, 1e-5));
    EXPECT_TRUE(VecNear(out.mMax, 13, 2, -1, 1e-5));  // min.z above max.z: not re-sorted
}

TEST(BoundingBox, FacesCentresMovesAndCycle)
{
    const BoundingBox b(Vector3(0, 0, 0), Vector3(2, 4, 6));
    struct Case {
        int face;
        Vector3 centre;
        BoundingBox moved;  // after TranslateFace by (1, 10, 100)
    };
    // Each face value is a single bit: 1 and 2 are y max and y min, 4 and 8 are x max and x min,
    // 16 and 32 are z max and z min. TranslateFace adds only the offset's component on that face's
    // axis to that one bound, so face 1 takes max.y from 4 to 14.
    const Case cases[] = {
        {1, Vector3(1, 4, 3), BoundingBox(Vector3(0, 0, 0), Vector3(2, 14, 6))},
        {2, Vector3(1, 0, 3), BoundingBox(Vector3(0, 10, 0), Vector3(2, 4, 6))},
        {4, Vector3(2, 2, 3), BoundingBox(Vector3(0, 0, 0), Vector3(3, 4, 6))},
        {8, Vector3(0, 2, 3), BoundingBox(Vector3(1, 0, 0), Vector3(2, 4, 6))},
        {16, Vector3(1, 2, 6), BoundingBox(Vector3(0, 0, 0), Vector3(2, 4, 106))},
        {32, Vector3(1, 2, 0), BoundingBox(Vector3(0, 0, 100), Vector3(2, 4, 6))},
        {0, Vector3(1, 2, 6), b},  // unknown faces: centre of the front face, no move
        {64, Vector3(1, 2, 6), b},
    };
    for (const Case& c : cases) {
        const auto face = BoundingBox::eFace(c.face);
        EXPECT_EQ(b.GetFaceCenter(face), c.centre) << c.face;
        BoundingBox m = b;
        m.TranslateFace(face, Vector3(1, 10, 100));
        EXPECT_EQ(m, c.moved) << c.face;
    }

    // The forward cycle is 1, 16, 8, 32, 4, 2 and back to 1; passing false walks it in reverse,
    // and a value that is not one face bit, such as 3, yields eFaceNone.
    const int forward[6] = {1, 16, 8, 32, 4, 2};
    for (int i = 0; i < 6; ++i) {
        const auto f = BoundingBox::eFace(forward[i]);
        const auto next = BoundingBox::eFace(forward[(i + 1) % 6]);
        EXPECT_EQ(BoundingBox::CycleEdges(f, true), next);
        EXPECT_EQ(BoundingBox::CycleEdges(next, false), f);
    }
    EXPECT_EQ(BoundingBox::CycleEdges(BoundingBox::eFace(3), true), BoundingBox::eFaceNone);
    EXPECT_EQ(BoundingBox::CycleEdges(BoundingBox::eFace(0), false), BoundingBox::eFaceNone);
}

TEST(BoundingBox, SegmentAgainstBox)
{
    struct Case {
        Vector3 a, b;
        bool hit;
        float t;
        Vector3 point;
    };
    // t runs from 0 at a to 1 at b; in the first case the segment from x = -2 to x = 2 meets x =
    // -1 at t = 1/4, and in the edge case x and y reach the box together at t = 1/3.
    const Case cases[] = {
        {Vector3(-2, 0, 0), Vector3(2, 0, 0), true, 0.25f, Vector3(-1, 0, 0)},  // nearer of two faces
        {Vector3(2, 0, 0), Vector3(-2, 0, 0), true, 0.25f, Vector3(1, 0, 0)},
        {Vector3(0, 0, 0), Vector3(5, 5, 5), true, 0.0f, Vector3(0, 0, 0)},                          // starts inside
        {Vector3(-2, 0, 0), Vector3(0, 0, 0), true, 1.0f, Vector3(0, 0, 0)},                         // ends inside
        {Vector3(1, 1, 1), Vector3(3, 3, 3), true, 0.0f, Vector3(1, 1, 1)},                          // on the surface
        {Vector3(0.5f, 0.5f, -3), Vector3(0.5f, 0.5f, 3), true, 1.0f / 3, Vector3(0.5f, 0.5f, -1)},  // back face
        {Vector3(-2, 2, 0), Vector3(2, 2, 0), false, 0, Vector3()},                 // both above the top
        {Vector3(-3, 0, 0), Vector3(0, 3, 0), false, 0, Vector3()},                 // passes the corner
        {Vector3(-3, 3, 0), Vector3(3, -3, 0), true, 1.0f / 3, Vector3(-1, 1, 0)},  // through an edge
    };
    for (const Case& c : cases) {
        float t = -7;
        Vector3 p(-7, -7, -7);
        EXPECT_EQ(kUnit.CollideWithLine(c.a, c.b), c.hit);
        // The single-output overload must report the same t, and on a miss neither output is
        // written.
        EXPECT_EQ(kUnit.CollideWithLine(c.a, c.b, &t, &p), c.hit);
        if (c.hit) {
            EXPECT_NEAR(t, c.t, 1e-6);
            EXPECT_TRUE(VecNear(p, c.point, 1e-6));
            float t2 = -7;
            EXPECT_TRUE(kUnit.CollideWithLine(c.a, c.b, &t2));
            EXPECT_EQ(t2, t);
        } else {
            EXPECT_EQ(t, -7);  // nothing written on a miss
        }
    }
    EXPECT_TRUE(kUnit.CollideWithLine(Vector3(-2, 0, 0), Vector3(2, 0, 0), nullptr, nullptr));
}

TEST(BoundingBox, LineIntersectionWritesOnlyOnAHit)
{
    Vector3 p(9, 9, 9);
    float t = 9;
    // Mask for the top face only, but the line misses it within the box.
    EXPECT_FALSE(kUnit.LineIntersection(Vector3(5, 5, 0), Vector3(5, -5, 0), 1, p, t));
    EXPECT_EQ(p, Vector3(9, 9, 9));
    EXPECT_EQ(t, 9);
    EXPECT_TRUE(kUnit.LineIntersection(Vector3(0, 5, 0), Vector3(0, -5, 0), 1 | 2, p, t));
    EXPECT_FLOAT_EQ(t, 0.4f);
    EXPECT_EQ(p, Vector3(0, 1, 0));
    EXPECT_TRUE(kUnit.LineIntersection(Vector3(0, 5, 0), Vector3(0, -5, 0), 2));
}

TEST(BoundingBox, TriangleAgainstBox)
{
    struct Case {
        const char* what;
        Vector3 p0, p1, p2;
        bool hit;
    };
    // In the near miss, one edge lies on x + y = 2.5 and the triangle lies on the side away from
    // the box, whose nearest corner has x + y = 2.
    const Case cases[] = {
        {"corner inside", Vector3(0, 0, 0), Vector3(5, 0, 0), Vector3(0, 5, 0), true},
        {"all beyond one face", Vector3(2, -5, 0), Vector3(3, 5, 0), Vector3(4, 0, 5), false},
        {"edge through the box", Vector3(-5, 0, 0), Vector3(5, 0, 0), Vector3(0, 10, 10), true},
        // Corners far outside, edges clear of the box; only a diagonal finds it.
        {"pierces the middle", Vector3(-10, -10, 0), Vector3(20, -10, 0), Vector3(-10, 20, 0), true},
        // Same plane, but the triangle stops short of the box's corner.
        {"near miss", Vector3(12.5f, -10, 0), Vector3(-10, 12.5f, 0), Vector3(20, 20, 0), false},
        {"tilted, pierces", Vector3(-10, -10, -3), Vector3(20, -10, 3), Vector3(-10, 20, 3), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kUnit.CollideWithTriangle(c.p0, c.p1, c.p2), c.hit) << c.what;
}

// Bit 0 of the octant index picks x, bit 1 picks y and bit 2 picks z; a set bit selects the low
// half. Index 5 sets bits 0 and 2, so it is low in x and z and high in y.
TEST(OctreeNode, OctantBounds)
{
    OctreeNode node;
    node.mBounds = BoundingBox(Vector3(0, 0, 0), Vector3(2, 2, 2));
    EXPECT_EQ(node.GetOctantBounds(0), BoundingBox(Vector3(1, 1, 1), Vector3(2, 2, 2)));
    EXPECT_EQ(node.GetOctantBounds(7), BoundingBox(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_EQ(node.GetOctantBounds(5), BoundingBox(Vector3(0, 1, 0), Vector3(1, 2, 1)));  // low x, high y, low z
    EXPECT_EQ(node.GetOctantBounds(2), BoundingBox(Vector3(1, 0, 1), Vector3(2, 1, 2)));
}
