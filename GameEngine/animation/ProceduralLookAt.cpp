/*
 * Computes a bone rotation toward a target from inside the animation system. Procedural_LookAt and
 * ProceduralEyes are animations whose values call back into their owner's GetLookAtQuat each time
 * they are computed. The owner finds its host node, moves the target point into that node's
 * unrotated frame and turns it into yaw and pitch. The look-at fits these to its constraint list,
 * the eyes clamp them to fixed limits. Each binds to its host agent when a chore instance adds it;
 * the look-at also follows its resource's property keys and can splice a private node above the
 * host bone.
 */
#include "animation/ProceduralLookAt.h"

#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/ComputedValue.h"
#include "animation/AnimationRegistrationSteps.h"
#include "animation/ChoreInst.h"
#include "animation/InverseKinematics.h"
#include "animation/SkeletonInstance.h"
#include "core/CoreValueTypesMeta.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"

#include <cmath>

namespace {

// The look-at works in degrees because its constraints are in degrees; these convert the acos/asin
// results and then the final angles back.
constexpr float kLookAtDegreesPerRadian = 57.29578f;
constexpr float kLookAtRadiansPerDegree = 0.017453292f;

// The agent the view camera of the bottom scene belongs to, or null.
Agent* LookAtViewCameraAgent()
{
    Scene* bottom = Scene::GetBottomScene();
    Camera* camera = bottom ? bottom->GetViewCamera() : nullptr;
    return camera ? camera->GetAgent() : nullptr;
}

// NaN stays NaN: a target straight above gives no usable cosine.
float LookAtCapAtOne(float c) { return c > 1.0f ? 1.0f : c; }

// The callback's argument type drops const and reference from the setter's parameter, so one
// template serves setters taking values or const references.
template <class A>
void AddLookAtCallback(PropertySet& props, const Symbol& key, Procedural_LookAt* lookAt,
                       void (Procedural_LookAt::*setter)(A))
{
    props.AddCallback(key,
                      new Method1<Procedural_LookAt, std::remove_cv_t<std::remove_reference_t<A>>>(lookAt, setter));
}

}  // namespace

// Measures the target in the frame the node would have with no local rotation. The rotation is
// cleared and the cached transform invalidated, then the point is divided by the global transform,
// then the rotation is restored and invalidated again. Angles are thus relative to the parent's
// orientation, and the rotation the look-at writes does not feed back into them.
Vector3 ProceduralLocalTarget(Node& host, const Vector3& target)
{
    const Quaternion own = host.mLocal.mRot;
    host.mLocal.mRot = Quaternion::kIdentity;
    host.Invalidate();
    const Vector3 local = target / host.GetGlobalTransform();
    host.mLocal.mRot = own;
    host.Invalidate();
    return local;
}

// --- the look-at's value ------------------------------------------------------------------------

Procedural_LookAt_Value::Procedural_LookAt_Value() { mFlags = int32_t(3u << kAnimValue_TypeShift); }

void Procedural_LookAt_Value::ComputeValue(void* pComputedValue, float, float)
{
    // Only the rotation carries weight, at 1, while mContribution stays 0; a missing look-at gives
    // the identity.
    auto* out = static_cast<ComputedValue<Transform>*>(pComputedValue);
    out->mValue.mRot = mpLookAt ? mpLookAt->GetLookAtQuat() : Quaternion::kIdentity;
    out->mContribution = 0.0f;
    out->mRotationContribution = 1.0f;
}

const MetaClassDescription* Procedural_LookAt_Value::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription();
}

MetaOpResult Procedural_LookAt_Value::MetaOperation_Serialize(void*, const MetaClassDescription*,
                                                              const MetaMemberDescription*, void*)
{
    // Nothing is read or written; the link to the owner is set by Procedural_LookAt's serialize
    // instead.
    return eMetaOp_Succeed;
}

void Procedural_LookAt_Value::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sSerialize;
    MetaAddBaseClass<Procedural_LookAt_Value, AnimatedValueInterface<Transform>>(
        pDesc, &sBase, "Baseclass_AnimatedValueInterface<Transform>");
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &Procedural_LookAt_Value::MetaOperation_Serialize);
}

// --- the look-at ------------------------------------------------------------------------------------

