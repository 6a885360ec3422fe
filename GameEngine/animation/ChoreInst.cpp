/*
 * Turns a chore into running playback: a ChoreInst hangs on a playback controller and owns one
 * ChoreAgentInst per world agent it could bind, each an Animation that mixes the values of that
 * agent's resources, every resource under its own child controller. Chore::CreateInstance leads to
 * ChoreInst::Build, then BuildAgentInst, CreateAgentInstance and MergeAgentInstance.
 * MergeAgentInstance sets the agent instance's current resource, controller and blocking values as
 * context, then runs the add-to-chore-instance operation on the resource's object and on its
 * control animation; the Animation and Chore handlers at the end read that context. Each frame,
 * UpdateChoreInstances feeds the control curves, evaluated at the chore controller's time, into
 * the child controllers. A static stack of chores being merged refuses a chore that reaches
 * itself.
 */
#include "animation/ChoreInst.h"

#include "animated_values/AnimationMixer.h"
#include "animated_values/BlockingValue.h"
#include "animated_values/ComputedValue.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationRegistrationSteps.h"
#include "animation/AnimationTargets.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Transform.h"
#include "core/memory/GPool.h"
#include "core/memory/MacHeap.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"

#include <strings.h>

#include <cfloat>
#include <cstdint>
#include <vector>

// Every ChoreInst joins this list when constructed and leaves it on completion or destruction;
// UpdateChoreInstances walks it.
LinkedListBase<ChoreInst, 0> ChoreInst::smChoreInstList;

// A control value seen as a float curve by the handlers below this folder.
class ChoreControlCurve final : public PlaybackControlCurve {
public:
    explicit ChoreControlCurve(AnimationValueInterfaceBase* value) : mpValue(value) {}
    ~ChoreControlCurve() = default;
    // Gives back the caller's current value unchanged when the control value is empty or not a
    // float curve; otherwise the curve's base plus additive part at full contribution.
    float Evaluate(float time, float current) const override
    {
        if (mpValue->IsEmptyValue() ||
            mpValue->GetValueClassDescription() != MetaClassDescription_Typed<float>::GetMetaClassDescription())
            return current;
        ComputedValue<float> out;
        mpValue->ComputeValue(&out, time, 1.0f);
        return out.mValue + out.mAdditiveValue;
    }
    // Not owned; it points at a value of the current resource's control animation, which outlives
    // the curve only while that resource does.
    AnimationValueInterfaceBase* mpValue;
};

