/*
 * Runs the ballistic moves. Each Move entry point checks its numbers, ends the agent's previous
 * move silently, and then puts a fresh State on the node and the agent in msAgents. On each
 * periodic call a State advances its clocks by the scaled frame time, handles a bounce when its
 * countdown runs out, evaluates the parabola, writes the node, and calls the done callbacks once
 * it is done. The Manager then drops finished agents from the list and destroys their State. The
 * list and the node's State are kept in step by State's destructor and the stop functions, which
 * check the list again after any callback.
 */
#include "walking/Physics.h"

#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/memory/MacHeap.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <cmath>

namespace Physics {

DCArray<Ptr<Agent>> msAgents;
Callbacks<String> msAgentDoneCallback;
Manager* msManager = nullptr;
float msDefReboundAbsorb = 0.5f;

namespace {

const Vector3 kZero(0.0f, 0.0f, 0.0f);
const float kGravity = -9.8f;

// This is a linear search that returns the first match, or -1. A null agent matches a null entry.
int FindAgent(const Agent* agent)
{
    for (int i = 0; i < msAgents.mSize; ++i) {
        if (msAgents[i].Get() == agent)
            return i;
    }
    return -1;
}

// Destroying the object data deletes the State. If the agent is still listed, the State's
// destructor also removes it from msAgents.
void DestroyState(Agent& agent)
{
    if (Node* node = agent.GetNode())
        node->DestroyObjData<State>(Symbol::EmptySymbol);
}

void NotifyDone(Agent& agent)
{
    const String name = agent.GetName();
    msAgentDoneCallback(name);
}

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A move whose velocity, or whose place at its end, lies past the range of a float would put
// infinities (and from them NaNs) into the agent's node: it starts nothing, with a line.
void Refuse(Agent& agent, const char* what)
{
    ConsoleBase::Log(0) << "Physics: the move of agent \"" << agent.GetName() << "\" is refused: its " << what
                        << " is not a finite number\n";
}

// Where a move that bounces on nothing stands after `time`, in double and then as floats.
Vector3 PlaceAfter(const Vector3& start, const Vector3& velocity, const Vector3& acceleration, double time)
{
    // Worked in double because time is a double. For example, p = 0, v = 2, a = -9.8 and time = 1
    // give 0 + 2 - 4.9 = -2.9.
    const auto at = [time](float p, float v, float a) { return float(p + v * time + a * time * time * 0.5); };
    return Vector3(at(start.x, velocity.x, acceleration.x), at(start.y, velocity.y, acceleration.y),
                   at(start.z, velocity.z, acceleration.z));
}

// The way from `from` to `to` and its length, in double: the square of a distance past about
// 1.8e19 is no float.
struct Offset {
    double d[3];
    double length;
};

Offset OffsetTo(const Vector3& from, const Vector3& to)
{
    // From (0, 0, 0) to (3, 4, 0) this gives d = (3, 4, 0) and a length of 5.
    Offset offset{{double(to.x) - from.x, double(to.y) - from.y, double(to.z) - from.z}, 0.0};
    offset.length = std::sqrt(offset.d[0] * offset.d[0] + offset.d[1] * offset.d[1] + offset.d[2] * offset.d[2]);
    return offset;
}

// Steps 1 to 3 of every move: the old move ends silently, a fresh state stands where the node is.
State* Start(Agent& agent, bool applyToNode)
{
    // Stopping without notify destroys the old State and unlists the agent. A replaced move
    // therefore calls no done callbacks, and the agent is listed once.
    StopMovingAgent(&agent, false);
    Node* node = agent.GetNode();
    // Without a node the old move has still been ended, and nothing starts.
    if (!node)
        return nullptr;
    State* state = node->AddObjData(new State(), Symbol::EmptySymbol);
    msAgents.Push_Back(Ptr<Agent>(&agent));
    state->mpAgent = &agent;
    state->mStartPos = state->mPos = node->mLocal.mTrans;
    // Starting the clock now means the first step's dt counts only the time since the move began.
    state->mLastTime = Metrics::mTotalTime;
    state->mElapsed = 0.0f;
    state->mbDone = false;
    state->mbApplyToNode = applyToNode;
    return state;
}

// The common part of the time moves aimed at a target; null when the agent is there already or
// the move is refused. The velocity is worked out in double from the unit direction.
State* StartTowards(Agent& agent, const Vector3& target, float time, bool applyToNode, bool gravity)
{
    Node* node = agent.GetNode();
    if (!node)
        return nullptr;
    const Offset offset = OffsetTo(node->mLocal.mTrans, target);
    const double* d = offset.d;
    const double length = offset.length;
    // A target closer than 1e-4 ends the current move silently and starts nothing, so no done
    // callback is called.
    if (length * length < 1e-8) {
        StopMovingAgent(&agent, false);
        return nullptr;
    }
    // True for a time of 0 or less, NaN (every comparison with NaN is false) or infinity.
    const bool atOnce = !(time > 0.0f) || !std::isfinite(time);
    Vector3 velocity = kZero;
    if (!atOnce) {
        // Direction times speed is simply d / time, so for a time of 2 toward (10, 0, 0) the
        // velocity is (5, 0, 0).
        const double speed = length / time;
        velocity = Vector3(float(d[0] / length * speed), float(d[1] / length * speed), float(d[2] / length * speed));
        if (gravity)
            velocity.y = float(d[1] / time + 4.9 * time);
    }
    // Checked after the conversion to float: a long way over a tiny time can overflow the float
    // velocity even though the double stayed finite.
    if (!Finite(target) || !Finite(velocity)) {
        Refuse(agent, Finite(target) ? "velocity" : "target");
        return nullptr;
    }
    State* state = Start(agent, applyToNode);
    if (!state)
        return nullptr;
    state->mDuration = time;
    state->mAcceleration = gravity ? Vector3(0.0f, kGravity, 0.0f) : kZero;
    if (atOnce) {
        // No time to fly: the first step lands on the target.
        state->mbArriveAtOnce = true;
        state->mTarget = target;
        state->mDuration = 0.0f;
        state->mVelocity = kZero;
        return state;
    }
    state->mVelocity = velocity;
    return state;
}

}  // namespace

void* State::operator new(size_t size) { return MacHeap::Alloc(int(size)); }

void State::operator delete(void* p) { MacHeap::Free(p); }

State::~State()
{
    // Runs when the node frees the State before the stop functions do. It unlists the agent's
    // first entry so that the list never names an agent without a State.
    const int index = FindAgent(mpAgent.Get());
    if (index >= 0)
        msAgents.Remove(index);
    mpAgent = nullptr;
}

// The parabola is measured from mStartPos, which CalculateTimeToNextRebound moves to the bounce
// point at each bounce, with t being the local time since that point.
void State::UpdatePosition(float t) { mPos = mStartPos + mVelocity * t + mAcceleration * (t * t * 0.5f); }

// Finds the next time y reaches 0 by solving h t^2 + b t + y0 = 0. For example, v_y = 0, a_y =
// -9.8 and y0 = 4.9 give the roots -1 and 1, so tau = 1.
void State::CalculateTimeToNextRebound(bool atRebound)
{
    if (!mbRebound) {
        mTimeToRebound = -1.0f;
        mLocalTime = 0.0f;
        return;
    }
    const float oldTimeToRebound = mTimeToRebound;
    if (atRebound) {
        // mTimeToRebound is 0 or less here, so tb is the exact crossing time. The new parabola
        // starts there, with x and z speeds advanced and the vertical speed reversed and scaled by
        // the factor.
        const float tb = mLocalTime + mTimeToRebound;
        UpdatePosition(tb);
        mStartPos = mPos;
        mVelocity.x += mAcceleration.x * tb;
        mVelocity.z += mAcceleration.z * tb;
        mVelocity.y = -(mVelocity.y + mAcceleration.y * tb) * mReboundFactor;
    }
    const float b = mVelocity.y;
    const float h = mAcceleration.y * 0.5f;
    // A negative discriminant, meaning the path never reaches y = 0, yields NaN roots. These fail
    // both tests below and turn bouncing off.
    const float s = std::sqrt(b * b - 4.0f * h * mStartPos.y);
    const float r1 = (s - b) / (2.0f * h);
    const float r2 = (-b - s) / (2.0f * h);
    // The bound of 1e-6 skips the root at about t = 0 that appears right after a bounce, when
    // mStartPos.y is about 0, so the later root is the next bounce.
    const bool use1 = r1 > 1e-6f;
    const bool use2 = r2 > 1e-6f;
    if (!use1 && !use2) {
        mbRebound = false;
        return;
    }
    const float tau = use1 && use2 ? std::min(r1, r2) : (use1 ? r1 : r2);
    if (atRebound) {
        // The new local time is the overshoot past the bounce. The next bounce is then tau minus
        // that overshoot away.
        mLocalTime = -oldTimeToRebound;
        mTimeToRebound = tau - mLocalTime;
    } else {
        mLocalTime = 0.0f;
        mTimeToRebound = tau;
    }
    if (tau < 0.1f)
        mReboundFactor = 1.0f;
}

void State::PeriodicCall()
{
    if (!mpAgent)
        return;
    const float now = Metrics::mTotalTime;
    const Vector3 prev = mPos;
    Scene* scene = mpAgent->GetScene();
    // dt is the elapsed game time times the scene's time scale, or times 1 when there is no scene.
    const float dt = (now - mLastTime) * (scene ? scene->mTimeScale : 1.0f);
    mElapsed += dt;
    mLocalTime += dt;
    mTimeToRebound -= dt;
    // Every motion term is zeroed, so any further calls before the Manager removes the State keep
    // the agent on the target.
    if (mbArriveAtOnce) {
        mStartPos = mPos = mTarget;
        mVelocity = mAcceleration = kZero;
        mLocalTime = 0.0f;
        mbRebound = false;
        mbDone = true;
    } else if (mCondition == eCondTime && mElapsed >= mDuration) {
        // The local time restarts at each bounce: take back only the overshoot past the duration.
        const float over = mElapsed - mDuration;
        // For a duration of 2 and an elapsed time going from 1.95 to 2.05, over is 0.05 and both
        // clocks are pulled back by 0.05.
        mElapsed = mDuration;
        mLocalTime -= over;
        mTimeToRebound += over;
        mbDone = true;
    }
    // The bounce is handled before the position is evaluated, so this step already uses the new
    // parabola. At most one bounce is handled per step.
    if (mbRebound && mTimeToRebound <= 0.0f)
        CalculateTimeToNextRebound(true);
    UpdatePosition(mLocalTime);
    if (!Finite(mPos)) {
        // Flown past the range of a float: the move ends where the last step left it.
        ConsoleBase::Log(0) << "Physics: the move of agent \"" << mpAgent->GetName()
                            << "\" has left the range of numbers; it ends where it was\n";
        mPos = prev;
        mbDone = true;
    }
    if (mbApplyToNode) {
        if (Node* node = mpAgent->GetNode()) {
            node->mLocal.mTrans = mPos;
            node->Invalidate();
        }
    }
    // The distance is measured per step, so how far a step moves depends on the frame time.
    if (mCondition == eCondStopped && (prev - mPos).Length() <= 0.01f)
        mbDone = true;
    mLastTime = now;
    if (mbDone)
        NotifyDone(*mpAgent);
}

void Manager::PeriodicCall()
{
    // Walks backwards so that Remove(i) shifts only entries already visited.
    for (int i = msAgents.mSize - 1; i >= 0; --i) {
        // Destroying a State can unlist a further entry of the same agent, so the index is checked
        // against the current size.
        if (i >= msAgents.mSize)
            continue;
        Ptr<Agent> agent = msAgents[i];
        // Null agents and agents without a State are dropped as well as finished ones.
        State* state = agent ? GetState(*agent) : nullptr;
        if (state && !state->mbDone)
            continue;
        msAgents.Remove(i);
        if (state)
            DestroyState(*agent);
    }
}

void Initialize()
{
    if (!msManager)
        msManager = new Manager();
}

void Shutdown()
{
    // Moves are stopped without callbacks before the manager goes, and the callbacks are then
    // cleared.
    StopAllMovingAgents(false);
    delete msManager;
    msManager = nullptr;
    msAgentDoneCallback.Clear();
}

State* GetState(Agent& agent)
{
    Node* node = agent.GetNode();
    return node ? node->GetObjData<State>(Symbol::EmptySymbol, false) : nullptr;
}

void MoveAgent(Ptr<Agent> agent, const Vector3& velocity, const Vector3& acceleration, bool applyToNode,
               TCond condition, TParam param, const Plane* reboundPlane, float reboundFactor)
{
    if (!agent)
        return;
    // The velocity is checked first and then the acceleration. The first one that is not finite is
    // named in the line.
    const char* fault = !Finite(velocity) ? "velocity" : !Finite(acceleration) ? "acceleration" : nullptr;
    // A time move ends at a place known now (bouncing changes only its height).
    const float duration = param.mParams[0];
    // Only a time move with a finite duration has a known end, so stopped moves are not checked
    // here.
    if (!fault && condition == eCondTime && std::isfinite(duration) && agent->GetNode()) {
        Vector3 end = PlaceAfter(agent->GetNode()->mLocal.mTrans, velocity, acceleration, duration);
        // A bouncing move keeps its height near the ground, so only x and z of the end are
        // checked.
        if (reboundPlane)
            end.y = 0.0f;
        if (!Finite(end))
            fault = "place at the end";
    }
    if (fault) {
        Refuse(*agent, fault);
        return;
    }
    State* state = Start(*agent, applyToNode);
    if (!state)
        return;
    state->mDuration = condition == eCondTime ? param.mParams[0] : 0.0f;
    state->mCondition = condition;
    state->mAcceleration = acceleration;
    state->mVelocity = velocity;
    state->mbRebound = reboundPlane != nullptr;
    state->mReboundFactor = reboundFactor;
    // Without a rebound plane this sets the countdown to -1 and the local time to 0.
    state->CalculateTimeToNextRebound(false);
}

void MoveAgentToByTime(Ptr<Agent> agent, const Vector3& target, float time, bool applyToNode, bool gravity)
{
    if (!agent)
        return;
    State* state = StartTowards(*agent, target, time, applyToNode, gravity);
    if (!state)
        return;
    // To moves never bounce.
    state->mCondition = eCondTime;
    state->mbRebound = false;
    state->mReboundFactor = 0.0f;
    state->CalculateTimeToNextRebound(false);
}

void MoveAgentThroughByTime(Ptr<Agent> agent, const Vector3& target, float time, bool applyToNode, bool gravity,
                            TCond condition, TParam, const Plane* reboundPlane, float reboundFactor)
{
    if (!agent)
        return;
    State* state = StartTowards(*agent, target, time, applyToNode, gravity);
    if (!state)
        return;
    // An arrive-at-once move gets the time condition and no bounce, whatever the caller asked for.
    state->mCondition = state->mbArriveAtOnce ? eCondTime : condition;
    state->mbRebound = !state->mbArriveAtOnce && reboundPlane != nullptr;
    state->mReboundFactor = reboundFactor;
    state->CalculateTimeToNextRebound(false);
}

namespace {

// The time a speed takes over the distance; 0 (land at once) for a speed of 0 or less.
bool TimeForSpeed(Agent& agent, const Vector3& target, float speed, float& time)
{
    Node* node = agent.GetNode();
    if (!node)
        return false;
    const double distance = OffsetTo(node->mLocal.mTrans, target).length;
    // A distance of 0 or NaN starts nothing and leaves the current move running, unlike a near
    // target in StartTowards.
    if (!(distance > 0.0))
        return false;
    // For a speed of 2 over a distance of 10 the time is 5. A speed of 0, less, or NaN gives 0,
    // which makes the move land at once.
    time = speed > 0.0f ? float(distance / speed) : 0.0f;
    return true;
}

}  // namespace

void MoveAgentToBySpeed(Ptr<Agent> agent, const Vector3& target, float speed, bool applyToNode, bool gravity)
{
    float time = 0.0f;
    if (agent && TimeForSpeed(*agent, target, speed, time))
        MoveAgentToByTime(agent, target, time, applyToNode, gravity);
}

void MoveAgentThroughBySpeed(Ptr<Agent> agent, const Vector3& target, float speed, bool applyToNode, bool gravity,
                             TCond condition, TParam param, const Plane* reboundPlane, float reboundFactor)
{
    float time = 0.0f;
    if (agent && TimeForSpeed(*agent, target, speed, time))
        MoveAgentThroughByTime(agent, target, time, applyToNode, gravity, condition, param, reboundPlane,
                               reboundFactor);
}

void StopMovingAgent(Ptr<Agent> agent, bool notify, bool)
{
    const int index = FindAgent(agent.Get());
    if (index < 0)
        return;
    State* state = GetState(*agent);
    // The callback is called only when the agent still has a State.
    if (notify && state)
        NotifyDone(*agent);
    // The callback may have stopped or restarted the move itself.
    const int still = FindAgent(agent.Get());
    if (still < 0)
        return;
    // The agent is unlisted before its State is destroyed, so the destructor finds nothing left to
    // remove.
    msAgents.Remove(still);
    if (GetState(*agent))
        DestroyState(*agent);
}

void StopAllMovingAgents(bool notify)
{
    // Takes moves from the end of the list. After a callback, if the last entry is no longer this
    // agent, the loop starts over on the changed list.
    while (msAgents.mSize > 0) {
        const int last = msAgents.mSize - 1;
        Ptr<Agent> agent = msAgents[last];
        if (notify && agent && GetState(*agent))
            NotifyDone(*agent);
        if (last >= msAgents.mSize || msAgents[last] != agent)
            continue;
        msAgents.Remove(last);
        if (agent && GetState(*agent))
            DestroyState(*agent);
    }
}

const Vector3& GetMovingAgentPos(Ptr<Agent> agent)
{
    static const Vector3 sZero(0.0f, 0.0f, 0.0f);
    State* state = agent ? GetState(*agent) : nullptr;
    // A missing State logs a warning and returns a shared zero vector. A returned mPos stays valid
    // only while the State lives.
    if (!state) {
        ConsoleBase::Log(0) << "Warning, unable to locate physics positions for agent: "
                            << (agent ? agent->GetName() : String()) << "\n";
        return sZero;
    }
    return state->mPos;
}

}  // namespace Physics