const char* const Procedural_LookAt::kPrivateNodeSuffix = ":procedural look";
const Symbol Procedural_LookAt::kUsePrivateNode("Use Private Node");
const Symbol Procedural_LookAt::kTargetKey("Target Agent");
const Symbol Procedural_LookAt::kTargetNodeKey("Target Agent Node");
const Symbol Procedural_LookAt::kTargetNodeOffKey("Target Agent Node Offset");
const Symbol Procedural_LookAt::kHostNodeKey("Host Agent Node");
const Symbol Procedural_LookAt::kConstraints("Constraints");

Procedural_LookAt::Procedural_LookAt() { mLength = 1.0f; }

// The registered callbacks hold this pointer, so they leave the bound property set before the
// object goes.
Procedural_LookAt::~Procedural_LookAt() { RemoveCallbacks(); }

const MetaClassDescription* Procedural_LookAt::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription();
}

void Procedural_LookAt::RemoveCallbacks()
{
    if (mpProperties)
        mpProperties->RemoveAllCallbacks(this);
}

String Procedural_LookAt::PrivateNodeName() const { return mHostNode + kPrivateNodeSuffix; }

// Makes the first value on demand, so an object with no values gets one. It returns null when the
// first value is of any other class, so callers must check.
Procedural_LookAt_Value* Procedural_LookAt::GetLookAtValue()
{
    if (mValues.mSize == 0)
        AddAnimatedValue(new Procedural_LookAt_Value());
    auto* value = static_cast<Procedural_LookAt_Value*>(mValues[0].Get());
    if (!value || value->GetMetaClassDescription() !=
                      MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription())
        return nullptr;
    return value;
}

void Procedural_LookAt::SetHostNode(const String& name)
{
    mHostNode = name;
    // The value's name picks the node it drives: the private node when that is on, else the host
    // bone itself.
    if (Procedural_LookAt_Value* value = GetLookAtValue())
        value->mName = Symbol(mbUsePrivateNode ? PrivateNodeName() : mHostNode);
}

// Re-binding is allowed, since the old property set's callbacks are removed first.
// CallAllCallbacks pushes every current key through its setter at once, so host node, target and
// constraints are set before SetupLookAtNode runs. A null property set keeps the fields as they
// were.
void Procedural_LookAt::BindToHost(Agent* host, PropertySet* properties)
{
    if (Procedural_LookAt_Value* value = GetLookAtValue())
        value->mpLookAt = this;
    mpHostAgent = host;
    RemoveCallbacks();
    mpProperties = properties;
    if (properties) {
        AddLookAtCallback<bool>(*properties, kUsePrivateNode, this, &Procedural_LookAt::SetUsePrivatNode);
        AddLookAtCallback<const String&>(*properties, kTargetKey, this, &Procedural_LookAt::SetTargetAgent);
        AddLookAtCallback<const String&>(*properties, kTargetNodeKey, this, &Procedural_LookAt::SetTargetNode);
        AddLookAtCallback<const Vector3&>(*properties, kTargetNodeOffKey, this, &Procedural_LookAt::SetTargetOffset);
        AddLookAtCallback<const String&>(*properties, kHostNodeKey, this, &Procedural_LookAt::SetHostNode);
        AddLookAtCallback<DCArray<Constraint>&>(*properties, kConstraints, this, &Procedural_LookAt::SetConstraints);
        properties->CallAllCallbacks(this);
    }
    SetupLookAtNode();
}

void Procedural_LookAt::SetupLookAtNode()
{
    Agent* host = mpHostAgent.Get();
    // Nothing happens until the host, a host-node name, the skeleton and a skeleton entry of that
    // name all exist; a later call tries again.
    if (!host || mHostNode.empty())
        return;
    SkeletonInstance* instance = GetSkeletonInstance(*host);
    const Skeleton* skeleton = instance ? instance->mhSkeleton.ObjectPointer() : nullptr;
    if (!skeleton)
        return;
    const int entry = skeleton->FindEntryIndex(Symbol(mHostNode));
    if (entry < 0)
        return;
    // Gets or creates the private node; eBlendFromCurrent is cleared on every call, even when the
    // node is already in place.
    SklNodeAdditionalData* extra = instance->GetAddAdditionalNode(Symbol(PrivateNodeName()), true);
    extra->mNodeFlags &= ~uint32_t(SklNodeData::eBlendFromCurrent);
    // A parent means the node was already spliced in, which keeps repeated calls from reparenting
    // again.
    if (extra->mpNode->mpParent)
        return;
    SklNodeData* bone = instance->GetNode(Symbol(mHostNode));
    if (!bone || !bone->mpNode)
        return;
    Node* parent = bone->mpNode->mpParent;
    // Splices the private node in: the bone now hangs under the private node, which hangs under
    // the bone's old parent. A rotation on the private node thus turns the bone and all below it.
    bone->mpNode->AttachTo(extra->mpNode, false);
    if (parent)
        extra->mpNode->AttachTo(parent, false);
    // The spliced node joins the bone's resource groups, and the additional nodes are re-sorted
    // after the change in parentage.
    extra->mResourceGroupMembership = skeleton->mEntries[entry].mResourceGroupMembership;
    instance->SortAdditionalNodes();
}

