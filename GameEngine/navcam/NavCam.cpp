/*
 * Camera module of an agent, which steers the camera's pose and field of view toward a target each
 * frame. SetAgent binds runtime-property keys to the setters, creates the controller and pushes
 * the keys' current values in. Each frame UpdateNavCams calls PeriodicCall on every listed camera.
 * PeriodicCall returns unless the camera is this agent's view or is always active, then resolves
 * the target by name and runs Update. Update chooses a target point, a position and a look point
 * by mode, blends them over frames, and writes the result into the two animated output values; the
 * agent's node ends each call where it started.
 */
#include "navcam/NavCam.h"

#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/math/Transform.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/ops/PtrMeta.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"

#include <algorithm>
#include <cmath>

ZQ_DEFINE_CLASS_GPOOL(NavCam);

// Every live camera: the constructor adds it and the destructor removes it, and UpdateNavCams and
// ResetNavCams walk the list.
LinkedListBase<NavCam, 0> NavCam::smNavCamList;

namespace {

// A home position whose squared length is at most this counts as unset, so Update falls back to
// the agent's own position.
const float kNoHome = 0.0001f;
const float kRadiansToDegrees = 57.29578f;
// Sentinel larger than any distance or time found; a best time still at this value means no sample
// qualified.
const float kNotFound = 10000000.0f;
// Used as a third distance term for points at or behind z = 0, so any point in front of the pose
// wins.
const float kBehind = -1000000.0f;

struct ModeName {
    const char* mpName;
    int mValue;
};
// The enum's names and values, used by the description and by FromString and ToString; EnumMode's
// description reads exactly 8 entries.
const ModeName kModeNames[] = {
    {"eNone", NavCam::eNone},
    {"eLookAt", NavCam::eLookAt},
    {"eOrbit", NavCam::eOrbit},
    {"eAnimation_Track", NavCam::eAnimation_Track},
    {"eAnimation_Time", NavCam::eAnimation_Time},
    {"eAnimation_Pos_ProceduralLookAt", NavCam::eAnimation_Pos_ProceduralLookAt},
    {"eScenePosition", NavCam::eScenePosition},
    {"eDynamicConversationCamera", NavCam::eDynamicConversationCamera},
};

// Clamps component by component; min is applied last, so when a low limit exceeds the high one the
// high one wins. Example: mR 5 with limits 1 and 3 gives 3.
Polar ClampPolar(const Polar& p, const Polar& low, const Polar& high)
{
    return Polar(std::min(std::max(p.mR, low.mR), high.mR), std::min(std::max(p.mTheta, low.mTheta), high.mTheta),
                 std::min(std::max(p.mPhi, low.mPhi), high.mPhi));
}

// Null when the agent's scene has no property set or the key is absent.
template <class T>
const T* SceneKey(Agent& agent, const char* key)
{
    Handle<PropertySet> props = agent.GetSceneProperties();
    PropertySet* set = props.ObjectPointer();
    return set ? set->GetKeyValue<T>(Symbol(key), true) : nullptr;
}

}  // namespace

// --- the seams' defaults ---------------------------------------------------------------------

Camera* NavCamServices::GetViewCamera(Scene& scene) { return scene.GetViewCamera(); }

// --- life ------------------------------------------------------------------------------------

NavCam::NavCam()
    : mbTargetResolved(false), mpCamera(nullptr), mpController(nullptr), mbAlwaysActive(false), mbResetOnActivate(true),
      mbResetPending(true), mbMoving(false), mpNavCamAnimation(nullptr), mAnimationTime(0.0f),
      mpAnimAbsoluteNode(nullptr), mpAnimFieldOfView(nullptr), mHorizontalTriggerPercentage(0.25f),
      mVerticalTriggerPercentage(0.25f), mDampenValue(5.0f), mMinMoveAmount(0.1f), mMinRotateAmount(1.5f),
      mOrbitPos(1.0f, 0.0f, 0.0f), mOrbitMax(1.0f, 0.0f, 0.0f), mOrbitMin(1.0f, 0.0f, 0.0f), mbOrbitRelative(false),
      mDynamicConversationDistance(0.0f), mOrbitFlags(0), mPendingOrbitOffset(1.0f, 0.0f, 0.0f), mControllerTime(0.0f)
{
    // These two values are the camera's output; mbResetPending starts true, so the first Update
    // snaps instead of blending.
    AddAnimatedValue(&mAbsoluteNodeValue);
    AddAnimatedValue(&mFieldOfViewValue);
    smNavCamList.push_back(this);
}

