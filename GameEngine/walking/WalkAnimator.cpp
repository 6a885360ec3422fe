/*
 * Gives an agent its walk-time animation layers: looping idle, face-idle and eye cycles, a talk
 * loop faded in and out with a talking flag, and a forward walk cycle whose animation is handed to
 * listeners. OnSetupAgent makes an animator for an agent, and SetAgent binds it to that agent's
 * runtime properties; those property callbacks drive every setter and are all fired at once to
 * catch up with the present values. Each slot keeps a playback controller and a locked reference
 * to what it plays, and a slot is ended by emptying the member before ending the controller. While
 * the agent is hidden the setters leave slots empty, and unhiding fires the callbacks again to
 * refill them. The animator also makes shadow and look-at companion agents and places a look-at
 * node.
 */
#include "walking/WalkAnimator.h"

#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Random.h"
#include "core/memory/MacHeap.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaMemberDescription.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/FunctionBase.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"

#include <cmath>

// Every animator joins this list in its constructor and leaves it in its destructor.
LinkedListBase<WalkAnimator, 0> WalkAnimator::msWalkAnimatorList;
// Read when a controller is made; UsePrioritiesVer2 replaces both for all animators, so
// controllers already running keep the old values.
int WalkAnimator::kForwardPriority = -599;
int WalkAnimator::kEyePriority = -598;
// Bit 0x1 gives face-idle chores kFaceIdlePriority rather than kIdlePriority; bit 0x2 gives the
// eye controller kEyePriority rather than kIdlePriority. Both bits are only ever set, never
// cleared.
uint32_t WalkAnimator::kWalkAnimatorFlags = 0;

namespace {

const Symbol& ForwardMotionName()
{
    // Made once, on the first call, and shared by both forward-cycle paths that look up the motion
    // transform.
    static const Symbol sName("relativeNode");
    return sName;
}

// Ends a controller and lets it go.
void EndSlotController(Ptr<PlaybackController>& controller)
{
    if (!controller)
        return;
    // The member is emptied before the end is played out, so anything the ending reaches finds the
    // slot already empty; the local copy is what the end is called on.
    Ptr<PlaybackController> ending = controller;
    controller = nullptr;
    ending->DoPlaybackEndAndComplete();
}

}  // namespace

WalkAnimator::WalkAnimator() { msWalkAnimatorList.push_back(this); }

WalkAnimator::~WalkAnimator()
{
    // After leaving the list, SetAgent(nullptr) unbinds this animator's callbacks from the agent's
    // properties, so property changes no longer reach it.
    msWalkAnimatorList.remove(this);
    KillAnimations();
    SetAgent(nullptr);
    mhWalkBoxes.Clear();
    mIdleRef.Clear();
    mFaceIdleRef.Clear();
    mForwardRef.Clear();
    mEyeRef.Clear();
    mTalkRef.Clear();
    mForwardListeners.Clear();
}

void WalkAnimator::KillAnimations()
{
    EndSlotController(mpEyeController);
    EndSlotController(mpIdleController);
    EndSlotController(mpFaceIdleController);
    // The forward slot goes through ClearForwardSlot so its animation and motion transform are
    // dropped with the controller.
    ClearForwardSlot();
    EndSlotController(mpTalkController);
}

void WalkAnimator::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // Only an agent with a node whose module is switched on gets an animator; it is attached as a
    // module before SetAgent fires the callbacks.
    if (!agent || !agent->GetNode() || !IsAgentModuleOn(*agent, moduleProps))
        return;
    WalkAnimator* animator = new WalkAnimator();
    AttachAgentModule(*agent, animator);
    animator->SetAgent(agent);
}

