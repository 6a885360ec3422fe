/*
 * Builds IK modules that bind to a chore's agent and feed bone poses from a skeleton's IK solver
 * back into animation mixing. MetaOperation_AddToChoreInst picks the module by class description.
 * BindToAgent then clears any old chain, stores the skeleton instance, controller and property
 * set, and lets the subclass register its property callbacks and build its IK values and solver
 * chain. After that, mIKAnimation is handed to the chore and the module joins the instance's list.
 * On each posing, BeginUpdate sets the chain target through the subclass, UpdateValues copies
 * solved transforms into the IK values at weight 1, and EndUpdate puts every weight back to 0.
 */
#include "animation/InverseKinematics.h"

#include "animated_values/ComputedValue.h"
#include "animation/ChoreInst.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/Node.h"

namespace {

// Bone lengths at or below this count as zero. Translations are then left unscaled, so
// UpdateValues never divides by a near-zero length.
constexpr float kIKLengthEpsilon = 0.000001f;
// Sentinel name that _GetAttachNode compares against both the attach agent and the attach node.
const Symbol kIKSymbolDefault("default");

const MetaClassDescription* IKTransformClass()
{
    return MetaClassDescription_Typed<Transform>::GetMetaClassDescription();
}

}  // namespace

// --- the IK value -------------------------------------------------------------------------------

IKAnimatedValue::IKAnimatedValue(InverseKinematicsBase* owner, const Symbol& bone) : mpOwner(owner)
{
    // The value is found and bound by bone name. mName must therefore equal the skeleton node's
    // name, because MarkSkeletonNodes and UpdateValues both resolve it through GetNode.
    mName = bone;
    mFlags = int32_t((3u << kAnimValue_TypeShift) | kAnimValue_Homogenized);
}

const MetaClassDescription* IKAnimatedValue::GetValueClassDescription() { return IKTransformClass(); }

void IKAnimatedValue::ComputeValue(void* pComputedValue, float, float)
{
    // Weight 0 means UpdateValues has not filled this value since EndUpdate zeroed it. The
    // evaluation then flags the instance for an IK pass and writes a contribution of 0.
    if (mWeight == 0.0f && mpOwner && mpOwner->mpSkeletonInstance)
        mpOwner->mpSkeletonInstance->mbIKPending = true;
    // The caller passes a ComputedValue<Transform>, matching GetValueClassDescription. At weight 1
    // the solved pose has full contribution and additive mix 0; at weight 0 the reverse holds.
    auto* out = static_cast<ComputedValue<Transform>*>(pComputedValue);
    out->mValue = mTransform;
    out->mContribution = mWeight;
    out->mRotationContribution = mWeight;
    out->mAdditiveMix = 1.0f - mWeight;
}

// --- the base -------------------------------------------------------------------------------------

InverseKinematicsBase::InverseKinematicsBase() { mpPrev = mpNext = nullptr; }

InverseKinematicsBase::~InverseKinematicsBase()
{
    // IsRegistered walks the instance's list, so a module that was bound but never added, or
    // already removed, skips the removal call.
    if (IsRegistered())
        mpSkeletonInstance->RemoveInverseKinematics(mpController.Get());
    _ClearChain();
    // Must run before mpProperties is cleared below, since it reaches the property set through
    // that pointer.
    RemoveCallbacks();
    mpProperties = nullptr;
    mpController = nullptr;
    mpSkeletonInstance = nullptr;
}

bool InverseKinematicsBase::IsRegistered() const
{
    // An unbound module is never registered; otherwise this is a linear identity search of the
    // instance's module list.
    if (!mpSkeletonInstance)
        return false;
    for (SkeletonIKModule* m = mpSkeletonInstance->mInverseKinematics.mpHead; m; m = m->mpNext)
        if (m == this)
            return true;
    return false;
}

void InverseKinematicsBase::RemoveCallbacks()
{
    // Removes every callback this object put on the set, so calling it before a rebind keeps key
    // callbacks from doubling.
    if (mpProperties)
        mpProperties->RemoveAllCallbacks(this);
}

void InverseKinematicsBase::_ClearChain()
{
    // Dropping every IK value means a rebind rebuilds them instead of appending duplicates.
    // Deleting a null chain is a no-op, and resetting the pointer keeps BeginUpdate from using a
    // freed chain.
    mIKAnimation.Clear();
    delete mpChain;
    mpChain = nullptr;
}

