// The Path collection of script functions, so far the walks: PathAgentTo sends an agent walking
// to a position on its walk boxes and hands the script the walk's controller (nil when no walk
// started); PathAgentToAndWait does the same and puts the calling thread to sleep on that
// controller until the walk ends, returning at once when no walk started.

#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptServices.h"
#include "walking/PathMover.h"

#include "lua.h"

namespace {

// The walk to the position given after the agent; null when the agent is missing or no walk
// started. The stack is cleared.
PlaybackController* LuaHelperPathAgentTo(lua_State* L)
{
    Ptr<Agent> agent = ScriptManager::GetAgentObject(L, 1);
    Vector3 goal;
    ScriptManager::PopVector3(L, 2, goal);
    lua_settop(L, 0);
    PathMover* mover = agent ? PathMover::GetPathMover(*agent, true) : nullptr;
    if (!mover)
        return nullptr;
    mover->SetAgent(agent);
    return mover->PathToPos(goal).Get();
}

int luaPathAgentTo(lua_State* L)
{
    PlaybackController* walk = LuaHelperPathAgentTo(L);
    if (walk)
        ScriptManager::PushObject(L, walk, ScriptPlaybackServices::Get().GetControllerClass());
    else
        lua_pushnil(L);
    return 1;
}

int luaPathAgentToAndWait(lua_State* L)
{
    PlaybackController* walk = LuaHelperPathAgentTo(L);
    if (!walk)
        return 0;
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, walk);
    return ScriptManager::DoYield(L);
}

LuaFunctionRegObject sPathAgentTo(gLuaCollectionLuaPath, luaPathAgentTo, "PathAgentTo");
LuaFunctionRegObject sPathAgentToAndWait(gLuaCollectionLuaPath, luaPathAgentToAndWait, "PathAgentToAndWait");

}  // namespace