void WalkAnimator::SetAgent(Ptr<Agent> agent)
{
    // Callbacks are removed by owner from the old agent before the pointer is replaced, so a
    // change of agent never leaves this animator bound twice.
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = agent;
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    // Without runtime properties nothing is bound and the previous position and rotation are left
    // as they were.
    if (!props)
        return;
    auto bind = [&](const char* key, FunctionBase* callback) { props->AddCallback(Symbol(key), callback); };
    typedef WalkAnimator W;
    bind(kForwardKeyName, new Method1<W, AnimOrChore>(this, &W::SetForwardAnimation));
    bind(kIdleScaleRange, new Method1<W, TRange<float>>(this, &W::SetIdleScaleRange));
    bind(kIdleForceStart, new Method1<W, float>(this, &W::SetIdleForceStart));
    bind(kEyeLookAtProps, new Method1<W, Handle<PropertySet>>(this, &W::SetEyeLookAt));
    bind(kShadowProps, new Method1<W, Handle<PropertySet>>(this, &W::SetShadow));
    bind(kAnimationSet, new Method1<W, Set<String>>(this, &W::SetAnimationSet));
    bind(kIdleKeyName, new Method1<W, AnimOrChore>(this, &W::SetIdleAnimation));
    bind(kFaceIdleKeyName, new Method1<W, AnimOrChore>(this, &W::SetFaceIdleAnimation));
    bind(kEyeAnimKeyName, new Method1<W, AnimOrChore>(this, &W::SetEyeAnimation));
    bind(kTalkAnimKeyName, new Method1<W, AnimOrChore>(this, &W::SetTalkAnimation));
    bind(kTalkingKeyName, new Method1<W, bool>(this, &W::SetTalking));
    bind(kBlendAnimsKeyName, new Method1<W, bool>(this, &W::SetBlendAnimations));
    bind(kFadeInTimeKeyName, new Method1<W, float>(this, &W::SetFadeInTime));
    bind(kFadeOutTimeKeyName, new Method1<W, float>(this, &W::SetFadeOutTime));
    bind(kWalkBoxesName, new Method1<W, Handle<WalkBoxes>>(this, &W::SetWalkBoxes));
    bind(kLookAtNodePositionKeyName, new Method1<W, Vector3>(this, &W::SetLookAtNodePosition));
    bind(kTurnDampen, new Method1<W, float>(this, &W::SetTurnDampen));
    bind(kUseForwardScaleMinClamp, new Method1<W, bool>(this, &W::SetUseForwardScaleMinClamp));
    bind(kForwardScaleMinClamp, new Method1<W, float>(this, &W::SetForwardScaleMinClamp));
    bind(kWalkSpeedScale, new Method1<W, float>(this, &W::SetWalkSpeedScale));
    // Fires every bound callback with the present values, so the slots start as the properties
    // already say; the setters see the new agent because it was stored above.
    props->CallAllCallbacks(this);
    if (Node* node = agent->GetNode()) {
        const Transform& world = node->GetGlobalTransform();
        mPrevPos = world.mTrans;
        mPrevQuat = world.mRot;
    }
}

bool WalkAnimator::IsHidden() const { return mpAgent && mpAgent->IsHidden(); }

float WalkAnimator::TalkTransitionTime() const
{
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    // A missing preferences set or key gives 0.1 s.
    const float* time = prefs ? prefs->GetKeyValue<float>(Symbol(kTalkingIdleTransitionTime), true) : nullptr;
    return time ? *time : 0.1f;
}

ChoreInst* WalkAnimator::PlaySlotChore(Chore& chore, Ptr<PlaybackController>& controller, int priority)
{
    // The chore's "default" agent is this one.
    Map<String, String> remap;
    // Dereferences mpAgent: every caller reaches this only after checking it.
    remap[String("default")] = mpAgent->GetName();
    return chore.CreateInstance(priority, &remap, controller.Get());
}

void WalkAnimator::ApplySlot(const AnimOrChore& value, Ptr<PlaybackController>& controller, int chorePriority,
                             int partMask)
{
    // An animation wins over a chore when the reference holds both; partMask applies only to
    // animations and chorePriority only to chores.
    if (Animation* animation = value.mhAnim.ObjectPointer()) {
        AnimationManager* manager = AnimationManager::GetManager(*mpAgent, true);
        // Without a manager nothing is applied, yet the caller's controller stays in its slot and
        // is played.
        if (!manager)
            return;
        manager->mpAgent = mpAgent;
        manager->ApplyAnimation(controller, Ptr<Animation>(animation), partMask);
    } else if (Chore* chore = value.mhChore.ObjectPointer()) {
        PlaySlotChore(*chore, controller, chorePriority);
    }
}

