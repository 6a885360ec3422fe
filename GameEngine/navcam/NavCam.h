#pragma once
// The navigation-camera agent module: moves a camera agent by itself, following a target agent,
// orbiting it, tracking it along an authored camera animation or holding an authored pose, with
// smoothing, a dead zone and settling. An agent gets one when its property set has both
// "module_nav_cam.prop" and "module_camera.prop" among its parents.
//
// The camera never writes its agent's node: it is an Animation of two values, the pose
// "absoluteNode" and the "Field of View" (its own members, listed as not owned), that the agent's
// animation manager plays on an internal controller of priority -1000, so animations of higher
// priority (chores) win over it. The node is used only to work out look rotations, and put back.
// The animation system's steps pass through NavCamSeams.h.
//
// Once a frame UpdateNavCams runs PeriodicCall on every navigation camera: a camera whose agent's
// camera is not its scene's view camera rests (unless "NavCam - Always Active"); otherwise it
// resolves its target and takes one Update step:
//   - the target point T is the target offset in the target node's space (the world origin
//     without a target);
//   - the step fires when a reset is pending or T's viewport position leaves the inner dead zone
//     (the trigger margins of each side, 25% by default); otherwise a camera that has settled
//     stays put;
//   - the position goal comes from the mode (home, orbit, authored pose, scene start, conversation
//     line), the look from T or the authored rotation;
//   - position, rotation and field of view move toward their goals by min(1, average frame time x
//     scene time scale x dampen), unless a reset is pending with reset-on-activate (a jump), and
//     the camera keeps moving until all three have settled (0.1 units, 1.5 degrees, 0.6 degrees
//     of field of view by default). In the orbit mode the position follows the orbit exactly.
// A scene time scale of 0 or less freezes its cameras. Main thread only.

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "core/containers/DCArray.h"
#include "core/containers/LinkedListBase.h"
#include "core/math/Polar.h"
#include "core/math/Vector.h"
#include "core/memory/GPool.h"
#include "core/memory/ObjOwner.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "navcam/NavCamSeams.h"
#include "resources/cache/Handle.h"

class Agent;
class Camera;
class NavCam;
class PropertySet;

void PtrModifyRefCount(Agent*, int);
// Navigation cameras belong to their agent's node; holders count nothing.
inline void PtrModifyRefCount(NavCam*, int) {}

class NavCam : public Animation, public ListNode<NavCam, 0>, public ObjOwner {
public:
    ZQ_DECLARE_CLASS_GPOOL(NavCam)

