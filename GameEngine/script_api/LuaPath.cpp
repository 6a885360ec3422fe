// The Path collection of script functions, so far the walks: PathAgentTo sends an agent walking
// to a position on its walk boxes and hands the script the walk's controller (nil when no walk
// started); PathAgentToAndWait does the same and puts the calling thread to sleep on that
// controller until the walk ends, returning at once when no walk started.

#include "script_api/ScriptCall.h"
#include "scripting/ScriptServices.h"
#include "walking/PathMover.h"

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

}  // namespace
