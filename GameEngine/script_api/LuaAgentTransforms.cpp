// The Agent collection's transforms: local and world positions and rotations of an agent's node
// or of one of its skeleton's nodes, turning, conversions between an agent's space and the world,
// and between the world and the screen.  Angles reach scripts in degrees.

#include "core/debug/Metrics.h"
#include "core/math/Polar.h"
#include "core/math/Transform.h"
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/modules/Camera.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"

#include <algorithm>
#include <cmath>

namespace {

using agent_calls::Finite;
using agent_calls::NodeArgument;

// Factors for degrees to radians (pi/180) and back (180/pi). Every angle crossing the script
// boundary in this file goes through them.
constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.29578f;

Quaternion FromDegrees(const Vector3& angles)
{
    Quaternion rotation;
    // Each angle is converted before SetEuler, so a script passing (0, 90, 0) sets a quarter turn
    // on the second Euler axis.
    rotation.SetEuler(angles.x * kToRadians, angles.y * kToRadians, angles.z * kToRadians);
    return rotation;
}

Vector3 ToDegrees(const Quaternion& rotation)
{
    Vector3 angles;
    // GetEuler yields radians, which are scaled back. A rotation set from 90 degrees therefore
    // reads back as about 90, up to float rounding and Euler ambiguity.
    rotation.GetEuler(angles.x, angles.y, angles.z);
    return Vector3(angles.x * kToDegrees, angles.y * kToDegrees, angles.z * kToDegrees);
}

// Every local rotation write goes through here so that Invalidate follows it. AgentSetPos does the
// same after writing the translation.
void SetLocalRotation(Node& node, const Quaternion& rotation)
{
    node.mLocal.mRot = rotation;
    node.Invalidate();
}

// The world position under an absolute screen point at a depth, for the agent's view camera.
bool WorldPosFromScreenPos(Agent* agent, CPoint point, float depth, Vector3& result)
{
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    if (!camera || !GameWindow::smpGameWin)
        return false;
    // With a forced aspect ratio the point is passed on with the flag set and no clamping.
    if (RenderDevice::sbForceAspectRatio) {
        result = camera->ScreenPosToViewportPos(point.x, point.y, depth, true);
        return true;
    }
    CRect rect;
    GameWindow::smpGameWin->GetDeviceRect(&rect);
    // The point is clamped into the device rectangle. For example, a 1280×720 rectangle turns
    // (1400, -5) into (1280, 0).
    point.x = std::max(0, std::min(point.x, rect.Width()));
    point.y = std::max(0, std::min(point.y, rect.Height()));
    result = camera->ScreenPosToViewportPos(point.x, point.y, depth, false);
    return true;
}

// --- positions ---

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // A missing position argument reads as the zero vector, so the agent moves to its parent's
    // origin.
    const Vector3 position = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    // Finite rejects non-finite components, and nothing is written when it fails.
    if (agent && agent->GetNode() && Finite(call, position)) {
        agent->GetNode()->mLocal.mTrans = position;
        agent->GetNode()->Invalidate();
    }
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // NodeArgument chooses the node from the agent and argument 2; when it finds none the answer
    // is nil.
    Node* node = NodeArgument(call, agent, 2);
    call.Clear();
    return node ? call.PushVector(node->mLocal.mTrans) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetWorldPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 position = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (agent && agent->GetNode() && Finite(call, position))
        agent->GetNode()->SetWorldPosition(position);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetWorldPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Node* node = NodeArgument(call, agent, 2);
    call.Clear();
    return node ? call.PushVector(node->GetGlobalTransform().mTrans) : call.PushNil();
}

// --- rotations ---

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetRot)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 angles = call.ReadOptionalVector(2, Vector3::Zero);
    // Setters take the node as argument 3, since argument 2 holds the angles.
    Node* node = NodeArgument(call, agent, 3);
    call.Clear();
    if (node && Finite(call, angles))
        SetLocalRotation(*node, FromDegrees(angles));
    return 0;
}

