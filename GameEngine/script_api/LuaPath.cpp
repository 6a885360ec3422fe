// The Path collection: PathAgentTo sends an agent walking to a position on its walk boxes and
// hands the script the walk's controller (nil when no walk started); PathAgentToAndWait and
// PathAgentWait put the calling thread to sleep on the walk until it ends, returning at once when
// there is none. The others stop and ask about the walk, turn an agent to face a position, an
// agent or the camera in its own horizontal plane, and give the place an agent stands to use
// another. The path mover is made on an agent's first use by any of them but the facing,
// matching and walk-box functions.

#include "core/math/Transform.h"
#include "meta/props/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"
#include "walking/PathMover.h"
#include "walking/PathTo.h"
#include "walking/WalkAnimator.h"
#include "walking/WalkBoxes.h"
#include "walking/WalkPath.h"

#include <algorithm>
#include <cmath>

#include "lua.h"

namespace {

// The walk to the position given after the agent; null when the agent is missing or no walk
// started. The stack is cleared.
PlaybackController* LuaHelperPathAgentTo(ScriptCall& call)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 goal = call.ReadVector(2);
    call.Clear();
    PathMover* mover = agent ? PathMover::GetPathMover(*agent, true) : nullptr;
    if (!mover)
        return nullptr;
    mover->SetAgent(agent);
    return mover->PathToPos(goal).Get();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentTo)
{
    PlaybackController* walk = LuaHelperPathAgentTo(call);
    if (!walk)
        return call.PushNil();
    ScriptManager::PushObject(L, walk, ScriptPlaybackServices::Get().GetControllerClass());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentToAndWait) { return call.WaitOnController(LuaHelperPathAgentTo(call)); }

// The agent's path mover, made on first use; null without the agent.
PathMover* MoverOf(Agent* agent) { return agent ? PathMover::GetPathMover(*agent, true) : nullptr; }

ZQ_SCRIPT_FUNCTION(Path, PathAgentWait)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    PathMover* mover = MoverOf(agent.Get());
    if (mover)
        mover->SetAgent(agent);
    return call.WaitOnController(mover && mover->IsPathing() ? mover->mpController.Get() : nullptr);
}

// Turns the agent about its own up axis toward the point: the point is carried into the agent's
// frame, put at its height there and carried back.
void FacePosition(Agent& agent, const Vector3& target)
{
    Node* node = agent.GetNode();
    if (!node)
        return;
    const Transform world = node->GetGlobalTransform();
    Vector3 local = target / world;
    local.y = 0.0f;
    node->LookAt(local * world);
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentFacePos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 target = call.ReadVector(2);
    call.Clear();
    if (agent && agent_calls::Finite(call, target))
        FacePosition(*agent, target);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentFaceAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> target = call.ReadAgent(2);
    call.Clear();
    if (agent && target && target->GetNode())
        FacePosition(*agent, target->GetNode()->GetGlobalTransform().mTrans);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentMatchAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> target = call.ReadAgent(2);
    call.Clear();
    if (agent && target && agent->GetNode() && target->GetNode())
        agent->GetNode()->SetWorldTransform(target->GetNode()->GetGlobalTransform());
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentFaceCamera)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    Agent* eye = camera ? camera->GetAgent() : nullptr;
    if (eye && eye->GetNode())
        FacePosition(*agent, eye->GetNode()->GetGlobalTransform().mTrans);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentIsPathing)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    PathMover* mover = MoverOf(agent.Get());
    return call.PushBoolean(mover && mover->IsPathing());
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentStop)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (PathMover* mover = MoverOf(agent.Get()))
        mover->SetPath(nullptr);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentGetSpeedScale)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    PathMover* mover = MoverOf(agent.Get());
    return call.PushNumber(mover ? mover->mScale : 0.0f);
}

