// Triangle octrees as mesh files hold them (tools/fixtures/make_packed_fixtures.py writes the streams
// from the layout on its own): the root alone, a full tree of 1 + 8 + 64 nodes in depth-first
// octant order with index buffers with and without indices, written and read back, the octant
// boxes, and damaged trees that fail without leaking.

#include <gtest/gtest.h>

#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/Octree_Triangles.h"
#include "support/MemoryFileSysScope.h"
#include "support/MemoryFileSysTest.h"
#include "support/Mutations.h"

namespace {

typedef Octree_Triangles::OTNode Node;

class OctreeTest : public zqtest::MemoryFileSysTest {
protected:
    void SetUp() override
    {
        zqtest::MemoryFileSysTest::SetUp();
        Meta::InitializeIntrinsics();
        mLines.mLines.clear();
    }

    bool Read(const std::string& bytes, Octree_Triangles& octree)
    {
        mpData->mFiles["o.stream"] = bytes;
        MetaStream stream;
        if (!stream.Open("o.stream", eMetaStream_Read, 0))
            return false;
        const bool ok = PerformMetaSerialize(&stream, &octree) && stream.GetBytesLeft() == 0;
        stream.Close();
        return ok;
    }

    std::string Write(Octree_Triangles& octree)
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open("data/out.stream", eMetaStream_Write, 0));
        EXPECT_TRUE(PerformMetaSerialize(&stream, &octree));
        EXPECT_TRUE(stream.Close());
        return mpData->mFiles["out.stream"];
    }

    static std::string Fixture(const char* name)
    {
        return zqtest::MemoryFileSysScope::ReadFixture(std::string("packed/") + name + ".stream");
    }

    // The nodes in depth-first octant order.
    static void Walk(const Node* node, std::vector<const Node*>& nodes)
    {
        nodes.push_back(node);
        if (node->mbHasChildren)
            for (const Ptr<Node>& child : node->mpChildren)
                Walk(child.Get(), nodes);
    }
};

TEST_F(OctreeTest, OctantBoxes)
{
    Node node;
    node.mBoundingBox = BoundingBox(Vector3(0, 0, 0), Vector3(2, 2, 2));
    EXPECT_EQ(node.GetOctantBounds(0), BoundingBox(Vector3(1, 1, 1), Vector3(2, 2, 2)));
    EXPECT_EQ(node.GetOctantBounds(7), BoundingBox(Vector3(0, 0, 0), Vector3(1, 1, 1)));
    EXPECT_EQ(node.GetOctantBounds(4), BoundingBox(Vector3(0, 1, 1), Vector3(1, 2, 2)));
    EXPECT_EQ(node.GetOctantBounds(1), BoundingBox(Vector3(1, 1, 0), Vector3(2, 2, 1)));
}

