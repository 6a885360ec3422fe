// The rebuild's corner data and the point queries, on meshes made in code and on the generator's
// strip (tools/fixtures/make_wbox_fixtures.py: unit cells along x, each quad split on the diagonal
// from (x, z + 1) to (x + 1, z), the triangle nearer the origin first).

#include "core/math/BoundingBox.h"
#include "core/math/Transform.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/MemoryCacheScope.h"
#include "walking/WalkBoxes.h"
#include "walking/WalkTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

namespace {

using walktest::ExpectNear;

class WalkBoxesQuery : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    bool Load(const std::string& name, WalkBoxes& boxes)
    {
        mMemory->AddFile(name, zqtest::MemoryFileSysScope::ReadFixture("wbox/" + name));
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result =
            PerformMetaOperation(&boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result == eMetaOp_Succeed;
    }

    // The first vertex at (x, 0, z).
    static int VertexAt(const WalkBoxes& boxes, float x, float z)
    {
        for (int i = 0; i < boxes.mVerts.mSize; ++i)
            if (boxes.mVerts[i].mPos == Vector3(x, 0.0f, z))
                return i;
        return -1;
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
};

// Corner scales: 1 / sin of half the corner's angle; bad triangles get the line and the mark, and
// their corners no infinite scale.
TEST_F(WalkBoxesQuery, CornerScalesAndBadTriangles)
{
    WalkBoxes right;
    right.AddTri(Vector3(0, 0, 0), Vector3(0, 0, 2), Vector3(2, 0, 0), false);
    EXPECT_NEAR(right.mTris[0].mVertScales[0], 1.0f / std::sin(float(M_PI) / 4.0f), 1e-5f);
    EXPECT_NEAR(right.mTris[0].mVertScales[1], 1.0f / std::sin(float(M_PI) / 8.0f), 1e-5f);
    ExpectNear(right.mNormals[right.mTris[0].mVertOffsets[0]], Vector3(M_SQRT1_2, 0, M_SQRT1_2), 1e-6f);
    WalkBoxes equilateral;
    equilateral.AddTri(Vector3(0, 0, 0), Vector3(0.5f, 0, std::sqrt(3.0f) / 2.0f), Vector3(1, 0, 0), false);
    for (float scale : equilateral.mTris[0].mVertScales)
        EXPECT_NEAR(scale, 2.0f, 1e-5f);

    const struct {
        const char* what;
        Vector3 a, b, c;
    } bad[] = {
        {"corner-0 edges the same way", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0)},
        {"corner 0 between the others", Vector3(1, 0, 0), Vector3(0, 0, 0), Vector3(2, 0, 0)},
        {"corner 0 on corner 1", Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(1, 0, 0)},
        {"all on one point", Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(1, 1, 1)},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        mMemory->mLines.mLines.clear();
        WalkBoxes boxes;
        boxes.AddTri(Vector3(5, 0, 5), Vector3(5, 0, 6), Vector3(6, 0, 5), false);
        boxes.AddTri(c.a, c.b, c.c, true);
        EXPECT_TRUE(mMemory->mLines.Saw("Walkboxes have bad triangle (#1)"));
        EXPECT_FALSE(mMemory->mLines.Saw("(#0)"));
        EXPECT_TRUE(boxes.mTris[1].mFlags.mFlags & WalkBoxes::eTriBad);
        for (float scale : boxes.mTris[1].mVertScales)
            EXPECT_TRUE(std::isfinite(scale));
        EXPECT_FALSE(boxes.GetPointOnTri(1, c.a, 0.0f, nullptr));
    }
}

// A corner at the end of a gate moves to where the two border edges meeting at its vertex, each
// moved inward by the radius, cross: the L corridor's inner and outer corners, the strip's
// straight border.
TEST_F(WalkBoxesQuery, GateCornersMeetTheShrunkBorders)
{
    WalkBoxes corridor;
    ASSERT_TRUE(Load("corridor_l.wbox", corridor));
    const float r = 0.3f;
    const struct {
        float x, z;
        Vector3 expected;
    } corners[] = {{3, 1, Vector3(3 + r, 0, 1 - r)}, {4, 0, Vector3(4 - r, 0, r)}, {0, 1, Vector3(r, 0, 1 - r)}};
    for (const auto& c : corners) {
        const int v = VertexAt(corridor, c.x, c.z);
        ASSERT_GE(v, 0);
        int seen = 0;
        for (int t = 0; t < corridor.mTris.mSize; ++t)
            for (int k = 0; k < 3; ++k)
                if (corridor.mTris[t].mVerts[k] == v) {
                    SCOPED_TRACE(testing::Message() << "vertex (" << c.x << ", " << c.z << ") triangle " << t);
                    ExpectNear(corridor.GetShrunkCorner(t, k, r), c.expected, 2e-4f);
                    ++seen;
                }
        EXPECT_GT(seen, 0);
    }

    WalkBoxes strip;
    ASSERT_TRUE(Load("strip.wbox", strip));
    // Where the border runs straight on through a gate's vertex, the corner moves straight in.
    const int v = VertexAt(strip, 2, 0);
    for (int t = 0; t < strip.mTris.mSize; ++t)
        for (int k = 0; k < 3; ++k)
            if (strip.mTris[t].mVerts[k] == v)
                ExpectNear(strip.GetShrunkCorner(t, k, r), Vector3(2, 0, r), 2e-4f);
}

// The rebuild of each grid mesh against tools/fixtures/walkbox_model.py, which works it out in
// float32 on its own (tests/data/wbox/<mesh>.rebuild.txt): neighbours, their edges, each
// corner's offset direction and scale.
TEST_F(WalkBoxesQuery, RebuildMatchesTheModel)
{
    for (const char* mesh : {"strip", "corridor_l", "room_hole", "island"}) {
        SCOPED_TRACE(mesh);
        WalkBoxes boxes;
        ASSERT_TRUE(Load(std::string(mesh) + ".wbox", boxes));
        std::istringstream rows(zqtest::MemoryFileSysScope::ReadFixture(std::string("wbox/") + mesh + ".rebuild.txt"));
        std::string line;
        int seen = 0;
        while (std::getline(rows, line)) {
            if (line.empty() || line[0] == '#')
                continue;
            std::istringstream row(line);
            int t, dest[3], destEdge[3];
            row >> t >> dest[0] >> dest[1] >> dest[2] >> destEdge[0] >> destEdge[1] >> destEdge[2];
            ASSERT_LT(t, boxes.mTris.mSize);
            const WalkBoxes::Tri& tri = boxes.mTris[t];
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << "triangle " << t << " corner " << k);
                float x, y, z, scale;
                row >> x >> y >> z >> scale;
                EXPECT_EQ(tri.mEdgeInfo[k].mEdgeDest, dest[k]);
                if (dest[k] >= 0) {
                    EXPECT_EQ(tri.mEdgeInfo[k].mEdgeDestEdge, destEdge[k]);
                }
                ExpectNear(boxes.mNormals[tri.mVertOffsets[k]], Vector3(x, y, z), 1e-5f);
                EXPECT_NEAR(tri.mVertScales[k], scale, 1e-5f * std::max(1.0f, scale));
            }
            ++seen;
        }
        EXPECT_EQ(seen, boxes.mTris.mSize);
    }
}

