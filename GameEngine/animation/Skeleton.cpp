/*
 * Checks, builds and poses bone hierarchies. A read runs the default member streaming, then
 * FindHierarchyFault, and clears the entries if either fails. ComputeRestTransforms builds a
 * throwaway instance and stores each bone's rest transform, length and homogeneous rotation, once
 * per object. Build makes the live node tree that copies those values, so OnSetupAgent calls
 * ComputeRestTransforms first. Reading clears mbRestComputed, so new entries get computed afresh.
 * The installed scene service finds a bone's node by name through the agent's skeleton instance.
 */
#include "animation/Skeleton.h"

#include "animated_values/AnimatedValueTypes.h"
#include "animation/AnimationRegistrationSteps.h"
#include "animation/SkeletonInstance.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneServices.h"
#include "scene/modules/AgentModules.h"

#include <cmath>
#include <vector>

const Symbol kSkeletonFile("Skeleton File");
const Symbol kSkeletonInstanceNodeName("Skeleton Instance");

namespace {

constexpr float kPi = 3.1415927f;

}  // namespace

BoneContraints::BoneContraints()
{
    // Every axis starts with a full turn of freedom, -pi to pi.
    for (TRange<float>& range : mAxisRange)
        range = TRange<float>(-kPi, kPi);
}

int Skeleton::FindEntryIndex(const Symbol& name) const
{
    // A linear scan, so with duplicate joint names the lowest index wins.
    for (int i = 0; i < mEntries.mSize; ++i)
        if (mEntries[i].mJointName == name)
            return i;
    return -1;
}

const char* Skeleton::FindHierarchyFault() const
{
    const int count = mEntries.mSize;
    // Checked first so the walks below never index past the entries; a negative index is a root
    // bone and ends a walk.
    for (int i = 0; i < count; ++i)
        if (mEntries[i].mParentIndex >= count)
            return "a parent index names no entry";
    // Walk up from each bone, marking the path; meeting the path again is a loop. A bone whose
    // chain was seen to end is not walked twice.
    enum : unsigned char { eUnseen, eOnPath, eEnds };
    std::vector<unsigned char> state(size_t(count), eUnseen);
    for (int i = 0; i < count; ++i) {
        int bone = i;
        // Stops at a root (negative index) or at a bone an earlier or current walk already marked.
        while (bone >= 0 && state[bone] == eUnseen) {
            state[bone] = eOnPath;
            bone = mEntries[bone].mParentIndex;
        }
        // Stopping on an on-path bone means the walk came back to itself. For example, with bone
        // 0's parent 1 and bone 1's parent 0, the walk from 0 marks 0 and 1, then meets 0 again.
        if (bone >= 0 && state[bone] == eOnPath)
            return "the parents of a bone close a loop";
        // Turns the path just walked into eEnds, stopping at the first bone not on it. Later walks
        // stop there, so each bone is marked at most twice and the check stays linear.
        for (bone = i; bone >= 0 && state[bone] == eOnPath; bone = mEntries[bone].mParentIndex)
            state[bone] = eEnds;
    }
    return nullptr;
}

void Skeleton::ComputeRestTransforms()
{
    // Reading a skeleton clears the flag, so new entries get recomputed.
    if (mbRestComputed)
        return;
    Ptr<Node> root = Node::Allocate();
    Handle<Skeleton> none;
    // Without an agent the instance is not attached, so this function owns it and deletes it
    // below.
    SkeletonInstance* instance = Build(nullptr, root, none);
    for (int i = 0; i < mEntries.mSize && i < instance->mNodes.mSize; ++i) {
        Entry& entry = mEntries[i];
        Node* node = instance->mNodes[i].mpNode;
        const Transform& global = node->GetGlobalTransform();
        // The bone's global transform below the unattached root becomes its stored rest transform.
        entry.mRestXform = global;
        entry.mBoneLength = entry.mLocalPos.Length();
        Vector3 p = global.mTrans;
        if (node->mpParent)
            p = p / node->mpParent->GetGlobalTransform();
        p.Normalize();
        const Vector3& scale = entry.mAnimTranslationScale;
        // v is the direction an animation stores after dividing by the per-axis scale. With p =
        // (0.6, 0.8, 0) and scale (1, 2, 1), v becomes (0.6, 0.4, 0), normalized to about (0.832,
        // 0.555, 0).
        Vector3 v(p.x / scale.x, p.y / scale.y, p.z / scale.z);
        v.Normalize();
        const float d = Dot(v, p);
        // Parallel directions (d of 1) keep the existing rotation. In the example d is about
        // 0.943, so the rotation turns v onto p by about 19.4 degrees.
        if (d < 1.0f) {
            Vector3 axis = Cross(v, p);
            axis.Normalize();
            entry.mHomogeneousRotation = Quaternion(axis, acosf(d));
        }
    }
    delete instance;
    mbRestComputed = true;
}

