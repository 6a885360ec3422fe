// The Agent collection of script functions, so far the agent's own property set.

#include "scene/Agent.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

// AgentGetProperties(agent): the agent's runtime property set, or nil.
int luaAgentGetProperties(lua_State* L)
{
    Ptr<Agent> agent = ScriptManager::GetAgentObject(L, 1);
    lua_settop(L, 0);
    if (agent && !agent->mhProps.IsEmpty())
        ScriptManager::PushHandle(L, agent->mhProps, ScriptObject::ePropertySet);
    if (lua_gettop(L) == 0)
        lua_pushnil(L);
    return 1;
}

LuaFunctionRegObject sAgentGetProperties(gLuaCollectionLuaAgent, luaAgentGetProperties, "AgentGetProperties");

}  // namespace
