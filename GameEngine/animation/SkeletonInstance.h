#pragma once
// SkeletonInstance: an agent's posed skeleton. The live copy of a Skeleton as scene nodes, one per
// bone, below a root node "Skeleton Instance" that hangs below the agent's node. Each bone has a
// SklNodeData: its node, the mixer of the animated values that drive it, its rest transform and
// what turns stored animation translations back into the skeleton's own proportions. Look-at code
// adds extra named nodes (SklNodeAdditionalData); IK modules register with it.
//
// Translation kinds: a bone value with kAnimValue_Homogenized stores translations divided by the
// bone length and turned by the inverse of the homogeneous rotation; any other stores them divided
// per axis by the entry's animation translation scale. The first value bound to a node decides the
// node's kind; a value of the other kind is refused with a console line.
//
// Posing (UpdateAnimation) runs at most once a frame, on demand: before drawing or skinning, from
// the animation update, and first of all when an agent attached below this agent's bone is posed.
// It allocates nothing: each node's computed value lives on the stack.
//
// The instance is object data of the agent's node under the empty symbol, which owns it; a
// Ptr<SkeletonInstance> never keeps one alive. Main thread only.

#include "animation/Skeleton.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Map.h"
#include "core/math/Transform.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "effects/sets/ZqEffectFaces.h"
#include "meta/description/MetaClassNames.h"
#include "resources/cache/Handle.h"

#include <cstddef>
#include <cstdint>

class Agent;
class AnimationMixerBase;
class AnimationValueInterfaceBase;
class Matrix4;
class Node;
class PlaybackController;
class SkeletonInstance;

// Bit of an animated value's mFlags: its translations are homogenized.
constexpr uint32_t kAnimValue_Homogenized = 0x200;

// The instance's node owns it.
inline void PtrModifyRefCount(SkeletonInstance*, int) {}

// One bone's posing data.
class SklNodeData {
public:
    enum : uint32_t {
        ePosedInStopMotion = 0x1,  // posed even on frames stop motion skips
        eBlendFromCurrent = 0x2,   // blending starts from mCurrent, else from the identity
        eNonHomogenized = 0x4,     // bound to per-axis scaled data
        eHomogenized = 0x8,        // bound to homogenized data
        eDrivenByIK = 0x10,
    };

    SklNodeData() = default;
    // mNodeFlags 0x2, or 0x3 when the entry's flags have 0x1; the rest at its defaults.
    SklNodeData(Node* node, SkeletonInstance* instance, const Skeleton::Entry* entry);
    // Keeps the node, rest data and flags; starts at the identity with no mixer.
    SklNodeData(const SklNodeData& other);
    // Copies every field, the mixer pointer included (the instance owns the mixers).
    SklNodeData& operator=(const SklNodeData& other) = default;

    // Poses the node: skip (stop motion skips this frame), ikPass (the second pass), and the
    // translation scale of non-homogenized data.
    void Update(bool skip, bool ikPass, const Vector3& scale);

    Ptr<Node> mpNode;
    Transform mCurrent;  // last blended local transform, in animation space
    Transform mRest;     // rest transform in the skeleton's space
    float mBoneLength = 1.0f;
    Quaternion mHomogeneousRotation;
    AnimationMixerBase* mpMixer = nullptr;  // none until a value is bound
    uint32_t mNodeFlags = 0;
};

// An extra node the skeleton file does not have.
class SklNodeAdditionalData : public SklNodeData, public ListNode<SklNodeAdditionalData, 0> {
public:
    SklNodeAdditionalData() = default;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    Map<String, float> mResourceGroupMembership;
};

// What an IK module shows the skeleton (InverseKinematics.h builds the modules on it).
class SkeletonIKModule : public ListNode<SkeletonIKModule, 0> {
public:
    virtual ~SkeletonIKModule() = default;
    virtual PlaybackController* GetController() = 0;
    virtual void MarkSkeletonNodes(SkeletonInstance* instance) = 0;
    virtual void BeginUpdate() = 0;
    virtual void UpdateValues() = 0;
    virtual void EndUpdate() = 0;
    virtual void RemoveFromSkeleton() = 0;
};

