// Walk-box files made by tools/fixtures/make_wbox_fixtures.py (on the stream generator, sharing no
// code with the engine): quads split into triangles, vertices merged by position, stored bits and
// directions, the name, writing back the generator's bytes, damaged files; the class descriptions
// against tests/data/meta/type_names_walking.txt; the handle's operations.

#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/ComputedValue.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"
#include "support/TypeNameGolden.h"
#include "walking/WalkBoxes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

template <class T>
MetaClassDescription* Desc()
{
    return MetaClassDescription_Typed<T>::GetMetaClassDescription();
}

class WalkBoxesFile : public ::testing::Test {
protected:
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    static std::string Fixture(const std::string& name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture("wbox/" + name);
    }

    bool ReadBytes(const std::string& name, const std::string& bytes, WalkBoxes& boxes)
    {
        mMemory->AddFile(name, bytes);
        MetaStream stream;
        if (!stream.Open(name.c_str(), eMetaStream_Read, 0))
            return false;
        const MetaOpResult result = PerformMetaOperation(&boxes, Desc<WalkBoxes>(), nullptr, eMetaOpSerialize,
                                                         Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result == eMetaOp_Succeed && !stream.IsBad();
    }
    bool Read(const std::string& fixture, WalkBoxes& boxes) { return ReadBytes(fixture, Fixture(fixture), boxes); }

    std::string Write(WalkBoxes& boxes)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open("out.wbox", eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&boxes, Desc<WalkBoxes>(), nullptr, eMetaOpSerialize,
                                       Meta::MetaOperation_Serialize, &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return std::string(mMemory->mpData->mFiles["out.wbox"]);
    }

    // Each triangle's vertex indices.
    static std::vector<std::vector<int>> Corners(const WalkBoxes& boxes)
    {
        std::vector<std::vector<int>> out;
        for (const WalkBoxes::Tri& tri : boxes.mTris) {
            std::vector<int> row;
            for (int v : tri.mVerts)
                row.push_back(v);
            out.push_back(row);
        }
        return out;
    }

    std::optional<zqtest::MemoryCacheScope> mMemory;
};

// Two quads side by side load as (a, b, c) and (d, c, b) each, with no quads left, the facing
// triangles of the two quads neighbours across the shared side, and the stream's name.
TEST_F(WalkBoxesFile, QuadsBecomeTwoTrianglesEach)
{
    WalkBoxes boxes;
    ASSERT_TRUE(Read("quads_only.wbox", boxes));
    EXPECT_EQ(boxes.mName, "quads_only.wbox");
    EXPECT_EQ(boxes.mQuads.mSize, 0);
    EXPECT_EQ(boxes.mVerts.mSize, 6);
    // Vertices in the generator's order: (0,0) (0,1) (1,0) (1,1) (2,0) (2,1).
    EXPECT_EQ(Corners(boxes), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 2, 1}, {2, 3, 4}, {5, 4, 3}}));
    // Triangle 1's edge 0 (3-2) is the quads' shared side: triangle 2's edge 0 (2-3).
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[0].mEdgeDest, 2);
    EXPECT_EQ(boxes.mTris[1].mEdgeInfo[0].mEdgeDestEdge, 0);
    EXPECT_EQ(boxes.mTris[2].mEdgeInfo[0].mEdgeDest, 1);
    // Inside each quad the diagonal b-c: triangle 0's edge 1, triangle 1's edge 1.
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[1].mEdgeDestEdge, 1);
    EXPECT_EQ(boxes.mTris[0].mEdgeInfo[0].mEdgeDest, -1);
    EXPECT_FALSE(boxes.mTris[0].mEdgeInfo[0].mEdgeFlags & WalkBoxes::eEdgeGate);
    EXPECT_TRUE(boxes.mTris[0].mEdgeInfo[1].mEdgeFlags & WalkBoxes::eEdgeGate);
    for (const WalkBoxes::Tri& tri : boxes.mTris) {
        EXPECT_EQ(tri.mFlags.mFlags, 0);
        EXPECT_EQ(tri.mMaxRadius, 100000.0f);
        EXPECT_EQ(boxes.mNormals[tri.mNormal], Vector3(0.0f, 1.0f, 0.0f));
    }
    EXPECT_FALSE(mMemory->mLines.Saw("Walkboxes"));
}