namespace {

// The start-up spread of a looping background animation: 0.85 to 1.15 times as fast, from
// anywhere in it.
void SpreadStart(PlaybackController& controller, float length)
{
    // Unit times 0.29999995 plus 0.85: Unit 0 gives 0.85, Unit 0.5 gives about 1.0.
    controller.SetTimeScale(0.85f + Random::Unit() * 0.29999995f);
    controller.SetTime(Random::Unit() * length);
}

const char* SlotMessageHead(int slot)
{
    // Slot 3, and any other number past 2, gets the forward message; SetForwardAnimation passes 3.
    switch (slot) {
    case 0:
        return "WalkAnimation - Can't find idle animation '";
    case 1:
        return "WalkAnimation - Can't find face idle animation '";
    case 2:
        return "WalkAnimation - Can't find eye animation '";
    default:
        return "WalkAnimation - Can't find forward animation '";
    }
}

// Whether the reference's animation or chore is there (loaded on demand).
bool SlotValueExists(const AnimOrChore& value)
{
    return value.mhAnim.ObjectPointer() != nullptr || value.mhChore.ObjectPointer() != nullptr;
}

void LogMissingSlotValue(int slot, const AnimOrChore& value, Agent* agent)
{
    const String name = value.GetName();
    // A reference with no name is not reported.
    if (name.empty())
        return;
    ConsoleBase::Log(0) << SlotMessageHead(slot) << name << " for agent " << (agent ? agent->GetName() : String())
                        << "'\n";
}

}  // namespace

void WalkAnimator::StartBackgroundSlot(Slot slot, const AnimOrChore& value)
{
    Ptr<PlaybackController>* controller = nullptr;
    AnimOrChore* ref = nullptr;
    // Controller and chore priorities are chosen apart: the face-idle controller always takes
    // kFaceIdlePriority while its chores take it only with flag 0x1; the eye controller takes
    // kEyePriority only with flag 0x2 while its chores always do.
    int priority = kIdlePriority, chorePriority = kIdlePriority;
    switch (slot) {
    case eSlotIdle:
        controller = &mpIdleController;
        ref = &mIdleRef;
        break;
    case eSlotFaceIdle:
        controller = &mpFaceIdleController;
        ref = &mFaceIdleRef;
        priority = kFaceIdlePriority;
        chorePriority = (kWalkAnimatorFlags & 0x1u) ? kFaceIdlePriority : kIdlePriority;
        break;
    default:
        controller = &mpEyeController;
        ref = &mEyeRef;
        priority = (kWalkAnimatorFlags & 0x2u) ? kEyePriority : kIdlePriority;
        chorePriority = kEyePriority;
        break;
    }
    // Setting the name already playing keeps the running loop and its phase; a different one ends
    // the old controller first.
    if (*controller) {
        if (value.GetName() == ref->GetName())
            return;
        EndSlotController(*controller);
    }
    // From here the slot is empty; with no agent, or a hidden one, it stays so until
    // SetHidden(false) fires the callbacks again.
    ref->Clear();
    if (!mpAgent || IsHidden())
        return;
    if (!SlotValueExists(value)) {
        LogMissingSlotValue(slot, value, mpAgent.Get());
        return;
    }
    *ref = value;
    ref->Lock();
    const float length = value.GetLength();
    Ptr<PlaybackController> made(new PlaybackController());
    made->SetPriority(priority);
    made->mFlags.Set(PlaybackController::ePlaybackLooping);
    made->SetLength(length);
    if (slot == eSlotIdle) {
        // A negative force-start with a real range spreads idles: range 0.9 to 1.1 gives a random
        // scale there and a random start. Otherwise scale 1 from the forced time, or from 0 when
        // it is negative (range 1 to 1, force -1: scale 1, time 0).
        if (mIdleForceStart < 0.0f && mIdleScaleRange.min != mIdleScaleRange.max) {
            made->SetTimeScale(Random::Range(mIdleScaleRange.min, mIdleScaleRange.max));
            made->SetTime(Random::Unit() * length);
        } else {
            made->SetTimeScale(1.0f);
            made->SetTime(mIdleForceStart < 0.0f ? 0.0f : mIdleForceStart);
        }
    } else {
        SpreadStart(*made, length);
    }
    *controller = made;
    ApplySlot(value, made, chorePriority, AnimationManager::eTargetAll);
    made->SetName(value.GetName());
    made->Play();
}