namespace {

// Name of the Transform control value that drives blocking of mover values, and whose presence in
// an agent instance makes activation reset the walk animator.
const Symbol kAbsoluteNode("absoluteNode");
constexpr int kKindMover = 4;
constexpr int kKindBone = 3;
constexpr int kKindControl = 7;

// The value's kind sits in the flag bits above kAnimValue_TypeShift; the kind constants above are
// compared against this.
int KindOf(const AnimationValueInterfaceBase* value) { return int(uint32_t(value->mFlags) >> kAnimValue_TypeShift); }

// The resource's group weights times the value's memberships, over the groups it belongs to;
// skeleton memberships are keyed by name, mesh ones by symbol.
template <class Key>
float SumGroupWeights(const Map<String, float>& include, const Map<Key, float>& membership)
{
    // Groups the resource includes but the value lacks add nothing, so a value in no included
    // group sums to 0 and is rejected by GroupContribution.
    float sum = 0.0f;
    // Example: include {arms 0.5, legs 1.0} and membership {arms 0.8} give 0.5 × 0.8 = 0.4.
    for (const auto& [group, weight] : include) {
        // Key(group) turns the group's String into a Symbol for mesh memberships and leaves it a
        // String for skeleton ones.
        auto it = membership.find(Key(group));
        if (it != membership.end())
            sum += weight * it->second;
    }
    return sum;
}

// The chores being merged at the moment, innermost last: a chore met again is refused.
std::vector<const Chore*>& MergeStack()
{
    // One stack for the whole program; MergeAgentInstance pushes and pops around its resource
    // walk, and Chore_AddToChoreInst only reads it.
    static std::vector<const Chore*> sStack;
    return sStack;
}

// Same sum as ChoreControlCurve::Evaluate but without its empty or type check, so callers pass
// only control curves found by name.
float EvaluateCurve(AnimationValueInterfaceBase* value, float time)
{
    ComputedValue<float> out;
    value->ComputeValue(&out, time, 1.0f);
    return out.mValue + out.mAdditiveValue;
}

// Used for the "nothing" attachment target, which matches in any letter case.
bool SameIgnoringCase(const String& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

// --- SyncValue ----------------------------------------------------------------------------------

void* ChoreAgentInst::SyncValue::operator new(size_t size)
{
    // Sync values come from a fixed-size pool for their own size, tagged with the class name.
    return GPoolForSize<int(sizeof(SyncValue))>::Get()->Alloc(int(size), "ChoreAgentInst::SyncValue");
}

void ChoreAgentInst::SyncValue::operator delete(void* p)
{
    // Deleting a null pointer returns without touching the pool.
    if (p)
        GPoolForSize<int(sizeof(SyncValue))>::Get()->Free(p);
}

// --- ChoreAgentInst -----------------------------------------------------------------------------

ChoreAgentInst::ChoreAgentInst() = default;

// Order matters: sync values go first, then SetController(nullptr) takes the callbacks off the
// controller so it no longer calls into this object, and only then are the references dropped and
// the base cleared.
ChoreAgentInst::~ChoreAgentInst()
{
    ClearSyncValues();
    SetController(nullptr);
    mpTargetedBlockingValue = nullptr;
    mpTargetedTimeValue = nullptr;
    mpCurrentResource = nullptr;
    mpCurrentResourceController = nullptr;
    mResourceControllers.Clear();
    mhSkeleton.Clear();
    mpAgent = nullptr;
    mpChoreAgent = nullptr;
    Clear();
}

const MetaClassDescription* ChoreAgentInst::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<ChoreAgentInst>::GetMetaClassDescription();
}

void ChoreAgentInst::ClearSyncValues()
{
    // All three lists own their entries; each SyncValue is deleted as well as unlinked.
    for (LinkedListBase<SyncValue, 0>* list : {&mTimeSyncValues, &mContributionSyncValues, &mAdditiveSyncValues})
        list->clear_and_delete();
}

void ChoreAgentInst::SetAgent(Ptr<ChoreAgent> choreAgent, Ptr<Agent> agent)
{
    mpChoreAgent = choreAgent;
    mpAgent = agent;
    // Without an agent or a node only the two pointers are kept; no camera layer or skeleton
    // handle is set up.
    if (!agent || !agent->GetNode())
        return;
    Node* node = agent->GetNode();
    // Only an agent whose node carries SceneInstData gets a camera layer, and only when the agent
    // has a scene.
    if (SceneInstData* scene = node->GetObjData<SceneInstData>(Symbol::EmptySymbol, false)) {
        if (Scene* s = agent->GetScene()) {
            Chore* chore = choreAgent ? choreAgent->mpChore.Get() : nullptr;
            // The layer is named after the chore (empty with no chore) and keyed by this
            // instance's address as an int; PlaybackCompleted destroys it with the same name and
            // key.
            mCameraLayerName = chore ? chore->mName : String();
            mpCameraLayerScene = s;
            s->CreateCameraLayer(mCameraLayerName, int(reinterpret_cast<intptr_t>(this)));
        }
        (void)scene;
    }
    // The skeleton handle is kept for GroupContribution's bone memberships.
    if (SkeletonInstance* skeleton = GetSkeletonInstance(*agent))
        mhSkeleton = skeleton->mhSkeleton;
}

void ChoreAgentInst::SetController(Ptr<PlaybackController> controller)
{
    // Callbacks on the previous controller are removed before switching, so a controller never
    // calls an instance that moved to another.
    if (mpController) {
        mpController->mActivatedCallbacks.RemoveCallback(this, &ChoreAgentInst::PlaybackActivated);
        mpController->mPlaybackCompletedCallbacks.RemoveCallback(this, &ChoreAgentInst::PlaybackCompleted);
        mpController = nullptr;
    }
    mpController = controller;
    if (!controller)
        return;
    controller->mPlaybackCompletedCallbacks.AddCallback(this, &ChoreAgentInst::PlaybackCompleted);
    controller->mActivatedCallbacks.AddCallback(this, &ChoreAgentInst::PlaybackActivated);
    // Syncing at once puts the child controllers at the controller's current time before the next
    // Update.
    SetCurrentTime(controller->GetTime());
}

void ChoreAgentInst::SetCurrentTime(float time)
{
    // The time curve gives a fraction for SetTimePercent; the contribution curve gives the
    // contribution directly.
    for (SyncValue* sync : mTimeSyncValues)
        sync->mpController->SetTimePercent(EvaluateCurve(sync->mpValue, time));
    for (SyncValue* sync : mContributionSyncValues)
        sync->mpController->SetContribution(EvaluateCurve(sync->mpValue, time));
    // The additive mask is inverted: a curve value of 0.25 sets an additive mix of 0.75.
    for (SyncValue* sync : mAdditiveSyncValues)
        sync->mpController->SetAdditiveMix(1.0f - EvaluateCurve(sync->mpValue, time));
}

void ChoreAgentInst::Update()
{
    // After PlaybackCompleted the controller is null, so the sync values stop being driven.
    if (mpController)
        SetCurrentTime(mpController->GetTime());
}

void ChoreAgentInst::SetTargetedBlockingValue(Ptr<AnimationValueInterfaceBase> blocking,
                                              Ptr<AnimationValueInterfaceBase> time)
{
    // Raw pointers only: the values belong to the resource's control animation, and
    // MergeAgentInstance nulls them after each resource.
    mpTargetedBlockingValue = blocking.Get();
    mpTargetedTimeValue = time.Get();
}

const PlaybackControlCurve* ChoreAgentInst::GetCurrentControlCurve(const Symbol& name) const
{
    // The current resource is set only while MergeAgentInstance handles one resource, so outside a
    // merge this gives null.
    if (!mpCurrentResource)
        return nullptr;
    Ptr<AnimationValueInterfaceBase> value = mpCurrentResource->GetControlValue(name);
    if (!value)
        return nullptr;
    // One curve per control value, cached for the instance's lifetime, so repeated lookups return
    // the same object.
    std::unique_ptr<ChoreControlCurve>& curve = mCurves[value.Get()];
    if (!curve)
        curve = std::make_unique<ChoreControlCurve>(value.Get());
    return curve.get();
}

float ChoreAgentInst::GroupContribution(AnimationValueInterfaceBase* value, int kind, bool& accepted)
{
    // Returns the weight for the value and, through accepted, whether the value may be added at
    // all.
    accepted = true;
    const Map<String, float>& include = mpCurrentResource->mResourceGroupInclude;
    // A resource with no groups includes everything at full weight.
    if (include.empty())
        return 1.0f;
    float sum = 0.0f;
    Skeleton* skeleton = mhSkeleton.HasObject() ? mhSkeleton.ObjectPointer() : nullptr;
    // Bone kind without a skeleton falls to the last branch and is treated like any other kind.
    if (kind >= 64 && kind <= 96) {
        // Vertex values weigh by their vertex animation in the agent's mesh (group names as
        // symbols there); no mesh or no such animation gives no weights.
        const Map<Symbol, float>* membership =
            mpAgent ? AnimationMeshServices::Get().GetVertexAnimationGroups(*mpAgent, value->mName) : nullptr;
        if (membership)
            sum = SumGroupWeights(include, *membership);
    } else if (skeleton && kind == kKindBone) {
        const Map<String, float>* membership = nullptr;
        // A bone found in the skeleton uses the entry's memberships; otherwise a node the skeleton
        // instance added for that name is tried.
        const int entry = skeleton->FindEntryIndex(value->mName);
        if (entry >= 0) {
            membership = &skeleton->mEntries[entry].mResourceGroupMembership;
        } else if (SkeletonInstance* instance = mpAgent ? GetSkeletonInstance(*mpAgent) : nullptr) {
            if (SklNodeAdditionalData* extra = instance->GetAddAdditionalNode(value->mName, false))
                membership = &extra->mResourceGroupMembership;
        }
        if (membership)
            sum = SumGroupWeights(include, *membership);
    } else {
        // Values neither vertex nor bone keep weight 1 and pass only when the chore agent's flag
        // or the engine setting lets non-skeleton values through.
        const bool passes = (mpChoreAgent && mpChoreAgent->mFlags.Test(ChoreAgent::eGroupFilterPassesOthers)) ||
                            GameEngine::GetChoreAgentGroupFilterIncludesNonSkeleton();
        accepted = passes;
        return 1.0f;
    }
    // A sum of 0 or less (or not a number) rejects the value, so a vertex or bone value outside
    // every included group is left out.
    if (!(sum > 0.0f)) {
        accepted = false;
        return 0.0f;
    }
    // Sums over 1 are capped at 1; a capped weight under 0.001 still comes back but is marked not
    // accepted.
    const float contribution = sum > 1.0f ? 1.0f : sum;
    if (contribution < 0.001f)
        accepted = false;
    return contribution;
}

bool ChoreAgentInst::AddAnimatedValue(Ptr<PlaybackController>& controller, Ptr<AnimationValueInterfaceBase> value,
                                      float start, float end)
{
    // Needs the context MergeAgentInstance sets; false means the value was not added.
    if (!value || !controller || !mpCurrentResource)
        return false;
    const int kind = KindOf(value.Get());
    if (kind == kKindMover && mpChoreAgent && mpChoreAgent->mFlags.Test(ChoreAgent::eNoMoverValues))
        return false;
    // The chore's own control curves and control-kind values steer playback and are never mixed
    // into the agent.
    if (value->mName == ChoreResource::kValueTime || value->mName == ChoreResource::kValueContribution ||
        value->mName == ChoreResource::kValueAdditiveMask || kind == kKindControl)
        return false;
    bool accepted = true;
    const float contribution = GroupContribution(value.Get(), kind, accepted);
    if (!accepted)
        return false;
    // With an absoluteNode blocking value for this resource, each mover value is wrapped in a
    // BlockingValue that the mixer owns.
    if (kind == kKindMover && mpTargetedBlockingValue) {
        BlockingValue* blocking = new BlockingValue();
        blocking->Initialize(value.Get(), mpTargetedBlockingValue, mpTargetedTimeValue, controller);
        blocking->mFlags |= kAnimValue_OwnedByMixer;
        value = Ptr<AnimationValueInterfaceBase>(blocking);
    }
    const MetaClassDescription* valueClass = value->GetValueClassDescription();
    // Values of the same name, value class and kind share one mixer in this agent instance.
    Ptr<AnimationValueInterfaceBase> mixer = FindAnimatedValue(value->mName, valueClass, kind);
    if (!mixer) {
        AnimationMixerCreateInfo info{AnimationMixerType(0), nullptr};
        // The value's class makes the mixer; a class that makes none ends the add.
        PerformMetaOperation(nullptr, valueClass, nullptr, eMetaOpCreateAnimMixer, nullptr, &info);
        if (!info.mpMixer) {
            // A wrapper made above is freed here since no mixer took it.
            if (value->mFlags & kAnimValue_OwnedByMixer)
                delete value.Get();
            return false;
        }
        // The mixer takes the value's flags except mixer ownership, and its name, before joining
        // this Animation's values.
        info.mpMixer->mFlags |= value->mFlags & ~int32_t(kAnimValue_OwnedByMixer);
        info.mpMixer->mName = value->mName;
        Animation::AddAnimatedValue(info.mpMixer);
        mixer = Ptr<AnimationValueInterfaceBase>(info.mpMixer);
    }
    // Each value enters the mixer under the resource's child controller, with its group weight and
    // the block window.
    mixer->AddValue(controller.Get(), value, contribution, nullptr, start, end);
    return true;
}

void ChoreAgentInst::PlaybackActivated(PlaybackController* controller)
{
    // Runs when the controller's activation changes; with no agent nothing happens.
    if (!controller || !mpAgent)
        return;
    const bool active = controller->IsActive();
    Node* node = mpAgent->GetNode();
    // Only on activation, and only when this instance mixes an absoluteNode value.
    if (active && FindAnimatedValue(kAbsoluteNode, nullptr, 0))
        WalkAnimatorServices::Get().Reset(*mpAgent);
    if (!mpChoreAgent || !mpChoreAgent->mAttachment.mbDoAttach || !node)
        return;
    const ChoreAgent::Attachment& at = mpChoreAgent->mAttachment;
    // On deactivation the node stays attached only when the attachment asks to be left attached.
    if (!active) {
        if (!at.mbLeaveAttachedWhenComplete)
            node->UnAttach(true);
        return;
    }
    if (SameIgnoringCase(at.mAttachTo, "nothing")) {
        node->UnAttach(true);
        return;
    }
    // The target is a chore agent name, turned into the world agent bound to it in this chore
    // instance; with no chore instance the name is used as written.
    const String targetName = mpChoreInst ? mpChoreInst->GetRemappedAgentName(at.mAttachTo) : at.mAttachTo;
    Agent* target = Agent::FindAgent(Symbol(targetName));
    // A target missing from the world or without a node leaves the agent as it is.
    if (!target || !target->GetNode())
        return;
    Node* targetNode = target->GetNode();
    // A named node on the target's skeleton is used when found; otherwise the target agent's own
    // node.
    if (!at.mAttachToNode.empty()) {
        if (SkeletonInstance* skeleton = GetSkeletonInstance(*target)) {
            if (SklNodeData* bone = skeleton->GetNode(Symbol(at.mAttachToNode)))
                targetNode = bone->mpNode;
        }
    }
    node->AttachTo(targetNode, at.mbAttachPreserveWorldPos);
    // Without preserving the world position, the stored local position and rotation are applied
    // after attaching.
    if (!at.mbAttachPreserveWorldPos) {
        node->mLocal.mTrans = at.mAttachPos;
        node->Invalidate();
        node->mLocal.mRot = at.mAttachQuat;
        node->Invalidate();
    }
}

void ChoreAgentInst::PlaybackCompleted(PlaybackController*)
{
    // Holds a Ptr to this instance while it tears down its links.
    Ptr<ChoreAgentInst> self(this);
    // Removes both callbacks from the controller, so completion runs once per controller.
    SetController(nullptr);
    if (mpCameraLayerScene) {
        mpCameraLayerScene->DestroyCameraLayer(mCameraLayerName, int(reinterpret_cast<intptr_t>(this)));
        mpCameraLayerScene = nullptr;
    }
    // The instance stays in its ChoreInst's list; only the agent, camera layer and sync values go
    // here.
    mpAgent = nullptr;
    ClearSyncValues();
}

void ChoreAgentInst::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    // Registered with Animation as its base, so meta operations and the Animation handler can
    // treat an agent instance as an Animation.
    MetaAddBaseClass<ChoreAgentInst, Animation>(pDesc, &sBase, "Baseclass_Animation");
}

