/*
 * Walks an agent along a walk-box path by acting as an Animation whose only value is an
 * "absoluteNode" Transform. PathToPos finds the path and makes a looping controller. It then
 * applies this object through the agent's animation manager, which routes the value to the agent's
 * mover. On each periodic call the distance along the path grows by a speed read from the walk
 * animator's forward animation, whose "relativeNode" value is sampled on a separate looping clock.
 * ComputeCurrentPosAndQuat then writes the path point and a damped turn into the value.
 * SetPath(nullptr) ends the walk, records the distance travelled and completes the controller.
 */
#include "walking/PathMover.h"

#include "animated_values/ComputedValue.h"
#include "animation/AnimationManager.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaMemberDescription.h"
#include "meta/ops/PtrMeta.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "walking/PathTo.h"
#include "walking/WalkAnimator.h"
#include "walking/WalkBoxes.h"
#include "walking/WalkPath.h"

#include <algorithm>

namespace {

// The kind the animation manager hands to the agent's mover.
constexpr uint32_t kPathMoverValueKind = 4u << kAnimValue_TypeShift;

float PathMoverSceneTimeScale(Agent* agent)
{
    Scene* scene = agent ? agent->GetScene() : nullptr;
    // Returns 1 when there is no agent or no scene.
    return scene ? scene->mTimeScale : 1.0f;
}

}  // namespace

PathMover::PathMover()
{
    mpAbsoluteNodeValue = new SingleValue<Transform>(Transform(Quaternion::kIdentity, Vector3(0.0f, 0.0f, 0.0f)));
    mpAbsoluteNodeValue->mName = Symbol("absoluteNode");
    // The kind flag is what makes the animation manager hand this value to the agent's mover.
    mpAbsoluteNodeValue->mFlags = int32_t(kPathMoverValueKind);
    AddAnimatedValue(mpAbsoluteNodeValue);
}

PathMover::~PathMover()
{
    if (mpWalkAnimator)
        mpWalkAnimator->mForwardListeners.RemoveCallbacks(this);
    // SetPath(nullptr) records the distance and completes the path controller. The forward clock
    // is only released, never ended, because false is passed.
    SetPath(nullptr);
    ReleaseForwardVelocityController(false);
    mpForwardAnimation = nullptr;
    mpAgent = nullptr;
}

const MetaClassDescription* PathMover::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<PathMover>::GetMetaClassDescription();
}

PathMover* PathMover::GetPathMover(Agent& agent, bool create)
{
    Node* node = agent.GetNode();
    if (!node)
        return nullptr;
    PathMover* mover = node->GetObjData<PathMover>(Symbol::EmptySymbol, create);
    if (mover && !mover->mpAgent)
        mover->SetAgent(&agent);
    return mover;
}

void PathMover::SetAgent(Ptr<Agent> agent)
{
    // Setting the same agent again does nothing, so the listener is not hooked twice.
    if (agent == mpAgent)
        return;
    if (mpWalkAnimator)
        mpWalkAnimator->mForwardListeners.RemoveCallbacks(this);
    mpWalkAnimator = nullptr;
    mpPathTo = nullptr;
    mpAgent = agent;
    if (!agent)
        return;
    if (AnimationManager* manager = AnimationManager::GetManager(*agent, true))
        manager->mpAgent = agent;
    mpWalkAnimator = WalkAnimator::Find(*agent);
    if (mpWalkAnimator) {
        // Called once now so the forward clock exists at once. The listener then keeps it current
        // whenever the animator's forward animation changes.
        SetForwardAnimation(mpWalkAnimator->mpForwardAnimation);
        mpWalkAnimator->mForwardListeners.AddCallback(this, &PathMover::SetForwardAnimation);
    }
    mpPathTo = PathTo::Find(*agent);
}

void PathMover::ReleaseForwardVelocityController(bool end)
{
    if (!mpForwardVelocityController)
        return;
    // The member is cleared before ending, with a local Ptr keeping the controller alive, so
    // anything run during the ending sees no clock.
    Ptr<PlaybackController> controller = mpForwardVelocityController;
    mpForwardVelocityController = nullptr;
    if (end)
        controller->DoPlaybackEndAndComplete();
}