Ptr<Node> Procedural_LookAt::GetHostNode()
{
    Agent* host = mpHostAgent.Get();
    SkeletonInstance* instance = host ? GetSkeletonInstance(*host) : nullptr;
    if (!instance)
        return Ptr<Node>();
    // An unparented private node triggers the splice; the node is returned even if that splice
    // failed.
    if (mbUsePrivateNode) {
        SklNodeAdditionalData* extra = instance->GetAddAdditionalNode(Symbol(PrivateNodeName()), true);
        if (!extra->mpNode->mpParent)
            SetupLookAtNode();
        return extra->mpNode;
    }
    SklNodeData* bone = instance->GetNode(Symbol(mHostNode));
    return bone ? bone->mpNode : Ptr<Node>();
}

Quaternion Procedural_LookAt::GetLookAtQuat()
{
    Agent* host = mpHostAgent.Get();
    if (!host)
        return Quaternion::kIdentity;
    // Without a host node, the agent's root node is measured instead.
    Ptr<Node> hostNode = GetHostNode();
    if (!hostNode)
        hostNode = host->mpNode;
    // The name "cam" means the agent of the bottom scene's view camera; any other name is looked
    // up as an agent.
    Agent* target = mTargetAgent == "cam" ? LookAtViewCameraAgent() : Agent::FindAgent(Symbol(mTargetAgent));
    if (!target || !target->mpNode || !hostNode)
        return Quaternion::kIdentity;

    // The offset is in target space: the agent's root first, then a named node if found (an
    // additional node before a skeleton bone, neither created).
    Vector3 point = mTargetOffset * target->mpNode->GetGlobalTransform();
    if (!mTargetNode.empty()) {
        if (SkeletonInstance* instance = GetSkeletonInstance(*target)) {
            const Symbol name(mTargetNode);
            Node* node = nullptr;
            if (SklNodeAdditionalData* extra = instance->GetAddAdditionalNode(name, false))
                node = extra->mpNode;
            else if (SklNodeData* bone = instance->GetNode(name))
                node = bone->mpNode;
            if (node)
                point = mTargetOffset * node->GetGlobalTransform();
        }
    }
    const Vector3 local = ProceduralLocalTarget(*hostNode, point);

    // Yaw compares the horizontal part of the direction with forward and is signed by side: x at
    // or below 0, or NaN, gives a negative angle. Pitch is the asin of the normalised direction's
    // height.
    Vector3 flat(local.x, 0.0f, local.z);
    flat.Normalized();
    const float c = LookAtCapAtOne(Dot(flat, Vector3::Forward));
    float yaw = acosf(c) * kLookAtDegreesPerRadian;
    if (!(local.x > 0.0f))
        yaw = -yaw;
    Vector3 direction = local;
    direction.Normalize();
    const float pitch = asinf(direction.y) * kLookAtDegreesPerRadian;

    // The search starts at mConstraintIndex when it is a valid index, else at 0. Yaw and pitch are
    // fitted separately, and an axis stops once some range holds its angle; until then the nearest
    // edge seen wins. Example: ranges -30..30 then -60..60 with yaw 45: the first clamps to 30 at
    // distance 15, the second holds 45, so yaw ends at 45.
    int best = -1;
    float yawDistance = 99999.0f, pitchDistance = 99999.0f;
    float yawOut = 0.0f, pitchOut = 0.0f;
    const int first = mConstraintIndex >= 0 && mConstraintIndex < mLookAtConstraints.mSize ? mConstraintIndex : 0;
    for (int i = first; i < mLookAtConstraints.mSize; ++i) {
        const Constraint& k = mLookAtConstraints[i];
        // A constraint with equal min and max is skipped for that axis; a NaN cosine keeps yaw out
        // of the fit, so yawOut stays 0.
        if (yawDistance > 0.0f && k.mMinLeftRight != k.mMaxLeftRight && !std::isnan(c)) {
            if (k.mMinLeftRight <= yaw && yaw <= k.mMaxLeftRight) {
                yawOut = yaw;
                yawDistance = 0.0f;
                best = i;
            } else {
                const float d = yaw < k.mMinLeftRight ? k.mMinLeftRight - yaw : yaw - k.mMaxLeftRight;
                if (d < yawDistance) {
                    yawOut = yaw < k.mMinLeftRight ? k.mMinLeftRight : k.mMaxLeftRight;
                    yawDistance = d;
                    best = i;
                }
            }
        }
        if (pitchDistance > 0.0f && k.mMinUp != k.mMaxUp) {
            if (k.mMinUp <= pitch && pitch <= k.mMaxUp) {
                pitchOut = pitch;
                pitchDistance = 0.0f;
                best = i;
            } else {
                const float d = pitch < k.mMinUp ? k.mMinUp - pitch : pitch - k.mMaxUp;
                if (d < pitchDistance) {
                    pitchOut = pitch < k.mMinUp ? k.mMinUp : k.mMaxUp;
                    pitchDistance = d;
                    best = i;
                }
            }
        }
    }
    // best is the last constraint that changed either axis, so its offsets may go with an angle
    // another constraint fixed. With no constraints, or only zero-width ranges, both angles stay 0
    // and no offset is added.
    if (best != -1) {
        yawOut += mLookAtConstraints[best].mLeftRightFixedOffsset;
        pitchOut += mLookAtConstraints[best].mUpDownFixedOffsset;
    }
    Quaternion result;
    // Back to radians; pitch goes in negated as the first Euler angle, yaw as the second, roll 0.
    result.SetEuler(-pitchOut * kLookAtRadiansPerDegree, yawOut * kLookAtRadiansPerDegree, 0.0f);
    return result;
}

