/*
 * Poses an agent's skeleton at most once per frame: each bone's and extra node's mixer is run, and
 * the blended transform is written into that node's local transform. The result feeds skinning
 * matrices, bone transform queries and IK. AddAnimatedValue binds a controller's Transform values
 * to nodes by name, fixing each node's translation kind and creating its mixer on first use.
 * RemoveAnimation and RemoveInverseKinematics undo that binding per controller. UpdateAnimation
 * runs a first pass over all nodes; when a solver exists and IK is pending, it solves and then
 * re-poses the IK-driven nodes. IK modules of one controller share a single playback-completed
 * callback that removes them all.
 */
#include "animation/SkeletonInstance.h"

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/math/Matrix4.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/PtrMeta.h"
#include "meta/props/FunctionBase.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cfloat>

namespace {

// Bone lengths at or below this count as zero: homogenized translations are then neither scaled
// nor rotated, in Update and in AddAnimatedValue alike.
constexpr float kLengthEpsilon = 0.000001f;

// The Transform class description, compared against each bound value's class and used to create
// the node mixers.
const MetaClassDescription* TransformDesc() { return MetaClassDescription_Typed<Transform>::GetMetaClassDescription(); }

}  // namespace

// --- node data ---------------------------------------------------------------------------------

SklNodeData::SklNodeData(Node* node, SkeletonInstance*, const Skeleton::Entry* entry)
    : mpNode(node), mNodeFlags(eBlendFromCurrent)
{
    // Only stop-motion posing comes from the entry here; blending from the current pose is set for
    // every node.
    if (entry && (entry->mFlags.mFlags & Skeleton::eEntryPosedInStopMotion))
        mNodeFlags |= ePosedInStopMotion;
}

SklNodeData::SklNodeData(const SklNodeData& other)
    : mpNode(other.mpNode), mRest(other.mRest), mBoneLength(other.mBoneLength),
      mHomogeneousRotation(other.mHomogeneousRotation), mNodeFlags(other.mNodeFlags)
{
}

void SklNodeData::Update(bool skip, bool ikPass, const Vector3& scale)
{
    // On a frame stop motion skips, only nodes marked ePosedInStopMotion are posed; the rest keep
    // their last local transform.
    if (skip && !(mNodeFlags & ePosedInStopMotion))
        return;
    // A node with no bound value keeps whatever local transform it has.
    if (!mpMixer || !mpNode)
        return;
    // The second pass touches only IK-driven nodes, so the others are posed once per frame.
    if (ikPass && !(mNodeFlags & eDrivenByIK))
        return;
    const Transform base = (mNodeFlags & eBlendFromCurrent) ? mCurrent : Transform::kIdentity;

    ComputedValue<Transform> computed;
    mpMixer->ComputeValue(&computed, 0.0f, 1.0f);
    // The pose is worked on locals and each member stored once: a whole transform stored in parts
    // and read back at once waits on its own stores.
    Vector3 trans = mCurrent.mTrans;
    // Without translation contribution the last stored translation stays; with some, the animated
    // translation is accumulated onto the base, weighted by the contribution.
    if (computed.mContribution > 0.0f) {
        trans = base.mTrans;
        AnimBlendAccumulate(trans, computed.mValue.mTrans, computed.mContribution);
    }
    Quaternion rot;
    // A rotation contribution of essentially one takes the animated rotation as it is; anything
    // less normalized-lerps from the base, e.g. 0.5 lands halfway between base and animated
    // rotation.
    if (computed.mRotationContribution > 0.999999f)
        rot = computed.mValue.mRot;
    else
        base.mRot.NLerp(computed.mValue.mRot, computed.mRotationContribution, rot);

    // IK nodes keep their animated pose out of mCurrent until the IK pass.
    if (ikPass || !(mNodeFlags & eDrivenByIK)) {
        mCurrent.mRot = rot;
        mCurrent.mTrans = trans;
    }
    // The pose times the additive part.
    const Transform& additive = computed.mAdditiveValue;
    // The additive translation is turned by the blended rotation and added, and the additive
    // rotation is applied after the blended one; this goes to the node but never into mCurrent, so
    // additive layers do not feed the next frame's blend.
    Vector3 posed = additive.mTrans * rot + trans;
    const Quaternion posedRot = rot * additive.mRot;

    // Maps animation space back to the skeleton's proportions, inverting the seeding in
    // AddAnimatedValue: homogenized (0.5,0,0) with bone length 2 becomes (1,0,0) before the
    // homogeneous rotation is applied. Non-homogenized data is multiplied per axis by the entry's
    // scale.
    if (mNodeFlags & eNonHomogenized)
        posed = Vector3(posed.x * scale.x, posed.y * scale.y, posed.z * scale.z);
    else if (mBoneLength > kLengthEpsilon)
        posed = (posed * mBoneLength) * mHomogeneousRotation;

    Transform& local = mpNode->mLocal;
    local.mRot = posedRot;
    local.mTrans = posed;
    mpNode->Invalidate();
}

