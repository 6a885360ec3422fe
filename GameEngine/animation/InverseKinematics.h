#pragma once
// IK modules: chore resource objects that bend a chain of bones so its end bone reaches a target
// while the chore plays.
//
//   InverseKinematics        the target is the end bone's pose in a target animation
//                            (mhTargetAnimation; bones without a value there use their rest pose)
//   InverseKinematicsAttach  the target is a node of an agent ("Attach Agent" / "Attach Node",
//                            "default" meaning the skeleton's own agent or the agent's own node)
//
// Both come from the chore resource's property set: "Target Node" (Symbol), "Chain Length"
// (int), and "Match Rotation" (bool) or "Attach Agent" / "Attach Node" (Symbol). Adding a module
// to a chore's agent makes one IKAnimatedValue per chain bone (the lowest "Chain Length" bones
// from the end bone up) in mIKAnimation; they bind to the bones' mixers as homogenized bone
// values, and the module registers with the agent's skeleton instance, which marks the bones
// and drops the module when its controller completes.
//
// Solving belongs to the instance's IKSkeleton. The engine makes none, so by default the bones
// are marked and nothing is solved; with a solver each posing runs: BeginUpdate (the chain's
// target; the chain reset when the controller's time went back), Solve, UpdateValues (each IK
// value takes the solved bone at weight 1, its translation homogenized), the IK pass, EndUpdate
// (weights back to 0).
//
// Main thread only.

#include "animation/Animation.h"
#include "animation/SkeletonInstance.h"
#include "core/containers/DCArray.h"
#include "core/math/Transform.h"
#include "core/memory/Ptr.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"

class Agent;
class Node;

class InverseKinematicsBase : public SkeletonIKModule {
public:
    InverseKinematicsBase();
    InverseKinematicsBase(const InverseKinematicsBase&) = delete;
    InverseKinematicsBase& operator=(const InverseKinematicsBase&) = delete;
    // While still registered, asks the instance to drop the modules of its controller.
    ~InverseKinematicsBase() override;

    virtual const MetaClassDescription* GetMetaClassDescription() const = 0;
    virtual void* GetMetaClassObjPointer() const = 0;

    // Binds the module to the agent under the resource's controller and property set: the chain
    // is cleared; without an agent or a skeleton instance nothing more happens (false). Else the
    // key callbacks go on the set (any earlier ones of this module off first), run with the
    // current values, and the chain is built. The IK values are not handed to anyone here.
    bool BindToAgent(Agent* agent, PlaybackController* controller, PropertySet* properties);
    // Registers with the bound skeleton instance.
    void AddToSkeleton();

    // --- SkeletonIKModule ---
    PlaybackController* GetController() override { return mpController.Get(); }
    void MarkSkeletonNodes(SkeletonInstance* instance) override;
    void BeginUpdate() override;
    void UpdateValues() override;
    void EndUpdate() override;
    void RemoveFromSkeleton() override;

    // Whether this module is in its instance's list.
    bool IsRegistered() const;

    // Operation 3's handler, for both classes.
    static MetaOpResult MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Animation mIKAnimation;
    Ptr<SkeletonInstance> mpSkeletonInstance;
    Ptr<PlaybackController> mpController;
    Ptr<PropertySet> mpProperties;
    IKChain* mpChain = nullptr;
    float mLastControllerTime = 0.0f;

protected:
    virtual void InternalBeginUpdate() {}
    virtual void InternalRemoveFromSkeleton() {}
    // Registers the class's key callbacks, calls them and builds the chain.
    virtual void InternalAddToChoreInst() {}

    // Empties mIKAnimation and deletes the chain.
    void _ClearChain();
    // The bone's node data, walking up to the next bone: null when the parent is no bone.
    SklNodeData* ParentBone(SklNodeData& bone);
    // Appends an IK value for the bone.
    void AddIKValue(const Symbol& bone);
    void RemoveCallbacks();
};

inline void PtrModifyRefCount(InverseKinematicsBase*, int) {}

class InverseKinematics : public InverseKinematicsBase {
public:
    struct NodeEntry {
        Ptr<AnimationValueInterfaceBase> mpTargetValue;
        SklNodeData* mpNodeData = nullptr;
        Transform mLocalRest;
    };

    static const Symbol kPropKeyTargetNode;     // "Target Node"
    static const Symbol kPropKeyChainLength;    // "Chain Length"
    static const Symbol kPropKeyMatchRotation;  // "Match Rotation"

    InverseKinematics() = default;
    ~InverseKinematics() override;

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<InverseKinematics*>(this); }

    void SetTargetNode(const Symbol& name) { mTargetNodeName = name; }
    void SetChainLength(int length) { mChainLength = length; }
    void SetMatchRotation(bool match) { mbMatchRotation = match; }

    void _CreateChain();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // The member walk's result: a failed member fails the whole.
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    // The target animation's length, or 1 without one.
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    HandleLock<Animation> mhTargetAnimation;
    Symbol mTargetNodeName;
    int mChainLength = 0;
    bool mbMatchRotation = false;
    DCArray<NodeEntry> mNodeEntries;

protected:
    void InternalBeginUpdate() override;
    void InternalRemoveFromSkeleton() override;
    void InternalAddToChoreInst() override;
};

class InverseKinematicsAttach : public InverseKinematicsBase {
public:
    static const Symbol kPropKeyTargetNode;   // "Target Node"
    static const Symbol kPropKeyChainLength;  // "Chain Length"
    static const Symbol kPropKeyAttachAgent;  // "Attach Agent"
    static const Symbol kPropKeyAttachNode;   // "Attach Node"

    InverseKinematicsAttach() = default;
    ~InverseKinematicsAttach() override;

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<InverseKinematicsAttach*>(this); }

    void SetTargetNode(const Symbol& name) { mTargetNodeName = name; }
    void SetChainLength(int length) { mChainLength = length; }
    void SetAttachAgent(const Symbol& name) { mAttachAgent = name; }
    void SetAttachNode(const Symbol& name) { mAttachNode = name; }

    void _CreateChain();
    // The node the chain reaches for, or null.
    Node* _GetAttachNode();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Always 1.
    static MetaOpResult MetaOperation_GetLength(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    Symbol mTargetNodeName;
    Symbol mAttachAgent;
    Symbol mAttachNode;
    int mChainLength = 0;

protected:
    void InternalBeginUpdate() override;
    void InternalAddToChoreInst() override;
};

// One chain bone's IK result as a homogenized bone value (flags 0x03000200). At weight 0 its
// evaluation asks the instance for an IK pose and adds nothing.
class IKAnimatedValue : public AnimationValueInterfaceBase {
public:
    IKAnimatedValue(InverseKinematicsBase* owner, const Symbol& bone);

    const MetaClassDescription* GetValueClassDescription() override;
    void ComputeValue(void* pComputedValue, float time, float contribution) override;

    InverseKinematicsBase* mpOwner;
    Transform mTransform;
    float mWeight = 0.0f;
};

ZQ_META_CLASS_NAME(InverseKinematicsBase);
ZQ_META_CLASS_NAME(InverseKinematics);
ZQ_META_CLASS_NAME(InverseKinematicsAttach);