SkeletonInstance* Skeleton::Build(Ptr<Agent> agent, Ptr<Node> parent, Handle<Skeleton>& handle)
{
    SkeletonInstance* instance = new SkeletonInstance();
    // The instance's agent may be null and its handle empty.
    instance->mpAgent = agent;
    instance->mhSkeleton = handle;
    // The instance root and every bone node take the parent node's agent, or none without a
    // parent.
    Agent* owner = parent ? parent->GetAgent() : nullptr;

    Ptr<Node> root = Node::Allocate();
    root->mName = kSkeletonInstanceNodeName;
    root->SetAgent(owner);
    if (parent)
        root->AttachTo(parent, false);
    instance->mpSkeletonNode = root;

    instance->mNodes.Resize(mEntries.mSize - instance->mNodes.mCapacity);
    for (int i = 0; i < mEntries.mSize; ++i) {
        Ptr<Node> node = Node::Allocate();
        node->SetAgent(owner);
        instance->mNodes.Push_Back(SklNodeData(node, instance, &mEntries[i]));
    }
    // A second pass, so every node exists before any is attached; a parent index may name a later
    // entry.
    for (int i = 0; i < mEntries.mSize && i < instance->mNodes.mSize; ++i) {
        const Entry& entry = mEntries[i];
        SklNodeData& data = instance->mNodes[i];
        Node* node = data.mpNode;
        node->mName = entry.mJointName;
        node->mLocal.mTrans = entry.mLocalPos;
        node->Invalidate();
        node->mLocal.mRot = entry.mLocalQuat;
        node->Invalidate();
        // Copies the rest data ComputeRestTransforms stored. During that computation's own Build,
        // these are still the values the entry already held.
        data.mRest = entry.mRestXform;
        data.mBoneLength = entry.mBoneLength;
        data.mHomogeneousRotation = entry.mHomogeneousRotation;
        // A loaded skeleton's parents name entries and close no loop; an index outside the
        // entries (a skeleton filled in code) hangs the bone below the root.
        const int p = entry.mParentIndex;
        // Indices outside the instance's nodes, and negative ones, hang the bone below the
        // instance root.
        Node* parentNode = (p >= 0 && p < instance->mNodes.mSize) ? instance->mNodes[p].mpNode.Get() : root.Get();
        node->AttachTo(parentNode, false);
    }
    // Only here does the parent node take ownership; otherwise the caller must delete the
    // instance.
    if (agent && parent)
        parent->AddObjData(instance, Symbol::EmptySymbol);
    return instance;
}

void Skeleton::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // No set-up for agents without a node, or whose runtime properties do not descend from the
    // module's.
    if (!agent || !agent->mpNode)
        return;
    PropertySet* props = agent->GetRuntimeProperties();
    if (!props || !props->IsMyParent(moduleProps, true))
        return;
    Handle<Skeleton>* file = props->GetKeyValue<Handle<Skeleton>>(kSkeletonFile, true);
    // An absent or empty "Skeleton File", or one whose object does not load, gives no instance.
    if (!file || file->IsEmpty())
        return;
    Handle<Skeleton> handle = *file;
    Skeleton* skeleton = handle.ObjectPointer();
    if (!skeleton)
        return;
    // Rest data first, so the instance built next copies computed values.
    skeleton->ComputeRestTransforms();
    skeleton->Build(agent, agent->mpNode, handle);
}