bool InverseKinematicsBase::BindToAgent(Agent* agent, PlaybackController* controller, PropertySet* properties)
{
    // Runs even when binding then fails, so a failed bind leaves no stale values or chain behind.
    _ClearChain();
    SkeletonInstance* instance = agent ? GetSkeletonInstance(*agent) : nullptr;
    if (!instance)
        return false;
    // Stored before InternalAddToChoreInst, because both subclasses' _CreateChain reads
    // mpSkeletonInstance.
    mpSkeletonInstance = instance;
    mpController = controller;
    // Takes the old callbacks off the previous property set before the pointer is replaced;
    // otherwise they would stay registered there.
    RemoveCallbacks();
    mpProperties = properties;
    InternalAddToChoreInst();
    return true;
}

void InverseKinematicsBase::AddToSkeleton()
{
    // Guards against a second entry when the chore operation runs again for the same module.
    if (mpSkeletonInstance && !IsRegistered())
        mpSkeletonInstance->AddInverseKinematics(this);
}

SklNodeData* InverseKinematicsBase::ParentBone(SklNodeData& bone)
{
    // Goes from the bone's scene node to its parent, then back to skeleton data by name. The
    // result is null at the root, when the bone has no node, or when the parent node is not a
    // skeleton bone.
    Node* parent = bone.mpNode ? bone.mpNode->mpParent : nullptr;
    return parent ? mpSkeletonInstance->GetNode(parent->mName) : nullptr;
}

void InverseKinematicsBase::AddIKValue(const Symbol& bone)
{
    // mIKAnimation takes the value into its list; _ClearChain empties it again.
    mIKAnimation.AddAnimatedValue(new IKAnimatedValue(this, bone));
}

void InverseKinematicsBase::MarkSkeletonNodes(SkeletonInstance* instance)
{
    if (!instance)
        return;
    // Null values, and values whose names are not skeleton nodes, are skipped.
    for (const Ptr<AnimationValueInterfaceBase>& value : mIKAnimation.mValues)
        if (SklNodeData* data = value ? instance->GetNode(value->mName) : nullptr)
            data->mNodeFlags |= SklNodeData::eDrivenByIK;
}

void InverseKinematicsBase::BeginUpdate()
{
    InternalBeginUpdate();
    // Without a controller the time counts as 0. Losing the controller therefore resets the chain
    // once if the last time was above 0.
    const float time = mpController ? mpController->mCachedTime : 0.0f;
    // Time running backwards resets the chain after the subclass has set this posing's target,
    // e.g. a last time of 2.0 followed by 0.5 after a loop or a seek.
    if (mLastControllerTime > time && mpChain)
        mpChain->Reset();
    mLastControllerTime = time;
}

void InverseKinematicsBase::UpdateValues()
{
    IKSkeleton* solver = mpSkeletonInstance ? mpSkeletonInstance->mpIKSkeleton : nullptr;
    // Without a solver no value is filled; weights stay 0 and ComputeValue keeps flagging the
    // pending pass.
    if (!solver)
        return;
    for (const Ptr<AnimationValueInterfaceBase>& entry : mIKAnimation.mValues) {
        auto* value = static_cast<IKAnimatedValue*>(entry.Get());
        // Bones the solver has no transform for keep weight 0 from EndUpdate and stay out of the
        // mix.
        if (!value || !solver->GetNodeTransform(value->mName, value->mTransform))
            continue;
        value->mWeight = 1.0f;
        SklNodeData* data = mpSkeletonInstance->GetNode(value->mName);
        // Divides by bone length and applies the conjugate of the homogeneous rotation, which
        // undoes the scaling InverseKinematics::InternalBeginUpdate applies. With length 2 and
        // identity rotation, (4,0,0) becomes (2,0,0).
        if (data && data->mBoneLength > kIKLengthEpsilon)
            value->mTransform.mTrans =
                (value->mTransform.mTrans * (1.0f / data->mBoneLength)) * data->mHomogeneousRotation.Conjugate();
    }
}