const MetaClassDescription* NavCam::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<NavCam>::GetMetaClassDescription();
}

NavCam::~NavCam()
{
    // The target, the animation, the services' hold and the agent (with its controller and
    // callbacks) are let go before the camera leaves the list.
    mpTarget = nullptr;
    SetAnimation(nullptr);
    NavCamServices::Get().ReleaseAnimation(*this);
    SetAgent(nullptr);
    smNavCamList.remove(this);
    // The two output values are members: the list lets go of them before they go.
    Clear();
}

void NavCam::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    // Both this module's properties and the camera's must be on; the new camera is attached before
    // SetAgent so the callbacks bind to the attached instance.
    if (!agent || !IsAgentModuleOn(*agent, moduleProps) || !IsAgentModuleOn(*agent, shCameraProps))
        return;
    NavCamServices::Get().PrepareAgent(*agent);
    NavCam* camera = new NavCam();
    AttachAgentModule(*agent, camera);
    camera->SetAgent(agent);
}

void NavCam::ReleaseController()
{
    if (!mpController)
        return;
    NavCamController* controller = mpController;
    // The pointer is cleared before playback ends, so anything reaching back into this camera sees
    // no controller and a second call does nothing.
    mpController = nullptr;
    controller->DoPlaybackEndAndComplete();
    delete controller;
}