MetaOpResult Skeleton::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                               const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Skeleton* skeleton = static_cast<Skeleton*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!skeleton || !stream)
        return eMetaOp_Fail;
    const MetaOpResult members = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream);
    // A write returns the members' result unchanged; only reads reset and check.
    if (!stream->IsRead())
        return members;
    skeleton->mbRestComputed = false;
    // A read that failed part way leaves no bones rather than the ones read so far.
    if (members != eMetaOp_Succeed) {
        skeleton->mEntries.Clear();
        return members;
    }
    if (const char* fault = skeleton->FindHierarchyFault()) {
        // Logs the file name with the fault, marks the stream bad and keeps no bones.
        ConsoleBase::Log(0) << "\"" << stream->mFileName << "\": skeleton not read: " << fault << "\n";
        stream->mErrorFlags |= MetaStream::kErrorBad;
        skeleton->mEntries.Clear();
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

// --- class descriptions ------------------------------------------------------------------------

void BoneContraints::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    static MetaEnumValue sTypes[2];
    ZQ_META_MEMBER(pDesc, m[0], BoneContraints, mBoneType, kMetaMember_EnumInt);
    m[0].AddEnumValue(&sTypes[0], "eBoneType_Hinge", eBoneType_Hinge);
    m[0].AddEnumValue(&sTypes[1], "eBoneType_Ball", eBoneType_Ball);
    ZQ_META_MEMBER(pDesc, m[1], BoneContraints, mHingeAxis, 0);
    ZQ_META_MEMBER(pDesc, m[2], BoneContraints, mAxisRange, 0);
}

void Skeleton::Entry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[14];
    int n = 0;
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mJointName, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mParentName, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mParentIndex, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mBoneLength, kMetaMember_NotSerialized);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mLocalPos, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mLocalQuat, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mRestXform, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mGlobalTranslationScale, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mLocalTranslationScale, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mAnimTranslationScale, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mResourceGroupMembership, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mConstraints, 0);
    ZQ_META_MEMBER(pDesc, m[n++], Entry, mFlags, 0);
}

void Skeleton::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    // Skeleton resources use the "skl" file extension.
    pDesc->mExtension = "skl";
    ZQ_META_MEMBER(pDesc, m[0], Skeleton, mEntries, 0);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}

void AnimationRegistrationSteps::RegisterSkeletonClasses()
{
    MetaClassDescription_Typed<TRange<float>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SArray<TRange<float>, 3>>::GetMetaClassDescription();
    MetaClassDescription_Typed<BoneContraints>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, float>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Skeleton::Entry>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Skeleton::Entry>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SkeletonInstance>::GetMetaClassDescription();
    RegisterAnimatedResourceHandle<Skeleton>();  // no animation keys a skeleton handle
    MetaClassDescription_Typed<HandleLock<Skeleton>>::GetMetaClassDescription();
}

// --- what scene/ asks of skeletons -------------------------------------------------------------

namespace {

class SkeletonSceneAnimationServices : public SceneAnimationServices {
public:
    // Null when the agent has no skeleton instance or no bone of that name.
    Node* SkeletonBoneNode(Agent& agent, const Symbol& name) override
    {
        SkeletonInstance* instance = GetSkeletonInstance(agent);
        SklNodeData* bone = instance ? instance->GetNode(name) : nullptr;
        return bone ? bone->mpNode.Get() : nullptr;
    }
};

SkeletonSceneAnimationServices sSceneAnimationServices;

}  // namespace

void AnimationRegistrationSteps::InstallSkeletonServices()
{
    // The module set-up hook and the scene service go in together.
    SetAgentModuleSetup(eModuleSkeleton, &Skeleton::OnSetupAgent);
    SceneAnimationServices::Install(&sSceneAnimationServices);
}

void AnimationRegistrationSteps::RemoveSkeletonServices()
{
    // Taken out in the reverse order of installation.
    SceneAnimationServices::Remove(&sSceneAnimationServices);
    SetAgentModuleSetup(eModuleSkeleton, nullptr);
}