MetaOpResult Procedural_LookAt::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                        const MetaMemberDescription* pContext, void* pUserData)
{
    auto* lookAt = static_cast<Procedural_LookAt*>(pObj);
    const MetaOpResult result = Animation::MetaOperation_Serialize(
        static_cast<Animation*>(lookAt), MetaClassDescription_Typed<Animation>::GetMetaClassDescription(), pContext,
        pUserData);
    // The value's link to this object is not in the stream, so it is set again after every read;
    // GetLookAtValue adds a value if the read left none.
    if (Procedural_LookAt_Value* value = lookAt->GetLookAtValue())
        value->mpLookAt = lookAt;
    return result;
}

MetaOpResult Procedural_LookAt::MetaOperation_AddToChore(void*, const MetaClassDescription*,
                                                         const MetaMemberDescription*, void*)
{
    // Adding to a chore needs nothing here, since binding happens per chore instance;
    // ProceduralEyes installs this same op.
    return eMetaOp_Succeed;
}

MetaOpResult Procedural_LookAt::MetaOperation_AddToChoreInst(void* pObj, const MetaClassDescription*,
                                                             const MetaMemberDescription*, void* pUserData)
{
    auto* lookAt = static_cast<Procedural_LookAt*>(pObj);
    ChoreAgentInst* instance = ChoreAgentInst::FromOperationArgument(pUserData);
    if (!lookAt || !instance)
        return eMetaOp_Succeed;
    // Properties come from the chore agent instance's current resource; without one, BindToHost
    // keeps the fields as they are.
    PropertySet* properties = instance->mpCurrentResource ? &instance->mpCurrentResource->mResourceProperties : nullptr;
    lookAt->BindToHost(instance->mpAgent.Get(), properties);
    // Binding runs first, so host and nodes are set before the base animation's chore-instance
    // step.
    Animation_AddToChoreInst(static_cast<Animation*>(lookAt), nullptr, nullptr, pUserData);
    return eMetaOp_Succeed;
}

