#pragma once
// What the navigation camera needs of the animation system: its internal
// playback controller, its authored camera animation (an animation or a chore's agent instance)
// with the two values it reads from it, the application of its own two output values to its
// agent at priority -1000, and bringing a target agent's pose up to date. Each passes through a
// small interface here; NavCamServices makes them. The defaults mean "no animation system": no
// controller (its time is the camera's own record, it is never active), no authored animation
// (the "NavCam - Animation" key is not bound), nothing applied, no target pose to update. The
// view camera of a scene is asked here too; its default is Scene::GetViewCamera. Start-up installs
// the animation code's answers (NavCamAnimationServices.h).
// NavCamServices is a step table of this folder, which sits above everything it calls: each
// default calls the subsystem below once that is built; tests install fakes.
//
// The two output values are the navigation camera's own (NavCamPoseValue, NavCamFieldOfViewValue),
// listed in the camera's value list (the camera is an Animation): what the animation manager reads
// when it plays the camera on its agent.

#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/SingleValue.h"
#include "core/ServiceSeam.h"
#include "core/math/Transform.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

#include <cstdint>

class Agent;
class Camera;
class NavCam;
class PlaybackController;
class PropertySet;
class Scene;

// The internal playback controller: named "<agent> - Internal NavCam controller", priority -1000,
// length 1, looping, made stopped.
class NavCamController {
public:
    virtual ~NavCamController() = default;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    // Wraps a time outside 0..length (looping).
    virtual void SetTime(float time) = 0;
    virtual float GetTime() const = 0;
    virtual void SetLength(float length) = 0;
    virtual float GetContribution() const = 0;
    virtual bool IsActive() const = 0;
    // Runs the end and completion callbacks (the camera lets the controller go).
    virtual void DoPlaybackEndAndComplete() = 0;
    // The playback controller behind it, for playing the camera on its agent; null: none.
    virtual PlaybackController* GetPlaybackController() { return nullptr; }
};

// The authored "absoluteNode" value of class Transform: its value and additive parts combined
// at a time, evaluated with a contribution.
class NavCamTransformSource {
public:
    virtual ~NavCamTransformSource() = default;
    virtual Transform GetComputedValue(float time, float contribution) = 0;
};

// The authored "Field of View" value of class float at a time: its value, its contribution and
// its additive part.
class NavCamFloatSource {
public:
    virtual ~NavCamFloatSource() = default;
    virtual void Evaluate(float time, float& value, float& contribution, float& additive) = 0;
};

// The authored animation in use: an animation, or the chore agent instance of the camera's agent.
class NavCamAnimation {
public:
    virtual ~NavCamAnimation() = default;
    virtual String GetName() const = 0;
    virtual float GetLength() const = 0;
    // Animation::FindAnimatedValue of "absoluteNode" (Transform) and "Field of View" (float);
    // null when the animation has none.
    virtual NavCamTransformSource* FindAbsoluteNode() = 0;
    virtual NavCamFloatSource* FindFieldOfView() = 0;
};

// "absoluteNode": a single Transform value whose flags word carries 4 in its top byte. It is a
// member of its camera, listed in the camera's own value list as not owned.
class NavCamPoseValue : public SingleValue<Transform> {
public:
    static constexpr uint32_t kFlags = 4u << 24;
    NavCamPoseValue()
    {
        mName = Symbol("absoluteNode");
        mFlags = int32_t(kFlags | kAnimValue_NotOwned);
    }
};

// "Field of View": a float with its own stored contribution (flag 0x20), reported in place of
// the controller's. Listed like the pose.
class NavCamFieldOfViewValue : public AnimatedValueInterface<float> {
public:
    static constexpr uint32_t kFlags = 0x20;
    NavCamFieldOfViewValue()
    {
        mName = Symbol("Field of View");
        mFlags = int32_t(kFlags | kAnimValue_NotOwned);
    }
    // The value and its contribution.
    void GetValueAndContribution(float& value, float& contribution) const
    {
        value = mValue;
        contribution = mContribution;
    }
    // The additive form: value x contribution below a contribution of 0.99999 (else 0), and
    // contribution 0.
    void ComputeAdditive(float& additive, float& contribution) const
    {
        additive = mContribution < 0.99999f ? mValue * mContribution : 0.0f;
        contribution = 0.0f;
    }
    // Into a ComputedValue<float>: the additive form for an additive value, else the value with
    // its stored contribution; time and the caller's contribution play no part.
    void ComputeValue(void* pComputedValue, float, float) override
    {
        auto* out = static_cast<ComputedValue<float>*>(pComputedValue);
        if (TestFlag(kAnimValue_Additive))
            ComputeAdditive(out->mAdditiveValue, out->mContribution);
        else
            GetValueAndContribution(out->mValue, out->mContribution);
    }
    bool IsPoseValue() const override { return true; }

    float mValue = 0.0f;
    float mContribution = 0.0f;
};

class NavCamServices : public ServiceSeam<NavCamServices> {
public:
    virtual ~NavCamServices() = default;

    // Module set-up: the agent node's mover and animation manager, found or made.
    virtual void PrepareAgent(Agent&) {}
    // The internal controller of a camera bound to an agent; null: none. The camera owns it. The
    // default is a playback controller (NavCamPlayback.cpp).
    virtual NavCamController* CreateController(NavCam&, const String& name);
    // Binds "NavCam - Animation" (an animation or chore reference) of the agent's set to the
    // camera: a change locks and loads the reference, makes the chore agent instance when it is
    // a chore, and hands the result to NavCam::SetAnimation (null for an empty reference or a
    // chore without an agent of the camera's name). The binding is taken off with the camera's
    // other callbacks.
    virtual void BindAnimationKey(NavCam&, PropertySet&) {}
    // Lets go of what BindAnimationKey made for the camera (the chore agent instance, the lock).
    virtual void ReleaseAnimation(NavCam&) {}
    // AnimationManager::ApplyAnimation of the camera on its agent, on its controller, flags -1.
    virtual void ApplyAnimation(NavCam&, Agent&) {}
    // A target's animation manager updated at once (UpdateAnimation(1)) and its mover (Update(0)).
    virtual void UpdateTargetPose(Agent&) {}
    virtual Camera* GetViewCamera(Scene& scene);
};