// Stored triangles come before the quads' triangles; corners within 1e-6 of an earlier vertex
// take that vertex, so the quads still meet.
TEST_F(WalkBoxesFile, StoredTrianglesFirstAndNearCornersMerge)
{
    WalkBoxes mixed;
    ASSERT_TRUE(Read("tris_and_quads.wbox", mixed));
    EXPECT_EQ(Corners(mixed), (std::vector<std::vector<int>>{{4, 0, 1}, {0, 1, 2}, {3, 2, 1}}));
    EXPECT_EQ(mixed.mTris[0].mEdgeInfo[1].mEdgeDest, 1);  // 0-1 shared with the quad's first
    EXPECT_EQ(mixed.mTris[1].mEdgeInfo[0].mEdgeDest, 0);

    WalkBoxes near;
    ASSERT_TRUE(Read("merge_near.wbox", near));
    EXPECT_EQ(near.mVerts.mSize, 8);  // stored vertices stay; the triangles name the earlier ones
    EXPECT_EQ(Corners(near), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 2, 1}, {2, 3, 6}, {7, 6, 3}}));
    EXPECT_EQ(near.mTris[1].mEdgeInfo[0].mEdgeDest, 2);
}

// What loading recomputes is recomputed, whatever was stored: the bad bit, directions, offsets,
// neighbours, edge ends, radius; the disabled bit, other bits, the quad buddy and vertex flags stay.
TEST_F(WalkBoxesFile, StoredBitsAndDirections)
{
    WalkBoxes boxes;
    ASSERT_TRUE(Read("stored_bits.wbox", boxes));
    ASSERT_EQ(boxes.mTris.mSize, 2);
    EXPECT_EQ(boxes.mTris[0].mFlags.mFlags, WalkBoxes::eTriDisabled | 0x1);
    EXPECT_EQ(boxes.mTris[1].mFlags.mFlags, 0);
    EXPECT_EQ(boxes.mTris[0].mQuadBuddy, 1);
    EXPECT_EQ(boxes.mVerts[1].mFlags.mFlags, 0x8);
    EXPECT_EQ(boxes.mVerts[3].mFlags.mFlags, 0x100);
    for (const Vector3& n : boxes.mNormals)
        EXPECT_NEAR(n.Length(), 1.0f, 1e-6f);
    const WalkBoxes::Tri& tri = boxes.mTris[0];
    EXPECT_EQ(tri.mMaxRadius, 100000.0f);
    EXPECT_EQ(boxes.mNormals[tri.mNormal], Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(tri.mEdgeInfo[0].mV1, 0);
    EXPECT_EQ(tri.mEdgeInfo[0].mV2, 1);
    EXPECT_EQ(tri.mEdgeInfo[0].mEdgeDest, -1);
    EXPECT_EQ(tri.mEdgeInfo[1].mEdgeDest, 1);
    EXPECT_EQ(tri.mEdgeInfo[0].mMaxRadius, 1.5f);  // nothing computes it
    EXPECT_EQ(boxes.mNormals[tri.mEdgeInfo[0].mEdgeDir], Vector3(0.0f, 0.0f, 1.0f));
}

// A lone triangle written again gives the generator's bytes: its rebuilt data, no quads.
TEST_F(WalkBoxesFile, WritesWhatTheGeneratorWrote)
{
    WalkBoxes boxes;
    ASSERT_TRUE(Read("one_tri.wbox", boxes));
    EXPECT_TRUE(Write(boxes) == Fixture("written_one_tri.wbox"));

    // Quads are written as their triangles, and read back the same.
    WalkBoxes strip;
    ASSERT_TRUE(Read("strip.wbox", strip));
    const std::string written = Write(strip);
    WalkBoxes again;
    ASSERT_TRUE(ReadBytes("strip.wbox", written, again));
    EXPECT_EQ(Corners(again), Corners(strip));
    EXPECT_EQ(again.mNormals.mSize, strip.mNormals.mSize);
    EXPECT_TRUE(Write(again) == written);
}

// A mesh many read buffers long (a rough grid, 1,152 triangles) reads back as written: writing it
// again gives the same bytes, so every triangle read across a buffer's end or within one holds
// what was stored, the members nothing derives too (disabled bits, quad buddies, edge radii).
// A rough jittered grid of 24 cells a side (1,152 triangles, thousands of directions), with quad
// buddies, disabled bits and edge radii set, rebuilt.
void LongGrid(WalkBoxes& boxes)
{
    const int n = 24;
    unsigned seed = 99u;
    auto jitter = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return float(int((seed >> 8) & 0xFFFF) - 0x8000) / float(0x10000);
    };
    for (int x = 0; x <= n; ++x)
        for (int z = 0; z <= n; ++z)
            boxes.mVerts.Push_Back()->mPos = Vector3(float(x) + 0.4f * jitter(), jitter(), float(z) + 0.4f * jitter());
    for (int x = 0; x < n; ++x)
        for (int z = 0; z < n; ++z) {
            const int a = x * (n + 1) + z, b = a + 1, c = a + n + 1, d = c + 1;
            const int corners[2][3] = {{a, b, c}, {d, c, b}};
            for (const auto& tri : corners) {
                WalkBoxes::Tri* t = boxes.mTris.Push_Back();
                for (int k = 0; k < 3; ++k)
                    t->mVerts[k] = tri[k];
            }
        }
    for (int t = 0; t < boxes.mTris.mSize; ++t) {
        WalkBoxes::Tri& tri = boxes.mTris[t];
        tri.mQuadBuddy = t ^ 1;
        if (t % 5 == 0)
            tri.mFlags.mFlags |= WalkBoxes::eTriDisabled;
        for (int k = 0; k < 3; ++k)
            tri.mEdgeInfo[k].mMaxRadius = float(t) + 0.25f * float(k);
    }
    boxes.mName = "long.wbox";  // a read takes the stream's name
    boxes.UpdateAll();
}

