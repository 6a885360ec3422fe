// Nodes on small trees. World values are typed by hand: the rotations are half turns about y
// (x and z change sign) so every expected position follows from the picture, not from the code.

#include "scene/Node.h"
#include "core/debug/ConsoleBase.h"
#include "support/MemoryFileSysTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const Quaternion kHalfTurnY(0.0f, 1.0f, 0.0f, 0.0f);

void ExpectNear(const Vector3& actual, const Vector3& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

struct CountingListener : NodeListener {
    void OnTransformChanged() override { ++mCalls; }
    int mCalls = 0;
};

// root (10,0,0) turned half about y  ->  child local (1,2,3)  ->  grandchild local (0,0,1)
struct Tree {
    Tree()
    {
        root->mLocal = Transform(kHalfTurnY, Vector3(10.0f, 0.0f, 0.0f));
        child->mLocal.mTrans = Vector3(1.0f, 2.0f, 3.0f);
        grandchild->mLocal.mTrans = Vector3(0.0f, 0.0f, 1.0f);
        child->AttachTo(root, false);
        grandchild->AttachTo(child, false);
    }
    Ptr<Node> root = Node::Allocate();
    Ptr<Node> child = Node::Allocate();
    Ptr<Node> grandchild = Node::Allocate();
};

}  // namespace