TEST_F(OctreeTest, RootAloneAndAFullTreeReadAndWriteBack)
{
    Octree_Triangles root;
    ASSERT_TRUE(Read(Fixture("octree_root"), root));
    ASSERT_NE(root.mpRoot, nullptr);
    EXPECT_EQ(root.mNumIndexBuffers, 0);
    EXPECT_FALSE(root.mpRoot->mbHasChildren);
    EXPECT_EQ(root.mpRoot->mBoundingBox.mMax, Vector3(2, 2, 2));

    Octree_Triangles full;
    ASSERT_TRUE(Read(Fixture("octree_full"), full));
    std::vector<const Node*> nodes;
    Walk(full.mpRoot, nodes);
    ASSERT_EQ(nodes.size(), 73u);
    for (size_t i = 0; i < nodes.size(); ++i) {
        // The generator numbers its nodes depth first and stores the number in three members.
        EXPECT_EQ(nodes[i]->mBeginIndex, int(i));
        EXPECT_EQ(nodes[i]->mNumDuplicatedTrianges, int(i % 3));
        EXPECT_EQ(nodes[i]->mPercentageDuplicatedTriangles, float(i) / 8.0f);
        EXPECT_EQ(nodes[i]->mbHasIndexBuffer, !nodes[i]->mbHasChildren);
        if (nodes[i]->mbHasChildren) {
            for (int k = 0; k < 8; ++k) {  // its boxes are the octants of their parent's
                EXPECT_EQ(nodes[i]->mpChildren[k]->mBoundingBox, nodes[i]->GetOctantBounds(k));
            }
        }
    }
    ASSERT_EQ(full.mNumIndexBuffers, 2);
    ASSERT_EQ(full.mpIndexBuffers[0]->mNumIndex, 6);
    EXPECT_EQ(std::vector<uint16_t>(full.mpIndexBuffers[0]->mpIndexData, full.mpIndexBuffers[0]->mpIndexData + 6),
              (std::vector<uint16_t>{5, 4, 3, 2, 1, 0xFFFF}));
    EXPECT_EQ(full.mpIndexBuffers[1]->mNumIndex, 0);
    EXPECT_EQ(full.mpIndexBuffers[1]->mpIndexData, nullptr);
    EXPECT_EQ(full.mpIndexBuffers[2], nullptr);

    // Written and read again: the same tree.
    Octree_Triangles again;
    ASSERT_TRUE(Read(Write(full), again));
    std::vector<const Node*> copies;
    Walk(again.mpRoot, copies);
    ASSERT_EQ(copies.size(), nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(copies[i]->mBoundingBox, nodes[i]->mBoundingBox);
        EXPECT_EQ(copies[i]->mBeginIndex, nodes[i]->mBeginIndex);
        EXPECT_EQ(copies[i]->mNumPrimitives, nodes[i]->mNumPrimitives);
        EXPECT_EQ(copies[i]->mIndexBufferID, nodes[i]->mIndexBufferID);
    }
    EXPECT_EQ(again.mpIndexBuffers[0]->mpIndexData[5], 0xFFFF);

    // A copied node owns copies of the children.
    Node copy(*full.mpRoot);
    ASSERT_NE(copy.mpChildren[3].Get(), nullptr);
    EXPECT_NE(copy.mpChildren[3].Get(), full.mpRoot->mpChildren[3].Get());
    EXPECT_EQ(copy.mpChildren[3]->mpChildren[7]->mBeginIndex, full.mpRoot->mpChildren[3]->mpChildren[7]->mBeginIndex);
}

// Damaged trees fail the read with a line; what was read goes with the octree.
TEST_F(OctreeTest, DamagedTreesFail)
{
    const struct {
        const char* mName;
        const char* mLine;
    } cases[] = {
        {"bad_octree_buffers", "an octree with more index buffers than it can hold"},
        {"bad_octree_negative", "an octree with more index buffers than it can hold"},
        {"bad_octree_index_count", "octree indices past the end of their data"},
        {"bad_octree_children", "octree children past the end of their data"},
        {"bad_octree_deep", "an octree deeper than any mesh needs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mLines.mLines.clear();
        Octree_Triangles octree;
        EXPECT_FALSE(Read(Fixture(c.mName), octree));
        EXPECT_TRUE(mLines.Saw(c.mLine));
    }
}

// Cut and bit-flipped trees: a read may succeed or fail, a failure says why, and nothing the
// read made is left behind (the sanitizer's leak check sees it).
TEST_F(OctreeTest, CutAndFlippedTreesNeverCrash)
{
    const std::string bytes = Fixture("octree_full");
    int failed = 0;
    for (const std::string& mutation : zqtest::Mutations(bytes, 300, 1500, 7)) {
        mLines.mLines.clear();
        mpData->mFiles["m.stream"] = mutation;
        MetaStream stream;
        const bool opened = stream.Open("m.stream", eMetaStream_Read, 0);
        Octree_Triangles octree;
        const bool ok = opened && PerformMetaSerialize(&stream, &octree);
        stream.Close();
        if (!ok) {
            ++failed;
            ASSERT_TRUE(!opened || !mLines.mLines.empty()) << "a failed read without a line";
        }
    }
    EXPECT_GT(failed, 300);
}

}  // namespace