// --- ChoreInst ----------------------------------------------------------------------------------

ChoreInst::ChoreInst()
{
    // Listed from construction, so UpdateChoreInstances reaches it before it is built.
    smChoreInstList.push_back(this);
    mbListed = true;
}

ChoreInst::~ChoreInst()
{
    // Clear runs first so the controller completes and agent instances are deleted while the
    // instance is still whole.
    Clear();
    if (mbListed) {
        smChoreInstList.remove(this);
        mbListed = false;
    }
    mpController = nullptr;
    mhChore.Clear();
}

// Chore instances use MacHeap rather than the default heap.
void* ChoreInst::operator new(size_t size) { return MacHeap::Alloc(int(size)); }
void ChoreInst::operator delete(void* p) { MacHeap::Free(p); }

ChoreInst* ChoreInst::FindOn(PlaybackController* controller)
{
    // Finds the instance that CreateInstance or the Chore handler attached to the controller under
    // the empty symbol.
    return controller ? controller->GetObjData<ChoreInst>(Symbol::EmptySymbol, false) : nullptr;
}

void ChoreInst::SetChore(const Handle<Chore>& chore) { mhChore = chore; }

void ChoreInst::SetController(Ptr<PlaybackController> controller)
{
    // Only the completion callback is added; the pointer is replaced without removing a callback
    // from an earlier controller.
    mpController = controller;
    if (controller)
        controller->mPlaybackCompletedCallbacks.AddCallback(this, &ChoreInst::PlaybackCompleted);
}