void PathMover::SetForwardAnimation(Ptr<Animation> animation)
{
    // Setting the same animation again does nothing. Otherwise a running clock is kept, not
    // restarted.
    if (animation == mpForwardAnimation)
        return;
    ReleaseForwardVelocityController(true);
    mpRelativeNodeValue = nullptr;
    mpForwardAnimation = animation;
    if (!animation)
        return;
    Ptr<PlaybackController> clock(new PlaybackController());
    clock->SetName((mpAgent ? mpAgent->GetName() : String()) + " - Path mover forward velocity controller");
    clock->mFlags.Set(PlaybackController::ePlaybackLooping);
    // The clock loops over the animation's length. If the animation has no "relativeNode" value,
    // mpRelativeNodeValue stays null and PeriodicCall uses speed 1.
    clock->SetLength(animation->mLength);
    clock->Play();
    clock->SetScene(mpAgent ? mpAgent->GetScene() : nullptr);
    mpForwardVelocityController = clock;
    mpRelativeNodeValue = animation->FindAnimatedValue<Transform>(Symbol("relativeNode")).Get();
}

Ptr<PlaybackController> PathMover::PathToPos(const Vector3& target)
{
    // Remembered so that a new path taken mid-walk advances at once, with no frame spent standing
    // still.
    const bool wasWalking = mpPath != nullptr;
    SetPath(nullptr);
    if (!mpAgent || !mpAgent->GetNode())
        return nullptr;

    Handle<WalkBoxes> walkBoxes;
    if (PropertySet* props = mpAgent->GetRuntimeProperties()) {
        // Walk boxes named in the agent's properties come first. Without them the scene's walk
        // boxes are used.
        if (Handle<WalkBoxes>* key = props->GetKeyValue<Handle<WalkBoxes>>(Symbol(WalkAnimator::kWalkBoxesName), true))
            walkBoxes = *key;
    }
    if (!walkBoxes.ObjectPointer()) {
        Scene* scene = mpAgent->GetScene();
        walkBoxes = scene ? Handle<WalkBoxes>(scene->mhWalkBoxes.GetHandleObjectInfo()) : Handle<WalkBoxes>();
    }
    WalkBoxes* boxes = walkBoxes.ObjectPointer();
    if (!boxes)
        return nullptr;

    WalkPath* path = new WalkPath();
    path->mhWalkBoxes = walkBoxes;
    if (mpPathTo) {
        // The path length limit is copied even when pathing is disabled.
        mMaxDistanceToTravel = mpPathTo->mMaxPathLength;
        if (!mpPathTo->mEnablePathing) {
            delete path;
            return nullptr;
        }
    }
    const Vector3 start = mpAgent->GetNode()->GetGlobalTransform().mTrans;
    // A failed search, a zero length or a NaN length all give no walk.
    if (!boxes->FindPath(start, target, 0.0f, *path, true) || !(path->GetLength() > 0.0f)) {
        ConsoleBase::Log(2) << "PathToPos"
                            << "Failed to find path...\n";
        delete path;
        return nullptr;
    }

    Ptr<PlaybackController> controller(new PlaybackController());
    mpController = controller;
    controller->SetName(mpAgent->GetName() + " - Path mover controller");
    controller->SetScene(mpAgent->GetScene());
    // The controller drifts and runs at the walk animator's forward priority.
    controller->mFlags.Set(PlaybackController::ePlaybackDrift);
    controller->SetPriority(WalkAnimator::kForwardPriority);
    if (AnimationManager* manager = AnimationManager::GetManager(*mpAgent, true)) {
        manager->mpAgent = mpAgent;
        manager->ApplyAnimation(controller, Ptr<Animation>(this), AnimationManager::eTargetAll);
    }
    SetPath(path);
    // The start pose is computed before Play, so the value already holds it. A length of 1 with
    // looping keeps the controller running until SetPath(nullptr) ends it.
    ComputeCurrentPosAndQuat();
    controller->SetLength(1.0f);
    controller->mFlags.Set(PlaybackController::ePlaybackLooping);
    controller->Play();
    if (wasWalking)
        PeriodicCall();
    return controller;
}

void PathMover::SetPath(WalkPath* path)
{
    if (mpPath) {
        // The distance of this walk is added to PathTo's earlier total. For example, 10 before and
        // 3.5 walked gives 13.5. Nothing is written when no distance was covered.
        if (mpPathTo && mDistanceAlongPath > 0.0f && mpAgent) {
            if (PropertySet* props = mpAgent->GetRuntimeProperties())
                props->SetKeyValue<float>(Symbol(PathTo::kDistanceTraveled),
                                          mDistanceAlongPath + mpPathTo->mDistanceTraveled);
        }
        delete mpPath;
        mpPath = nullptr;
        // A replaced path only stops the controller. Only a null path ends and completes it, and
        // it is cleared first.
        if (mpController)
            mpController->Stop();
    }
    mpPath = path;
    if (path) {
        mDistanceAlongPath = 0.0f;
    } else if (mpController) {
        Ptr<PlaybackController> controller = mpController;
        mpController = nullptr;
        controller->DoPlaybackEndAndComplete();
    }
}

