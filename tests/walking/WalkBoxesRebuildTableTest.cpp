// The rebuild answers its direction lookups from the table the mesh held before (a file's, or the
// last rebuild's) while the new table stays a copy of that one's start. Whatever that table and the
// triangles' stored indexes hold, the rebuild must give what it gives from no table at all: a
// table left by a rebuild, indexes that point elsewhere, entries moved within the tolerance or
// beyond it, an entry crowding another, all entries on one, a table cut short, one that is not
// finite. Meshes: a jittered, rough grid (gates, borders, directions all over the table), one
// jittered so little that its directions merge, and one jittered about as much as the tolerance,
// so that entries lie close enough for a direction to match more than one.

#include "walking/WalkBoxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

namespace WalkBoxesRebuildTableTest {
namespace {

WalkBoxes Grid(int n, float jitterScale)
{
    WalkBoxes boxes;
    unsigned seed = 4242u;
    auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float(int((seed >> 8) & 0xFFFF) - 0x8000) / float(0x8000);
    };
    for (int x = 0; x <= n; ++x)
        for (int z = 0; z <= n; ++z)
            boxes.mVerts.Push_Back()->mPos =
                Vector3(float(x) + jitterScale * jitter(), jitterScale * jitter(), float(z) + jitterScale * jitter());
    auto at = [n](int x, int z) { return x * (n + 1) + z; };
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z) {
            const int quad[2][3] = {{at(x, z), at(x, z + 1), at(x + 1, z)},
                                    {at(x + 1, z + 1), at(x + 1, z), at(x, z + 1)}};
            for (const auto& corners : quad) {
                WalkBoxes::Tri* tri = boxes.mTris.Push_Back();
                for (int k = 0; k < 3; ++k)
                    tri->mVerts[k] = corners[k];
            }
        }
    boxes.UpdateAll();
    return boxes;
}

bool SameBits(const Vector3& a, const Vector3& b) { return std::memcmp(&a, &b, sizeof(Vector3)) == 0; }

void ExpectSameRebuild(const WalkBoxes& actual, const WalkBoxes& expected)
{
    ASSERT_EQ(actual.mNormals.mSize, expected.mNormals.mSize);
    for (int i = 0; i < expected.mNormals.mSize; ++i)
        ASSERT_TRUE(SameBits(actual.mNormals[i], expected.mNormals[i])) << "direction " << i;
    ASSERT_EQ(actual.mTris.mSize, expected.mTris.mSize);
    for (int t = 0; t < expected.mTris.mSize; ++t) {
        const WalkBoxes::Tri& a = actual.mTris[t];
        const WalkBoxes::Tri& e = expected.mTris[t];
        ASSERT_EQ(a.mNormal, e.mNormal) << "triangle " << t;
        ASSERT_EQ(a.mFlags.mFlags, e.mFlags.mFlags) << "triangle " << t;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(a.mEdgeInfo[k].mEdgeDir, e.mEdgeInfo[k].mEdgeDir) << "triangle " << t << " edge " << k;
            ASSERT_EQ(a.mEdgeInfo[k].mEdgeDest, e.mEdgeInfo[k].mEdgeDest) << "triangle " << t << " edge " << k;
            ASSERT_EQ(a.mVertOffsets[k], e.mVertOffsets[k]) << "triangle " << t << " corner " << k;
            ASSERT_EQ(std::memcmp(&a.mVertScales[k], &e.mVertScales[k], sizeof(float)), 0)
                << "triangle " << t << " corner " << k;
        }
    }
}

// Each triangle's normal index moved to the last entry its normal matches: an entry that matches,
// with an earlier one that matches too (the grid jittered about as much as the tolerance has many).
void NormalsOnLastMatch(WalkBoxes& b)
{
    for (WalkBoxes::Tri& tri : b.mTris) {
        const Vector3 p0 = b.mVerts[tri.mVerts[0]].mPos;
        Vector3 u = b.mVerts[tri.mVerts[1]].mPos - p0, w = b.mVerts[tri.mVerts[2]].mPos - p0;
        u.Normalize();
        w.Normalize();
        Vector3 normal = Cross(u, w);
        normal.Normalize();
        for (int j = b.mNormals.mSize - 1; j > tri.mNormal; --j)
            if ((b.mNormals[j] - normal).LengthSquared() < WalkBoxes::kSameDirection) {
                tri.mNormal = j;
                break;
            }
    }
}

struct Tampering {
    const char* mName;
    std::function<void(WalkBoxes&)> mTamper;
};

TEST(WalkBoxesRebuildTable, AnyHeldTableGivesTheRebuildFromNone)
{
    const Tampering cases[] = {
        {"the last rebuild's table", [](WalkBoxes&) {}},
        {"indexes pointing one entry on",
         [](WalkBoxes& b) {
             for (WalkBoxes::Tri& tri : b.mTris) {
                 tri.mNormal = (tri.mNormal + 1) % b.mNormals.mSize;
                 for (int k = 0; k < 3; ++k)
                     tri.mVertOffsets[k] = (tri.mVertOffsets[k] + 1) % b.mNormals.mSize;
             }
         }},
        {"every index on the first entry",
         [](WalkBoxes& b) {
             for (WalkBoxes::Tri& tri : b.mTris) {
                 tri.mNormal = 0;
                 for (int k = 0; k < 3; ++k)
                     tri.mEdgeInfo[k].mEdgeDir = 0;
             }
         }},
        {"entries moved within the tolerance",
         [](WalkBoxes& b) {
             for (int i = 1; i < b.mNormals.mSize; i += 7)
                 b.mNormals[i].x += 4e-4f;
         }},
        {"normals on a later entry they match", [](WalkBoxes& b) { NormalsOnLastMatch(b); }},
        {"an entry moved far", [](WalkBoxes& b) { b.mNormals[b.mNormals.mSize / 2] = Vector3(0.6f, 0.0f, 0.8f); }},
        {"the first entry crowding a later one",
         [](WalkBoxes& b) { b.mNormals[0] = b.mNormals[b.mNormals.mSize - 1] + Vector3(0.0f, 3e-4f, 0.0f); }},
        {"every entry the same",
         [](WalkBoxes& b) {
             for (int i = 1; i < b.mNormals.mSize; ++i)
                 b.mNormals[i] = b.mNormals[0];
         }},
        {"a table cut short", [](WalkBoxes& b) { b.mNormals.Clear(b.mNormals.mSize / 2); }},
        {"a table with room to spare",
         [](WalkBoxes& b) {
             for (int i = 0; i < 5; ++i)
                 b.mNormals.Push_Back(Vector3(0.0f, 0.0f, 1.0f));
         }},
        {"an entry not finite",
         [](WalkBoxes& b) { b.mNormals[3] = Vector3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f); }},
        {"a vertex moved since", [](WalkBoxes& b) { b.mVerts[b.mVerts.mSize / 2].mPos.y += 0.25f; }},
    };
    for (float jitter : {0.3f, 2e-4f, 1.5e-3f}) {
        const WalkBoxes mesh = Grid(9, jitter);
        for (const Tampering& c : cases) {
            SCOPED_TRACE(std::string(c.mName) + ", jitter " + std::to_string(jitter));
            WalkBoxes held = mesh;
            c.mTamper(held);
            WalkBoxes none = held;
            none.mNormals.Clear();
            none.UpdateAll();
            held.UpdateAll();
            ExpectSameRebuild(held, none);
        }
    }
}

}  // namespace
}  // namespace WalkBoxesRebuildTableTest