void NavCam::SetAgent(Ptr<Agent> agent)
{
    // Clearing the flags makes the orbit offset wait again until both limits are known.
    mOrbitFlags = 0;
    ReleaseController();
    if (mpAgent) {
        // The old agent's callbacks are removed first, so its properties no longer reach this
        // camera.
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    mpAgent = agent;
    if (!agent)
        return;
    mpCamera = GetAgentModule<Camera>(*agent);
    NavCamServices& services = NavCamServices::Get();
    mpController = services.CreateController(*this, agent->GetName() + " - Internal NavCam controller");
    if (agent->GetNode())
        mAbsoluteNodeValue.mValue = agent->GetNode()->GetGlobalTransform();
    if (mpAnimFieldOfView && mpCamera)
        mFieldOfViewValue.mValue = mpCamera->mHFOV;

    if (PropertySet* props = agent->GetRuntimeProperties()) {
        auto bind = [&](const char* key, FunctionBase* callback) { props->AddCallback(Symbol(key), callback); };
        bind(kModeKey, new Method1<NavCam, EnumMode>(this, &NavCam::SetMode));
        bind(kHomePositionKey, new Method1<NavCam, Vector3>(this, &NavCam::SetHomePosition));
        bind(kHorizontalTriggerKey, new Method1<NavCam, float>(this, &NavCam::SetHorizontalTriggerPercentage));
        bind(kVerticalTriggerKey, new Method1<NavCam, float>(this, &NavCam::SetVerticalTriggerPercentage));
        bind(kTargetAgentKey, new Method1<NavCam, String>(this, &NavCam::SetTargetAgent));
        bind(kTargetAgentNodeKey, new Method1<NavCam, String>(this, &NavCam::SetTargetAgentNode));
        bind(kTargetOffsetKey, new Method1<NavCam, Vector3>(this, &NavCam::SetTargetOffset));
        services.BindAnimationKey(*this, *props);
        bind(kAnimationTimeKey, new Method1<NavCam, float>(this, &NavCam::SetAnimationTime));
        bind(kDampenKey, new Method1<NavCam, float>(this, &NavCam::SetDampenValue));
        bind(kInterestingAgentsKey, new Method1<NavCam, DCArray<String>>(this, &NavCam::SetInterestingAgents));
        bind(kResetOnActivateKey, new Method1<NavCam, bool>(this, &NavCam::SetResetOnActivate));
        bind(kOrbitRelativeKey, new Method1<NavCam, bool>(this, &NavCam::SetOrbitRelative));
        bind(kConversationAgentKey, new Method1<NavCam, String>(this, &NavCam::SetDynamicConversationReferenceAgent));
        bind(kConversationDistanceKey, new Method1<NavCam, float>(this, &NavCam::SetDynamicConversationDistance));
        bind(kAlwaysActiveKey, new Method1<NavCam, bool>(this, &NavCam::SetAlwaysActive));
        bind(kOrbitOffsetKey, new Method1<NavCam, Polar>(this, &NavCam::SetOrbitOffset));
        bind(kOrbitMinKey, new Method1<NavCam, Polar>(this, &NavCam::SetOrbitMin));
        bind(kOrbitMaxKey, new Method1<NavCam, Polar>(this, &NavCam::SetOrbitMax));
        // Feeds the current value of every bound key to its setter straight away. An orbit offset
        // that arrives before both limits is kept pending and applied later by PeriodicCall.
        props->CallAllCallbacks(this);
    }
    services.ApplyAnimation(*this, *agent);
}

// --- keys ------------------------------------------------------------------------------------

void NavCam::SetTargetAgent(String name)
{
    mTargetAgentName = name;
    // The next PeriodicCall looks the agent up again by this name.
    mbTargetResolved = false;
}

void NavCam::SetTargetAgentNode(String name)
{
    mTargetNodeName = name;
    mbTargetResolved = false;
}

void NavCam::SetAnimationTime(float time)
{
    mAnimationTime = time;
    // The controller's time moves with it, so the new time shows even before the next Update.
    SetControllerTime(time);
}

void NavCam::SetInterestingAgents(const DCArray<String>& names)
{
    mInterestingAgents.Clear();
    for (int i = 0; i < names.mSize; ++i)
        mInterestingAgents.Push_Back(names[i]);
}

void NavCam::SetResetOnActivate(bool reset)
{
    mbResetOnActivate = reset;
    // Turning reset on also arms one for the next Update; turning it off cancels a pending one.
    mbResetPending = reset;
}

void NavCam::SetOrbitOffset(Polar offset)
{
    // Clamped only once both limits are known; before that the offset waits in
    // mPendingOrbitOffset.
    if ((mOrbitFlags & (eOrbitMinKnown | eOrbitMaxKnown)) == (eOrbitMinKnown | eOrbitMaxKnown)) {
        mOrbitPos = ClampPolar(offset, mOrbitMin, mOrbitMax);
        mOrbitFlags |= eOrbitOffsetApplied;
    } else {
        mPendingOrbitOffset = offset;
    }
}

void NavCam::SetOrbitMin(Polar limit)
{
    mOrbitMin = limit;
    mOrbitFlags |= eOrbitMinKnown;
}

void NavCam::SetOrbitMax(Polar limit)
{
    mOrbitMax = limit;
    mOrbitFlags |= eOrbitMaxKnown;
}

// --- the controller --------------------------------------------------------------------------

void NavCam::PlayController()
{
    if (mpController)
        mpController->Play();
}

void NavCam::StopController()
{
    if (mpController)
        mpController->Stop();
}

void NavCam::SetControllerTime(float time)
{
    // Kept locally so GetControllerTime still answers when there is no controller.
    mControllerTime = time;
    if (mpController)
        mpController->SetTime(time);
}

float NavCam::GetControllerTime() const { return mpController ? mpController->GetTime() : mControllerTime; }

// --- the authored animation ------------------------------------------------------------------

void NavCam::SetAnimation(NavCamAnimation* animation)
{
    // Everything is cleared first, so passing null detaches the animation and zeroes its
    // field-of-view contribution.
    mpNavCamAnimation = nullptr;
    mpAnimAbsoluteNode = nullptr;
    mpAnimFieldOfView = nullptr;
    mFieldOfViewValue.mContribution = 0.0f;
    if (!animation)
        return;
    mpNavCamAnimation = animation;
    if (mpController)
        mpController->SetLength(animation->GetLength());
    mpAnimAbsoluteNode = animation->FindAbsoluteNode();
    mpAnimFieldOfView = animation->FindFieldOfView();
    if (!mpAnimAbsoluteNode)
        ConsoleBase::Log(0) << "SetAnimation:\"" << animation->GetName()
                            << "\" does not have absoulte position and rotations data!\n";
    if (mpAnimFieldOfView) {
        if (mpCamera)
            mFieldOfViewValue.mValue = mpCamera->mHFOV;
        mFieldOfViewValue.mContribution = 1.0f;
    }
    // Marking the camera as moving lets the next Update run past the settled-and-not-fired early
    // return.
    mbMoving = true;
}

// --- per frame -------------------------------------------------------------------------------

void NavCam::UpdateNavCams()
{
    // A camera's step may run scripts (through its target's animation) that delete cameras:
    // the walk goes over the agents of this frame's cameras.
    std::vector<WeakPtr<Agent>> agents;
    // A camera whose agent is deleted during the walk yields null and is skipped; a camera created
    // during the walk waits for the next frame.
    for (NavCam* camera = smNavCamList.mpHead; camera; camera = camera->mpNext)
        agents.emplace_back(camera->mpAgent.Get());
    for (const WeakPtr<Agent>& agent : agents) {
        if (Agent* alive = agent.Get()) {
            if (NavCam* camera = GetAgentModule<NavCam>(*alive))
                camera->PeriodicCall();
        }
    }
}

void NavCam::PeriodicCall()
{
    Scene* scene = mpAgent ? mpAgent->GetScene() : nullptr;
    Camera* view = scene ? NavCamServices::Get().GetViewCamera(*scene) : nullptr;
    if (!view)
        return;
    // Leaving the view stops the controller and, with reset on, arms a snap for when the camera
    // becomes active again.
    if (!mbAlwaysActive && view->GetAgent() != mpAgent.Get()) {
        StopController();
        if (mbResetOnActivate)
            mbResetPending = true;
        return;
    }
    // Applies an offset that arrived before its limits, once both are known; the applied flag
    // keeps this to one time.
    if (!(mOrbitFlags & eOrbitOffsetApplied) &&
        (mOrbitFlags & (eOrbitMinKnown | eOrbitMaxKnown)) == (eOrbitMinKnown | eOrbitMaxKnown))
        SetOrbitOffset(mPendingOrbitOffset);
    // Resolved once per change of name. A failed lookup logs, leaves the target null and is not
    // retried until the name is set again.
    if (!mbTargetResolved) {
        mpTarget = nullptr;
        if (!mTargetAgentName.empty()) {
            Agent* target = Agent::FindAgent(Symbol(mTargetAgentName));
            mpTarget = target;
            if (!target)
                ConsoleBase::Log(0) << "PeriodicCall"
                                    << ": Unable to find \"" << mTargetAgentName << "\"\n";
        }
        mbTargetResolved = true;
        if (mbResetOnActivate)
            mbResetPending = true;
    }
    Update();
    // A snap lasts for one Update only.
    mbResetPending = false;
}

Vector3 NavCam::OrbitPosition(Agent& target) const
{
    const Vector3 orbit = Vector3(mOrbitPos);
    Node* node = target.GetNode();
    if (!node)
        return orbit;
    // Relative: the orbit vector plus the target offset moves and turns with the target's node.
    // Otherwise it is a world offset from the node's position. Without a node the orbit vector
    // itself is used as a world position.
    if (mbOrbitRelative)
        return (orbit + mTargetOffset) * node->GetGlobalTransform();
    return node->GetGlobalTransform().mTrans + orbit;
}

void NavCam::Update()
{
    Agent* agent = mpAgent;
    Scene* scene = agent ? agent->GetScene() : nullptr;
    Node* node = agent ? agent->GetNode() : nullptr;
    // A scene time scale of zero or less leaves the camera as it stands.
    if (!scene || !node || scene->mTimeScale <= 0.0f)
        return;
    NavCamServices& services = NavCamServices::Get();
    Camera* view = services.GetViewCamera(*scene);

    // 2-4: the target and its point.
    Agent* target = mpTarget.Get();
    Node* targetNode = nullptr;
    if (target) {
        targetNode = target->GetNode();
        if (!mTargetNodeName.empty()) {
            Ptr<Node> child = target->GetChildNode(Symbol(mTargetNodeName));
            // A named child node is used when found; otherwise the target's own node.
            if (child)
                targetNode = child;
        }
    }
    // False on the frame of a pending reset with reset on, which makes the steps below snap to the
    // goal.
    const bool smoothing = !(mbResetOnActivate && mbResetPending);
    Vector3 T(0.0f, 0.0f, 0.0f);
    if (target) {
        services.UpdateTargetPose(*target);
        // The pose update may have run scripts: the target is asked for again.
        target = mpTarget.Get();
        if (target && targetNode)
            T = mTargetOffset * targetNode->GetGlobalTransform();
    }

    // 5: the dead zone.
    bool fired = mbResetPending;
    if (!fired && view) {
        const Vector3 at = view->WorldPosToViewportPos(T);
        // Fires when the target's viewport point comes within the trigger share of any edge. With
        // 0.25, x = 0.2 fires and x = 0.5 does not.
        fired = at.x < mHorizontalTriggerPercentage || at.x > 1.0f - mHorizontalTriggerPercentage ||
                at.y < mVerticalTriggerPercentage || at.y > 1.0f - mVerticalTriggerPercentage;
    }

    // 6-7: the controller by mode.
    const int mode = mMode.mVal;
    bool forced = false;
    switch (mode) {
    case eNone:
        StopController();
        break;
    case eAnimation_Track:
    case eAnimation_Pos_ProceduralLookAt:
        PlayController();
        mAnimationTime = GetTrackTime(T);
        SetControllerTime(mAnimationTime);
        break;
    case eAnimation_Time:
        // Time mode without an animation returns here, before anything is written.
        if (!mpNavCamAnimation)
            return;
        // Clamped to the animation, so the time written back always lies in [0, length].
        mAnimationTime = std::min(std::max(mAnimationTime, 0.0f), mpNavCamAnimation->GetLength());
        PlayController();
        SetControllerTime(mAnimationTime);
        forced = true;
        break;
    default:
        PlayController();
        break;
    }
    // A camera that has settled, is not forced and has not fired stays where it is.
    if (!forced && !fired && !mbMoving)
        return;

    // 8: the field of view.
    float F = mpCamera ? mpCamera->mHFOV : 0.0f;
    if (mpAnimFieldOfView && mpController && mpController->IsActive()) {
        float value = 0.0f, contribution = 0.0f, additive = 0.0f;
        mpAnimFieldOfView->Evaluate(GetControllerTime(), value, contribution, additive);
        // Blends the camera's field of view toward the track's value. Example: F 60, value 40 and
        // additive 0; with both contributions 1 this gives 40, with one of them 0.5 it gives 50.
        F = F + mpController->GetContribution() * contribution * (value - F) + additive;
    }

    // 9: the position goal.
    Vector3 P = mHomePos.LengthSquared() > kNoHome ? mHomePos : node->GetGlobalTransform().mTrans;
    Quaternion R = Quaternion::kIdentity;
    // The authored pose is used only in the track modes with a target, or in time mode.
    const bool authoredPose =
        mpNavCamAnimation && mpAnimAbsoluteNode &&
        (((mode == eAnimation_Track || mode == eAnimation_Pos_ProceduralLookAt) && target) || mode == eAnimation_Time);
    if (mode == eOrbit && target) {
        P = OrbitPosition(*target);
    } else if (authoredPose) {
        const Transform pose = mpAnimAbsoluteNode->GetComputedValue(GetControllerTime(), 1.0f);
        R = pose.mRot;
        P = pose.mTrans;
    } else if (mode == eScenePosition) {
        if (const Vector3* start = SceneKey<Vector3>(*agent, "Scene: Start Position"))
            P = *start;
    } else if (mode == eDynamicConversationCamera) {
        if (Agent* reference = Agent::FindAgent(Symbol(mDynamicConversationAgent))) {
            Vector3 away = reference->GetWorldPosition() - T;
            away.Normalize(mDynamicConversationDistance);
            P = T + away;
        }
    }

    // 10: blending the position.
    const float f = Metrics::mAverageFrameTime * scene->mTimeScale * mDampenValue;
    const bool blending = f > 0.0f && smoothing;
    const float factor = std::min(1.0f, f);
    bool positionSettled = true;
    if (blending) {
        const Vector3 start = node->mpParent ? node->mLocal.mTrans : node->GetGlobalTransform().mTrans;
        const Vector3 blended = start + (P - start) * factor;
        // Settled when the distance still left after this step is below mMinMoveAmount.
        positionSettled = mMinMoveAmount > (P - blended).Length();
        P = blended;
    }

    // 11-12: the look.
    Vector3 L = node->GetGlobalTransform().mTrans + node->Forward();
    Quaternion Q = Quaternion::kIdentity;
    switch (mode) {
    case eLookAt:
        PlayController();
        L = T;
        break;
    case eOrbit:
        if (target) {
            P = OrbitPosition(*target);
            L = T;
        }
        break;
    case eAnimation_Track:
        if (mpNavCamAnimation)
            Q = R;
        break;
    case eAnimation_Time:
        if (mpNavCamAnimation && mpAnimAbsoluteNode)
            L = P + Vector3(0.0f, 0.0f, 1.0f) * R;
        break;
    case eAnimation_Pos_ProceduralLookAt:
    case eDynamicConversationCamera:
        L = T;
        break;
    case eScenePosition: {
        const Quaternion* start = SceneKey<Quaternion>(*agent, "Scene: Start Quaterion");
        L = P + Vector3(0.0f, 0.0f, 1.0f) * (start ? *start : Quaternion::kIdentity);
        break;
    }
    default:
        break;
    }
    // The node is moved and aimed only to read the rotation LookAt gives, then put back. Track
    // mode keeps the authored rotation, or identity without an animation.
    if (mode != eAnimation_Track) {
        const Transform kept = node->GetGlobalTransform();
        node->SetWorldPosition(P);
        node->LookAt(L);
        Q = node->GetGlobalTransform().mRot;
        node->SetWorldQuaternion(kept.mRot);
        node->SetWorldPosition(kept.mTrans);
    }

    // 13: blending the rotation and the field of view.
    bool rotationSettled = true;
    Camera* viewOfAgent = services.GetViewCamera(*scene);
    if (blending) {
        Quaternion blended;
        node->GetGlobalTransform().mRot.NLerp(Q, factor, blended);
        // A dot product a rounding step above 1 is still no angle.
        const float dot = std::min(std::max(blended.Dot(Q), -1.0f), 1.0f);
        // q and -q are the same rotation, so an angle near 360 counts as settled too. Example: a
        // dot of 0.9999 gives about 1.62 degrees, which is not settled at a 1.5 limit.
        const float angle = 2.0f * std::acos(dot) * kRadiansToDegrees;
        rotationSettled = angle < mMinRotateAmount || angle > 360.0f - mMinRotateAmount;
        Q = blended;
        if (mpAnimFieldOfView)
            mFieldOfViewValue.mValue = F;
        const float V = viewOfAgent ? viewOfAgent->mHFOV : 0.0f;
        // The field of view is blended from the view camera's by the same factor as the position.
        F = V + (F - V) * factor;
        mFieldOfViewValue.mValue = F;
    }

    // 14: the pose.
    mAbsoluteNodeValue.mValue = Transform(Q, P);

    // 15-16: settling.
    bool fovSettled = true;
    if (mpAnimFieldOfView && blending) {
        const float V = viewOfAgent ? viewOfAgent->mHFOV : 0.0f;
        // Moves F a tenth of the way toward V and checks that it is within 0.6. Example: V 60 and
        // F 61 give 60.9, which is not settled.
        F = V + (F - V) * 0.9f;
        fovSettled = std::fabs(V - F) < 0.6f;
    }
    mFieldOfViewValue.mValue = F;
    // Stays true until position, rotation and field of view have all settled, which keeps Update
    // running past its early return.
    mbMoving = !(positionSettled && rotationSettled && fovSettled);
}

void NavCam::Settle(bool settle)
{
    // true snaps at once through Update; false only cancels a pending reset.
    mbResetPending = settle;
    if (settle)
        Update();
}

void NavCam::ResetNavCams()
{
    // Each camera snaps on its next Update.
    for (NavCam* camera = smNavCamList.mpHead; camera; camera = camera->mpNext)
        camera->mbResetPending = true;
    if (RenderDevice::mRenderDelayFrames < 1)
        RenderDevice::mRenderDelayFrames = 1;
}

float NavCam::GetTrackTime(const Vector3& target)
{
    Agent* targetAgent = mpTarget.Get();
    if (!targetAgent || !mpNavCamAnimation || !mpAnimAbsoluteNode)
        return 0.0f;
    const float length = mpNavCamAnimation->GetLength();
    Scene* scene = targetAgent->GetScene();
    Camera* frustum = scene ? NavCamServices::Get().GetViewCamera(*scene) : nullptr;
    // Framed means inside the view camera's frustum. The best framed time is preferred; the best
    // time of any kind is used only when a pass finds nothing framed.
    float bestFramedTime = kNotFound, bestFramedDistance = kNotFound;
    float bestAnyTime = kNotFound, bestAnyDistance = kNotFound;
    float step = 0.1f;
    float from = 0.0f;
    float to = length;
    // Four passes, each a tenth of the last step around the best framed time, inside the
    // animation.
    for (int pass = 0; pass < 4; ++pass) {
        // Example: length 2 with a best framed time of 1.3 after the first pass; the second pass
        // covers [1.2, 1.4] in steps of 0.01. The controller is left at the last time sampled.
        for (float t = from; t < to; t += step) {
            SetControllerTime(t);
            const float contribution = mpController ? mpController->GetContribution() : 1.0f;
            const Transform pose = mpAnimAbsoluteNode->GetComputedValue(GetControllerTime(), contribution);
            const Vector3 p = target / pose;
            const float k = p.z <= 0.0f ? kBehind : 0.0f;
            // The distance is taken off the pose's z axis (x and y only); a point at or behind z =
            // 0 adds kBehind.
            const float d = std::sqrt(p.x * p.x + p.y * p.y + k * k);
            if (d < bestAnyDistance) {
                bestAnyTime = t;
                bestAnyDistance = d;
            }
            if (frustum && frustum->PointInFrustrum(p) && d < bestFramedDistance) {
                bestFramedTime = t;
                bestFramedDistance = d;
            }
        }
        if (bestFramedTime >= kNotFound)
            return bestAnyTime;
        // The bests are kept across passes, so a narrower pass can only improve on them.
        from = std::max(bestFramedTime - step, 0.0f);
        to = std::min(bestFramedTime + step, length);
        step /= 10.0f;
    }
    return bestFramedTime;
}

// --- descriptions ----------------------------------------------------------------------------

// The authored animation "mhNavCamAnim" sits between "mbMoving" and "mAnimationTime".
void NavCam::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // One description per member call; the member names feed the class's version CRC, so renaming
    // a member changes what readers compare.
    static MetaMemberDescription m[17];
    ZQ_META_MEMBER(pDesc, m[0], NavCam, mpAgent, 0);
    ZQ_META_MEMBER(pDesc, m[1], NavCam, mMode, 0);
    ZQ_META_MEMBER(pDesc, m[2], NavCam, mHomePos, 0);
    ZQ_META_MEMBER(pDesc, m[3], NavCam, mpTarget, 0);
    ZQ_META_MEMBER(pDesc, m[4], NavCam, mTargetOffset, 0);
    ZQ_META_MEMBER(pDesc, m[5], NavCam, mbMoving, 0);
    ZQ_META_MEMBER(pDesc, m[6], NavCam, mhNavCamAnim, 0);
    ZQ_META_MEMBER(pDesc, m[7], NavCam, mAnimationTime, 0);
    ZQ_META_MEMBER(pDesc, m[8], NavCam, mHorizontalTriggerPercentage, 0);
    ZQ_META_MEMBER(pDesc, m[9], NavCam, mVerticalTriggerPercentage, 0);
    ZQ_META_MEMBER(pDesc, m[10], NavCam, mDampenValue, 0);
    ZQ_META_MEMBER(pDesc, m[11], NavCam, mOrbitPos, 0);
    ZQ_META_MEMBER(pDesc, m[12], NavCam, mOrbitMax, 0);
    ZQ_META_MEMBER(pDesc, m[13], NavCam, mOrbitMin, 0);
    ZQ_META_MEMBER(pDesc, m[14], NavCam, mMinMoveAmount, 0);
    ZQ_META_MEMBER(pDesc, m[15], NavCam, mMinRotateAmount, 0);
    ZQ_META_MEMBER(pDesc, m[16], NavCam, mbOrbitRelative, 0);
}