// Neighbours where many edges meet one vertex (the centre of a fan of 24 triangles, numbered first
// or last, so that its edges are filed under it or under the rim), where three triangles share an
// edge and where a triangle repeats a vertex: against a scan of every other triangle's edges, the
// last one over the same two vertices winning.
TEST_F(WalkBoxesQuery, NeighboursAtFansSharedEdgesAndRepeatedVertices)
{
    for (const bool centreFirst : {true, false}) {
        SCOPED_TRACE(centreFirst ? "centre first" : "centre last");
        constexpr int kRim = 24;
        WalkBoxes fan;
        const int centre = centreFirst ? 0 : kRim;
        auto rim = [&](int i) { return (centreFirst ? 1 : 0) + (i % kRim); };
        for (int v = 0; v <= kRim; ++v) {
            const float angle = float(v) * 6.2831853f / float(kRim);
            fan.mVerts.Push_Back()->mPos =
                v == centre ? Vector3(0, 0, 0) : Vector3(std::cos(angle), 0.0f, std::sin(angle));
        }
        auto add = [&](int a, int b, int c) {
            WalkBoxes::Tri* tri = fan.mTris.Push_Back();
            tri->mVerts[0] = a;
            tri->mVerts[1] = b;
            tri->mVerts[2] = c;
        };
        for (int i = 0; i < kRim; ++i)
            add(centre, rim(i + 1), rim(i));
        add(rim(3), centre, rim(4));    // a third triangle on the edge between rims 3 and 4
        add(rim(7), rim(7), centre);    // a repeated vertex
        add(centre, rim(12), rim(11));  // the twelfth triangle again
        fan.UpdateAll();
        for (int t = 0; t < fan.mTris.mSize; ++t)
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE(testing::Message() << "triangle " << t << " edge " << k);
                const int a = fan.mTris[t].mVerts[k], b = fan.mTris[t].mVerts[(k + 1) % 3];
                int dest = -1, destEdge = -1;
                for (int u = 0; u < fan.mTris.mSize; ++u)
                    for (int j = 0; j < 3; ++j) {
                        const int c = fan.mTris[u].mVerts[j], d = fan.mTris[u].mVerts[(j + 1) % 3];
                        if (u != t && ((c == a && d == b) || (c == b && d == a))) {
                            dest = u;
                            destEdge = j;
                        }
                    }
                const WalkBoxes::Edge& edge = fan.mTris[t].mEdgeInfo[k];
                EXPECT_EQ(edge.mEdgeDest, dest);
                EXPECT_EQ((edge.mEdgeFlags & WalkBoxes::eEdgeGate) != 0, dest >= 0);
                if (dest >= 0) {
                    EXPECT_EQ(edge.mEdgeDestEdge, destEdge);
                }
            }
    }
}