void WalkAnimator::SetIdleAnimation(const AnimOrChore& value) { StartBackgroundSlot(eSlotIdle, value); }

void WalkAnimator::SetFaceIdleAnimation(const AnimOrChore& value) { StartBackgroundSlot(eSlotFaceIdle, value); }

void WalkAnimator::SetEyeAnimation(const AnimOrChore& value) { StartBackgroundSlot(eSlotEye, value); }

void WalkAnimator::PlayTalkAnimation(const AnimOrChore& value)
{
    // The old talk controller is not ended here: callers keep it to fade or crossfade it out, and
    // it is only dropped from the slot.
    mTalkRef.Clear();
    // A missing asset or agent leaves the slot empty, which callers read as failure; unlike the
    // background slots, hiding is not checked.
    if (!SlotValueExists(value) || !mpAgent) {
        mpTalkController = nullptr;
        return;
    }
    mTalkRef = value;
    mTalkRef.Lock();
    const float length = value.GetLength();
    Ptr<PlaybackController> made(new PlaybackController());
    made->SetPriority(kTalkPriority);
    made->mFlags.Set(PlaybackController::ePlaybackLooping);
    made->SetLength(length);
    // Starts silent; callers raise the contribution and fade it in.
    made->SetContribution(0.0f);
    SpreadStart(*made, length);
    mpTalkController = made;
    ApplySlot(value, made, kTalkPriority, AnimationManager::eTargetAll);
    made->SetName(value.GetName());
    made->Play();
}

void WalkAnimator::SetTalking(const bool& talking)
{
    const float time = TalkTransitionTime();
    if (talking) {
        // A talk loop already running is left alone, so a repeated true does not restart it.
        if (mpTalkController || !mpAgent)
            return;
        PropertySet* props = mpAgent->GetRuntimeProperties();
        const AnimOrChore* value = props ? props->GetKeyValue<AnimOrChore>(Symbol(kTalkAnimKeyName), true) : nullptr;
        // An unset key gives an empty reference, which PlayTalkAnimation turns down, leaving the
        // slot empty and nothing to fade.
        PlayTalkAnimation(value ? *value : AnimOrChore());
        if (mpTalkController) {
            mpTalkController->SetContribution(1.0f);
            mpTalkController->FadeIn(time, PlaybackController::eFadeLinear);
        }
    } else if (mpTalkController) {
        // The slot empties at once while the old loop fades out over the transition time.
        Ptr<PlaybackController> fading = mpTalkController;
        mpTalkController = nullptr;
        fading->FadeOut(time, PlaybackController::eFadeLinear);
    }
}

void WalkAnimator::SetTalkAnimation(const AnimOrChore& value)
{
    if (!mpAgent)
        return;
    PropertySet* props = mpAgent->GetRuntimeProperties();
    const bool* talking = props ? props->GetKeyValue<bool>(Symbol(kTalkingKeyName), true) : nullptr;
    // Acts only while the talking key is true; otherwise the new value waits for SetTalking to
    // read it.
    if (!talking || !*talking)
        return;
    // Held because PlayTalkAnimation replaces the slot's pointer.
    Ptr<PlaybackController> held = mpTalkController;
    if (held && value.GetName() == mTalkRef.GetName())
        return;
    PlayTalkAnimation(value);
    const float time = TalkTransitionTime();
    // Old and new: crossfade to full contribution; only the old one (the new one failed): fade it
    // out; only the new one: fade it in.
    if (held && mpTalkController) {
        PlaybackController::Crossfade(held, mpTalkController, time, 1.0f, PlaybackController::eFadeLinear);
    } else if (held) {
        held->FadeOut(time, PlaybackController::eFadeLinear);
    } else if (mpTalkController) {
        mpTalkController->SetContribution(1.0f);
        mpTalkController->FadeIn(time, PlaybackController::eFadeLinear);
    }
}