// Null when the handle has no loaded object.
Ptr<Chore> ChoreInst::GetChore() const { return Ptr<Chore>(mhChore.ObjectPointer()); }

String ChoreInst::GetRemappedAgentName(const String& name) const
{
    // Maps a chore agent name to the world agent BuildAgentInst bound it to; unknown names come
    // back as given.
    auto it = mAgentNameMap.find(name);
    return it == mAgentNameMap.end() ? name : it->second;
}

Ptr<ChoreAgentInst> ChoreInst::GetChoreAgentInst(Ptr<Agent> agent) const
{
    // Matches by agent pointer and returns the first instance found; null when none.
    for (ChoreAgentInst* instance : mAgentInstList)
        if (instance->mpAgent.Get() == agent.Get())
            return Ptr<ChoreAgentInst>(instance);
    return nullptr;
}

Ptr<ChoreAgentInst> ChoreInst::GetAgentInst(const String& agentName) const
{
    // Matches the world agent's name exactly; instances whose agent was dropped on completion are
    // passed over.
    for (ChoreAgentInst* instance : mAgentInstList)
        if (instance->mpAgent && instance->mpAgent->GetName() == agentName)
            return Ptr<ChoreAgentInst>(instance);
    return nullptr;
}

Ptr<ChoreAgentInst> ChoreInst::BuildAgentInst(Ptr<ChoreAgent> choreAgent, Ptr<Agent> agent)
{
    Chore* chore = GetChore();
    if (!chore || !choreAgent || !agent)
        return nullptr;
    // Recorded before the merge so attachment targets can be remapped through it.
    mAgentNameMap[choreAgent->mAgentName] = agent->GetName();
    ChoreAgentInst* instance = chore->CreateAgentInstance(choreAgent, agent, mpController);
    instance->mpChoreInst = this;
    // The list owns the instance; Clear deletes it.
    mAgentInstList.push_back(instance);
    // The agent's mesh loads its textures now, not at its first draw after the chore starts.
    AnimationMeshServices::Get().PrepareToRender(*agent);
    // Connecting after the merge means the new sync values are set at once to the controller's
    // time.
    instance->SetController(mpController);
    return Ptr<ChoreAgentInst>(instance);
}