void PathMover::PeriodicCall()
{
    if (!mpPath)
        return;
    const float dt = PathMoverSceneTimeScale(mpAgent.Get()) * Metrics::mFrameTime;
    // The walk ends at the path's end or at the distance limit, whichever comes first. The clamp
    // below means one of the two is reached exactly.
    if (mpPath->GetLength() <= mDistanceAlongPath || mMaxDistanceToTravel <= mDistanceAlongPath) {
        SetPath(nullptr);
        return;
    }
    if (!mpRelativeNodeValue || !mpForwardVelocityController) {
        mSpeed = 1.0f;
    } else {
        PlaybackController* clock = mpForwardVelocityController.Get();
        // The clock is advanced by hand with scaled time, and forward queries are enabled only
        // while it is sampled.
        clock->SetTime(clock->GetTime() + dt);
        if (mpWalkAnimator)
            mpWalkAnimator->EnableQueryWalkForward(true);
        Transform v = Transform::kIdentity;
        if (clock->IsActive()) {
            ComputedValue<Transform> computed;
            mpRelativeNodeValue->ComputeValue(&computed, clock->GetTime(), clock->GetContribution());
            v = AnimBlendedResult<Transform>::Blend(Transform::kIdentity, computed, 1.0f);
        }
        // Speed is the forward (z) part of the velocity, scaled by the path controller's time
        // scale.
        mSpeed = v.mTrans.z * (mpController ? mpController->GetTimeScale() : 1.0f);
        if (mpWalkAnimator)
            mpWalkAnimator->EnableQueryWalkForward(false);
    }
    // With dt 0.02, speed 1.5 and scale 1, the distance grows by 0.03. It is then clamped between
    // 0 and the distance limit.
    mDistanceAlongPath += dt * mSpeed * mScale;
    mDistanceAlongPath = std::max(0.0f, std::min(mDistanceAlongPath, mMaxDistanceToTravel));
    ComputeCurrentPosAndQuat();
}

void PathMover::ComputeCurrentPosAndQuat()
{
    if (!mpPath)
        return;
    const Vector3 p = mpPath->GetPosition(mDistanceAlongPath);
    // The facing comes from a point 0.01 further on, flattened to the ground. When that direction
    // is too short, for example at the path's end, the previous facing is kept.
    const Vector3 q = mpPath->GetPosition(mDistanceAlongPath + 0.01f);
    Vector3 d = q - p;
    d.y = 0.0f;
    d.Normalize();
    if (d.Length() > 0.01f)
        mTargetQuat.SetDirection(d);
    Node* node = mpAgent ? mpAgent->GetNode() : nullptr;
    const Quaternion r = node ? node->GetGlobalTransform().mRot : Quaternion::kIdentity;
    const float rate = mpWalkAnimator ? mpWalkAnimator->mTurnDampen : 12.5f;
    // The turn fraction is rate times unscaled frame time, capped at 1. With 12.5 and 0.02 the
    // agent turns a quarter of the way each frame.
    const float f = std::min(1.0f, rate * Metrics::mFrameTime);
    Quaternion turned;
    r.Slerp(mTargetQuat, f, turned);
    // The position is taken from the path as it is; only the rotation is damped.
    mpAbsoluteNodeValue->mValue = Transform(turned, p);
}

void PathMover::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBase;
    static MetaMemberDescription m[8];
    MetaAddBaseClass<PathMover, Animation>(pDesc, &sBase, "Baseclass_Animation");
    ZQ_META_MEMBER(pDesc, m[0], PathMover, mpAgent, 0);
    // The path is owned through a plain pointer; like every pointer member it is described by the
    // one pointer description, which is never streamed.
    MetaAddMember<Ptr<WalkPath>>(pDesc, &m[1], "mpPath", ZQ_META_OFFSET(PathMover, mpPath), 0);
    ZQ_META_MEMBER(pDesc, m[2], PathMover, mpController, 0);
    ZQ_META_MEMBER(pDesc, m[3], PathMover, mbRun, 0);
    ZQ_META_MEMBER(pDesc, m[4], PathMover, mScale, 0);
    ZQ_META_MEMBER(pDesc, m[5], PathMover, mSpeed, 0);
    ZQ_META_MEMBER(pDesc, m[6], PathMover, mDistanceAlongPath, 0);
    ZQ_META_MEMBER(pDesc, m[7], PathMover, mMaxDistanceToTravel, 0);
}

void* PathMover::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void PathMover::operator delete(void* p) { MacHeap::Free(p); }