void InverseKinematicsBase::EndUpdate()
{
    // Zeroing every weight means an evaluation with no fresh UpdateValues contributes nothing and
    // requests IK.
    for (const Ptr<AnimationValueInterfaceBase>& entry : mIKAnimation.mValues)
        if (entry)
            static_cast<IKAnimatedValue*>(entry.Get())->mWeight = 0.0f;
}

void InverseKinematicsBase::RemoveFromSkeleton()
{
    // Unlike the destructor, this keeps mIKAnimation and the chain; only subclass state, callbacks
    // and the three pointers are released.
    InternalRemoveFromSkeleton();
    RemoveCallbacks();
    mpProperties = nullptr;
    mpSkeletonInstance = nullptr;
    mpController = nullptr;
}

MetaOpResult InverseKinematicsBase::MetaOperation_AddToChoreInst(void* pObj, const MetaClassDescription* pClass,
                                                                 const MetaMemberDescription*, void* pUserData)
{
    // One handler is installed for both classes and pObj arrives untyped, so the class description
    // decides the cast. Any other class is left untouched.
    InverseKinematicsBase* module = nullptr;
    if (pClass == MetaClassDescription_Typed<InverseKinematics>::GetMetaClassDescription())
        module = static_cast<InverseKinematics*>(pObj);
    else if (pClass == MetaClassDescription_Typed<InverseKinematicsAttach>::GetMetaClassDescription())
        module = static_cast<InverseKinematicsAttach*>(pObj);
    ChoreAgentInst* instance = ChoreAgentInst::FromOperationArgument(pUserData);
    // Reports success even when nothing was bound, so a missing module or agent never fails the
    // chore operation.
    if (!module || !instance)
        return eMetaOp_Succeed;
    // Without a current resource there is no property set. No callbacks then run, and members keep
    // their defaults, such as chain length 0.
    PropertySet* properties = instance->mpCurrentResource ? &instance->mpCurrentResource->mResourceProperties : nullptr;
    if (!module->BindToAgent(instance->mpAgent.Get(), instance->mpCurrentResourceController.Get(), properties))
        return eMetaOp_Succeed;
    // The IK values go to the chore only after binding has built them; joining the skeleton's list
    // comes last.
    Animation_AddToChoreInst(&module->mIKAnimation, nullptr, nullptr, pUserData);
    module->AddToSkeleton();
    return eMetaOp_Succeed;
}

void InverseKinematicsBase::InternalGetMetaClassDescription(MetaClassDescription*) {}

// --- the animation target -------------------------------------------------------------------------

const Symbol InverseKinematics::kPropKeyTargetNode("Target Node");
const Symbol InverseKinematics::kPropKeyChainLength("Chain Length");
const Symbol InverseKinematics::kPropKeyMatchRotation("Match Rotation");

// Deregistering and clearing node entries happen here. By the time the base destructor runs,
// virtual calls no longer reach this class's InternalRemoveFromSkeleton.
InverseKinematics::~InverseKinematics()
{
    if (IsRegistered())
        mpSkeletonInstance->RemoveInverseKinematics(mpController.Get());
    InternalRemoveFromSkeleton();
}

const MetaClassDescription* InverseKinematics::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<InverseKinematics>::GetMetaClassDescription();
}

void InverseKinematics::InternalAddToChoreInst()
{
    // CallAllCallbacks pushes the current target node, chain length and match rotation into the
    // setters before _CreateChain reads them.
    if (mpProperties) {
        mpProperties->AddCallback(kPropKeyTargetNode,
                                  new Method1<InverseKinematics, Symbol>(this, &InverseKinematics::SetTargetNode));
        mpProperties->AddCallback(kPropKeyChainLength,
                                  new Method1<InverseKinematics, int>(this, &InverseKinematics::SetChainLength));
        mpProperties->AddCallback(kPropKeyMatchRotation,
                                  new Method1<InverseKinematics, bool>(this, &InverseKinematics::SetMatchRotation));
        mpProperties->CallAllCallbacks(this);
    }
    // Built even without a property set, using the default members.
    _CreateChain();
}

void InverseKinematics::InternalRemoveFromSkeleton() { mNodeEntries.Clear(); }

