/*
 * Node code runs in three groups: reference counting, the world-transform cache, and hierarchy and
 * listener links. The setters turn a world value into parent space through ParentGlobal, write
 * mLocal and call Invalidate. Invalidate clears the valid bit down the subtree and tells the
 * listeners. The next read recomputes the transform through CalcGlobalPosAndQuat, which first
 * brings a stale parent up to date. AttachTo and UnAttach relink the sibling chain and, with
 * keepWorld, capture the world placement before relinking and solve a new local transform for it
 * afterwards.
 */
#include "scene/Node.h"

#include "core/debug/ConsoleBase.h"
#include "scene/Agent.h"

ZQ_DEFINE_CLASS_GPOOL(Node);

// Any delta is added, and the node is deleted only when the sum lands exactly on 0. A node from
// Allocate held by one reference goes 1 → 0 and is deleted when that reference lets go.
void PtrModifyRefCount(Node* node, int delta)
{
    node->mRefCount += delta;
    if (node->mRefCount == 0)
        delete node;
}

Node::Node()
    : mFlags(0), mRefCount(0), mpParent(nullptr), mpFirstChild(nullptr), mpPrevSibling(nullptr), mpNextSibling(nullptr),
      mpFirstListener(nullptr)
{
}

Node::~Node()
{
    // Unlinking from the parent first means the parent's child chain no longer points at this node
    // once it is gone.
    if (mpParent)
        UnAttach(false);
    // Every child keeps its local transform as its new world transform.
    while (mpFirstChild)
        mpFirstChild->UnAttach(false);
    // The listeners are unhooked, not deleted, and each is left on no node so that its own
    // RemoveFromNode later does nothing. The next link is read before it is cleared.
    for (NodeListener* listener = mpFirstListener; listener;) {
        NodeListener* next = listener->mpNext;
        listener->mpNode = nullptr;
        listener->mpNext = nullptr;
        listener = next;
    }
    mpFirstListener = nullptr;
    mpAgent = nullptr;
    // ~ObjOwner then deletes the attached objects, newest first.
}

Ptr<Node> Node::Allocate() { return Ptr<Node>(new Node()); }

void Node::SetAgent(Agent* agent) { mpAgent = agent; }

Agent* Node::GetAgent() const { return mpAgent.Get(); }

const Transform& Node::ParentGlobal()
{
    if (!mpParent)
        return Transform::kIdentity;
    return mpParent->GetGlobalTransform();
}

// The recursion climbs only as far as the nearest valid ancestor, because the invariant makes
// everything above a valid node valid. With a stale root R and a stale child C, asking for C
// computes R.mGlobal = R.mLocal, then C.mGlobal = R.mGlobal * C.mLocal.
void Node::CalcGlobalPosAndQuat()
{
    if (mpParent) {
        if (!mpParent->IsGlobalValid())
            mpParent->CalcGlobalPosAndQuat();
        mGlobal = mpParent->mGlobal * mLocal;
    } else {
        mGlobal = mLocal;
    }
    mFlags |= eGlobalValid;
}

void Node::Invalidate()
{
    // Stopping at a stale node is correct only because its descendants are already stale. It makes
    // repeated setters on one node cheap after the first, and listeners hear once per change.
    if (!(mFlags & eGlobalValid))
        return;
    mFlags &= ~uint32_t(eGlobalValid);
    for (NodeListener* listener = mpFirstListener; listener;) {
        // The next link is read before the callback, because a listener that removes itself during
        // OnTransformChanged has its mpNext cleared by RemoveListener.
        NodeListener* next = listener->mpNext;
        listener->OnTransformChanged();
        listener = next;
    }
    for (Node* child = mpFirstChild; child; child = child->mpNextSibling)
        child->Invalidate();
}

bool Node::IsInSubtree(const Node* node) const
{
    // Up from `node`: it lies below this one when the walk meets this node.
    for (const Node* at = node; at; at = at->mpParent) {
        if (at == this)
            return true;
    }
    return false;
}

bool Node::AttachTo(Node* parent, bool keepWorld)
{
    if (!parent)
        return false;
    // IsInSubtree is true for this node itself too, so attaching a node to itself is refused as
    // well.
    if (IsInSubtree(parent)) {
        ConsoleBase::Log(0) << "Node::AttachTo"
                            << ": refused to attach a node below itself or one of its own children\n";
        return false;
    }
    // The node leaves its old parent under the same keepWorld rule, so with keepWorld its mLocal
    // already equals its world transform when it is captured below.
    if (mpParent)
        UnAttach(keepWorld);
    Vector3 worldPosition;
    Quaternion worldRotation;
    if (keepWorld) {
        const Transform& world = GetGlobalTransform();
        worldPosition = world.mTrans;
        worldRotation = world.mRot;
    }
    mpParent = parent;
    mpPrevSibling = nullptr;
    // The node is pushed at the head of the chain, which is why FindChild and IsMyChild meet the
    // newest child first.
    mpNextSibling = parent->mpFirstChild;
    if (mpNextSibling)
        mpNextSibling->mpPrevSibling = this;
    parent->mpFirstChild = this;
    // The subtree goes stale before the world setters run, so their ParentGlobal reads the new
    // parent. The setters then solve the local transform that reproduces the captured world
    // position and rotation.
    Invalidate();
    if (keepWorld) {
        SetWorldPosition(worldPosition);
        SetWorldQuaternion(worldRotation);
    }
    return true;
}

