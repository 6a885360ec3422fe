#pragma once
// One element of the transform hierarchy. Every agent has a node, skeleton instances make one per
// bone, and nodes are attached to one another to carry props in hands, cameras on characters and
// agents on agents. A node is also the owner on which an agent's module objects hang.
//
// A node keeps its transform relative to its parent (mLocal) and a cached world transform
// (mGlobal) that is valid while bit 0 of mFlags is set. Invariant: when a node is valid so is every
// ancestor; when a node is stale so is every descendant. So invalidation stops at a node that is
// already stale and tells listeners only on the valid-to-stale change, and readers recompute
// lazily (CalcGlobalPosAndQuat), each node at most once per change above it.
//
// Code that writes mLocal directly calls Invalidate right after; code that reads mGlobal calls
// CalcGlobalPosAndQuat first when the valid bit is clear.
//
// Children form a doubly linked sibling chain from mpFirstChild; a new child goes to the head,
// so children are walked newest first. Parents, children and listeners hold no references: the
// agent's mpNode, skeleton instances and scripts do (PtrModifyRefCount below). Nodes come from
// the pool "Node" (5120 cells that never grow: later nodes come from the engine heap).
//
// A node is never attached below itself or one of its own descendants: AttachTo refuses such a
// parent with a console line, since the cycle would hang every walk of the hierarchy.
// Main thread only.

#include "core/math/Transform.h"
#include "core/memory/GPool.h"
#include "core/memory/ObjOwner.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/Symbol.h"

#include <cstdint>

class Agent;
class Node;
class NodeListener;

// Agents are not counted (they live until freed); the declaration sits here for the headers that
// point at agents through this one.
void PtrModifyRefCount(Agent*, int);
// Adds the change to the node's count; the node is deleted when it reaches 0.
void PtrModifyRefCount(Node* node, int delta);

class Node : public ObjOwner {
public:
    ZQ_DECLARE_CLASS_GPOOL(Node)

    enum : uint32_t { eGlobalValid = 0x1 };

    Node();
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // A new node, held by the result's one reference.
    static Ptr<Node> Allocate();

    void CalcGlobalPosAndQuat();
    void Invalidate();
    bool IsGlobalValid() const { return (mFlags & eGlobalValid) != 0; }
    // The world transform, brought up to date first.
    const Transform& GetGlobalTransform()
    {
        if (!IsGlobalValid())
            CalcGlobalPosAndQuat();
        return mGlobal;
    }

    // Makes this node the first child of `parent`. With keepWorld the node stays where it is in
    // the world; without, its local transform is kept and it moves with the new parent. A null
    // parent, or one in this node's own subtree (the node included), is refused: false.
    bool AttachTo(Node* parent, bool keepWorld);
    // False when the node had no parent. Without keepWorld the old local transform becomes the
    // world transform.
    bool UnAttach(bool keepWorld);

    // Depth-first over the sibling chain that starts at this node: each node, then its children.
    // Called on a node with later siblings the search covers those too.
    Node* FindChild(const Symbol& name);
    // The same walk, looking for `node` (a node is its own child).
    bool IsMyChild(const Node* node);
    // Whether `node` is this node or lies below it (this node's later siblings not included).
    bool IsInSubtree(const Node* node) const;

    // The agent the node belongs to; null once that agent is freed, however long the node lives.
    void SetAgent(Agent* agent);
    Agent* GetAgent() const;

    // Turns the local rotation to face a world position; the local position is kept.
    void LookAt(const Vector3& worldPosition);

    void AddListener(NodeListener* listener);

    void SetWorldTransform(const Transform& world);
    void SetWorldPosition(const Vector3& position);
    void SetWorldQuaternion(const Quaternion& rotation);
    // Vector3::Up and Vector3::Forward turned by the world rotation.
    Vector3 Up();
    Vector3 Forward();

    Symbol mName;
    uint32_t mFlags;
    Transform mLocal;
    Transform mGlobal;
    int mRefCount;
    WeakPtr<Agent> mpAgent;
    Node* mpParent;
    Node* mpFirstChild;
    Node* mpPrevSibling;
    Node* mpNextSibling;
    NodeListener* mpFirstListener;

private:
    friend class NodeListener;
    // The parent's world transform, brought up to date; the identity without a parent.
    const Transform& ParentGlobal();
    void RemoveListener(NodeListener* listener);
};

// Something that follows a node's motion (cameras, lights): told when the node's world
// transform goes stale. A listener is on at most one node.
class NodeListener {
public:
    NodeListener() : mpNode(nullptr), mpNext(nullptr) {}
    // A copy is on no node.
    NodeListener(const NodeListener&) : mpNode(nullptr), mpNext(nullptr) {}
    NodeListener& operator=(const NodeListener&) { return *this; }
    virtual ~NodeListener();
    virtual void OnTransformChanged() {}

    void RemoveFromNode();

    Node* mpNode;
    NodeListener* mpNext;
};