// A solver's chain: one per IK module add.
class IKChain {
public:
    virtual ~IKChain() = default;
    // The end bone's target, in the skeleton's space; once per posing.
    virtual void SetTarget(const Transform& target) = 0;
    // The chore restarted or jumped back.
    virtual void Reset() = 0;
};

// The IK solver of one skeleton instance. The engine has none: Create answers none and posing
// runs no IK steps. A program may install a factory (smpCreate) that makes one.
class IKSkeleton {
public:
    virtual ~IKSkeleton() = default;
    virtual void Initialize(SkeletonInstance* instance) = 0;
    virtual IKChain* CreateChain(const Symbol& endBone, int chainLength, bool matchRotation) = 0;
    virtual void Solve(SkeletonInstance* instance) = 0;
    // The bone's solved local transform in the skeleton's proportions; false for bones it does
    // not drive.
    virtual bool GetNodeTransform(const Symbol& bone, Transform& out) = 0;

    static IKSkeleton* Create() { return smpCreate ? smpCreate() : nullptr; }
    static IKSkeleton* (*smpCreate)();
};

class SkeletonInstance : public WeakPointerID, public ZqSkinningSkeleton {
public:
    SkeletonInstance() = default;
    SkeletonInstance(const SkeletonInstance&) = delete;
    SkeletonInstance& operator=(const SkeletonInstance&) = delete;
    // Additional nodes, the agent's key callbacks bound to the instance, IK modules, the IK
    // skeleton, the bones (their mixers and nodes), then the lock, the root node and the agent.
    ~SkeletonInstance() override;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    // Poses the instance, at most once a frame.
    void UpdateAnimation() override;
    // One pass over the bones, then the additional nodes.
    void _UpdateNodes(bool skip, bool ikPass);

    // Binds one bone value under its controller; false (nothing bound) for a name no bone or
    // additional node has, a value class other than Transform, or the other translation kind.
    bool AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value);
    // Every value of the controller leaves every node's mixer; bones first.
    void RemoveAnimation(PlaybackController* controller);

    // One skinning matrix per bone, relative to the agent's node, into the caller's array. Does
    // not pose.
    void PrepareLinearBoneArray(Matrix4* out);
    // The same into at most `capacity` entries; answers how many it wrote.
    int PrepareLinearBoneArray(Matrix4* out, int capacity);

    // The first bone whose node has the name; additional nodes are not searched.
    SklNodeData* GetNode(const Symbol& name);
    // The first additional node of the name, or with `create` a new one at the tail (its node
    // attached to nothing: the caller attaches it).
    SklNodeAdditionalData* GetAddAdditionalNode(const Symbol& name, bool create);
    // Orders the additional nodes parents first.
    void SortAdditionalNodes();
    // Re-bases every bone's rest data on the skeleton (rest transform, length, homogeneous
    // rotation, flags from the entry); the bound translation kinds and IK marks are dropped.
    void ResetHomogenousInfo(Handle<Skeleton> skeleton);

    IKSkeleton* GetIKSkeleton();
    void AddInverseKinematics(SkeletonIKModule* module);
    void RemoveInverseKinematics(PlaybackController* controller);

    // --- ZqSkinningSkeleton ---
    Transform GetAgentTransform() override;
    int GetBoneCount() override { return mNodes.mSize; }
    Transform GetBoneGlobalTransform(int bone) override;
    Transform GetBoneRestTransform(int bone) override;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    Ptr<Node> mpSkeletonNode;
    HandleLock<Skeleton> mhSkeleton;
    DCArray<SklNodeData> mNodes;
    LinkedListBase<SklNodeAdditionalData, 0> mAdditionalNodes;
    LinkedListBase<SkeletonIKModule, 0> mInverseKinematics;
    IKSkeleton* mpIKSkeleton = nullptr;
    bool mbIKPending = false;
    uint32_t mLastUpdateFrame = 0xFFFFFFFFu;

private:
    // The entry index of a bone of the value's name, else -1.
    int FindEntry(const Symbol& name) const;
};

// The instance on the agent's node, or null.
SkeletonInstance* GetSkeletonInstance(Agent& agent);

ZQ_META_CLASS_NAME(SkeletonInstance);
ZQ_META_CLASS_NAME(SklNodeData);