void ChoreInst::Build(const Map<String, String>* remap)
{
    Chore* chore = GetChore();
    if (!chore)
        return;
    // Each chore agent is looked up separately; one missing in the world is logged and skipped
    // without stopping the rest.
    for (int i = 0; i < chore->GetNumAgents(); ++i) {
        Ptr<ChoreAgent> choreAgent = chore->GetAgent(i);
        String name = choreAgent->mAgentName;
        if (remap) {
            auto it = remap->find(name);
            if (it != remap->end()) {
                ConsoleBase::Log(3) << "Remapping chore agent \"" << choreAgent->mAgentName << "\" to world agent \""
                                    << it->second << "\"\n";
                name = it->second;
            }
        }
        // An empty name, or a remap to "__skip", leaves that chore agent out.
        if (name.empty() || name == "__skip")
            continue;
        Agent* agent = Agent::FindAgent(Symbol(name));
        // A scene's agent made in it through a reference to another scene is not that scene's own.
        if (name.find(".scene") != String::npos && (!agent || agent->mbReferenced)) {
            if (Scene* bottom = Scene::GetBottomScene()) {
                if (Ptr<Agent> sceneAgent = bottom->GetAgent()) {
                    agent = sceneAgent;
                    ConsoleBase::Log(2) << "ChoreInst::Build() - " << name
                                        << " not found! Replacing with current scene: " << agent->GetName() << "\n";
                }
            }
        }
        if (!agent) {
            ConsoleBase::Log(0) << chore->mName << ": Chore agent \"" << name
                                << "\" could not be found in the world.\n";
            continue;
        }
        // The last instance already made for this chore agent is merged into instead of making a
        // second.
        ChoreAgentInst* existing = nullptr;
        for (ChoreAgentInst* instance : mAgentInstList)
            if (instance->mpChoreAgent.Get() == choreAgent.Get())
                existing = instance;
        if (existing) {
            chore->MergeAgentInstance(existing, choreAgent, mpController);
            continue;
        }
        Ptr<ChoreAgentInst> instance = BuildAgentInst(choreAgent, Ptr<Agent>(agent));
        // A new instance reaches the agent only through its animation manager; an agent without
        // one gets none.
        if (AnimationManager* manager = AnimationManager::GetManager(*agent, true))
            manager->ApplyAnimation(mpController, Ptr<Animation>(instance.Get()), -1);
    }
}