void* SklNodeAdditionalData::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void SklNodeAdditionalData::operator delete(void* p) { MacHeap::Free(p); }

// --- the instance ------------------------------------------------------------------------------

void* SkeletonInstance::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void SkeletonInstance::operator delete(void* p) { MacHeap::Free(p); }

SkeletonInstance::~SkeletonInstance()
{
    // Each extra node is unlinked before its mixer and itself are freed, so the list never holds a
    // freed node.
    while (SklNodeAdditionalData* extra = mAdditionalNodes.mpHead) {
        mAdditionalNodes.remove(extra);
        delete extra->mpMixer;
        delete extra;
    }
    // Drops every runtime-property callback the agent holds for this instance.
    if (Agent* agent = mpAgent.Get()) {
        if (PropertySet* props = agent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    while (SkeletonIKModule* module = mInverseKinematics.mpHead) {
        mInverseKinematics.remove(module);
        // The completion callback of the module's controller must not outlive the instance.
        if (PlaybackController* controller = module->GetController())
            controller->mPlaybackCompletedCallbacks.RemoveCallback(this, &SkeletonInstance::RemoveInverseKinematics);
        module->RemoveFromSkeleton();
    }
    delete mpIKSkeleton;
    mpIKSkeleton = nullptr;
    // Bone mixers are owned here; they are freed and nulled before the array is cleared.
    for (SklNodeData& data : mNodes) {
        delete data.mpMixer;
        data.mpMixer = nullptr;
    }
    mNodes.Clear();
    mhSkeleton.Clear();
    mpSkeletonNode = nullptr;
    mpAgent = nullptr;
}

void SkeletonInstance::UpdateAnimation()
{
    // mLastUpdateFrame starts at 0xFFFFFFFF so the first call poses; later calls with the same
    // frame number return at once.
    const uint32_t frame = uint32_t(Metrics::mFrameNum);
    if (mLastUpdateFrame == frame)
        return;
    Agent* agent = mpAgent.Get();
    // An agent carried on another agent's bone sees that bone's pose of this frame.
    if (agent && agent->mpNode && agent->mpNode->mpParent) {
        Agent* carrier = agent->mpNode->mpParent->GetAgent();
        if (carrier && carrier != agent && carrier->mpNode) {
            SkeletonInstance* other = carrier->mpNode->GetObjData<SkeletonInstance>(Symbol::EmptySymbol, false);
            if (other && other != this)
                other->UpdateAnimation();
        }
    }
    // Stop-motion skipping applies only on quantized frames of a scene flagged eStopMotion.
    const bool skip =
        Metrics::mbQuantizedFrame && agent && agent->mpScene && (agent->mpScene->GetFlags() & Scene::eStopMotion);
    _UpdateNodes(skip, false);
    // With a solver, the first pass has already posed everything. When IK is pending, the modules
    // begin, the solver runs and the modules update their values. The second pass then re-poses
    // only IK-driven nodes before the modules end. The pending flag is cleared after every posing
    // that has a solver.
    if (mpIKSkeleton) {
        if (mbIKPending) {
            for (SkeletonIKModule* m = mInverseKinematics.mpHead; m; m = m->mpNext)
                m->BeginUpdate();
            mpIKSkeleton->Solve(this);
            for (SkeletonIKModule* m = mInverseKinematics.mpHead; m; m = m->mpNext)
                m->UpdateValues();
        }
        _UpdateNodes(skip, true);
        if (mbIKPending) {
            for (SkeletonIKModule* m = mInverseKinematics.mpHead; m; m = m->mpNext)
                m->EndUpdate();
        }
        mbIKPending = false;
    }
    mLastUpdateFrame = frame;
}

void SkeletonInstance::_UpdateNodes(bool skip, bool ikPass)
{
    const Skeleton* skeleton = mhSkeleton.ObjectPointer();
    const int entries = skeleton ? skeleton->mEntries.mSize : 0;
    for (int i = 0; i < mNodes.mSize; ++i) {
        // Bones beyond the skeleton's entries, or every bone when no resource is loaded, get the
        // identity scale; extra nodes always do.
        const Vector3 scale = i < entries ? skeleton->mEntries[i].mAnimTranslationScale : Vector3::Identity;
        mNodes[i].Update(skip, ikPass, scale);
    }
    for (SklNodeAdditionalData* extra = mAdditionalNodes.mpHead; extra; extra = extra->mpNext)
        extra->Update(skip, ikPass, Vector3::Identity);
}

int SkeletonInstance::FindEntry(const Symbol& name) const
{
    if (const Skeleton* skeleton = mhSkeleton.ObjectPointer()) {
        const int index = skeleton->FindEntryIndex(name);
        // The skeleton's entry index doubles as the bone index, capped to the bones that exist; a
        // missing name's -1 passes through.
        return index < mNodes.mSize ? index : -1;
    }
    // An instance without its resource (built in code) goes by its nodes' names.
    for (int i = 0; i < mNodes.mSize; ++i)
        if (mNodes[i].mpNode && mNodes[i].mpNode->mName == name)
            return i;
    return -1;
}

bool SkeletonInstance::AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value)
{
    if (!value)
        return false;
    SklNodeData* node = nullptr;
    Vector3 scale = Vector3::Identity;
    const int entry = FindEntry(value->mName);
    if (entry >= 0) {
        node = &mNodes[entry];
        if (const Skeleton* skeleton = mhSkeleton.ObjectPointer())
            scale = skeleton->mEntries[entry].mAnimTranslationScale;
    } else {
        // A name no bone has falls to the extra nodes; the loop never stops at a match, so the
        // last extra node of the name wins.
        for (SklNodeAdditionalData* extra = mAdditionalNodes.mpHead; extra; extra = extra->mpNext)
            if (extra->mpNode && extra->mpNode->mName == value->mName)
                node = extra;  // the last of the name
    }
    if (!node || !node->mpNode)
        return false;
    // Only Transform values can drive a node.
    if (value->GetValueClassDescription() != TransformDesc())
        return false;

    const bool homogenized = value->TestFlag(kAnimValue_Homogenized);
    const uint32_t bound = node->mNodeFlags & (SklNodeData::eNonHomogenized | SklNodeData::eHomogenized);
    // The first bound value fixes the kind. For example, a node already eNonHomogenized (bound
    // 0x4) masks to 0, which differs from 0x8 for a homogenized value, so that value is refused.
    if (bound && (bound & SklNodeData::eHomogenized) != (homogenized ? SklNodeData::eHomogenized : 0u)) {
        ConsoleBase::Log(2) << "Can't mix homogenized and non-homogonized animation data! ("
                            << (controller ? controller->mName.GetToolString().c_str() : "") << ")\n";
        return false;
    }
    // Only the first binding seeds mCurrent, converting the node's present local pose into the
    // value's space so blending starts where the node stands. For example, homogenized (2,0,0)
    // with bone length 2 becomes (1,0,0) before the inverse homogeneous rotation.
    if (!bound) {
        // The node's present pose, in the value's space.
        const Transform& local = node->mpNode->mLocal;
        Vector3 position = local.mTrans;
        if (homogenized) {
            node->mNodeFlags |= SklNodeData::eHomogenized;
            if (node->mBoneLength > kLengthEpsilon)
                position = (position * (1.0f / node->mBoneLength)) * node->mHomogeneousRotation.Conjugate();
        } else {
            node->mNodeFlags |= SklNodeData::eNonHomogenized;
            position = Vector3(position.x / scale.x, position.y / scale.y, position.z / scale.z);
        }
        node->mCurrent = Transform(local.mRot, position);
    }
    // One mixer per node, made through the meta layer and named after the value; if creation fails
    // nothing is bound, but the kind set above stays.
    if (!node->mpMixer) {
        AnimationMixerCreateInfo info{0, nullptr};
        PerformMetaOperation(nullptr, TransformDesc(), nullptr, eMetaOpCreateAnimMixer,
                             Meta::MetaOperation_CreateAnimMixer, &info);
        if (!info.mpMixer)
            return false;
        node->mpMixer = info.mpMixer;
        node->mpMixer->mName = value->mName;
    }
    // Full weight and an unbounded time range.
    node->mpMixer->AddValue(controller.Get(), value, 1.0f, nullptr, -FLT_MAX, FLT_MAX);
    return true;
}

void SkeletonInstance::RemoveAnimation(PlaybackController* controller)
{
    // Every bone and extra node is visited, since one controller may drive any of them.
    for (SklNodeData& data : mNodes)
        if (data.mpMixer)
            data.mpMixer->RemoveValue(controller);
    for (SklNodeAdditionalData* extra = mAdditionalNodes.mpHead; extra; extra = extra->mpNext)
        if (extra->mpMixer)
            extra->mpMixer->RemoveValue(controller);
}

Transform SkeletonInstance::GetAgentTransform()
{
    Node* node = mpAgent ? mpAgent->mpNode.Get() : nullptr;
    // Without an agent node, the parent of the skeleton root node is used; with neither, the
    // identity.
    if (!node && mpSkeletonNode)
        node = mpSkeletonNode->mpParent;
    return node ? node->GetGlobalTransform() : Transform::kIdentity;
}

Transform SkeletonInstance::GetBoneGlobalTransform(int bone)
{
    if (bone < 0 || bone >= mNodes.mSize || !mNodes[bone].mpNode)
        return Transform::kIdentity;
    return mNodes[bone].mpNode->GetGlobalTransform();
}

Transform SkeletonInstance::GetBoneRestTransform(int bone)
{
    return bone >= 0 && bone < mNodes.mSize ? mNodes[bone].mRest : Transform::kIdentity;
}

// The caller's array must hold at least one matrix per bone.
void SkeletonInstance::PrepareLinearBoneArray(Matrix4* out) { PrepareLinearBoneArray(out, mNodes.mSize); }

int SkeletonInstance::PrepareLinearBoneArray(Matrix4* out, int capacity)
{
    if (!out)
        return 0;
    // Writes min(bones, capacity) matrices; a negative capacity writes none and answers 0.
    const int count = mNodes.mSize < capacity ? mNodes.mSize : capacity;
    const Transform agent = GetAgentTransform();
    for (int i = 0; i < count; ++i) {
        // The bone's global transform is made relative to the agent's, then multiplied by the
        // inverse rest transform, so a bone at rest yields the identity.
        const Transform skin = (GetBoneGlobalTransform(i) / agent) * ~mNodes[i].mRest;
        MatrixTransformation(&out[i], 1.0f, skin.mRot, skin.mTrans);
    }
    return count < 0 ? 0 : count;
}

SklNodeData* SkeletonInstance::GetNode(const Symbol& name)
{
    for (SklNodeData& data : mNodes)
        if (data.mpNode && data.mpNode->mName == name)
            return &data;
    return nullptr;
}

SklNodeAdditionalData* SkeletonInstance::GetAddAdditionalNode(const Symbol& name, bool create)
{
    for (SklNodeAdditionalData* extra = mAdditionalNodes.mpHead; extra; extra = extra->mpNext)
        if (extra->mpNode && extra->mpNode->mName == name)
            return extra;
    if (!create)
        return nullptr;
    // The entry is linked before its node is allocated; the node gets the agent and name, but no
    // parent and no mixer until a value binds to it.
    SklNodeAdditionalData* extra = new SklNodeAdditionalData();
    mAdditionalNodes.push_back(extra);
    extra->mpNode = Node::Allocate();
    extra->mpNode->SetAgent(mpAgent.Get());
    extra->mpNode->mName = name;
    return extra;
}

void SkeletonInstance::SortAdditionalNodes()
{
    // Full scans repeat until one moves nothing. When a later entry's node reports an earlier
    // entry's node as its child, the later entry moves to the head and the scan restarts. For
    // example, [A,B] with B's node the parent of A's becomes [B,A], and the next scan finds
    // nothing.
    bool moved = true;
    while (moved) {
        moved = false;
        for (SklNodeAdditionalData* a = mAdditionalNodes.mpHead; a && !moved; a = a->mpNext) {
            for (SklNodeAdditionalData* b = a->mpNext; b; b = b->mpNext) {
                if (b->mpNode && a->mpNode && b->mpNode->IsMyChild(a->mpNode)) {
                    mAdditionalNodes.remove(b);
                    LinkedListBase<SklNodeAdditionalData, 0>::iterator head(mAdditionalNodes.mpHead);
                    mAdditionalNodes.insert(head, b);
                    moved = true;
                    break;
                }
            }
        }
    }
}

void SkeletonInstance::ResetHomogenousInfo(Handle<Skeleton> handle)
{
    Skeleton* skeleton = handle.ObjectPointer();
    if (!skeleton)
        return;
    // Rest transforms are computed first so each entry's mRestXform is current before it is
    // copied.
    skeleton->ComputeRestTransforms();
    for (const Skeleton::Entry& entry : skeleton->mEntries) {
        // Entries are matched to bones by joint name through GetNode; entries without a bone are
        // skipped.
        SklNodeData* data = GetNode(entry.mJointName);
        if (!data)
            continue;
        data->mRest = entry.mRestXform;
        data->mBoneLength = entry.mBoneLength;
        data->mHomogeneousRotation = entry.mHomogeneousRotation;
        // The entry's raw flag bits replace the node's flags, so any bound kind or IK mark the
        // entry does not carry is dropped.
        data->mNodeFlags = uint32_t(entry.mFlags.mFlags);
    }
}

// No factory by default, so Create answers null.
IKSkeleton* (*IKSkeleton::smpCreate)() = nullptr;

IKSkeleton* SkeletonInstance::GetIKSkeleton()
{
    // Created on first request; without a factory this stays null and creation is tried again on
    // every call.
    if (!mpIKSkeleton) {
        mpIKSkeleton = IKSkeleton::Create();
        if (mpIKSkeleton)
            mpIKSkeleton->Initialize(this);
    }
    return mpIKSkeleton;
}

void SkeletonInstance::AddInverseKinematics(SkeletonIKModule* module)
{
    if (!module)
        return;
    PlaybackController* controller = module->GetController();
    // One completion callback per controller serves all its modules: the callback takes every
    // module of its controller out, and removes only itself while it runs.
    bool registered = false;
    // Checked before the module is linked, so only a controller's first module registers the
    // callback.
    for (SkeletonIKModule* m = mInverseKinematics.mpHead; m; m = m->mpNext)
        registered = registered || m->GetController() == controller;
    mInverseKinematics.push_back(module);
    module->MarkSkeletonNodes(this);
    // A module with no controller gets no callback and leaves only through
    // RemoveInverseKinematics(nullptr) or destruction.
    if (controller && !registered)
        controller->mPlaybackCompletedCallbacks.AddCallback(this, &SkeletonInstance::RemoveInverseKinematics);
}

void SkeletonInstance::RemoveInverseKinematics(PlaybackController* controller)
{
    bool matched = false;
    // next is read first because the module is unlinked inside the loop.
    for (SkeletonIKModule* module = mInverseKinematics.mpHead; module;) {
        SkeletonIKModule* next = module->mpNext;
        if (module->GetController() == controller) {
            // The shared callback is removed once, on the first matching module.
            if (controller && !matched)
                controller->mPlaybackCompletedCallbacks.RemoveCallback(this,
                                                                       &SkeletonInstance::RemoveInverseKinematics);
            mInverseKinematics.remove(module);
            module->RemoveFromSkeleton();
            matched = true;
        }
        module = next;
    }
    if (!matched)
        return;
    // IK marks are cleared and rebuilt from the remaining modules, since several modules may mark
    // the same bone; with none left the solver is deleted.
    for (SklNodeData& data : mNodes)
        data.mNodeFlags &= ~uint32_t(SklNodeData::eDrivenByIK);
    if (mInverseKinematics.mpHead) {
        for (SkeletonIKModule* module = mInverseKinematics.mpHead; module; module = module->mpNext)
            module->MarkSkeletonNodes(this);
    } else {
        delete mpIKSkeleton;
        mpIKSkeleton = nullptr;
    }
}

SkeletonInstance* GetSkeletonInstance(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObjData<SkeletonInstance>(Symbol::EmptySymbol, false) : nullptr;
}

void SkeletonInstance::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Only the agent, the skeleton handle and the bones are described to the meta layer.
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], SkeletonInstance, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, m[1], SkeletonInstance, mhSkeleton, 0);
    ZQ_META_MEMBER(pDesc, m[2], SkeletonInstance, mNodes, 0);
}
