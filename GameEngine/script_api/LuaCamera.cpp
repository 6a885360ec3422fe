// The Camera collection: a scene's view camera chosen, pushed and popped, a camera's field of
// view and screen positions, and the navigation camera of an agent. The navigation settings are
// keys of the agent's own property set, written whether or not the agent has a navigation camera
// yet: a NavCam module follows them through its key callbacks once there is one.

#include "animation/AnimOrChore.h"
#include "animation/Chore.h"
#include "core/debug/ConsoleBase.h"
#include "meta/props/PropertySet.h"
#include "navcam/NavCam.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "script_api/ScriptCall.h"

#include <algorithm>

namespace {

// The agent's camera module; null, after the "is not a camera" line, when it has none.
Camera* CameraOf(Agent& agent)
{
    Camera* camera = agent.GetNode() ? agent.GetNode()->GetObjData<Camera>(Symbol::EmptySymbol, false) : nullptr;
    if (!camera)
        ScriptErrorConsole(0) << "Agent \"" << agent.GetName() << "\" is not a camera.\n";
    return camera;
}

NavCam* NavCamOf(Agent* agent)
{
    return agent && agent->GetNode() ? agent->GetNode()->GetObjData<NavCam>(Symbol::EmptySymbol, false) : nullptr;
}

// Writes a key into the agent's own set (made there when missing).
template <class T>
void SetNavKey(Agent* agent, const char* key, const T& value)
{
    if (PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr)
        props->SetKeyValue<T>(Symbol(key), value);
}

ZQ_SCRIPT_FUNCTION(Camera, CameraActivate)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.Results();
    if (Camera* camera = CameraOf(*agent)) {
        if (Scene* scene = agent->GetScene())
            scene->SetViewCamera(Ptr<Camera>(camera));
        RenderDevice::mRenderDelayFrames = std::max(RenderDevice::mRenderDelayFrames, 1);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraGetScreenPosFromWorldPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 world = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    if (!agent)
        return call.Results();
    Camera* camera = CameraOf(*agent);
    if (!camera)
        return call.PushNil();
    return call.PushVector(camera->WorldPosToViewportPos(world));
}

ZQ_SCRIPT_FUNCTION(Camera, CameraPush)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (agent) {
        Camera* camera = CameraOf(*agent);
        if (camera && agent->GetScene())
            agent->GetScene()->PushViewCamera(Ptr<Camera>(camera));
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraPop)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (agent) {
        Camera* camera = CameraOf(*agent);
        if (camera && agent->GetScene())
            agent->GetScene()->PopViewCamera(Ptr<Camera>(camera));
    }
    return call.Results();
}

// The flag is read only from a call of exactly two arguments; any other count settles.
ZQ_SCRIPT_FUNCTION(Camera, CameraSettle)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool settle = call.Count() == 2 ? call.ReadBoolean(2) : true;
    call.Clear();
    if (NavCam* navCam = NavCamOf(agent.Get()))
        navCam->Settle(settle);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraGetFOV)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Camera* camera = agent ? CameraOf(*agent) : nullptr;
    return call.PushNumber(camera ? camera->mHFOV : 0.0f);
}

ZQ_SCRIPT_FUNCTION(Camera, CameraSetFOV)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const float degrees = call.ReadNumber(2);
    call.Clear();
    if (Camera* camera = agent ? CameraOf(*agent) : nullptr)
        camera->SetHFOV(degrees);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraSetNavTarget)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> target = call.ReadAgent(2);
    call.Clear();
    if (agent && target)
        SetNavKey<String>(agent.Get(), NavCam::kTargetAgentKey, target->GetName());
    return call.Results();
}

Vector3 ReadXYZ(ScriptCall& call)
{
    const float x = call.ReadNumber(2);
    const float y = call.ReadNumber(3);
    const float z = call.ReadNumber(4);
    return Vector3(x, y, z);
}

ZQ_SCRIPT_FUNCTION(Camera, CameraSetNavTargetOffset)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 offset = ReadXYZ(call);
    call.Clear();
    SetNavKey<Vector3>(agent.Get(), NavCam::kTargetOffsetKey, offset);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraSetNavHome)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Vector3 home = ReadXYZ(call);
    call.Clear();
    SetNavKey<Vector3>(agent.Get(), NavCam::kHomePositionKey, home);
    return call.Results();
}

// The modes scripts may choose; the scene-position and conversation modes are not among them.
ZQ_SCRIPT_FUNCTION(Camera, CameraSetNavMode)
{
    static const struct {
        const char* mName;
        int mValue;
    } kModes[] = {{"eNone", NavCam::eNone},
                  {"eLookAt", NavCam::eLookAt},
                  {"eOrbit", NavCam::eOrbit},
                  {"eAnimation_Track", NavCam::eAnimation_Track},
                  {"eAnimation_Time", NavCam::eAnimation_Time},
                  {"eAnimation_Pos_ProceduralLookAt", NavCam::eAnimation_Pos_ProceduralLookAt}};
    Ptr<Agent> agent = call.ReadAgent(1);
    const String name = call.ReadText(2);
    call.Clear();
    for (const auto& mode : kModes) {
        if (name == mode.mName) {
            SetNavKey<NavCam::EnumMode>(agent.Get(), NavCam::kModeKey, NavCam::EnumMode(mode.mValue));
            break;
        }
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraSetNavResetOnActivate)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool reset = call.ReadBoolean(2);
    call.Clear();
    SetNavKey<bool>(agent.Get(), NavCam::kResetOnActivateKey, reset);
    return call.Results();
}

// An empty handle, or one naming no resource, is stored all the same.
ZQ_SCRIPT_FUNCTION(Camera, CameraSetNavChore)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const Handle<Chore> chore = call.ReadResource<Chore>(2, "chore");
    call.Clear();
    if (agent) {
        AnimOrChore value;
        value.SetChore(chore);
        SetNavKey<AnimOrChore>(agent.Get(), NavCam::kAnimationKey, value);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Camera, CameraGetSettled)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    NavCam* navCam = NavCamOf(agent.Get());
    return call.PushBoolean(!navCam || !navCam->mbMoving);
}

}  // namespace