void InverseKinematics::_CreateChain()
{
    // _ClearChain already emptied the IK values; entries are cleared here too, so a rebind starts
    // over.
    mNodeEntries.Clear();
    Animation* target = mhTargetAnimation.ObjectPointer();
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    // Without a target animation or an instance, no entries, IK values or solver chain are made.
    if (!target || !instance)
        return;
    const Skeleton* skeleton = instance->mhSkeleton.ObjectPointer();
    SklNodeData* node = instance->GetNode(mTargetNodeName);
    IKSkeleton* solver = instance->GetIKSkeleton();
    // Walks from the target bone to the root. Every bone gets a NodeEntry, but only the first
    // mChainLength get IK values. Example: a target with three ancestors and chain length 2 gives
    // four entries and IK values for the target and its parent.
    for (int i = 0; node; ++i) {
        const Symbol bone = node->mpNode ? node->mpNode->mName : Symbol();
        NodeEntry entry;
        entry.mpTargetValue = target->FindAnimatedValue<Transform>(bone, 3);
        entry.mpNodeData = node;
        // A bone missing from the skeleton resource keeps a default-constructed rest transform.
        const int index = skeleton ? skeleton->FindEntryIndex(bone) : -1;
        if (index >= 0)
            entry.mLocalRest = Transform(skeleton->mEntries[index].mLocalQuat, skeleton->mEntries[index].mLocalPos);
        mNodeEntries.Push_Back(entry);
        if (i < mChainLength)
            AddIKValue(bone);
        node = ParentBone(*node);
    }
    // The solver builds its chain from the name, length and rotation flag, independently of the
    // entries above.
    if (solver)
        mpChain = solver->CreateChain(mTargetNodeName, mChainLength, mbMatchRotation);
}

void InverseKinematics::InternalBeginUpdate()
{
    const float time = mpController ? mpController->mCachedTime : 0.0f;
    Transform target;
    // Entries run from the target bone (index 0) up to the topmost bone. Walking from the last
    // index composes the chain from the top down into one target transform.
    for (int i = mNodeEntries.mSize - 1; i >= 0; --i) {
        const NodeEntry& entry = mNodeEntries[i];
        Transform local = entry.mLocalRest;
        if (entry.mpTargetValue) {
            local = entry.mpTargetValue->GetComputedValue<Transform>(time);
            // Reverses UpdateValues' homogenization by scaling by bone length and applying the
            // homogeneous rotation. With length 2 and identity rotation, (2,0,0) becomes (4,0,0).
            if (entry.mpNodeData && entry.mpNodeData->mBoneLength > kIKLengthEpsilon)
                local.mTrans = (local.mTrans * entry.mpNodeData->mBoneLength) * entry.mpNodeData->mHomogeneousRotation;
        }
        target = target * local;
    }
    // Without a chain, the composed target is computed and then dropped.
    if (mpChain)
        mpChain->SetTarget(target);
}

MetaOpResult InverseKinematics::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClass,
                                                        const MetaMemberDescription* pContext, void* pUserData)
{
    return Meta::MetaOperation_Serialize(pObj, pClass, pContext, pUserData);
}

MetaOpResult InverseKinematics::MetaOperation_GetLength(void* pObj, const MetaClassDescription*,
                                                        const MetaMemberDescription*, void* pUserData)
{
    const Animation* target = static_cast<InverseKinematics*>(pObj)->mhTargetAnimation.ObjectPointer();
    *static_cast<float*>(pUserData) = target ? target->mLength : 1.0f;
    return eMetaOp_Succeed;
}

void InverseKinematics::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase, m[1];
    static MetaOperationDescription sSerialize, sGetLength, sAddToChoreInst;
    MetaAddBaseClass<InverseKinematics, InverseKinematicsBase>(pDesc, &sBase, "Baseclass_InverseKinematicsBase");
    // mhTargetAnimation is the only member this class adds. Target node, chain length and match
    // rotation arrive through property callbacks instead.
    ZQ_META_MEMBER(pDesc, m[0], InverseKinematics, mhTargetAnimation, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &InverseKinematics::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &InverseKinematics::MetaOperation_GetLength);
    // The same handler is installed for InverseKinematicsAttach; it tells the two classes apart by
    // class description.
    ContainerMeta::Install(pDesc, sAddToChoreInst, eMetaOpAddToChoreInst,
                           &InverseKinematicsBase::MetaOperation_AddToChoreInst);
}

// --- the node target ------------------------------------------------------------------------------

