// Walk paths and the path search, on the generator's meshes (tools/fixtures/make_wbox_fixtures.py:
// unit cells in the ground plane; a strip of four along x, an L corridor turning at x = 3, a 3 x 3
// room without its middle cell, a room of four cells and an island cell at x = 4).

#include "walking/WalkPath.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/MemoryCacheScope.h"
#include "walking/WalkTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using walktest::ExpectNear;

std::vector<Vector3> Points(const WalkPath& path)
{
    std::vector<Vector3> points;
    for (PathBase* piece : path.mSegments) {
        if (points.empty())
            points.push_back(piece->GetStart());
        points.push_back(piece->GetEnd());
    }
    return points;
}

class WalkPathTest : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    void Load(const std::string& name, WalkBoxes& boxes)
    {
        mMemory->AddFile(name, zqtest::MemoryFileSysScope::ReadFixture("wbox/" + name));
        MetaStream stream;
        ASSERT_TRUE(stream.Open(name.c_str(), eMetaStream_Read, 0));
        EXPECT_EQ(PerformMetaOperation(&boxes, MetaClassDescription_Typed<WalkBoxes>::GetMetaClassDescription(),
                                       nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        stream.Close();
    }

    // Every piece joins the last, has the length of its ends' distance, and runs over the walk
    // boxes (sampled along its length).
    static void ExpectWalkable(const WalkBoxes& boxes, const WalkPath& path)
    {
        const PathBase* before = nullptr;
        for (PathBase* piece : path.mSegments) {
            if (before) {
                EXPECT_EQ(piece->GetStart(), before->GetEnd());
            }
            EXPECT_NEAR(piece->GetLength(), (piece->GetEnd() - piece->GetStart()).Length(), 1e-6f);
            for (int i = 0; i <= 20; ++i) {
                const Vector3 p = piece->GetPosition(piece->GetLength() * float(i) / 20.0f);
                EXPECT_GE(boxes.GetTriangleContainingPoint(p), 0) << p.x << " " << p.z;
            }
            before = piece;
        }
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
};

// Start and goal per mesh: the path runs over the walk boxes and is never shorter than the true
// shortest walk (around the corner or the hole), and equal to it on the straight strip.
TEST_F(WalkPathTest, PathsRunOverTheWalkBoxes)
{
    const struct {
        const char* mesh;
        Vector3 start, goal;
        float radius, shortest;
        bool straight;  // the shortest walk is the straight line
    } cases[] = {
        {"strip.wbox", Vector3(0.2f, 0, 0.5f), Vector3(3.8f, 0, 0.5f), 0.0f, 3.6f, true},
        {"strip.wbox", Vector3(0.2f, 0, 0.1f), Vector3(3.8f, 0, 0.9f), 0.0f, std::hypot(3.6f, 0.8f), true},
        {"strip.wbox", Vector3(0.5f, 0, 0.5f), Vector3(3.5f, 0, 0.5f), 0.3f, 3.0f, true},
        {"corridor_l.wbox", Vector3(0.5f, 0, 0.5f), Vector3(3.5f, 0, 3.5f), 0.0f, 2.0f * std::hypot(2.5f, 0.5f), false},
        {"corridor_l.wbox", Vector3(0.5f, 0, 0.5f), Vector3(3.5f, 0, 3.5f), 0.3f, 2.0f * std::hypot(2.2f, 0.2f), false},
        {"room_hole.wbox", Vector3(0.5f, 0, 1.5f), Vector3(2.5f, 0, 1.5f), 0.0f, 1.0f + 2.0f * std::sqrt(0.5f), false},
        {"room_hole.wbox", Vector3(1.5f, 0, 0.5f), Vector3(1.5f, 0, 2.5f), 0.2f, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mesh << " radius " << c.radius << " to " << c.goal.x << " " << c.goal.z);
        WalkBoxes boxes;
        Load(c.mesh, boxes);
        WalkPath path;
        ASSERT_TRUE(boxes.FindPath(c.start, c.goal, c.radius, path, true));
        ExpectWalkable(boxes, path);
        const std::vector<Vector3> points = Points(path);
        ASSERT_GE(points.size(), 2u);
        EXPECT_EQ(points.front(), c.start);
        EXPECT_EQ(points.back(), c.goal);
        EXPECT_GE(path.GetLength(), c.shortest - 1e-4f);
        if (c.straight) {
            EXPECT_NEAR(path.GetLength(), c.shortest, 1e-4f);
        }
        EXPECT_TRUE(path.PathReachedRequestedDestination());
        EXPECT_EQ(path.mActualStart, c.start);
        EXPECT_EQ(path.mActualEnd, c.goal);
        // Every crossing's gate point is one of the pieces' joints: one piece more than crossings.
        EXPECT_EQ(int(points.size()), path.mSegments.size() + 1);
        for (const WalkBoxes::Tri& tri : boxes.mTris)
            EXPECT_FALSE(tri.mFlags.mFlags & WalkBoxes::eTriBad);
    }
}

// Against the true shortest walks of tests/data/wbox/shortest_walks.txt (tools/fixtures/
// walkbox_shortest.py: the cells' union shrunk by the radius, Dijkstra over its visibility graph):
// a path is never shorter, and as short on the strip, where the walk is a straight line.
TEST_F(WalkPathTest, NeverShorterThanTheShortestWalk)
{
    std::istringstream rows(zqtest::MemoryFileSysScope::ReadFixture("wbox/shortest_walks.txt"));
    std::string line;
    int checked = 0;
    while (std::getline(rows, line)) {
        char mesh[64];
        float radius, sx, sz, gx, gz, shortest;
        if (line.empty() || line[0] == '#' ||
            sscanf(line.c_str(), "%63s %f %f %f %f %f %f", mesh, &radius, &sx, &sz, &gx, &gz, &shortest) != 7)
            continue;
        SCOPED_TRACE(line);
        WalkBoxes boxes;
        Load(mesh, boxes);
        WalkPath path;
        ASSERT_TRUE(boxes.FindPath(Vector3(sx, 0, sz), Vector3(gx, 0, gz), radius, path, false));
        ExpectWalkable(boxes, path);
        EXPECT_GE(path.GetLength(), shortest - 1e-4f);
        if (std::string(mesh) == "strip.wbox") {
            EXPECT_NEAR(path.GetLength(), shortest, 1e-4f);
        }
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// Placement: one triangle gives one piece; a start beside the walk boxes is moved onto them and
// the request keeps the given point; a start in a disabled triangle is used as it is.
TEST_F(WalkPathTest, PlacingStartAndGoal)
{
    WalkBoxes strip;
    Load("strip.wbox", strip);
    WalkPath path;
    ASSERT_TRUE(strip.FindPath(Vector3(0.1f, 0, 0.1f), Vector3(0.4f, 0, 0.3f), 5.0f, path, true));
    EXPECT_EQ(path.mSegments.size(), 1);

    ASSERT_TRUE(strip.FindPath(Vector3(0.5f, 0, -2), Vector3(3.5f, 0, 0.5f), 0.25f, path, true));
    EXPECT_EQ(path.mRequestedStart, Vector3(0.5f, 0, -2));
    ExpectNear(path.mActualStart, Vector3(0.5f, 0, 0.25f), 1e-4f);
    EXPECT_EQ(Points(path).front(), path.mActualStart);

    strip.mTris[4].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    strip.mTris[5].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    ASSERT_TRUE(strip.FindPath(Vector3(2.2f, 0, 0.2f), Vector3(0.5f, 0, 0.5f), 0.0f, path, false));
    EXPECT_EQ(path.mActualStart, Vector3(2.2f, 0, 0.2f));

    // Nothing to stand on, or points that are not numbers: false and an empty path.
    WalkBoxes empty;
    EXPECT_FALSE(empty.FindPath(Vector3(), Vector3(1, 0, 1), 0.0f, path, true));
    EXPECT_TRUE(path.mSegments.empty());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const Vector3& bad : {Vector3(nan, 0, 0), Vector3(0, inf, 0), Vector3(0, 0, -inf)}) {
        EXPECT_FALSE(strip.FindPath(bad, Vector3(0.5f, 0, 0.5f), 0.0f, path, true));
        EXPECT_FALSE(strip.FindPath(Vector3(0.5f, 0, 0.5f), bad, 0.0f, path, true));
        EXPECT_TRUE(path.mSegments.empty());
    }
}

// A goal that no gate leads to: with the fallback, the path ends at the nearest point of the
// triangle that came nearest, which becomes the requested end; without it, nothing.
TEST_F(WalkPathTest, UnreachableGoalsFallBack)
{
    WalkBoxes island;
    Load("island.wbox", island);
    WalkPath path;
    EXPECT_FALSE(island.FindPath(Vector3(0.5f, 0, 0.5f), Vector3(4.5f, 0, 0.5f), 0.0f, path, false));
    EXPECT_TRUE(path.mSegments.empty());
    ASSERT_TRUE(island.FindPath(Vector3(0.5f, 0, 0.5f), Vector3(4.5f, 0, 0.5f), 0.0f, path, true));
    // On the room's side facing the island.
    EXPECT_NEAR(path.mActualEnd.x, 2.0f, 1e-5f);
    EXPECT_GE(path.mActualEnd.z, 0.0f);
    EXPECT_LE(path.mActualEnd.z, 2.0f);
    EXPECT_EQ(path.mRequestedEnd, path.mActualEnd);
    EXPECT_EQ(path.mRequestedStart, Vector3(0.5f, 0, 0.5f));
    EXPECT_TRUE(path.PathReachedRequestedDestination());
    ExpectWalkable(island, path);

    // A disabled cell cuts the strip: the path stops on its near side (a gate, so no radius off).
    WalkBoxes strip;
    Load("strip.wbox", strip);
    strip.mTris[4].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    strip.mTris[5].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    ASSERT_TRUE(strip.FindPath(Vector3(0.5f, 0, 0.5f), Vector3(3.8f, 0, 0.5f), 0.1f, path, true));
    ExpectNear(path.mActualEnd, Vector3(2, 0, 0.5f), 1e-4f);
    // The start triangle without a usable gate: no crossing taken, so no fallback either.
    strip.mTris[1].mFlags.mFlags |= WalkBoxes::eTriDisabled;
    EXPECT_FALSE(strip.FindPath(Vector3(0.2f, 0, 0.2f), Vector3(3.8f, 0, 0.5f), 0.0f, path, true));
}

// Gate points: the crossing nearest the line on, a radius from the gate's ends, on the reversed
// gate when the radius is more than half of it.
TEST_F(WalkPathTest, GatePoints)
{
    WalkBoxes strip;
    Load("strip.wbox", strip);
    // Triangle 1's edge 0 runs from (1, 1) to (1, 0).
    const struct {
        Vector3 from, to;
        float radius;
        Vector3 expected;
    } cases[] = {
        {Vector3(0.5f, 0, 0.5f), Vector3(2, 0, 0.5f), 0.0f, Vector3(1, 0, 0.5f)},
        {Vector3(0.5f, 0, 3), Vector3(2, 0, 3), 0.0f, Vector3(1, 0, 1)},       // on the end vertex
        {Vector3(0.5f, 0, 3), Vector3(2, 0, 3), 0.2f, Vector3(1, 0, 0.8f)},    // a radius in
        {Vector3(0.5f, 0, -3), Vector3(2, 0, -3), 0.7f, Vector3(1, 0, 0.3f)},  // reversed: 0.3 to 0.7
    };
    for (const auto& c : cases)
        ExpectNear(strip.GetGatePoint(1, 0, c.radius, c.from, c.to), c.expected, 1e-5f);
}

// A ring round a square hole, triangulated the same on both sides of x = 0: from the bottom
// middle to the top middle the first crossings to the left and to the right sum exactly the same.
// Both stay in the search, so either way round is found when the other is blocked.
TEST_F(WalkPathTest, EqualSumsAreBothKept)
{
    const Vector3 o1(-2, 0, -2), o2(2, 0, -2), o3(2, 0, 2), o4(-2, 0, 2);
    const Vector3 i1(-1, 0, -1), i2(1, 0, -1), i3(1, 0, 1), i4(-1, 0, 1);
    const Vector3 m1(0, 0, -2), m3(0, 0, 2);
    WalkBoxes ring;
    ring.AddTri(i1, i2, m1, false);  // 0: the start's
    ring.AddTri(i1, m1, o1, false);  // 1: left
    ring.AddTri(i2, o2, m1, false);  // 2: right
    ring.AddTri(o1, o4, i1, false);  // 3: left
    ring.AddTri(i1, o4, i4, false);  // 4: left
    ring.AddTri(o2, i2, o3, false);  // 5: right
    ring.AddTri(i2, i3, o3, false);  // 6: right
    ring.AddTri(i4, o4, m3, false);  // 7: left
    ring.AddTri(i3, m3, o3, false);  // 8: right
    ring.AddTri(i4, m3, i3, false);  // 9: the goal's
    const Vector3 start(0, 0, -1.5f), goal(0, 0, 1.5f);
    const Vector3 right = ring.GetGatePoint(0, 1, 0.0f, start, goal);
    const Vector3 left = ring.GetGatePoint(0, 2, 0.0f, start, goal);
    ASSERT_EQ(ring.mTris[0].mEdgeInfo[1].mEdgeDest, 2);
    ASSERT_EQ(ring.mTris[0].mEdgeInfo[2].mEdgeDest, 1);
    EXPECT_EQ((right - start).Length() + (goal - right).Length(), (left - start).Length() + (goal - left).Length());

    const struct {
        int blocked;
        float side;  // the sign of x on the way round
    } cases[] = {{6, -1.0f}, {4, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        ring.EnableAllTris();
        ring.mTris[c.blocked].mFlags.mFlags |= WalkBoxes::eTriDisabled;
        WalkPath path;
        ASSERT_TRUE(ring.FindPath(start, goal, 0.0f, path, false));
        EXPECT_EQ(path.mActualEnd, goal);
        for (const Vector3& p : Points(path))
            EXPECT_GE(p.x * c.side, 0.0f) << p.x << " " << p.z;
    }
}

// Lengths and positions by distance: a distance equal to a piece's length is that piece's end,
// negative distances the start, distances past the end the end; an empty path the zero vector.
TEST_F(WalkPathTest, PositionsAlongAPath)
{
    WalkPath empty;
    EXPECT_EQ(empty.GetLength(), 0.0f);
    EXPECT_EQ(empty.GetPosition(3.0f), Vector3::Zero);
    empty.mRequestedEnd = Vector3(1, 0, 0);
    EXPECT_FALSE(empty.PathReachedRequestedDestination());

    WalkPath path;
    path.mSegments.push_back(new PathSegment(Vector3(0, 0, 0), Vector3(2, 0, 0)));
    path.mSegments.push_back(new PathSegment(Vector3(2, 0, 0), Vector3(2, 0, 0)));
    path.mSegments.push_back(new PathSegment(Vector3(2, 0, 0), Vector3(2, 0, 3)));
    EXPECT_EQ(path.GetLength(), 5.0f);
    const struct {
        float distance;
        Vector3 expected;
    } cases[] = {{-1, Vector3(0, 0, 0)}, {0, Vector3(0, 0, 0)}, {1, Vector3(1, 0, 0)}, {2, Vector3(2, 0, 0)},
                 {3, Vector3(2, 0, 1)},  {5, Vector3(2, 0, 3)}, {9, Vector3(2, 0, 3)}};
    for (const auto& c : cases)
        EXPECT_EQ(path.GetPosition(c.distance), c.expected) << c.distance;
    // A piece of length 0: distance 0 its start, anything above its end.
    const PathSegment point(Vector3(1, 1, 1), Vector3(1, 1, 1));
    EXPECT_EQ(point.GetPosition(0.0f), Vector3(1, 1, 1));

    path.mRequestedEnd = Vector3(0, 0, 0);
    path.mActualEnd = Vector3(0.0099f, 0, 0);
    EXPECT_TRUE(path.PathReachedRequestedDestination());
    path.mActualEnd = Vector3(0.0101f, 0, 0);
    EXPECT_FALSE(path.PathReachedRequestedDestination());
    path.Clear();
    EXPECT_TRUE(path.mSegments.empty());
    EXPECT_EQ(path.mActualEnd, Vector3(0.0101f, 0, 0));
}

}  // namespace