bool Node::UnAttach(bool keepWorld)
{
    if (!mpParent)
        return false;
    // mGlobal must be current before the links are cut, because afterwards the old parent can no
    // longer be reached to compose it.
    if (keepWorld && !IsGlobalValid())
        CalcGlobalPosAndQuat();
    if (mpPrevSibling)
        mpPrevSibling->mpNextSibling = mpNextSibling;
    else
        mpParent->mpFirstChild = mpNextSibling;
    if (mpNextSibling)
        mpNextSibling->mpPrevSibling = mpPrevSibling;
    mpPrevSibling = nullptr;
    mpNextSibling = nullptr;
    mpParent = nullptr;
    // Without keepWorld mLocal is untouched, and with no parent it is read as the world transform
    // from then on.
    if (!keepWorld) {
        Invalidate();
        return true;
    }
    // The values are copied before Invalidate. With no parent left, SetWorldPosition and
    // SetWorldQuaternion write them straight into mLocal.
    const Vector3 worldPosition = mGlobal.mTrans;
    const Quaternion worldRotation = mGlobal.mRot;
    Invalidate();
    SetWorldPosition(worldPosition);
    SetWorldQuaternion(worldRotation);
    return true;
}

Node* Node::FindChild(const Symbol& name)
{
    // The recursion goes as deep as the hierarchy does, and the loop also covers the siblings
    // after this node.
    for (Node* node = this; node; node = node->mpNextSibling) {
        if (node->mName == name)
            return node;
        if (node->mpFirstChild) {
            if (Node* found = node->mpFirstChild->FindChild(name))
                return found;
        }
    }
    return nullptr;
}

bool Node::IsMyChild(const Node* wanted)
{
    for (Node* node = this; node; node = node->mpNextSibling) {
        if (node == wanted)
            return true;
        if (node->mpFirstChild && node->mpFirstChild->IsMyChild(wanted))
            return true;
    }
    return false;
}

void Node::LookAt(const Vector3& worldPosition)
{
    // The target is taken into parent space, the same way the setters do it, so that it compares
    // with mLocal.mTrans. The direction then runs from the local position to the target.
    const Vector3 target = mpParent ? worldPosition / ParentGlobal() : worldPosition;
    Vector3 direction = target - mLocal.mTrans;
    direction.Normalize();
    Quaternion rotation = Quaternion::kIdentity;
    rotation.SetDirection(direction);
    mLocal.mRot = rotation;
    Invalidate();
}

void Node::SetWorldTransform(const Transform& world)
{
    // Dividing by the parent's world transform gives the local transform that yields `world`.
    // ParentGlobal refreshes the parent's cache first.
    mLocal = mpParent ? world / ParentGlobal() : world;
    Invalidate();
}

void Node::SetWorldPosition(const Vector3& position)
{
    mLocal.mTrans = mpParent ? position / ParentGlobal() : position;
    Invalidate();
}

void Node::SetWorldQuaternion(const Quaternion& rotation)
{
    // Only the parent's world rotation is divided out here; the local position is left as it was.
    mLocal.mRot = mpParent ? rotation / ParentGlobal().mRot : rotation;
    Invalidate();
}

Vector3 Node::Up() { return Vector3::Up * GetGlobalTransform().mRot; }

Vector3 Node::Forward() { return Vector3::Forward * GetGlobalTransform().mRot; }

void Node::AddListener(NodeListener* listener)
{
    // A listener already on a node, this one included, is taken off first. So re-adding does not
    // duplicate it, and a listener is never on two nodes.
    if (!listener)
        return;
    if (listener->mpNode)
        listener->mpNode->RemoveListener(listener);
    listener->mpNode = this;
    listener->mpNext = mpFirstListener;
    mpFirstListener = listener;
}

void Node::RemoveListener(NodeListener* listener)
{
    // Walking a pointer to each link removes the head and a middle entry the same way. A listener
    // that is not found still has its links cleared.
    for (NodeListener** link = &mpFirstListener; *link; link = &(*link)->mpNext) {
        if (*link == listener) {
            *link = listener->mpNext;
            break;
        }
    }
    listener->mpNode = nullptr;
    listener->mpNext = nullptr;
}

// The listener leaves its node's list before it dies, so that list never holds a destroyed
// listener.
NodeListener::~NodeListener() { RemoveFromNode(); }

void NodeListener::RemoveFromNode()
{
    if (mpNode)
        mpNode->RemoveListener(this);
    mpNode = nullptr;
    mpNext = nullptr;
}