void WalkAnimator::SetForwardAnimation(const AnimOrChore& value)
{
    // The same name with a live controller restarts nothing.
    if (mpForwardController && value.GetName() == mForwardRef.GetName())
        return;
    ClearForwardSlot();
    mForwardRef.Clear();
    if (!mpAgent || IsHidden()) {
        // Every path that leaves no cycle tells the listeners with an empty animation, so none
        // keeps using the one just ended.
        mForwardListeners(Ptr<Animation>());
        return;
    }
    if (!SlotValueExists(value)) {
        mForwardListeners(Ptr<Animation>());
        LogMissingSlotValue(3, value, mpAgent.Get());
        return;
    }
    // A cycle of no length (or a negative one) could never take a step: the agent would stand and
    // its walk never end. It is refused as damaged and the agent walks as without a cycle.
    const float length = value.GetLength();
    // !(length > 0) also turns down NaN; isfinite turns down infinity.
    if (!(length > 0.0f) || !std::isfinite(length)) {
        mForwardListeners(Ptr<Animation>());
        ConsoleBase::Log(0) << "WalkAnimation - forward animation \"" << value.GetName() << "\" for agent \""
                            << mpAgent->GetName() << "\" is damaged: its length is " << length
                            << " s; walking without it\n";
        return;
    }
    mForwardRef = value;
    mForwardRef.Lock();
    if (Animation* animation = value.mhAnim.ObjectPointer()) {
        // PlayForwardAnimation sets the length from the animation; it is then replaced with the
        // reference's length.
        PlayForwardAnimation(Ptr<Animation>(animation), value.GetName());
        if (mpForwardController)
            mpForwardController->SetLength(value.GetLength());
    } else {
        // Reached only when the animation is absent, so SlotValueExists found the chore.
        PlayForwardChore(*value.mhChore.ObjectPointer(), value.GetName(), value.GetLength());
    }
}

void WalkAnimator::PlayForwardChore(Chore& chore, const String& name, float length)
{
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetPriority(kForwardPriority);
    controller->mFlags.Set(PlaybackController::ePlaybackLooping);
    controller->SetLength(length);
    // The controller takes the slot even if no chore instance is made; the listeners then get an
    // empty animation.
    mpForwardController = controller;
    // The walk cycle is the chore's agent instance for this agent: an animation of its own.
    Ptr<Animation> animation;
    // The chore instance's part for this agent, looked up by name, becomes the walk animation.
    if (ChoreInst* instance = PlaySlotChore(chore, controller, kForwardPriority))
        animation = Ptr<Animation>(instance->GetAgentInst(mpAgent->GetName()).Get());
    mpForwardAnimation = animation;
    if (animation) {
        mpForwardMotionValue = animation->FindAnimatedValue<Transform>(ForwardMotionName()).Get();
        // Contribution starts at zero, and name and contribution are set only when the agent's
        // part was found.
        controller->SetContribution(0.0f);
        controller->SetName(name);
    }
    mForwardListeners(mpForwardAnimation);
}

void WalkAnimator::SetAnimationSet(const Set<String>& sets)
{
    if (!mpAgent)
        return;
    if (AnimationManager* manager = AnimationManager::GetManager(*mpAgent, true)) {
        manager->mpAgent = mpAgent;
        manager->mAnimationSets = sets;
    }
}

Ptr<Agent> WalkAnimator::GetShadowAgent() const
{
    if (!mpAgent)
        return nullptr;
    // A shadow is known only by its name: the agent's name followed by "_shadow".
    return Agent::FindAgent(Symbol(mpAgent->GetName() + "_shadow"));
}

