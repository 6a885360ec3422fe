#pragma once
// Procedural turns of a bone, measured afresh at every evaluation, carried by chores like any
// animation (both classes are Animations whose values bind to a node's Transform mixer).
//
// Procedural_LookAt turns a host bone (or a private node inserted above it) toward a target
// agent, one of its nodes, or the view camera's agent ("cam"), within the yaw and pitch ranges of
// its constraints. Everything comes from the chore resource's property set:
//   "Use Private Node" (bool), "Target Agent" (String), "Target Agent Node" (String),
//   "Target Agent Node Offset" (Vector3), "Host Agent Node" (String),
//   "Constraints" (DCArray<Procedural_LookAt::Constraint>, degrees).
// The rotation: the target point expressed in the host node's frame with the node's own turn
// taken out; its yaw and pitch in degrees; per constraint (in list order) an angle inside the
// range is taken as is, one outside it is clamped when that constraint is nearer than any before;
// the last constraint that improved either angle adds its two fixed offsets. No constraints (or
// no host or target agent): the identity. A target straight above the host gives a NaN cosine,
// which leaves the yaw at 0 whatever the constraints.
//
// ProceduralEyes turns eye bones toward the view camera's agent, at most 40 degrees sideways, 35
// up and 20 down, measured at the bone named by its second value. Its first two values weigh
// min(1, 10 x contribution), the third always 0.1.
//
// Main thread only; the values are evaluated while the skeleton is posed.

#include "animated_values/AnimationValueInterface.h"
#include "animation/Animation.h"
#include "core/containers/DCArray.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"

class Agent;
class Node;
class Procedural_LookAt;
class ProceduralEyes;
class SkeletonInstance;

// The look-at's value: the rotation toward the target at full rotation weight, no translation.
class Procedural_LookAt_Value : public AnimatedValueInterface<Transform> {
public:
    Procedural_LookAt_Value();

    void ComputeValue(void* pComputedValue, float time, float contribution) override;
    // Nothing to store either way: the look-at's settings come from its chore resource.
    bool CanSerializeOut() const override { return true; }
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<Procedural_LookAt_Value*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Streams nothing.
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);

    Procedural_LookAt* mpLookAt = nullptr;
};

class Procedural_LookAt : public Animation {
public:
    // Ranges and offsets in degrees.
    struct Constraint {
        float mMaxLeftRight = 30.0f;
        float mMinLeftRight = -30.0f;
        float mMaxUp = 35.0f;
        float mMinUp = -20.0f;
        float mLeftRightFixedOffsset = 0.0f;
        float mUpDownFixedOffsset = 0.0f;

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    static const char* const kPrivateNodeSuffix;  // ":procedural look"

    static const Symbol kUsePrivateNode;    // "Use Private Node"
    static const Symbol kTargetKey;         // "Target Agent"
    static const Symbol kTargetNodeKey;     // "Target Agent Node"
    static const Symbol kTargetNodeOffKey;  // "Target Agent Node Offset"
    static const Symbol kHostNodeKey;       // "Host Agent Node"
    static const Symbol kConstraints;       // "Constraints"

    Procedural_LookAt();
    Procedural_LookAt(const Procedural_LookAt&) = delete;
    Procedural_LookAt& operator=(const Procedural_LookAt&) = delete;
    // Takes its callbacks off the property set.
    ~Procedural_LookAt() override;

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<Procedural_LookAt*>(this); }

    // The first value, made when the look-at has none (a look-at made in code).
    Procedural_LookAt_Value* GetLookAtValue();

    // Binds the look-at to the host agent and the chore resource's property set: its value
    // points back here, the callbacks are registered (after any earlier ones of this look-at are
    // taken off) and called with the current values, and the private node is set up. The
    // value is not handed to anyone here.
    void BindToHost(Agent* host, PropertySet* properties);

    void SetUsePrivatNode(bool use) { mbUsePrivateNode = use; }
    void SetTargetAgent(const String& name) { mTargetAgent = name; }
    void SetTargetNode(const String& name) { mTargetNode = name; }
    void SetTargetOffset(const Vector3& offset) { mTargetOffset = offset; }
    // Also renames the value (to the private node's name when one is used); a value already bound
    // to a node stays bound there.
    void SetHostNode(const String& name);
    void SetConstraints(DCArray<Constraint>& constraints) { mLookAtConstraints = constraints; }

    // Inserts the private node above the host bone, once per skeleton instance.
    void SetupLookAtNode();
    // The node that turns, or null.
    Ptr<Node> GetHostNode();
    Quaternion GetLookAtQuat();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_AddToChore(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    // Binds to the chore agent's agent and the resource's property set, then adds the value like
    // an animation's; always done.
    static MetaOpResult MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);

    Ptr<PropertySet> mpProperties;
    WeakPtr<Agent> mpHostAgent;
    String mHostNode;
    String mTargetAgent;
    String mTargetNode;
    bool mbUsePrivateNode = true;
    Vector3 mTargetOffset;
    DCArray<Constraint> mLookAtConstraints;
    // The constraint the evaluation's choice starts from (scripts force it); -1 or an index
    // outside the list: the first.
    int mConstraintIndex = -1;

private:
    String PrivateNodeName() const;
    void RemoveCallbacks();
};

// An eye value: the eyes' rotation, weighted by the controller or by a fixed weight.
class Procedural_Eyes_Value : public AnimatedValueInterface<Transform> {
public:
    void ComputeValue(void* pComputedValue, float time, float contribution) override;
    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<Procedural_Eyes_Value*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    bool mbWeightFromContribution = true;
    float mFixedWeight = 0.0f;
    ProceduralEyes* mpEyes = nullptr;
};

class ProceduralEyes : public Animation {
public:
    ProceduralEyes();
    ProceduralEyes(const ProceduralEyes&) = delete;
    ProceduralEyes& operator=(const ProceduralEyes&) = delete;
    ~ProceduralEyes() override;

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<ProceduralEyes*>(this); }

    // The host agent, and the third value's fixed weight.
    void BindToHost(Agent* host);
    Quaternion GetLookAtQuat();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Streams nothing.
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);

    WeakPtr<Agent> mpHostAgent;
    Procedural_Eyes_Value* mpFirstValue = nullptr;
    Procedural_Eyes_Value* mpSecondValue = nullptr;
    Procedural_Eyes_Value* mpThirdValue = nullptr;
    float mThirdValueWeight = 0.1f;
    float mMaxYaw = 0.6981317f;        // 40 degrees
    float mMaxPitchUp = 0.6108652f;    // 35 degrees
    float mMaxPitchDown = 0.3490658f;  // 20 degrees
};

inline void PtrModifyRefCount(Procedural_LookAt*, int) {}

// The target point L of a host node: `target` in the node's frame with its own local rotation
// taken out (its position and its parents count).
Vector3 ProceduralLocalTarget(Node& host, const Vector3& target);

ZQ_META_CLASS_NAME(Procedural_LookAt);
ZQ_META_CLASS_NAME_AS(Procedural_LookAt::Constraint, "Procedural_LookAt::Constraint");
ZQ_META_CLASS_NAME(Procedural_LookAt_Value);
ZQ_META_CLASS_NAME(ProceduralEyes);
ZQ_META_CLASS_NAME(Procedural_Eyes_Value);