TEST_F(WalkBoxesFile, LongFilesReadBackAsWritten)
{
    WalkBoxes boxes;
    LongGrid(boxes);
    const std::string written = Write(boxes);
    ASSERT_GT(written.size(), size_t(20 * MetaStream::kIoBufferSize));
    WalkBoxes again;
    ASSERT_TRUE(ReadBytes("long.wbox", written, again));
    ASSERT_EQ(again.mTris.mSize, boxes.mTris.mSize);
    EXPECT_EQ(Corners(again), Corners(boxes));
    EXPECT_TRUE(Write(again) == written);
}

// Damaged files fail with a line and leave no triangles to walk on.
TEST_F(WalkBoxesFile, DamagedFilesFailWithALine)
{
    const struct {
        const char* name;
        const char* line;
    } cases[] = {
        {"bad_quad_index.wbox", "a quad names a vertex it does not hold"},
        {"bad_tri_index.wbox", "a triangle names a vertex it does not hold"},
        {"nan_position.wbox", "a vertex position is not a finite number"},
        {"inf_position.wbox", "a vertex position is not a finite number"},
        {"huge_tri_count.wbox", ""},
        {"huge_vert_count.wbox", ""},
        {"truncated.wbox", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mMemory->mLines.mLines.clear();
        WalkBoxes boxes;
        EXPECT_FALSE(Read(c.name, boxes));
        EXPECT_FALSE(mMemory->mLines.mLines.empty());
        EXPECT_TRUE(mMemory->mLines.Saw(c.line));
        EXPECT_EQ(boxes.mTris.mSize, 0);
    }
}

// A long file cut short, in its direction table (read many directions at a time from the buffer)
// or before it, fails with a line.
TEST_F(WalkBoxesFile, LongFilesCutShortFailWithALine)
{
    WalkBoxes boxes;
    LongGrid(boxes);
    const std::string written = Write(boxes);
    const size_t tableBytes = size_t(boxes.mNormals.mSize) * 12;
    ASSERT_GT(tableBytes, size_t(2 * MetaStream::kIoBufferSize));
    for (const size_t cut : {size_t(9), size_t(20), tableBytes / 2, tableBytes - 6, tableBytes + 500}) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        mMemory->mLines.mLines.clear();
        WalkBoxes again;
        EXPECT_FALSE(ReadBytes("cut.wbox", written.substr(0, written.size() - cut), again));
        EXPECT_TRUE(mMemory->mLines.Saw("is damaged"));
    }
}