const Symbol InverseKinematicsAttach::kPropKeyTargetNode("Target Node");
const Symbol InverseKinematicsAttach::kPropKeyChainLength("Chain Length");
const Symbol InverseKinematicsAttach::kPropKeyAttachAgent("Attach Agent");
const Symbol InverseKinematicsAttach::kPropKeyAttachNode("Attach Node");

InverseKinematicsAttach::~InverseKinematicsAttach()
{
    // Only deregisters, since this class has no InternalRemoveFromSkeleton override and keeps no
    // node entries.
    if (IsRegistered())
        mpSkeletonInstance->RemoveInverseKinematics(mpController.Get());
}

const MetaClassDescription* InverseKinematicsAttach::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<InverseKinematicsAttach>::GetMetaClassDescription();
}

void InverseKinematicsAttach::InternalAddToChoreInst()
{
    if (mpProperties) {
        using Self = InverseKinematicsAttach;
        mpProperties->AddCallback(kPropKeyTargetNode, new Method1<Self, Symbol>(this, &Self::SetTargetNode));
        mpProperties->AddCallback(kPropKeyChainLength, new Method1<Self, int>(this, &Self::SetChainLength));
        mpProperties->AddCallback(kPropKeyAttachAgent, new Method1<Self, Symbol>(this, &Self::SetAttachAgent));
        mpProperties->AddCallback(kPropKeyAttachNode, new Method1<Self, Symbol>(this, &Self::SetAttachNode));
        // Pushes the current target node, chain length, attach agent and attach node into the
        // setters before the chain is built.
        mpProperties->CallAllCallbacks(this);
    }
    _CreateChain();
}

void InverseKinematicsAttach::_CreateChain()
{
    SkeletonInstance* instance = mpSkeletonInstance.Get();
    if (!instance)
        return;
    IKSkeleton* solver = instance->GetIKSkeleton();
    SklNodeData* node = instance->GetNode(mTargetNodeName);
    // No rest-pose entries are kept here. Values are added for at most mChainLength bones,
    // stopping early at the root: chain length 5 with only three bones up to the root gives three
    // values.
    for (int i = 0; node && i < mChainLength; ++i) {
        AddIKValue(node->mpNode->mName);
        node = ParentBone(*node);
    }
    if (solver)
        mpChain = solver->CreateChain(mTargetNodeName, mChainLength, false);
}

Node* InverseKinematicsAttach::_GetAttachNode()
{
    Agent* agent = nullptr;
    // Resolved again on every call, so renaming or replacing the attach agent takes effect on the
    // next posing.
    if (mAttachAgent == kIKSymbolDefault) {
        if (mpSkeletonInstance)
            agent = mpSkeletonInstance->mpAgent.Get();
    } else {
        agent = Agent::FindAgent(mAttachAgent);
    }
    if (!agent)
        return nullptr;
    if (mAttachNode == kIKSymbolDefault)
        return agent->mpNode.Get();
    return agent->GetChildNode(mAttachNode).Get();
}

void InverseKinematicsAttach::InternalBeginUpdate()
{
    Node* node = _GetAttachNode();
    // When any link is missing, no target is set this posing and the chain keeps whatever it had.
    if (!node || !mpChain || !mpSkeletonInstance || !mpSkeletonInstance->mpSkeletonNode)
        return;
    // Combines the attach node's global transform with the skeleton node's through Transform
    // division, so moving either node moves the target.
    const Transform target = node->GetGlobalTransform() / mpSkeletonInstance->mpSkeletonNode->GetGlobalTransform();
    mpChain->SetTarget(target);
}

MetaOpResult InverseKinematicsAttach::MetaOperation_GetLength(void*, const MetaClassDescription*,
                                                              const MetaMemberDescription*, void* pUserData)
{
    *static_cast<float*>(pUserData) = 1.0f;
    return eMetaOp_Succeed;
}

void InverseKinematicsAttach::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sGetLength, sAddToChoreInst;
    MetaAddBaseClass<InverseKinematicsAttach, InverseKinematicsBase>(pDesc, &sBase, "Baseclass_InverseKinematicsBase");
    // No serialize operation is installed and no members are added for this class.
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &InverseKinematicsAttach::MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sAddToChoreInst, eMetaOpAddToChoreInst,
                           &InverseKinematicsBase::MetaOperation_AddToChoreInst);
}