TEST(Node, WorldTransformFollowsTheParentsAndIsRecomputedOnlyAfterAChange)
{
    Tree t;
    ExpectNear(t.child->GetGlobalTransform().mTrans, Vector3(9.0f, 2.0f, -3.0f));
    ExpectNear(t.grandchild->GetGlobalTransform().mTrans, Vector3(9.0f, 2.0f, -4.0f));
    ExpectNear(t.grandchild->Forward(), Vector3(0.0f, 0.0f, -1.0f));
    ExpectNear(t.grandchild->Up(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(t.root->IsGlobalValid() && t.child->IsGlobalValid());

    t.root->SetWorldPosition(Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(t.child->IsGlobalValid());
    EXPECT_FALSE(t.grandchild->IsGlobalValid());
    ExpectNear(t.grandchild->GetGlobalTransform().mTrans, Vector3(-1.0f, 2.0f, -4.0f));

    // A world setter on a child works in the parent's turned frame.
    t.grandchild->SetWorldPosition(Vector3(5.0f, 0.0f, 5.0f));
    ExpectNear(t.grandchild->mLocal.mTrans, Vector3(-6.0f, -2.0f, -8.0f));
    ExpectNear(t.grandchild->GetGlobalTransform().mTrans, Vector3(5.0f, 0.0f, 5.0f));
}

TEST(Node, ListenersHearOnlyTheValidToStaleChange)
{
    Tree t;
    CountingListener onChild, onGrandchild;
    t.child->AddListener(&onChild);
    t.grandchild->AddListener(&onGrandchild);

    t.root->Invalidate();  // nothing was computed yet: everything is stale already
    EXPECT_EQ(onChild.mCalls, 0);

    t.grandchild->GetGlobalTransform();
    t.root->mLocal.mTrans.y = 1.0f;
    t.root->Invalidate();
    t.root->Invalidate();
    t.child->Invalidate();
    EXPECT_EQ(onChild.mCalls, 1);
    EXPECT_EQ(onGrandchild.mCalls, 1);

    // Moved to another node, the listener no longer hears the first one.
    t.root->AddListener(&onChild);
    EXPECT_EQ(t.child->mpFirstListener, nullptr);
    t.child->GetGlobalTransform();
    t.child->Invalidate();
    EXPECT_EQ(onChild.mCalls, 1);
    t.root->Invalidate();
    EXPECT_EQ(onChild.mCalls, 2);
    onChild.RemoveFromNode();
    EXPECT_EQ(t.root->mpFirstListener, nullptr);
}

TEST(Node, AttachingKeepsEitherTheWorldOrTheLocalTransform)
{
    struct Case {
        bool mbKeepWorld;
        Vector3 mWorld;  // of the node after attaching below the turned parent at (10,0,0)
        Vector3 mLocal;
    };
    const Case cases[] = {
        {true, Vector3(1.0f, 2.0f, 3.0f), Vector3(9.0f, 2.0f, -3.0f)},
        {false, Vector3(9.0f, 2.0f, -3.0f), Vector3(1.0f, 2.0f, 3.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mbKeepWorld);
        Ptr<Node> parent = Node::Allocate();
        Ptr<Node> node = Node::Allocate();
        parent->mLocal = Transform(kHalfTurnY, Vector3(10.0f, 0.0f, 0.0f));
        node->mLocal.mTrans = Vector3(1.0f, 2.0f, 3.0f);
        ASSERT_TRUE(node->AttachTo(parent, c.mbKeepWorld));
        ExpectNear(node->GetGlobalTransform().mTrans, c.mWorld);
        ExpectNear(node->mLocal.mTrans, c.mLocal);
        ExpectNear(node->Forward(), c.mbKeepWorld ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 0.0f, -1.0f));

        // Detached keeping the world, it stays put; without, its local transform becomes its world.
        Vector3 before = node->GetGlobalTransform().mTrans;
        ASSERT_TRUE(node->UnAttach(true));
        ExpectNear(node->GetGlobalTransform().mTrans, before);
        EXPECT_FALSE(node->UnAttach(true));
    }
    Ptr<Node> parent = Node::Allocate();
    Ptr<Node> node = Node::Allocate();
    parent->mLocal.mTrans = Vector3(5.0f, 0.0f, 0.0f);
    node->mLocal.mTrans = Vector3(1.0f, 0.0f, 0.0f);
    node->AttachTo(parent, false);
    ExpectNear(node->GetGlobalTransform().mTrans, Vector3(6.0f, 0.0f, 0.0f));
    node->UnAttach(false);
    ExpectNear(node->GetGlobalTransform().mTrans, Vector3(1.0f, 0.0f, 0.0f));
}

TEST(Node, DeletingAParentFreesItsChildrenWithTheirLocalTransformsAsWorld)
{
    Tree t;
    CountingListener onChild;
    t.child->AddListener(&onChild);
    t.child->GetGlobalTransform();
    Node* child = t.child;
    t.root = nullptr;  // the last reference
    EXPECT_EQ(child->mpParent, nullptr);
    EXPECT_EQ(onChild.mCalls, 1);
    ExpectNear(child->GetGlobalTransform().mTrans, Vector3(1.0f, 2.0f, 3.0f));
    ExpectNear(t.grandchild->GetGlobalTransform().mTrans, Vector3(1.0f, 2.0f, 4.0f));

    // A listener that outlives its node is simply off every node.
    {
        CountingListener orphan;
        Ptr<Node> node = Node::Allocate();
        node->AddListener(&orphan);
        node = nullptr;
        EXPECT_EQ(orphan.mpNode, nullptr);
    }
}

TEST(Node, ChildrenAreWalkedNewestFirstAndSearchesReachLaterSiblings)
{
    Ptr<Node> root = Node::Allocate(), a = Node::Allocate(), b = Node::Allocate(), bHand = Node::Allocate();
    root->mName = Symbol("root");
    a->mName = Symbol("a");
    b->mName = Symbol("b");
    bHand->mName = Symbol("Hand");
    a->AttachTo(root, false);
    b->AttachTo(root, false);
    bHand->AttachTo(b, false);
    EXPECT_EQ(root->mpFirstChild, b.Get());
    EXPECT_EQ(b->mpNextSibling, a.Get());
    EXPECT_EQ(a->mpPrevSibling, b.Get());

    EXPECT_EQ(root->FindChild(Symbol("HAND")), bHand.Get());
    EXPECT_EQ(root->FindChild(Symbol("root")), root.Get());
    EXPECT_EQ(root->FindChild(Symbol("foot")), nullptr);
    // The search runs along the chain from where it starts: a, the last child, has no later
    // sibling and no "hand" below it.
    EXPECT_EQ(a->FindChild(Symbol("hand")), nullptr);
    EXPECT_EQ(b->FindChild(Symbol("a")), a.Get());  // a later sibling of b
    EXPECT_TRUE(b->IsMyChild(a));
    EXPECT_TRUE(b->IsMyChild(b));
    EXPECT_FALSE(a->IsMyChild(b));
}

class NodeConsoleTest : public zqtest::MemoryFileSysTest {};

TEST_F(NodeConsoleTest, AttachingBelowItselfIsRefusedWithALine)
{
    Tree t;
    EXPECT_FALSE(t.root->AttachTo(t.grandchild, false));
    EXPECT_FALSE(t.child->AttachTo(t.child, true));
    EXPECT_EQ(mLines.CountOf("refused to attach a node below itself"), 2);
    EXPECT_EQ(t.root->mpParent, nullptr);
    EXPECT_EQ(t.child->mpParent, t.root.Get());
    // A sibling subtree is fine: only the node's own subtree is refused.
    Ptr<Node> other = Node::Allocate();
    other->AttachTo(t.root, false);
    EXPECT_TRUE(t.grandchild->AttachTo(other, false));
}

TEST(Node, LookAtTurnsTheLocalRotationTowardAWorldPoint)
{
    Ptr<Node> parent = Node::Allocate();
    Ptr<Node> node = Node::Allocate();
    parent->mLocal = Transform(kHalfTurnY, Vector3(10.0f, 0.0f, 0.0f));
    node->mLocal = Transform(kHalfTurnY, Vector3(0.0f, 0.0f, 0.0f));
    node->AttachTo(parent, false);
    // The node stands at (10,0,0); a point straight above-ahead in the world.
    node->LookAt(Vector3(10.0f, 0.0f, 7.0f));
    ExpectNear(node->Forward(), Vector3(0.0f, 0.0f, 1.0f));
    ExpectNear(node->GetGlobalTransform().mTrans, Vector3(10.0f, 0.0f, 0.0f));
    node->LookAt(Vector3(13.0f, 0.0f, 0.0f));
    ExpectNear(node->Forward(), Vector3(1.0f, 0.0f, 0.0f));

    // At its own position: no direction, so the identity rotation.
    node->LookAt(Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(node->mLocal.mRot, Quaternion::kIdentity);
}

TEST(Node, NodesPastThePoolComeFromTheHeap)
{
    GPool& pool = Node::smMyGPool;
    const int pooled = pool.GetNumPooledBytes();
    const int inUse = pool.GetNumAllocatedBytes();
    ASSERT_EQ(pooled, 5120 * pool.GetCellSize());
    std::vector<Ptr<Node>> nodes;
    while (pool.GetNumAllocatedBytes() < pooled)
        nodes.push_back(Node::Allocate());
    Ptr<Node> extra = Node::Allocate();
    ASSERT_NE(extra.Get(), nullptr);
    EXPECT_EQ(pool.GetNumPooledBytes(), pooled);  // the pool did not grow
    EXPECT_EQ(pool.GetNumAllocatedBytes(), pooled);
    extra->AttachTo(nodes.back(), false);
    extra = nullptr;
    EXPECT_EQ(nodes.back()->mpFirstChild, nullptr);
    nodes.clear();
    EXPECT_EQ(pool.GetNumAllocatedBytes(), inUse);
}