void Procedural_LookAt::Constraint::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[6];
    // Angles are in degrees, since GetLookAtQuat compares them with its degree yaw and pitch; the
    // fixed offsets add in degrees too.
    ZQ_META_MEMBER(pDesc, m[0], Constraint, mMaxLeftRight, 0);
    ZQ_META_MEMBER(pDesc, m[1], Constraint, mMinLeftRight, 0);
    ZQ_META_MEMBER(pDesc, m[2], Constraint, mMaxUp, 0);
    ZQ_META_MEMBER(pDesc, m[3], Constraint, mMinUp, 0);
    ZQ_META_MEMBER(pDesc, m[4], Constraint, mLeftRightFixedOffsset, 0);
    ZQ_META_MEMBER(pDesc, m[5], Constraint, mUpDownFixedOffsset, 0);
}

void Procedural_LookAt::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase, m[5];
    static MetaOperationDescription sSerialize, sGetLength, sAddToChore, sAddToChoreInst;
    MetaAddBaseClass<Procedural_LookAt, Animation>(pDesc, &sBase, "Baseclass_Animation");
    ZQ_META_MEMBER(pDesc, m[0], Procedural_LookAt, mHostNode, 0);
    ZQ_META_MEMBER(pDesc, m[1], Procedural_LookAt, mTargetAgent, 0);
    ZQ_META_MEMBER(pDesc, m[2], Procedural_LookAt, mTargetNode, 0);
    ZQ_META_MEMBER(pDesc, m[3], Procedural_LookAt, mTargetOffset, 0);
    ZQ_META_MEMBER(pDesc, m[4], Procedural_LookAt, mbUsePrivateNode, 0);
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &Procedural_LookAt::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &Animation::MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sAddToChore, eMetaOpAddToChore, &Procedural_LookAt::MetaOperation_AddToChore);
    ContainerMeta::Install(pDesc, sAddToChoreInst, eMetaOpAddToChoreInst,
                           &Procedural_LookAt::MetaOperation_AddToChoreInst);
}

// --- the eyes ---------------------------------------------------------------------------------------

void Procedural_Eyes_Value::ComputeValue(void* pComputedValue, float, float contribution)
{
    auto* out = static_cast<ComputedValue<Transform>*>(pComputedValue);
    out->mValue.mRot = mpEyes ? mpEyes->GetLookAtQuat() : Quaternion::kIdentity;
    out->mContribution = 0.0f;
    if (mbWeightFromContribution) {
        // Weight is ten times the contribution, capped at 1: a contribution of 0.05 gives 0.5, and
        // any of 0.1 or more gives full weight.
        const float weight = contribution * 10.0f;
        out->mRotationContribution = weight < 1.0f ? weight : 1.0f;
    } else {
        out->mRotationContribution = mFixedWeight;
    }
}

const MetaClassDescription* Procedural_Eyes_Value::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<Procedural_Eyes_Value>::GetMetaClassDescription();
}

void Procedural_Eyes_Value::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    MetaAddBaseClass<Procedural_Eyes_Value, AnimatedValueInterface<Transform>>(
        pDesc, &sBase, "Baseclass_AnimatedValueInterface<Transform>");
}

ProceduralEyes::ProceduralEyes()
{
    mLength = 1.0f;
    // All three values point back here and compute the same rotation; the third takes a fixed
    // weight, the other two scale with contribution.
    Procedural_Eyes_Value* values[3];
    for (Procedural_Eyes_Value*& value : values) {
        value = new Procedural_Eyes_Value();
        value->mpEyes = this;
        AddAnimatedValue(value);
    }
    mpFirstValue = values[0];
    mpSecondValue = values[1];
    mpThirdValue = values[2];
    mpThirdValue->mbWeightFromContribution = false;
}

ProceduralEyes::~ProceduralEyes() = default;

const MetaClassDescription* ProceduralEyes::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ProceduralEyes>::GetMetaClassDescription();
}

void ProceduralEyes::BindToHost(Agent* host)
{
    mpHostAgent = host;
    // A change to mThirdValueWeight reaches the third value only at the next bind.
    mpThirdValue->mFixedWeight = mThirdValueWeight;
}