    // The mode as stored in property sets: "mVal" with the names below.
    class EnumMode : public EnumBase {
    public:
        EnumMode() : mVal(eLookAt) {}
        EnumMode(int value) : mVal(value) {}

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        // From an int copies the number; anything else goes to the generic conversion.
        static MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                      void*);
        // The mode whose name is exactly the text; none fails with a console line.
        static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                     void*);
        // The mode's name; a number that names no mode fails with a console line.
        static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                   void*);

        int mVal;
    };

    enum Mode {
        eNone = 1,
        eLookAt = 2,
        eOrbit = 3,
        eAnimation_Track = 4,
        eAnimation_Time = 5,
        eAnimation_Pos_ProceduralLookAt = 6,
        eScenePosition = 7,
        eDynamicConversationCamera = 8,
    };

    // mOrbitFlags
    enum : uint32_t { eOrbitMinKnown = 0x1, eOrbitMaxKnown = 0x2, eOrbitOffsetApplied = 0x4 };

    static constexpr const char* kModeKey = "NavCam - Mode";
    static constexpr const char* kHomePositionKey = "NavCam - Home Position";
    static constexpr const char* kHorizontalTriggerKey = "NavCam - Trigger Horizontal Percentage";
    static constexpr const char* kVerticalTriggerKey = "NavCam - Trigger Vertical Percentage";
    static constexpr const char* kTargetAgentKey = "NavCam - Target Agent";
    static constexpr const char* kTargetAgentNodeKey = "NavCam - Target Agent Node";
    static constexpr const char* kTargetOffsetKey = "NavCam - Target Offset";
    static constexpr const char* kAnimationKey = "NavCam - Animation";
    static constexpr const char* kAnimationTimeKey = "NavCam - Animation Time";
    static constexpr const char* kDampenKey = "NavCam - Dampen";
    static constexpr const char* kInterestingAgentsKey = "NavCam - Interesting Agents";
    static constexpr const char* kResetOnActivateKey = "NavCam - Reset on Activate";
    static constexpr const char* kOrbitRelativeKey = "NavCam - Orbit Relative";
    static constexpr const char* kConversationAgentKey = "NavCam - Dynamic Conversation Reference Agent";
    static constexpr const char* kConversationDistanceKey = "NavCam - Dynamic Conversation Distance";
    static constexpr const char* kAlwaysActiveKey = "NavCam - Always Active";
    static constexpr const char* kOrbitOffsetKey = "NavCam - Orbit Offset";
    static constexpr const char* kOrbitMinKey = "NavCam - Orbit Min";
    static constexpr const char* kOrbitMaxKey = "NavCam - Orbit Max";

    // At the tail of the list, with its two output values in its value list.
    NavCam();
    // Forgets its target and authored animation, unbinds from its agent and leaves the list.
    ~NavCam() override;
    NavCam(const NavCam&) = delete;
    NavCam& operator=(const NavCam&) = delete;

    // The module set-up: only when both "module_nav_cam.prop" and "module_camera.prop" are
    // among the agent's parents.
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    // Binds the camera to an agent (null: unbinds): the internal controller, the keys (called
    // once), and its application on the agent.
    void SetAgent(Ptr<Agent> agent);

    static void UpdateNavCams();
    void PeriodicCall();
    void Update();
    // Sets the pending reset; with true also takes one update step at once.
    void Settle(bool settle);
    // Every camera jumps at its next update; the render device waits a frame.
    static void ResetNavCams();
    // The time of the authored animation whose pose best frames the world point (0 without a
    // live target or an animation).
    float GetTrackTime(const Vector3& target);
    // The authored animation in use (null: none). The caller keeps it alive while it is set.
    void SetAnimation(NavCamAnimation* animation);

    // --- key setters ---
    void SetMode(EnumMode mode) { mMode = mode; }
    void SetHomePosition(Vector3 position) { mHomePos = position; }
    void SetHorizontalTriggerPercentage(float value) { mHorizontalTriggerPercentage = value; }
    void SetVerticalTriggerPercentage(float value) { mVerticalTriggerPercentage = value; }
    void SetTargetAgent(String name);
    void SetTargetAgentNode(String name);
    void SetTargetOffset(Vector3 offset) { mTargetOffset = offset; }
    void SetAnimationTime(float time);
    void SetDampenValue(float value) { mDampenValue = value; }
    void SetInterestingAgents(const DCArray<String>& names);
    void SetResetOnActivate(bool reset);
    void SetOrbitRelative(bool relative) { mbOrbitRelative = relative; }
    void SetDynamicConversationReferenceAgent(String name) { mDynamicConversationAgent = name; }
    void SetDynamicConversationDistance(float distance) { mDynamicConversationDistance = distance; }
    void SetAlwaysActive(bool always) { mbAlwaysActive = always; }
    // With both limits known: the orbit position, clamped to them; before: kept for later.
    void SetOrbitOffset(Polar offset);
    void SetOrbitMin(Polar limit);
    void SetOrbitMax(Polar limit);

    // The internal controller's time (the camera's own record without a controller).
    float GetControllerTime() const;
    NavCamController* GetController() const { return mpController; }
    Agent* GetTarget() const { return mpTarget.Get(); }

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<NavCam*>(this); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    EnumMode mMode;
    Vector3 mHomePos;
    bool mbTargetResolved;
    String mTargetAgentName;
    String mTargetNodeName;
    WeakPtr<Agent> mpTarget;
    Vector3 mTargetOffset;
    Camera* mpCamera;
    NavCamController* mpController;
    NavCamPoseValue mAbsoluteNodeValue;
    NavCamFieldOfViewValue mFieldOfViewValue;
    DCArray<String> mInterestingAgents;
    bool mbAlwaysActive;
    bool mbResetOnActivate;
    bool mbResetPending;
    bool mbMoving;
    AnimOrChore mhNavCamAnim;  // the authored animation as a reference (described; the key drives it)
    NavCamAnimation* mpNavCamAnimation;
    float mAnimationTime;
    NavCamTransformSource* mpAnimAbsoluteNode;
    NavCamFloatSource* mpAnimFieldOfView;
    float mHorizontalTriggerPercentage;
    float mVerticalTriggerPercentage;
    float mDampenValue;
    float mMinMoveAmount;
    float mMinRotateAmount;
    Polar mOrbitPos;
    Polar mOrbitMax;
    Polar mOrbitMin;
    bool mbOrbitRelative;
    String mDynamicConversationAgent;
    float mDynamicConversationDistance;
    uint32_t mOrbitFlags;
    Polar mPendingOrbitOffset;

    static LinkedListBase<NavCam, 0> smNavCamList;

private:
    void PlayController();
    void StopController();
    void SetControllerTime(float time);
    void ReleaseController();
    // The orbit position around the live target.
    Vector3 OrbitPosition(Agent& target) const;

    // Without a controller, the time last given to it.
    float mControllerTime;
};

ZQ_META_CLASS_NAME(NavCam);
ZQ_META_CLASS_NAME_AS(NavCam::EnumMode, "NavCam::EnumMode");
