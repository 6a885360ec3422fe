// The Physics collection: agents thrown from where they stand, straight to a point or through it
// (with gravity or without, bouncing on the ground plane y = 0 or not), or with a start velocity
// and an acceleration of the script's own; moves stopped, one or all, with or without the done
// callbacks; where a move has got to. Done callbacks accumulate: each call of
// PhysicsSetDoneMovingCallback adds one, a name added twice runs twice. A target, velocity or
// acceleration that is not finite starts nothing, with a line: the node would carry it.

#include "core/math/Plane.h"
#include "scene/Agent.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "walking/Physics.h"

#include <strings.h>

namespace {

// "time" (any letter case) ends a move after its time; any other text when it comes to rest.
Physics::TCond ReadCondition(ScriptCall& call, int index)
{
    return strcasecmp(call.ReadText(index).c_str(), "time") == 0 ? Physics::eCondTime : Physics::eCondStopped;
}

const Plane kGroundPlane(Vector3(0.0f, 1.0f, 0.0f), 0.0f);

ZQ_SCRIPT_FUNCTION(Physics, PhysicsSetDoneMovingCallback)
{
    const String name = call.ReadText(1);
    call.Clear();
    Physics::msAgentDoneCallback.AddCallback(name);
    return call.Results();
}

struct ToMove {
    Ptr<Agent> mpAgent;
    Vector3 mTarget;
    float mAmount;  // seconds or speed
    bool mbApply;
    bool mbGravity;
};

ToMove ReadToMove(ScriptCall& call)
{
    ToMove move;
    move.mpAgent = call.ReadAgent(1);
    move.mTarget = call.ReadVector(2);
    move.mAmount = call.ReadNumber(3);
    move.mbApply = call.ReadBoolean(4);
    move.mbGravity = call.ReadBoolean(5);
    return move;
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsMoveAgentToByTime)
{
    const ToMove move = ReadToMove(call);
    call.Clear();
    if (move.mpAgent && agent_calls::Finite(call, move.mTarget))
        Physics::MoveAgentToByTime(move.mpAgent, move.mTarget, move.mAmount, move.mbApply, move.mbGravity);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsMoveAgentToBySpeed)
{
    const ToMove move = ReadToMove(call);
    call.Clear();
    if (move.mpAgent && agent_calls::Finite(call, move.mTarget))
        Physics::MoveAgentToBySpeed(move.mpAgent, move.mTarget, move.mAmount, move.mbApply, move.mbGravity);
    return call.Results();
}

// The through-moves: the to-move's arguments, the end condition, a number read and not used, and
// the ground plane (from eight arguments) and its rebound factor (from nine).
struct ThroughMove {
    ToMove mMove;
    Physics::TCond mCondition;
    bool mbGround;
    float mRebound;
};

ThroughMove ReadThroughMove(ScriptCall& call)
{
    ThroughMove through;
    through.mMove = ReadToMove(call);
    through.mCondition = ReadCondition(call, 6);
    call.ReadNumber(7);
    through.mbGround = call.Count() >= 8 ? call.ReadBoolean(8) : false;
    through.mRebound = call.Count() >= 9 ? call.ReadNumber(9) : 0.5f;
    call.Clear();
    return through;
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsMoveAgentThroughByTime)
{
    const ThroughMove t = ReadThroughMove(call);
    if (t.mMove.mpAgent && agent_calls::Finite(call, t.mMove.mTarget))
        Physics::MoveAgentThroughByTime(t.mMove.mpAgent, t.mMove.mTarget, t.mMove.mAmount, t.mMove.mbApply,
                                        t.mMove.mbGravity, t.mCondition, Physics::TParam(),
                                        t.mbGround ? &kGroundPlane : nullptr, t.mRebound);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsMoveAgentThroughBySpeed)
{
    const ThroughMove t = ReadThroughMove(call);
    if (t.mMove.mpAgent && agent_calls::Finite(call, t.mMove.mTarget))
        Physics::MoveAgentThroughBySpeed(t.mMove.mpAgent, t.mMove.mTarget, t.mMove.mAmount, t.mMove.mbApply,
                                         t.mMove.mbGravity, t.mCondition, Physics::TParam(),
                                         t.mbGround ? &kGroundPlane : nullptr, t.mRebound);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsMoveAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 velocity = call.ReadVector(2);
    const Vector3 acceleration = call.ReadVector(3);
    const bool apply = call.ReadBoolean(4);
    const Physics::TCond condition = ReadCondition(call, 5);
    Physics::TParam param;
    param.mParams[0] = call.ReadNumber(6);
    const bool ground = call.Count() >= 7 ? call.ReadBoolean(7) : false;
    const float rebound = call.Count() >= 8 ? call.ReadNumber(8) : 0.5f;
    call.Clear();
    if (agent && agent_calls::Finite(call, velocity) && agent_calls::Finite(call, acceleration))
        Physics::MoveAgent(agent, velocity, acceleration, apply, condition, param, ground ? &kGroundPlane : nullptr,
                           rebound);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsStopMovingAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool notify = call.Count() >= 2 ? call.ReadBoolean(2) : false;
    call.Clear();
    if (agent)
        Physics::StopMovingAgent(agent, notify);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsStopAllMovingAgents)
{
    const bool notify = call.ReadBoolean(1);
    call.Clear();
    Physics::StopAllMovingAgents(notify);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Physics, PhysicsGetMovingAgentPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    return call.PushVector(agent ? Physics::GetMovingAgentPos(agent) : Vector3::Zero);
}

}  // namespace
