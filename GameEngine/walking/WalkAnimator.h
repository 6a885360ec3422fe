#pragma once
// The walk animator: the agent module that animates a character's body while it stands, walks
// and talks. On for an agent whose set has "module_walk_animator.prop" among its ancestors;
// object data of the agent's node under the empty symbol. It never moves the agent (the path
// mover and the mover do).
//
// Five slots, each set by a key of the agent's set (an animation or a chore), each on a looping
// controller of its own:
//
//   slot       key                           controller priority   time scale, start time
//   idle       "Walk Animation - Idle"        -1000                 the idle rule (below)
//   face idle  "Walk Animation - Idle Face"   -1001                 0.85 + 0.3 r, r x length
//   eyes       "Walk Animation - Eyes"        kEyePriority (bit 1)  0.85 + 0.3 r, r x length
//   talk       "Talking Idle" while "Talking" 10000                 0.85 + 0.3 r, r x length
//   forward    "Walk Animation - Forward"     kForwardPriority      driven by Update
//
// (r: a draw of Random::Unit; each use draws again.) Idle rule: with "Idle Force Start" negative
// and the two ends of "Idle Scale Range" apart, a random scale in the range and a random start;
// else scale 1 and the force start (0 when negative). The eye slot plays at -1000 until one of
// the priority calls (bit 1 of kWalkAnimatorFlags). A background slot set to the name it plays
// changes nothing; set while the agent is hidden it ends the old one and starts nothing until
// the agent is shown. A value naming nothing loadable empties the slot with a line
// ("WalkAnimation - Can't find idle animation '<name>' for agent <agent>'"), an empty one without.
// The talk slot fades in when "Talking" turns true, cross-fades when "Talking Idle" changes while
// talking and fades out when "Talking" turns false, over the preference "Talking Idle Transition
// Time" (0.1 s by default).
//
// Companions: "Shadow Properties" makes the transient agent "<agent>_shadow" at "Shadow Offset"
// (0, 0.001, 0) under the agent's node, "Eye Look-At Properties" the agent "obj_lookAt<agent>" at
// "Eye Look-At Position"; neither is touched once it exists. "Look-at Target Node Position" places
// the skeleton's additional node named by "Look-at Target Node Name" ("LookHere").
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

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "core/containers/LinkedListBase.h"
#include "core/containers/Set.h"
#include "core/math/Quaternion.h"
#include "core/math/TRange.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/Callbacks.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"
#include "walking/WalkBoxes.h"

#include <cstddef>
#include <cstdint>