// Which triangle holds a point, and where a point lands on one triangle shrunk by a radius.
TEST_F(WalkBoxesQuery, PointsOnTriangles)
{
    WalkBoxes strip;
    ASSERT_TRUE(Load("strip.wbox", strip));
    const struct {
        Vector3 point;
        int tri;
    } containing[] = {
        {Vector3(0.5f, 0, 0.5f), 0},                              // on the first quad's diagonal: the lower index
        {Vector3(0.75f, 0, 0.75f), 1}, {Vector3(1, 0, 0.5f), 1},  // on the side shared by the first two quads
        {Vector3(0.2f, 5, 0.2f), 0},                              // far above still counts
        {Vector3(4.5f, 0, 0.5f), -1},                             // beside the strip
    };
    for (const auto& c : containing)
        EXPECT_EQ(strip.GetTriangleContainingPoint(c.point), c.tri) << c.point.x << " " << c.point.z;
    strip.mTris[0].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    EXPECT_EQ(strip.GetTriangleContainingPoint(Vector3(0.2f, 0, 0.2f)), 0);

    WalkBoxes right;
    right.AddTri(Vector3(0, 0, 0), Vector3(0, 0, 2), Vector3(2, 0, 0), false);
    Vector3 out(9, 9, 9);
    EXPECT_TRUE(right.GetPointOnTri(0, Vector3(0.1f, 0, 0.5f), 0.0f, nullptr));
    EXPECT_FALSE(right.GetPointOnTri(0, Vector3(0.1f, 0, 0.5f), 0.3f, nullptr));
    EXPECT_TRUE(right.GetPointOnTri(0, Vector3(0.1f, 0, 0.5f), 0.3f, &out));
    ExpectNear(out, Vector3(0.3f, 0, 0.5f), 1e-5f);
    EXPECT_TRUE(right.GetPointOnTri(0, Vector3(0.5f, 3, 0.5f), 0.3f, &out));
    ExpectNear(out, Vector3(0.5f, 0, 0.5f), 1e-6f);
    // Beyond corner 0: the shrunk corner itself.
    EXPECT_TRUE(right.GetPointOnTri(0, Vector3(-1, 0, -1), 0.3f, &out));
    ExpectNear(out, Vector3(0.3f, 0, 0.3f), 1e-5f);
}