// A node name that names no node gives 0, 0, 0 after the line.
ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetRot)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Node* node = NodeArgument(call, agent, 2);
    call.Clear();
    // Only a missing agent gives nil; a missing node gives the zero vector.
    if (!agent)
        return call.PushNil();
    return call.PushVector(node ? ToDegrees(node->mLocal.mRot) : Vector3::Zero);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetRotFromQuat)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // An absent quaternion argument means the identity, which clears the node's local rotation.
    const Quaternion rotation = call.IsAbsent(2) ? Quaternion::kIdentity : call.ReadQuaternion(2);
    Node* node = NodeArgument(call, agent, 3);
    call.Clear();
    if (node && Finite(call, rotation))
        SetLocalRotation(*node, rotation);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetQuat)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Node* node = NodeArgument(call, agent, 2);
    call.Clear();
    return node ? call.PushQuaternion(node->mLocal.mRot) : call.PushNil();
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetWorldRot)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 angles = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (agent && agent->GetNode() && Finite(call, angles))
        agent->GetNode()->SetWorldQuaternion(FromDegrees(angles));
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetWorldRot)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent || !agent->GetNode())
        return call.PushNil();
    return call.PushVector(ToDegrees(agent->GetNode()->GetGlobalTransform().mRot));
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetWorldRotFromQuat)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Quaternion rotation = call.IsAbsent(2) ? Quaternion::kIdentity : call.ReadQuaternion(2);
    call.Clear();
    if (agent && agent->GetNode() && Finite(call, rotation))
        agent->GetNode()->SetWorldQuaternion(rotation);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetWorldRotQuat)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent || !agent->GetNode())
        return call.PushNil();
    return call.PushQuaternion(agent->GetNode()->GetGlobalTransform().mRot);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentIncRot)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 axis = call.ReadOptionalVector(2, Vector3::Zero);
    const float degrees = call.ReadNumber(3);
    call.Clear();
    // A zero axis gives no rotation (its quaternion would not be a unit one and would scale the node).
    const bool axisGiven = axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f;
    if (agent && agent->GetNode() && Finite(call, {axis.x, axis.y, axis.z, degrees}) && axisGiven) {
        Node& node = *agent->GetNode();
        // The increment multiplies on the right of the current local rotation. For example, axis
        // (0,1,0) with 90 adds a quarter turn about that axis to whatever the node already has.
        SetLocalRotation(node, node.mLocal.mRot * Quaternion(axis, degrees * kToRadians));
    }
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentIncYRot)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float degrees = call.ReadNumber(2);
    call.Clear();
    if (agent && agent->GetNode() && Finite(call, {degrees})) {
        Node& node = *agent->GetNode();
        SetLocalRotation(node, node.mLocal.mRot * Quaternion(Vector3::Up, degrees * kToRadians));
    }
    return 0;
}

// Turns about the up axis toward the target by at most speed x frame time; true once it faces it.
ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentTurnTowards)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // The target is argument 3 and the speed argument 2; the reads follow that layout, not the
    // order of the lines.
    const Vector3 target = call.ReadOptionalVector(3, Vector3::Zero);
    const float speed = call.ReadNumber(2);
    call.Clear();
    if (!agent || !agent->GetNode() || !Finite(call, {speed, target.x, target.y, target.z}))
        return call.PushBoolean(false);
    Node& node = *agent->GetNode();
    // The speed is in degrees per second. For example, speed 90 at a frame time of 0.02 gives a
    // step of 1.8 degrees, about 0.0314 radians.
    const float step = speed * kToRadians * Metrics::mFrameTime;
    const Vector3 local = target / node.GetGlobalTransform();
    // The target is taken into the node's space, and atan2(x, z) measures its bearing from local
    // +z. For example, local (1, 0, 1) gives 45 degrees.
    const float angle = std::atan2(local.x, local.z);
    const bool arrived = step > std::fabs(angle);
    // When the remaining angle is smaller than the step, the node turns by exactly that angle and
    // reports arrival. Otherwise it turns by one step toward the target's side.
    const float turn = arrived ? angle : (angle > 0.0f ? step : -step);
    Quaternion rotation;
    rotation.SetEuler(0.0f, turn, 0.0f);
    SetLocalRotation(node, node.mLocal.mRot * rotation);
    return call.PushBoolean(arrived);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentFacePos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 target = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (agent && agent->GetNode() && Finite(call, target))
        agent->GetNode()->LookAt(target);
    return 0;
}

// The yaw and pitch, in degrees, of the target seen from the agent's world transform moved by
// the offset.
ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetAnglesTo)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 target = call.ReadOptionalVector(2, Vector3::Zero);
    // The offset is read only when a third argument exists; otherwise the agent's own origin is
    // used.
    const Vector3 offset = call.Count() > 2 ? call.ReadOptionalVector(3, Vector3::Zero) : Vector3::Zero;
    call.Clear();
    // A missing agent or node still yields two numbers, both 0.
    if (!agent || !agent->GetNode()) {
        call.PushNumber(0.0f);
        return call.PushNumber(0.0f);
    }
    const Transform& world = agent->GetNode()->GetGlobalTransform();
    const Transform from(world.mRot, world.mTrans + offset);
    // The target is expressed in the shifted frame, and Polar splits it into theta and phi. These
    // are pushed in degrees, theta first.
    const Polar polar(target / from);
    call.PushNumber(polar.mTheta * kToDegrees);
    return call.PushNumber(polar.mPhi * kToDegrees);
}

// --- directions and conversions ---