class Agent;
class AnimationValueInterfaceBase;
class Chore;
class ChoreInst;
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

    static constexpr const char* kEyeAnimKeyName = "Walk Animation - Eyes";
    static constexpr const char* kIdleKeyName = "Walk Animation - Idle";
    static constexpr const char* kFaceIdleKeyName = "Walk Animation - Idle Face";
    static constexpr const char* kForwardKeyName = "Walk Animation - Forward";
    static constexpr const char* kBlendAnimsKeyName = "Walk Animation - Blend Animations";
    static constexpr const char* kFadeInTimeKeyName = "Walk Animation - Fade In Time";
    static constexpr const char* kFadeOutTimeKeyName = "Walk Animation - Fade Out Time";
    static constexpr const char* kAnimationSet = "Walk Animation - Animation Set";
    static constexpr const char* kLookAtNodeKeyName = "Look-at Target Node Name";
    static constexpr const char* kLookAtNodePositionKeyName = "Look-at Target Node Position";
    static constexpr const char* kWalkBoxesName = "Walk Animator - Walk Boxes";
    static constexpr const char* kShadowProps = "Shadow Properties";
    static constexpr const char* kTurnDampen = "Turn Dampen";
    static constexpr const char* kIdleScaleRange = "Idle Scale Range";
    static constexpr const char* kIdleForceStart = "Idle Force Start";
    static constexpr const char* kTalkingKeyName = "Talking";
    static constexpr const char* kTalkAnimKeyName = "Talking Idle";
    static constexpr const char* kEyeLookAtProps = "Eye Look-At Properties";
    static constexpr const char* kEyeLookAtPosition = "Eye Look-At Position";
    static constexpr const char* kUseForwardScaleMinClamp = "Use Forward Scale Min Clamp";
    static constexpr const char* kForwardScaleMinClamp = "Forward Scale Min Clamp";
    static constexpr const char* kWalkSpeedScale = "Walk Speed Scale";
    static constexpr const char* kShadowOffset = "Shadow Offset";
    static constexpr const char* kTalkingIdleTransitionTime = "Talking Idle Transition Time";

    // On the engine heap, as the node's attachments are freed.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    WalkAnimator();
    ~WalkAnimator();
    WalkAnimator(const WalkAnimator&) = delete;
    WalkAnimator& operator=(const WalkAnimator&) = delete;

    static WalkAnimator* Find(Agent& agent);
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);

    // Binds to the agent's keys (null: unbinds) and takes their current values at once.
    void SetAgent(Ptr<Agent> agent);

    // --- the key handlers ---
    void SetIdleAnimation(const AnimOrChore& value);
    void SetFaceIdleAnimation(const AnimOrChore& value);
    void SetEyeAnimation(const AnimOrChore& value);
    void SetForwardAnimation(const AnimOrChore& value);
    void SetTalkAnimation(const AnimOrChore& value);
    void SetTalking(const bool& talking);
    void SetBlendAnimations(const bool& on) { mbBlendAnimations = on; }
    void SetFadeInTime(const float& time) { mFadeInTime = time; }
    void SetFadeOutTime(const float& time) { mFadeOutTime = time; }
    void SetWalkSpeedScale(const float& scale) { mWalkSpeedScale = scale; }
    void SetTurnDampen(const float& rate) { mTurnDampen = rate; }
    void SetIdleScaleRange(const TRange<float>& range) { mIdleScaleRange = range; }
    void SetIdleForceStart(const float& start) { mIdleForceStart = start; }
    void SetUseForwardScaleMinClamp(const bool& on) { mbUseForwardScaleMinClamp = on; }
    void SetForwardScaleMinClamp(const float& clamp) { mForwardScaleMinClamp = clamp; }
    void SetWalkBoxes(const Handle<WalkBoxes>& boxes) { mhWalkBoxes = boxes; }
    void SetAnimationSet(const Set<String>& sets);
    void SetShadow(const Handle<PropertySet>& props);
    void SetEyeLookAt(const Handle<PropertySet>& props);
    void SetLookAtNodePosition(const Vector3& position);

    Ptr<Agent> GetShadowAgent() const;
    // Ends every slot (eye, idle, face idle, forward, talk).
    void KillAnimations();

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

    AnimOrChore mIdleRef;
    AnimOrChore mFaceIdleRef;
    AnimOrChore mForwardRef;
    AnimOrChore mEyeRef;
    AnimOrChore mTalkRef;
    HandleLock<WalkBoxes> mhWalkBoxes;

    static LinkedListBase<WalkAnimator, 0> msWalkAnimatorList;

private:
    enum Slot { eSlotIdle, eSlotFaceIdle, eSlotEye, eSlotTalk };
    void StartBackgroundSlot(Slot slot, const AnimOrChore& value);
    // Plays the reference's animation (or chore) under the controller on the agent.
    void ApplySlot(const AnimOrChore& value, Ptr<PlaybackController>& controller, int chorePriority, int partMask);
    // A chore in a slot: its instance on the controller, with "default" meaning this agent.
    ChoreInst* PlaySlotChore(Chore& chore, Ptr<PlaybackController>& controller, int priority);
    void PlayForwardChore(Chore& chore, const String& name, float length);
    void PlayTalkAnimation(const AnimOrChore& value);
    float TalkTransitionTime() const;
    bool IsHidden() const;
};

ZQ_META_CLASS_NAME(WalkAnimator);