// The walk-box-wide queries: dropping onto the walk boxes, the nearest point beside them, the
// height band, the seed of triangle 0, disabled triangles, an empty mesh.
TEST_F(WalkBoxesQuery, PointsOnTheWalkBoxes)
{
    WalkBoxes strip;
    ASSERT_TRUE(Load("strip.wbox", strip));
    Vector3 out;
    EXPECT_TRUE(strip.GetPointOnWalkBoxes(Vector3(2.25f, 4, 0.25f), 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(2.25f, 0, 0.25f), 1e-6f);
    EXPECT_FALSE(strip.GetPointOnWalkBoxes(Vector3(2.5f, 0, -1), 0.3f, &out, false, -1.0f));
    ExpectNear(out, Vector3(2.5f, 0, 0.3f), 1e-4f);
    EXPECT_FALSE(strip.GetPointOnWalkBoxes(Vector3(2.5f, 0, -1), 0.3f, nullptr, false, -1.0f));

    // Heights: the offset above the plane is truncated to a whole number before the band test.
    const struct {
        float y, height;
        bool on;
    } band[] = {{1.9f, 1.0f, true}, {0.5f, 0.5f, true}, {2.0f, 1.0f, false}, {-1.5f, 1.0f, true}, {-2.5f, 1.0f, false}};
    for (const auto& c : band) {
        SCOPED_TRACE(c.y);
        out = Vector3(9, 9, 9);
        EXPECT_EQ(strip.GetPointOnWalkBoxes(Vector3(2.25f, c.y, 0.25f), 0.0f, &out, false, c.height), c.on);
        if (c.on)
            ExpectNear(out, Vector3(2.25f, 0, 0.25f), 1e-5f);
        else
            ExpectNear(out, Vector3(1, 0, 0), 1e-5f);  // triangle 0's nearest corner, out of band
    }

    // A ray onto triangle 0 alone: false, with the point; a disabled triangle 0 still gives it.
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(strip.IntersectsWalkBoxes(Vector3(0.2f, 5, 0.2f), Vector3(0, -1, 0), 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.2f, 0, 0.2f), 1e-5f);
    strip.mTris[0].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(strip.IntersectsWalkBoxes(Vector3(0.2f, 5, 0.2f), Vector3(0, -1, 0), 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.2f, 0, 0.2f), 1e-5f);
    EXPECT_TRUE(strip.IntersectsWalkBoxes(Vector3(3.2f, 5, 0.7f), Vector3(0, -1, 0), 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(3.2f, 0, 0.7f), 1e-5f);
    // A slanted ray: the point where it crosses the ground.
    EXPECT_TRUE(strip.IntersectsWalkBoxes(Vector3(1.5f, 1, 0.5f), Vector3(1, -1, 0), 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(2.5f, 0, 0.5f), 1e-5f);
    // Disabled triangles are not landed on unless asked for.
    strip.mTris[6].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    EXPECT_EQ(strip.GetTriangleContainingPoint(Vector3(3.2f, 0, 0.2f)), 6);
    EXPECT_FALSE(strip.GetPointOnWalkBoxes(Vector3(3.2f, 0, 0.2f), 0.0f, &out, false, -1.0f));
    EXPECT_TRUE(strip.GetPointOnWalkBoxes(Vector3(3.2f, 0, 0.2f), 0.0f, &out, true, -1.0f));
    // A line parallel to the ground crosses no plane: the output stays, and a line says why.
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(strip.IntersectsWalkBoxes(Vector3(0, 1, 0), Vector3(1, 0, 0), 0.0f, &out, false, -1.0f));
    EXPECT_EQ(out, Vector3(9, 9, 9));
    EXPECT_TRUE(mMemory->mLines.Saw("no walk-box triangle can place the point"));

    // A bad triangle has no point to give, triangle 0 neither: the nearest point lies on a good
    // one (triangle 1's diagonal), not at the origin. With none good there is no point at all.
    strip.EnableAllTris();
    strip.mTris[0].mFlags.mFlags |= WalkBoxes::eTriBad;
    mMemory->mLines.mLines.clear();
    EXPECT_FALSE(strip.IntersectsWalkBoxes(Vector3(-0.5f, 5, -0.5f), Vector3(0, -1, 0), 0.0f, &out, false, -1.0f));
    ExpectNear(out, Vector3(0.5f, 0, 0.5f), 1e-5f);
    EXPECT_FALSE(strip.GetPointOnWalkBoxes(Vector3(-0.5f, 3, -0.5f), 0.0f, &out, false, 4.0f));
    ExpectNear(out, Vector3(0.5f, 0, 0.5f), 1e-5f);
    EXPECT_FALSE(mMemory->mLines.Saw("no walk-box triangle"));
    for (WalkBoxes::Tri& tri : strip.mTris)
        tri.mFlags.mFlags |= WalkBoxes::eTriBad;
    out = Vector3(9, 9, 9);
    EXPECT_FALSE(strip.IntersectsWalkBoxes(Vector3(0.2f, 5, 0.2f), Vector3(0, -1, 0), 0.0f, &out, true, -1.0f));
    EXPECT_EQ(out, Vector3(9, 9, 9));
    EXPECT_TRUE(mMemory->mLines.Saw("\"strip.wbox\": no walk-box triangle can place the point"));

    WalkBoxes empty;
    EXPECT_FALSE(empty.GetPointOnWalkBoxes(Vector3(1, 1, 1), 0.0f, &out, true, -1.0f));
    EXPECT_FALSE(empty.IntersectsWalkBoxes(Vector3(1, 1, 1), Vector3(0, -1, 0), 0.0f, &out, true, -1.0f));
    EXPECT_EQ(out, Vector3(9, 9, 9));
    EXPECT_EQ(empty.GetTriangleContainingPoint(Vector3()), -1);
}

// A placed box disables exactly the triangles it touches; enabling all undoes that and the
// disabling stored in a file.
TEST_F(WalkBoxesQuery, SwitchingTrianglesByBox)
{
    WalkBoxes strip;
    ASSERT_TRUE(Load("strip.wbox", strip));
    Transform placement;
    placement.mTrans = Vector3(2.5f, 0, 0.5f);
    const BoundingBox box(Vector3(-0.3f, -1, -0.3f), Vector3(0.3f, 1, 0.3f));
    strip.SetTrisIntersectingEnabled(box, placement, false);
    for (int t = 0; t < strip.mTris.mSize; ++t)
        EXPECT_EQ(bool(strip.mTris[t].mFlags.mFlags & WalkBoxes::eTriDisabled), t == 4 || t == 5) << t;
    strip.SetTrisIntersectingEnabled(box, placement, true);
    for (const WalkBoxes::Tri& tri : strip.mTris)
        EXPECT_EQ(tri.mFlags.mFlags, 0);

    WalkBoxes stored;
    ASSERT_TRUE(Load("stored_bits.wbox", stored));
    stored.EnableAllTris();
    EXPECT_EQ(stored.mTris[0].mFlags.mFlags, 0x1);
}

}  // namespace