void ChoreInst::Update()
{
    // Sync values are pushed only while the chore controller is active.
    if (!mpController || !mpController->IsActive())
        return;
    for (ChoreAgentInst* instance : mAgentInstList)
        instance->Update();
}

void ChoreInst::UpdateChoreInstances()
{
    // Each instance checks its own controller, so completed or inactive ones do nothing.
    for (ChoreInst* instance : smChoreInstList)
        instance->Update();
}

void ChoreInst::PlaybackCompleted(PlaybackController* controller)
{
    // Keeps the controller referenced while its callback list is changed.
    Ptr<PlaybackController> hold(controller);
    if (controller)
        controller->mPlaybackCompletedCallbacks.RemoveCallback(this, &ChoreInst::PlaybackCompleted);
    mpController = nullptr;
    if (Chore* chore = GetChore()) {
        // Raises the global render delay to the chore's, never lowers it.
        if (chore->mRenderDelay > RenderDevice::mRenderDelayFrames)
            RenderDevice::mRenderDelayFrames = chore->mRenderDelay;
        if (chore->mFlags.Test(Chore::eResetNavCams)) {
            ConsoleBase::Log(0) << "PlaybackCompleted: \"" << chore->mName << "\" is reseting nav cameras...\n";
            ChoreServices::Get().ResetNavCams();
        }
    }
    // After completion the instance is no longer updated; its agent instances stay until Clear or
    // destruction.
    if (mbListed) {
        smChoreInstList.remove(this);
        mbListed = false;
    }
}

void ChoreInst::Clear()
{
    // A controller still set has not completed: it is ended and completed here, and the local copy
    // keeps it reachable if mpController is reset meanwhile.
    if (mpController) {
        Ptr<PlaybackController> controller = mpController;
        controller->DoPlaybackEndAndComplete();
        PlaybackController::GarbageCollect();
    }
    // Agent instances are deleted after the controller is done with them.
    mAgentInstList.clear_and_delete();
    mAgentNameMap.clear();
}

void ChoreInst::InternalGetMetaClassDescription(MetaClassDescription*) {}

void AnimationRegistrationSteps::RegisterChorePlayback()
{
    // These handlers are what RunAddToChoreInst calls for an Animation or a Chore object held by a
    // resource.
    static MetaOperationDescription sAnimation = {eMetaOpAddToChoreInst, &Animation_AddToChoreInst, nullptr};
    static MetaOperationDescription sChore = {eMetaOpAddToChoreInst, &Chore_AddToChoreInst, nullptr};
    MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->InstallSpecializedMetaOperation(&sAnimation);
    MetaClassDescription_Typed<Chore>::GetMetaClassDescription()->InstallSpecializedMetaOperation(&sChore);
    // Requested so both playback classes have their descriptions registered.
    MetaClassDescription_Typed<ChoreInst>::GetMetaClassDescription();
    MetaClassDescription_Typed<ChoreAgentInst>::GetMetaClassDescription();
}

// --- the chore's playback operations ------------------------------------------------------------

ChoreInst* Chore::CreateInstance(int priority, const Map<String, String>* remap, PlaybackController* controller,
                                 const Symbol*)
{
    // No controller, no instance; otherwise the controller holds the instance as object data.
    if (!controller)
        return nullptr;
    ChoreInst* instance = new ChoreInst();
    controller->AddObjData(instance, Symbol::EmptySymbol);
    instance->SetChore(Handle<Chore>(mpHandleObjectInfo));
    // Resources load before Build so the merge finds their objects.
    LoadResources();
    instance->SetController(Ptr<PlaybackController>(controller));
    // A remap that is null or empty falls back to the global one.
    const Map<String, String>* chosen = remap && !remap->empty() ? remap : &GetAgentRemap();
    instance->Build(chosen);
    controller->SetName(mName);
    controller->SetPriority(priority);
    controller->SetLength(mLength);
    // The end-pause flag is set or cleared each time, so a reused controller takes this chore's
    // setting.
    if (mFlags.Test(eEndPause))
        controller->mFlags.Set(PlaybackController::ePlaybackEndPause);
    else
        controller->mFlags.Clear(PlaybackController::ePlaybackEndPause);
    return instance;
}

ChoreAgentInst* Chore::CreateAgentInstance(Ptr<ChoreAgent> choreAgent, Ptr<Agent> agent, Ptr<PlaybackController> parent)
{
    ChoreAgentInst* instance = new ChoreAgentInst();
    // The agent instance takes the chore's length before its resources are merged.
    instance->mLength = mLength;
    instance->SetAgent(choreAgent, agent);
    MergeAgentInstance(instance, choreAgent, parent);
    return instance;
}