// The direction turned by the world rotation when the call has exactly two arguments and the
// second is true, else by the local rotation.
Vector3 Turned(ScriptCall& call, Agent& agent, const Vector3& direction)
{
    const bool world = call.Count() == 2 && call.ReadBoolean(2);
    Node& node = *agent.GetNode();
    // Only the rotation is applied, so the agent's position never affects the direction returned.
    return direction * (world ? node.GetGlobalTransform().mRot : node.mLocal.mRot);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetForwardVec)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    if (!agent || !agent->GetNode()) {
        call.Clear();
        return call.PushNil();
    }
    // Turned reads argument 2, so Clear has to wait until after it.
    const Vector3 forward = Turned(call, *agent, Vector3::Forward);
    call.Clear();
    return call.PushVector(forward);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetRightVec)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    if (!agent || !agent->GetNode()) {
        call.Clear();
        return call.PushNil();
    }
    const Vector3 right = Turned(call, *agent, Vector3::Right);
    call.Clear();
    return call.PushVector(right);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentLocalToWorld)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 position = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (!agent || !agent->GetNode())
        return call.PushNil();
    // Multiplying by the global transform carries a point in the agent's space into the world;
    // dividing does the reverse.
    return call.PushVector(position * agent->GetNode()->GetGlobalTransform());
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentWorldToLocal)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 position = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (!agent || !agent->GetNode())
        return call.PushNil();
    return call.PushVector(position / agent->GetNode()->GetGlobalTransform());
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentRotateToWorld)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 direction = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (!agent || !agent->GetNode())
        return call.PushNil();
    // Only the rotation is applied, so a direction is turned without being moved. RotateToLocal
    // uses the conjugate, which undoes a unit rotation.
    return call.PushVector(direction * agent->GetNode()->GetGlobalTransform().mRot);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentRotateToLocal)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 direction = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (!agent || !agent->GetNode())
        return call.PushNil();
    return call.PushVector(direction * agent->GetNode()->GetGlobalTransform().mRot.Conjugate());
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentDistanceToAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> other = call.ReadAgent(2);
    call.Clear();
    if (!agent || !other)
        return call.PushNumber(0.0f);
    const Vector3 d = agent->GetWorldPosition() - other->GetWorldPosition();
    // This is the straight-line world distance. A missing agent on either side gives 0 rather than
    // nil.
    return call.PushNumber(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
}

// --- the screen ---

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetScreenPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    Camera* camera = agent->GetViewCamera();
    // A missing agent gives nil, while an agent without a view camera gives the zero vector.
    return call.PushVector(camera ? camera->WorldPosToViewportPos(agent->GetWorldPosition()) : Vector3::Zero);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetPixelScale)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    // Without a view camera the scale falls back to 1.
    return call.PushNumber(camera ? camera->GetPixelScale(agent->GetWorldPosition()) : 1.0f);
}

// The depth: argument 3 when given, else the view camera's near clip, else 0.
float ScreenDepth(ScriptCall& call, Agent* agent)
{
    if (call.Count() >= 3)
        return call.ReadNumber(3);
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    return camera ? camera->mNearClip : 0.0f;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetWorldPosFromScreenPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector2 screen = call.IsAbsent(2) ? Vector2() : call.ReadVector2(2);
    const float depth = ScreenDepth(call, agent);
    call.Clear();
    Vector3 world = Vector3::Zero;
    // The relative screen point is made absolute first. Any check that fails, or a missing camera
    // or game window, leaves the agent where it is.
    if (agent && agent->GetNode() && Finite(call, {screen.x, screen.y, depth}) &&
        WorldPosFromScreenPos(agent, GameWindow::ScreenRelativeToAbsolute(screen), depth, world))
        agent->GetNode()->SetWorldPosition(world);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetWorldPosFromScreenPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector2 screen = call.IsAbsent(2) ? Vector2() : call.ReadVector2(2);
    const float depth = ScreenDepth(call, agent);
    call.Clear();
    Vector3 world = Vector3::Zero;
    if (!WorldPosFromScreenPos(agent, GameWindow::ScreenRelativeToAbsolute(screen), depth, world))
        return call.PushNil();
    return call.PushVector(world);
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentSetWorldPosFromCursorPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent || !agent->GetNode())
        return 0;
    Vector3 world = agent->GetWorldPosition();
    // The agent's current world z is passed as the depth, and its current position stays if the
    // conversion fails.
    if (WorldPosFromScreenPos(agent, Cursor::GetCursorPosition(0), world.z, world))
        agent->GetNode()->SetWorldPosition(world);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Agent, AgentGetWorldPosFromCursorPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    Vector3 world = agent->GetWorldPosition();
    // A failed conversion, with no camera or game window, gives nil.
    if (!WorldPosFromScreenPos(agent, Cursor::GetCursorPosition(0), world.z, world))
        return call.PushNil();
    return call.PushVector(world);
}

}  // namespace
