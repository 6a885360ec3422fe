#pragma once
// Ballistic moves: scripts throw an agent along p(t) = p0 + v0 t + a t^2 / 2 from where its node
// stands (its local translation), optionally bouncing on the ground (y = 0 of the node's parent
// space) with a share of the vertical speed kept at each bounce, until a time has passed
// (condition 0) or a step moves it by at most 0.01 (condition 1); then the done callbacks are
// called with the agent's name. Bounces that come less than 0.1 s apart keep their full speed
// from then on. Time runs with the game clock and the agent's scene time scale.
//
// One State per moving agent (object data of its node under the empty symbol, a Periodic); the
// Manager (a Periodic made at start-up) removes finished moves, so a finished move calls the done
// callbacks once. A new move of an agent replaces its old one without a callback.
//
// A move given a time or speed of 0 or less (or one that is not a number) puts the agent at the
// target in its first step and reports it done there. A time move that ends after a bounce stops
// at the local time matching its duration.
//
// Distances and velocities toward a target are worked out in double, so far targets stay in
// reach. A move whose target, velocity, acceleration or (for a time move) place at its end is no
// finite float starts nothing and leaves the agent's current move alone, with a line; a move that
// flies past the range of a float later ends where its last step left it, with a line.
//
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/math/Plane.h"
#include "core/math/Vector.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "core/thread/Periodic.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/Callbacks.h"

#include <cstddef>

class Agent;

namespace Physics {

enum TCond : int { eCondTime = 0, eCondStopped = 1 };

struct TParam {
    float mParams[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class State : public Periodic {
public:
    // On the engine heap, as the node's attachments are freed.
    static void* operator new(size_t size);
    static void operator delete(void* p);

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // Leaves the list of moving agents when the agent's node lets it go first.
    ~State() override;

    void PeriodicCall() override;
    void UpdatePosition(float t);
    void CalculateTimeToNextRebound(bool atRebound);

    static void InternalGetMetaClassDescription(MetaClassDescription*) {}

    Ptr<Agent> mpAgent;
    Vector3 mStartPos;
    Vector3 mPos;
    Vector3 mVelocity;
    Vector3 mAcceleration;
    int mCondition = 0;
    float mReboundFactor = 0.0f;
    float mDuration = 0.0f;
    float mLastTime = 0.0f;
    float mElapsed = 0.0f;
    float mTimeToRebound = 0.0f;
    float mLocalTime = 0.0f;
    bool mbApplyToNode = false;
    bool mbRebound = false;
    bool mbDone = false;
    // Set for a move of no time: the first step puts the agent at mTarget and ends.
    bool mbArriveAtOnce = false;
    Vector3 mTarget;
};

class Manager : public Periodic {
public:
    void PeriodicCall() override;
};

extern DCArray<Ptr<Agent>> msAgents;
extern Callbacks<String> msAgentDoneCallback;
extern Manager* msManager;
extern float msDefReboundAbsorb;

// Makes the manager (start-up); Shutdown stops every move without callbacks and deletes it.
void Initialize();
void Shutdown();

State* GetState(Agent& agent);

void MoveAgent(Ptr<Agent> agent, const Vector3& velocity, const Vector3& acceleration, bool applyToNode,
               TCond condition, TParam param, const Plane* reboundPlane, float reboundFactor);
void MoveAgentToByTime(Ptr<Agent> agent, const Vector3& target, float time, bool applyToNode, bool gravity);
void MoveAgentToBySpeed(Ptr<Agent> agent, const Vector3& target, float speed, bool applyToNode, bool gravity);
void MoveAgentThroughByTime(Ptr<Agent> agent, const Vector3& target, float time, bool applyToNode, bool gravity,
                            TCond condition, TParam param, const Plane* reboundPlane, float reboundFactor);
void MoveAgentThroughBySpeed(Ptr<Agent> agent, const Vector3& target, float speed, bool applyToNode, bool gravity,
                             TCond condition, TParam param, const Plane* reboundPlane, float reboundFactor);
void StopMovingAgent(Ptr<Agent> agent, bool notify, bool unused = false);
void StopAllMovingAgents(bool notify);
const Vector3& GetMovingAgentPos(Ptr<Agent> agent);

}  // namespace Physics

ZQ_META_CLASS_NAME_AS(Physics::State, "Physics::State");
