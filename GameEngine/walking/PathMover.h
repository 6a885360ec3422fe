#pragma once
// PathMover: walks one agent along a WalkPath found on its walk boxes. It is an Animation of one
// value, "absoluteNode" (kind 4, routed by the animation manager to the agent's Mover), and a
// Periodic: each frame it advances the distance walked, at the speed of the walk animator's
// forward animation ("relativeNode" translation z, sampled on a private looping clock, times the
// path mover controller's time scale, times mScale), and writes the point at that distance with
// a rotation turned towards the horizontal walking direction (turn dampen x the unscaled frame
// time, at most a full turn). The mover applies the value at its next update, so the node shows
// a frame's step in the following frame.
//
// A walk plays under the path mover controller that PathToPos returns: looping over length 1 so
// its time never ends the walk. The walk ends one step after the distance reaches the path's
// length or mMaxDistanceToTravel, on SetPath(null), or at the next PathToPos; each ends and
// completes the controller, which wakes waiting scripts and takes the value off the mover. Every
// walk adds its distance to the agent's "Distance Traveled" key (agents with a path-to module).
//
// One per agent, object data of the agent's node under the empty symbol, made on first use.
// Main thread only.

#include "animated_values/SingleValue.h"
#include "animation/Animation.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/thread/Periodic.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "playback/PlaybackController.h"

#include <cstddef>

class Agent;
class PathMover;
class PathTo;
class WalkAnimator;
class WalkPath;

// Path movers belong to their agent's node.
inline void PtrModifyRefCount(PathMover*, int) {}

class PathMover : public Animation, public Periodic {
public:
    // On the engine heap, as the node's attachments are freed.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    PathMover();
    ~PathMover() override;
    PathMover(const PathMover&) = delete;
    PathMover& operator=(const PathMover&) = delete;

    const MetaClassDescription* GetMetaClassDescription() const override;
    void* GetMetaClassObjPointer() const override { return const_cast<PathMover*>(this); }

    // The agent's path mover, made and bound when missing and `create` is set.
    static PathMover* GetPathMover(Agent& agent, bool create);

    void SetAgent(Ptr<Agent> agent);
    // Starts walking to the target; the path mover controller, or null when no walk started.
    Ptr<PlaybackController> PathToPos(const Vector3& target);
    // Replaces the path (taking it over); null ends the walk.
    void SetPath(WalkPath* path);
    void SetForwardAnimation(Ptr<Animation> animation);
    bool IsPathing() const { return mpController && mpController->IsActive(); }
    void ComputeCurrentPosAndQuat();
    void PeriodicCall() override;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    WalkPath* mpPath = nullptr;
    WalkAnimator* mpWalkAnimator = nullptr;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpController;
    PathTo* mpPathTo = nullptr;
    bool mbRun = false;
    float mScale = 1.0f;
    float mSpeed = 5.0f;
    float mDistanceAlongPath = 0.0f;
    float mMaxDistanceToTravel = 100000.0f;
    Quaternion mTargetQuat;
    SingleValue<Transform>* mpAbsoluteNodeValue = nullptr;
    Ptr<PlaybackController> mpForwardVelocityController;
    AnimationValueInterfaceBase* mpRelativeNodeValue = nullptr;

private:
    void ReleaseForwardVelocityController(bool end);
};

ZQ_META_CLASS_NAME(PathMover);