Quaternion ProceduralEyes::GetLookAtQuat()
{
    Vector3 target;
    // With a bottom scene, the target is the view camera's position, and a missing camera gives
    // the identity.
    if (Scene::GetBottomScene()) {
        Agent* camera = LookAtViewCameraAgent();
        if (!camera || !camera->mpNode)
            return Quaternion::kIdentity;
        target = camera->mpNode->GetGlobalTransform().mTrans;
    }
    Agent* host = mpHostAgent.Get();
    SkeletonInstance* instance = host ? GetSkeletonInstance(*host) : nullptr;
    // Angles are measured from the node named by the second value.
    SklNodeData* bone = instance ? instance->GetNode(mpSecondValue->mName) : nullptr;
    if (!bone || !bone->mpNode)
        return Quaternion::kIdentity;
    const Vector3 local = ProceduralLocalTarget(*bone->mpNode, target);

    Vector3 flat(local.x, 0.0f, local.z);
    flat.Normalized();
    // Unlike the look-at, angles stay in radians under fixed limits. Yaw is computed only when the
    // cosine is below 1, so NaN gives 0, and it is capped before signing: mMaxYaw 0.5, acos 0.8
    // and x below 0 give -0.5.
    const float c = Dot(flat, Vector3::Forward);
    float yaw = 0.0f;
    if (c < 1.0f) {
        yaw = acosf(c);
        if (yaw > mMaxYaw)
            yaw = mMaxYaw;
        if (local.x < 0.0f)
            yaw = -yaw;
    }
    Vector3 direction = local;
    direction.Normalize();
    float pitch = asinf(direction.y);
    // Pitch is limited to the range from -mMaxPitchDown to mMaxPitchUp.
    if (pitch < -mMaxPitchDown)
        pitch = -mMaxPitchDown;
    if (pitch > mMaxPitchUp)
        pitch = mMaxPitchUp;
    Quaternion result;
    result.SetEuler(-pitch, yaw, 0.0f);
    return result;
}

MetaOpResult ProceduralEyes::MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult ProceduralEyes::MetaOperation_AddToChoreInst(void* pObj, const MetaClassDescription*,
                                                          const MetaMemberDescription*, void* pUserData)
{
    auto* eyes = static_cast<ProceduralEyes*>(pObj);
    ChoreAgentInst* instance = ChoreAgentInst::FromOperationArgument(pUserData);
    if (!eyes || !instance)
        return eMetaOp_Succeed;
    // Only the agent is bound; the eyes read no properties.
    eyes->BindToHost(instance->mpAgent.Get());
    Animation_AddToChoreInst(static_cast<Animation*>(eyes), nullptr, nullptr, pUserData);
    return eMetaOp_Succeed;
}

void ProceduralEyes::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    static MetaOperationDescription sSerialize, sGetLength, sAddToChore, sAddToChoreInst;
    MetaAddBaseClass<ProceduralEyes, Animation>(pDesc, &sBase, "Baseclass_Animation");
    ContainerMeta::Install(pDesc, sSerialize, eMetaOpSerialize, &ProceduralEyes::MetaOperation_Serialize);
    ContainerMeta::Install(pDesc, sGetLength, eMetaOpGetLength, &Animation::MetaOperation_GetLength);
    ContainerMeta::Install(pDesc, sAddToChore, eMetaOpAddToChore, &Procedural_LookAt::MetaOperation_AddToChore);
    ContainerMeta::Install(pDesc, sAddToChoreInst, eMetaOpAddToChoreInst,
                           &ProceduralEyes::MetaOperation_AddToChoreInst);
}

// --- start-up ---------------------------------------------------------------------------------------

void AnimationRegistrationSteps::RegisterProceduralClasses()
{
    // Requesting each description builds it, so these classes are described at start-up instead of
    // on first use.
    MetaClassDescription_Typed<Procedural_LookAt::Constraint>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Procedural_LookAt::Constraint>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_LookAt_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_LookAt>::GetMetaClassDescription();
    MetaClassDescription_Typed<Procedural_Eyes_Value>::GetMetaClassDescription();
    MetaClassDescription_Typed<ProceduralEyes>::GetMetaClassDescription();
    MetaClassDescription_Typed<InverseKinematicsBase>::GetMetaClassDescription();
    MetaClassDescription_Typed<InverseKinematics>::GetMetaClassDescription();
    MetaClassDescription_Typed<InverseKinematicsAttach>::GetMetaClassDescription();
    // Chores embed these objects under their handle classes, which files name by hash; no value
    // carries such a handle, so the handles neither mix nor compute.
    RegisterResourceHandle<Procedural_LookAt>();
    RegisterResourceHandle<ProceduralEyes>();
    RegisterResourceHandle<InverseKinematics>();
    RegisterResourceHandle<InverseKinematicsAttach>();
}