void Chore::MergeAgentInstance(ChoreAgentInst* instance, Ptr<ChoreAgent> choreAgent, Ptr<PlaybackController> parent)
{
    if (!instance || !choreAgent)
        return;
    std::vector<const Chore*>& stack = MergeStack();
    // Refusing a chore already on the stack stops a chore that plays itself from recursing
    // forever; it is logged and returns before pushing.
    for (const Chore* open : stack) {
        if (open == this) {
            ConsoleBase::Log(0) << mName
                                << ": the chore plays itself (directly or through another chore); not merged again\n";
            return;
        }
    }
    stack.push_back(this);
    for (int r = 0; r < choreAgent->mResources.mSize; ++r) {
        const int index = choreAgent->mResources[r];
        // Indices outside the resource list and disabled resources are skipped; no child
        // controller is made for them.
        if (index < 0 || index >= mResources.mSize)
            continue;
        ChoreResource* resource = mResources[index];
        if (!resource->mbEnabled)
            continue;
        // One child controller per resource, driven by the parent and named, timed and prioritized
        // from the resource.
        Ptr<PlaybackController> child(new PlaybackController());
        child->mFlags.Set(PlaybackController::ePlaybackDriven);
        child->SetParent(parent);
        child->SetName(resource->mResName);
        if (resource->mFlags.Test(ChoreResource::eMusic))
            child->mFlags.Set(PlaybackController::ePlaybackMusic);
        child->SetLength(resource->mResLength);
        child->SetPriority(resource->mPriority);
        child->mFlags.Set(PlaybackController::ePlaybackNoPose, resource->mbNoPose);
        instance->mResourceControllers.Push_Back(child);

        Animation& control = resource->mControlAnimation;
        Ptr<AnimationValueInterfaceBase> time = control.FindAnimatedValue(ChoreResource::kValueTime, nullptr, 0);
        auto addSync = [&](LinkedListBase<ChoreAgentInst::SyncValue, 0>& list, AnimationValueInterfaceBase* value) {
            ChoreAgentInst::SyncValue* sync = new ChoreAgentInst::SyncValue();
            sync->mpController = child;
            sync->mpValue = value;
            list.push_back(sync);
        };
        // A resource without a time curve follows its parent's time instead of being set by
        // percent.
        if (time)
            addSync(instance->mTimeSyncValues, time.Get());
        else
            child->SetTimeParent();
        if (Ptr<AnimationValueInterfaceBase> v =
                control.FindAnimatedValue(ChoreResource::kValueContribution, nullptr, 0))
            addSync(instance->mContributionSyncValues, v.Get());
        if (Ptr<AnimationValueInterfaceBase> v =
                control.FindAnimatedValue(ChoreResource::kValueAdditiveMask, nullptr, 0))
            addSync(instance->mAdditiveSyncValues, v.Get());
        if (Ptr<AnimationValueInterfaceBase> blocking =
                control.FindAnimatedValue<Transform>(kAbsoluteNode, kKindControl))
            instance->SetTargetedBlockingValue(blocking, time);

        // Context for the handlers run below; cleared afterwards so a later handler cannot pick up
        // this resource.
        instance->mpCurrentResource = resource;
        instance->mpCurrentResourceController = child;
        HandleObjectInfo* record = resource->mhObject.GetHandleObjectInfo();
        // Embedded objects belong to the resource, so only objects from the cache are locked on
        // the child.
        if (record && !resource->mbEmbedded)
            child->LockResource(Ptr<HandleObjectInfo>(record));
        // Agent resources add no object of their own; a missing object is logged, and the control
        // animation is still added.
        if (!resource->mbIsAgentResource && record) {
            if (void* object = record->GetHandleObjectPointer())
                RunAddToChoreInst(object, record->mpClassDescription, instance);
            else
                resource->mhObject.LogIfMissing(("Chore " + mName).c_str());
        }
        // The control animation goes through the same handler, where its control values are
        // rejected and any other values are mixed.
        RunAddToChoreInst(&control, MetaClassDescription_Typed<Animation>::GetMetaClassDescription(), instance);
        instance->mpTargetedBlockingValue = nullptr;
        instance->mpTargetedTimeValue = nullptr;
        instance->mpCurrentResource = nullptr;
        instance->mpCurrentResourceController = nullptr;
        // The child completes with the parent and is activated and deactivated with it: what its
        // object built on it (a chore played as a resource attaching its agent, say) follows.
        if (parent) {
            parent->mPlaybackCompletedCallbacks.AddCallback(child.Get(), &PlaybackController::ParentPlaybackComplete);
            parent->mActivatedCallbacks.AddCallback(child.Get(), &PlaybackController::ParentActivate);
        }
    }
    stack.pop_back();
}

// --- add-to-chore-instance handlers -------------------------------------------------------------