namespace {

// A transient companion agent of the owner's scene, its node under the owner's keeping its local
// transform.
Agent* MakeCompanion(Agent& owner, const String& name, const Handle<PropertySet>& props, const Vector3& at)
{
    Scene* scene = owner.GetScene();
    if (!scene || !owner.GetNode())
        return nullptr;
    Handle<PropertySet> classProps = props;
    Ptr<Agent> companion = scene->CreateAgent(name, classProps, at, Quaternion::kIdentity, true);
    if (!companion || !companion->GetNode())
        return companion.Get();
    // An agent made without a node is still returned, just not attached.
    companion->GetNode()->AttachTo(owner.GetNode(), false);
    return companion.Get();
}

}  // namespace

void WalkAnimator::SetShadow(const Handle<PropertySet>& props)
{
    PropertySet* set = props.ObjectPointer();
    // A shadow is made once: an agent already under the shadow name stops it.
    if (!set || !mpAgent || GetShadowAgent())
        return;
    // Default offset: 0.001 up the y axis.
    Vector3 offset(0.0f, 0.001f, 0.0f);
    if (const Vector3* key = set->GetKeyValue<Vector3>(Symbol(kShadowOffset), true))
        offset = *key;
    const String name = mpAgent->GetName() + "_shadow";
    Agent* shadow = MakeCompanion(*mpAgent, name, props, offset);
    Scene* scene = mpAgent->GetScene();
    if (!shadow || !scene)
        return;
    // Both sets are looked up through the scene by agent name; without either, the shadow keeps
    // its own visibility.
    Handle<PropertySet> ownerSet = scene->GetAgentRuntimeProperties(mpAgent->GetName());
    Handle<PropertySet> shadowSet = scene->GetAgentRuntimeProperties(name);
    PropertySet* from = ownerSet.ObjectPointer();
    PropertySet* to = shadowSet.ObjectPointer();
    if (from && to) {
        // The owner's set normally holds the key; without it the owner's present state is copied.
        const bool* visible = from->GetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), true);
        to->SetKeyValue<bool>(Symbol(Agent::kRuntimeVisibilityKey), visible ? *visible : !mpAgent->IsHidden());
    }
}

void WalkAnimator::SetEyeLookAt(const Handle<PropertySet>& props)
{
    if (!props.ObjectPointer() || !mpAgent)
        return;
    const String name = String("obj_lookAt") + mpAgent->GetName();
    // One look-at companion per agent, named "obj_lookAt" followed by the agent's name.
    if (Agent::FindAgent(Symbol(name)))
        return;
    // Placed at the agent's look-at position key, else at the origin.
    Vector3 at(0.0f, 0.0f, 0.0f);
    if (PropertySet* own = mpAgent->GetRuntimeProperties()) {
        if (const Vector3* key = own->GetKeyValue<Vector3>(Symbol(kEyeLookAtPosition), true))
            at = *key;
    }
    MakeCompanion(*mpAgent, name, props, at);
}

void WalkAnimator::SetLookAtNodePosition(const Vector3& position)
{
    SkeletonInstance* skeleton = mpAgent ? GetSkeletonInstance(*mpAgent) : nullptr;
    if (!skeleton || !mpAgent->GetNode())
        return;
    String nodeName("LookHere");
    if (PropertySet* props = mpAgent->GetRuntimeProperties()) {
        if (const String* key = props->GetKeyValue<String>(Symbol(kLookAtNodeKeyName), true))
            nodeName = *key;
    }
    // Gets the skeleton's extra node of that name, adding it when absent.
    SklNodeAdditionalData* extra = skeleton->GetAddAdditionalNode(Symbol(nodeName), true);
    Node* node = extra ? extra->mpNode.Get() : nullptr;
    if (!node)
        return;
    // The local translation is set, the node invalidated, and then attached under the agent's
    // node.
    node->mLocal.mTrans = position;
    node->Invalidate();
    node->AttachTo(mpAgent->GetNode(), false);
}

