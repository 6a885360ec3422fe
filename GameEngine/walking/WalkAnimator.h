#pragma once
// The walk animator: the agent module that animates a character's body while it stands, walks
// and talks. On for an agent whose set has "module_walk_animator.prop" among its ancestors;
// object data of the agent's node under the empty symbol. It never moves the agent (the path
// mover and the mover do).
//
// The forward (walk-cycle) slot holds a looping controller that nothing plays by itself: once a
// frame Update measures how far the agent's node moved since the last frame and, while it moves,
// fades the forward animation in and advances it at the rate that matches the animated stride
// (the forward animation's "relativeNode" translation z) to the measured speed; when the agent
// stops it fades out and then rewinds and stops. The forward animation is applied with every
// part but node motion, so the walk cycle never moves the node.
//
// The path mover samples the forward animation at full weight to learn the walking speed
// (EnableQueryWalkForward brackets the sampling) and hears of every new forward animation through
// mForwardListeners.
//
// Every walk animator sits in msWalkAnimatorList in creation order. Main thread only.

#include "animation/Animation.h"
#include "core/containers/LinkedListBase.h"
#include "core/math/Quaternion.h"
#include "core/math/TRange.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/Callbacks.h"
#include "playback/PlaybackController.h"

#include <cstddef>
#include <cstdint>

class Agent;
class AnimationValueInterfaceBase;
class WalkAnimator;

// Walk animators belong to their agent's node.
inline void PtrModifyRefCount(WalkAnimator*, int) {}

class WalkAnimator : public ListNode<WalkAnimator, 0> {
public:
    // Priorities (the higher blends over the lower).
    static constexpr int kTalkPriority = 10000;
    static constexpr int kForwardPriority2 = -549;
    static constexpr int kEyePriority2 = -548;
    static constexpr int kIdlePriority = -1000;
    static constexpr int kFaceIdlePriority = -1001;
    static int kForwardPriority;  // -599 until UsePrioritiesVer2
    static int kEyePriority;      // -598 until UsePrioritiesVer2
    static uint32_t kWalkAnimatorFlags;

    static constexpr const char* kWalkBoxesName = "Walk Animator - Walk Boxes";
    static constexpr const char* kTurnDampen = "Turn Dampen";

    // On the engine heap, as the node's attachments are freed.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    WalkAnimator();
    ~WalkAnimator();
    WalkAnimator(const WalkAnimator&) = delete;
    WalkAnimator& operator=(const WalkAnimator&) = delete;

    static WalkAnimator* Find(Agent& agent);

    // --- the forward slot ---
    // Puts an animation in the forward slot (null: empties it): a looping controller of the
    // animation's length at kForwardPriority, not started, contribution 0, named `name`; the
    // animation applied on the agent with every part but node motion; the listeners told.
    void PlayForwardAnimation(Ptr<Animation> animation, const String& name);
    // Ends and drops the forward controller and forgets the forward animation.
    void ClearForwardSlot();
    Animation* GetForwardAnimation() const { return mpForwardAnimation.Get(); }

    // --- the update ---
    void Update(float dt);
    static void UpdateWalkAnimators(float dt);
    void Reset() { mbReset = true; }
    void EnableQueryWalkForward(bool on);
    Vector3 GetCurrentWalkVelocity();

    // Hiding stops the eye, idle and face-idle controllers (keeping them); showing plays them
    // again. The forward and talk slots are not touched.
    void SetHidden(bool hidden);

    static void UseCurrentPriorities();
    static void UsePrioritiesVer2();

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Callbacks<Ptr<Animation>> mForwardListeners;
    Ptr<Agent> mpAgent;
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpForwardController;
    AnimationValueInterfaceBase* mpForwardMotionValue = nullptr;
    bool mbReset = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbBlendAnimations = true;
    bool mbSavedActive = false;
    float mSavedContribution = 0.0f;
    bool mbUseForwardScaleMinClamp = false;
    float mForwardScaleMinClamp = 0.0f;
    float mWalkSpeedScale = 1.0f;
    float mTurnDampen = 12.5f;
    TRange<float> mIdleScaleRange;
    float mFadeInTime = 0.25f;
    float mFadeOutTime = 0.25f;
    float mIdleForceStart = 0.0f;

    static LinkedListBase<WalkAnimator, 0> msWalkAnimatorList;
};

ZQ_META_CLASS_NAME(WalkAnimator);
