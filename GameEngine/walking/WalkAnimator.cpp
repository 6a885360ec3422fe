#include "walking/WalkAnimator.h"

#include "animation/AnimationManager.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaMemberDescription.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"

LinkedListBase<WalkAnimator, 0> WalkAnimator::msWalkAnimatorList;
int WalkAnimator::kForwardPriority = -599;
int WalkAnimator::kEyePriority = -598;
uint32_t WalkAnimator::kWalkAnimatorFlags = 0;

namespace {

const Symbol& ForwardMotionName()
{
    static const Symbol sName("relativeNode");
    return sName;
}

// Ends a controller and lets it go.
void EndSlotController(Ptr<PlaybackController>& controller)
{
    if (!controller)
        return;
    Ptr<PlaybackController> ending = controller;
    controller = nullptr;
    ending->DoPlaybackEndAndComplete();
}

}  // namespace

WalkAnimator::WalkAnimator() { msWalkAnimatorList.push_back(this); }

WalkAnimator::~WalkAnimator()
{
    msWalkAnimatorList.remove(this);
    EndSlotController(mpEyeController);
    EndSlotController(mpIdleController);
    EndSlotController(mpFaceIdleController);
    ClearForwardSlot();
    EndSlotController(mpTalkController);
    mpAgent = nullptr;
    mForwardListeners.Clear();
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
    manager->ApplyAnimation(controller, animation, ~int(AnimationManager::eTargetMover));
    mpForwardAnimation = animation;
    mpForwardMotionValue = animation->FindAnimatedValue<Transform>(ForwardMotionName()).Get();
    controller->SetContribution(0.0f);
    controller->SetName(name);
    mForwardListeners(mpForwardAnimation);
}

void WalkAnimator::SetHidden(bool hidden)
{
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

void WalkAnimator::UseCurrentPriorities() { kWalkAnimatorFlags |= 0x3u; }

void WalkAnimator::UsePrioritiesVer2()
{
    kWalkAnimatorFlags |= 0x3u;
    kForwardPriority = kForwardPriority2;
    kEyePriority = kEyePriority2;
}

void WalkAnimator::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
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

void* WalkAnimator::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void WalkAnimator::operator delete(void* p) { MacHeap::Free(p); }