WalkAnimator* WalkAnimator::Find(Agent& agent) { return GetAgentModule<WalkAnimator>(agent); }

void WalkAnimator::ClearForwardSlot()
{
    EndSlotController(mpForwardController);
    mpForwardAnimation = nullptr;
    mpForwardMotionValue = nullptr;
}

void WalkAnimator::PlayForwardAnimation(Ptr<Animation> animation, const String& name)
{
    // The old cycle is ended before the new one's checks, so a failure leaves the slot empty.
    ClearForwardSlot();
    AnimationManager* manager = mpAgent ? AnimationManager::GetManager(*mpAgent, true) : nullptr;
    if (!animation || !manager) {
        mForwardListeners(Ptr<Animation>());
        return;
    }
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetPriority(kForwardPriority);
    controller->mFlags.Set(PlaybackController::ePlaybackLooping);
    controller->SetLength(animation->mLength);
    mpForwardController = controller;
    manager->mpAgent = mpAgent;
    // Every target but the mover: the walk cycle is applied without driving the mover.
    manager->ApplyAnimation(controller, animation, ~int(AnimationManager::eTargetMover));
    mpForwardAnimation = animation;
    mpForwardMotionValue = animation->FindAnimatedValue<Transform>(ForwardMotionName()).Get();
    controller->SetContribution(0.0f);
    controller->SetName(name);
    mForwardListeners(mpForwardAnimation);
}

void WalkAnimator::SetHidden(bool hidden)
{
    // The shadow follows the owner's hiding.
    if (Ptr<Agent> shadow = GetShadowAgent())
        shadow->SetHidden(hidden);
    if (!hidden && mpAgent) {
        // Unhiding fires the callbacks again, which refills the slots the setters left empty while
        // hidden.
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->CallAllCallbacks(this);
    }
    // Copies of the three background pointers; hiding stops them without ending them, unhiding
    // plays them again, including any the callbacks just started. Talk and forward controllers are
    // left alone.
    Ptr<PlaybackController> background[] = {mpEyeController, mpIdleController, mpFaceIdleController};
    for (Ptr<PlaybackController>& controller : background) {
        if (!controller)
            continue;
        if (hidden)
            controller->Stop();
        else
            controller->Play();
    }
}

// Switches both priority choices in StartBackgroundSlot for slots started afterward.
void WalkAnimator::UseCurrentPriorities() { kWalkAnimatorFlags |= 0x3u; }

void WalkAnimator::UsePrioritiesVer2()
{
    // The same flags as UseCurrentPriorities, then the second pair of priorities replaces the
    // statics.
    kWalkAnimatorFlags |= 0x3u;
    kForwardPriority = kForwardPriority2;
    kEyePriority = kEyePriority2;
}

void WalkAnimator::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static so the ten member descriptions outlive the call.
    static MetaMemberDescription m[10];
    ZQ_META_MEMBER(pDesc, m[0], WalkAnimator, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, m[1], WalkAnimator, mpIdleController, 0);
    ZQ_META_MEMBER(pDesc, m[2], WalkAnimator, mpFaceIdleController, 0);
    ZQ_META_MEMBER(pDesc, m[3], WalkAnimator, mpEyeController, 0);
    ZQ_META_MEMBER(pDesc, m[4], WalkAnimator, mpTalkController, 0);
    ZQ_META_MEMBER(pDesc, m[5], WalkAnimator, mpForwardController, 0);
    ZQ_META_MEMBER(pDesc, m[6], WalkAnimator, mPrevPos, 0);
    ZQ_META_MEMBER(pDesc, m[7], WalkAnimator, mPrevQuat, 0);
    ZQ_META_MEMBER(pDesc, m[8], WalkAnimator, mIdleScaleRange, 0);
    ZQ_META_MEMBER(pDesc, m[9], WalkAnimator, mIdleForceStart, 0);
}

// Animators come from MacHeap; the size is narrowed to int.
void* WalkAnimator::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void WalkAnimator::operator delete(void* p) { MacHeap::Free(p); }