// A scale of exactly 0 is ignored.
ZQ_SCRIPT_FUNCTION(Path, PathAgentSetSpeedScale)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float scale = call.ReadNumber(2);
    call.Clear();
    PathMover* mover = MoverOf(agent.Get());
    if (mover && scale != 0.0f)
        mover->mScale = scale;
    return call.Results();
}

// The target's position moved along its use direction (its forward direction without a path-to
// module) by both agents' radii. A direction of no length gives the target's position.
ZQ_SCRIPT_FUNCTION(Path, PathAgentGetUsePosition)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> target = call.ReadAgent(2);
    call.Clear();
    MoverOf(agent.Get());
    Node* node = target ? target->GetNode() : nullptr;
    if (!agent || !node)
        return call.PushVector(Vector3::Zero);
    PathTo* own = PathTo::Find(*agent);
    PathTo* other = PathTo::Find(*target);
    const float distance = (own ? own->mRadius : 0.0f) + (other ? other->mRadius : 0.0f);
    const Transform& world = node->GetGlobalTransform();
    Vector3 direction = other ? other->mUseDir * world.mRot : node->Forward();
    const Vector3 base = world.mTrans;
    if (!(direction.Length() > 0.0f))
        return call.PushVector(base);
    return call.PushVector(base + direction.Normalized(distance));
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentSetMaxPathLength)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float length = call.ReadNumber(2);
    call.Clear();
    MoverOf(agent.Get());
    if (PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr)
        props->SetKeyValue<float>(Symbol(PathTo::kMaxPathLength), length);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentGetWalkBoxes)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    Handle<WalkBoxes> boxes;
    PropertySet* props = agent->GetRuntimeProperties();
    if (const Handle<WalkBoxes>* key =
            props ? props->GetKeyValue<Handle<WalkBoxes>>(Symbol(WalkAnimator::kWalkBoxesName), true) : nullptr)
        boxes = *key;
    if (!boxes.ObjectPointer() && agent->GetScene())
        boxes = Handle<WalkBoxes>(agent->GetScene()->mhWalkBoxes.GetHandleObjectInfo());
    if (!boxes.ObjectPointer())
        return call.PushNil();
    ScriptManager::PushHandle(L, boxes, ScriptObject::eObject);
    return call.Results();
}

// The agent's current path; null without the agent or a path.
WalkPath* PathOf(ScriptCall& call)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    PathMover* mover = MoverOf(agent.Get());
    return mover ? mover->mpPath : nullptr;
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentDoesPathReachDestination)
{
    WalkPath* path = PathOf(call);
    return call.PushBoolean(path && path->PathReachedRequestedDestination());
}

// Whether a point strictly inside any piece of the path lies over a triangle switched off or
// marked bad since the path was found. Each piece is sampled at least every 0.05 units.
bool PathBlocked(const WalkPath& path)
{
    const WalkBoxes* boxes = path.mhWalkBoxes.ObjectPointer();
    if (!boxes)
        return false;
    for (const PathBase* piece : path.mSegments) {
        const float length = piece->GetLength();
        const int samples = std::clamp(int(std::ceil(length / 0.05f)), 8, 4096);
        for (int k = 0; k < samples; ++k) {
            const int tri =
                boxes->GetTriangleContainingPoint(piece->GetPosition(length * (float(k) + 0.5f) / float(samples)));
            if (tri >= 0 && boxes->mTris[tri].mFlags.Test(WalkBoxes::eTriDisabled | WalkBoxes::eTriBad))
                return true;
        }
    }
    return false;
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentIsBlocked)
{
    WalkPath* path = PathOf(call);
    return call.PushBoolean(path && PathBlocked(*path));
}

ZQ_SCRIPT_FUNCTION(Path, PathAgentGetPathDistanceRemaining)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    PathMover* mover = MoverOf(agent.Get());
    WalkPath* path = mover ? mover->mpPath : nullptr;
    return call.PushNumber(path ? path->GetLength() - mover->mDistanceAlongPath : 0.0f);
}

}  // namespace