MetaOpResult Animation_AddToChoreInst(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                      void* pUserData)
{
    Animation* animation = static_cast<Animation*>(pObj);
    ChoreAgentInst* instance = ChoreAgentInst::FromOperationArgument(pUserData);
    // Fails without an agent instance holding a current resource and controller.
    if (!animation || !instance || !instance->mpCurrentResourceController || !instance->mpCurrentResource)
        return eMetaOp_Fail;
    Ptr<PlaybackController> controller = instance->mpCurrentResourceController;
    ChoreResource* resource = instance->mpCurrentResource;
    std::vector<Animation*> animations;
    Set<Ptr<Animation>> variants;
    // Voice controllers and agent-less instances use the animation as it is and lock its cache
    // record on the controller.
    if (controller->TestFlag(PlaybackController::ePlaybackVoice) || !instance->mpAgent) {
        if (HandleObjectInfo* record = animation->GetCacheRecord())
            controller->LockResource(Ptr<HandleObjectInfo>(record));
        animations.push_back(animation);
    } else {
        AnimationManager* manager = AnimationManager::GetManager(*instance->mpAgent, true);
        if (manager) {
            // With a manager the animation is replaced by its animation-set variants, which may be
            // several.
            manager->GetAnimationSetAnimations(controller, Ptr<Animation>(animation), variants);
            for (const Ptr<Animation>& a : variants)
                animations.push_back(a.Get());
        } else {
            animations.push_back(animation);
        }
    }
    // The window spans from the earliest block start to the latest block end: blocks [1,3] and
    // [2,5] give 1 to 5.
    float start = FLT_MAX, end = -FLT_MAX;
    for (int b = 0; b < resource->mBlocks.mSize; ++b) {
        start = std::min(start, resource->mBlocks[b].mStartTime);
        end = std::max(end, resource->mBlocks[b].mEndTime);
    }
    // No blocks leave start above end, and the window becomes unbounded.
    if (start > end) {
        start = -FLT_MAX;
        end = FLT_MAX;
    }
    // No-pose controllers drop pose values and mover-free resources drop mover values before
    // mixing.
    const bool noPose = controller->TestFlag(PlaybackController::ePlaybackNoPose);
    const bool noMover = resource->mFlags.Test(ChoreResource::eNoMoverValues);
    for (Animation* a : animations) {
        // The list may grow when the agent instance is the animation itself; walk a copy.
        std::vector<Ptr<AnimationValueInterfaceBase>> values;
        for (int i = 0; i < a->mValues.mSize; ++i)
            values.push_back(a->mValues[i]);
        for (Ptr<AnimationValueInterfaceBase>& value : values) {
            if (noPose && value->IsPoseValue())
                continue;
            if (noMover && KindOf(value.Get()) == kKindMover)
                continue;
            instance->AddAnimatedValue(controller, value, start, end);
        }
    }
    return eMetaOp_Succeed;
}

MetaOpResult Chore_AddToChoreInst(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                  void* pUserData)
{
    // Handles a chore played as a resource of another chore's agent, mixing the inner chore's
    // values into the outer agent instance.
    Chore* inner = static_cast<Chore*>(pObj);
    ChoreAgentInst* outer = ChoreAgentInst::FromOperationArgument(pUserData);
    // Every outcome here reports success, including a refused or empty merge.
    if (!inner || !outer || !outer->mpCurrentResourceController)
        return eMetaOp_Succeed;
    // An inner chore already being merged is logged and skipped.
    for (const Chore* open : MergeStack()) {
        if (open == inner) {
            ConsoleBase::Log(0) << inner->mName
                                << ": the chore plays itself (directly or through another chore); not merged again\n";
            return eMetaOp_Succeed;
        }
    }
    // The outer context is saved before building the inner instance.
    Ptr<PlaybackController> controller = outer->mpCurrentResourceController;
    ChoreResource* resource = outer->mpCurrentResource;
    AnimationValueInterfaceBase* blocking = outer->mpTargetedBlockingValue;
    AnimationValueInterfaceBase* time = outer->mpTargetedTimeValue;
    // The inner ChoreInst hangs on the resource's child controller, so it completes with it.
    ChoreInst* instance = new ChoreInst();
    controller->AddObjData(instance, Symbol::EmptySymbol);
    instance->SetChore(Handle<Chore>(inner->mpHandleObjectInfo));
    instance->SetController(controller);
    // The inner chore agent of the same name is used, letter case ignored; otherwise one named
    // "default"; with neither, nothing is mixed.
    int index = outer->mpChoreAgent ? inner->FindAgent(outer->mpChoreAgent->mAgentName) : -1;
    if (index < 0)
        index = inner->FindAgent(String("default"));
    if (index >= 0 && instance->GetChore()) {
        // Only the outer agent is bound; the inner chore's other agents are not built.
        Ptr<ChoreAgentInst> built = instance->BuildAgentInst(inner->GetAgent(index), outer->mpAgent);
        if (Ptr<ChoreAgentInst> agentInst = instance->GetChoreAgentInst(outer->mpAgent)) {
            // The inner merge cleared the outer's current resource: restore it for the outer walk.
            outer->mpCurrentResource = resource;
            outer->mpCurrentResourceController = controller;
            outer->mpTargetedBlockingValue = blocking;
            outer->mpTargetedTimeValue = time;
            // The inner agent instance is an Animation, so its mixers join the outer instance
            // under the outer resource's controller and blocks.
            Animation_AddToChoreInst(static_cast<Animation*>(agentInst.Get()), nullptr, nullptr, pUserData);
        }
    }
    return eMetaOp_Succeed;
}