// AddVert shares a position closer than 1e-6 unless forced; AddNormal compares component-wise
// within 1e-3 and does not normalise; AddTri rebuilds at once.
TEST_F(WalkBoxesFile, AddingVerticesDirectionsAndTriangles)
{
    WalkBoxes boxes;
    EXPECT_EQ(boxes.AddVert(Vector3(1.0f, 2.0f, 3.0f), false), 0);
    EXPECT_EQ(boxes.AddVert(Vector3(1.0f, 2.0f, 3.0000005f), false), 0);
    EXPECT_EQ(boxes.AddVert(Vector3(1.0f, 2.0f, 3.000002f), false), 1);
    EXPECT_EQ(boxes.AddVert(Vector3(1.0f, 2.0f, 3.0f), true), 2);
    EXPECT_EQ(boxes.AddNormal(Vector3(2.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(boxes.AddNormal(Vector3(2.0f, 0.0009f, 0.0f)), 0);
    EXPECT_EQ(boxes.AddNormal(Vector3(2.0f, 0.0011f, 0.0f)), 1);
    EXPECT_EQ(boxes.mNormals[0], Vector3(2.0f, 0.0f, 0.0f));

    WalkBoxes made;
    EXPECT_EQ(made.AddTri(Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), false), 0);
    EXPECT_EQ(made.mTris[0].mMaxRadius, 100000.0f);
    EXPECT_EQ(made.mTris[0].mQuadBuddy, -1);
    EXPECT_EQ(made.AddTri(Vector3(1, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, 1), false), 1);
    EXPECT_EQ(made.mVerts.mSize, 4);
    EXPECT_EQ(made.mTris[0].mEdgeInfo[1].mEdgeDest, 1);
}

// The descriptions carry the golden names; the handle makes computed values and mixers; a walk
// box file loads through a handle by its extension, and a damaged one gives no object.
TEST_F(WalkBoxesFile, DescriptionsHandleAndCache)
{
    std::map<std::string, uint64_t> golden = zqtest::ReadTypeNameGolden("type_names_walking.txt");
    ASSERT_FALSE(golden.empty());
    // Found by hash right after start-up: the classes and the handle.
    for (const auto& [name, hash] : golden)
        EXPECT_NE(MetaClassDescription::FindMetaClassDescription(hash), nullptr) << name;
    using H = Handle<WalkBoxes>;
    std::map<std::string, uint64_t> described;
    for (MetaClassDescription* d :
         {Desc<WalkBoxes>(), Desc<WalkBoxes::Tri>(), Desc<WalkBoxes::Edge>(), Desc<WalkBoxes::Vert>(),
          Desc<WalkBoxes::Quad>(), Desc<SArray<WalkBoxes::Edge, 3>>(), Desc<DCArray<WalkBoxes::Tri>>(),
          Desc<DCArray<WalkBoxes::Vert>>(), Desc<DCArray<WalkBoxes::Quad>>(), Desc<H>()})
        described[d->GetToolDescriptionName().c_str()] = d->mNameHash;
    EXPECT_EQ(described, golden);
    EXPECT_STREQ(Desc<WalkBoxes>()->mExtension, "wbox");
    std::vector<std::string> members;
    for (const MetaMemberDescription* m = Desc<WalkBoxes::Edge>()->mpFirstMember; m; m = m->mpNextMember)
        members.push_back(m->mMemberName);
    EXPECT_EQ(members,
              (std::vector<std::string>{"mV1", "mV2", "mEdgeDest", "mEdgeDestEdge", "mEdgeDir", "mMaxRadius"}));

    ComputedValueBase* made = nullptr;
    EXPECT_EQ(PerformMetaOperation(nullptr, Desc<Handle<WalkBoxes>>(), nullptr, eMetaOpCreateComputedValue,
                                   Meta::MetaOperation_CreateComputedValue, &made),
              eMetaOp_Succeed);
    ASSERT_NE(made, nullptr);
    delete made;
    EXPECT_NE(Desc<Handle<WalkBoxes>>()->FindOperationHandler(eMetaOpCreateAnimMixer), nullptr);

    WalkBoxes named;
    String name("renamed.wbox");
    EXPECT_EQ(PerformMetaOperation(&named, Desc<WalkBoxes>(), nullptr, eMetaOpSetObjectName,
                                   Meta::MetaOperation_SetObjectName, &name),
              eMetaOp_Succeed);
    EXPECT_EQ(named.mName, "renamed.wbox");

    zqtest::CacheDefaultsScope defaults;
    mMemory->AddFile("room_hole.wbox", Fixture("room_hole.wbox"));
    mMemory->AddFile("bad_quad_index.wbox", Fixture("bad_quad_index.wbox"));
    Handle<WalkBoxes> room("room_hole.wbox");
    ASSERT_NE(room.ObjectPointer(), nullptr);
    EXPECT_EQ(room.ObjectPointer()->mTris.mSize, 16);
    Handle<WalkBoxes> bad("bad_quad_index.wbox");
    EXPECT_EQ(bad.ObjectPointer(), nullptr);
}

}  // namespace