void NavCam::EnumMode::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sValue;
    static MetaMemberDescription sBase;
    static MetaEnumValue sNames[8];
    static MetaOperationDescription sOps[3];
    pDesc->mClassFlags |= 0x8008u;
    MetaDescribeEnumeration<EnumMode>(pDesc, &sValue, &sBase);
    // Every name of kModeNames is added, in table order.
    for (int i = 0; i < 8; ++i)
        sValue.AddEnumValue(&sNames[i], kModeNames[i].mpName, kModeNames[i].mValue);
    const struct {
        int id;
        MetaOperation fn;
    } ops[] = {
        {eMetaOpConvertFrom, &MetaOperation_ConvertFrom},
        {eMetaOpFromString, &MetaOperation_FromString},
        {eMetaOpToString, &MetaOperation_ToString},
    };
    for (int i = 0; i < 3; ++i) {
        sOps[i].mId = ops[i].id;
        sOps[i].mpOpFn = ops[i].fn;
        pDesc->InstallSpecializedMetaOperation(&sOps[i]);
    }
}

MetaOpResult NavCam::EnumMode::MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                                         const MetaMemberDescription* pContextDescription,
                                                         void* pUserData)
{
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    // An int source is copied as it is, with no check against the named values; every other source
    // takes the default conversion.
    if (info->mpFrom && info->mpFromObjDescription == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
        static_cast<EnumMode*>(pObj)->mVal = *static_cast<const int*>(info->mpFrom);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

MetaOpResult NavCam::EnumMode::MetaOperation_FromString(void* pObj, const MetaClassDescription*,
                                                        const MetaMemberDescription*, void* pUserData)
{
    const String& text = *static_cast<const String*>(pUserData);
    for (const ModeName& name : kModeNames) {
        // Only an exact match of a name counts; on no match the value is left unchanged and the
        // call fails.
        if (text == name.mpName) {
            static_cast<EnumMode*>(pObj)->mVal = name.mValue;
            return eMetaOp_Succeed;
        }
    }
    ConsoleBase::Log(0) << "MetaOperation_FromString: EnumMode - Enum value \"" << text << "\" not found!\n";
    return eMetaOp_Fail;
}

MetaOpResult NavCam::EnumMode::MetaOperation_ToString(void* pObj, const MetaClassDescription*,
                                                      const MetaMemberDescription*, void* pUserData)
{
    const int value = static_cast<EnumMode*>(pObj)->mVal;
    for (const ModeName& name : kModeNames) {
        // A value not in the table logs, leaves the string untouched and fails.
        if (value == name.mValue) {
            *static_cast<String*>(pUserData) = String(name.mpName);
            return eMetaOp_Succeed;
        }
    }
    ConsoleBase::Log(0) << "MetaOperation_Totring: EnumMode - Value \"" << value << "\" not found!\n";
    return eMetaOp_Fail;
}
