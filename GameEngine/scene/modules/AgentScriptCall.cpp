/*
 * Runs a named global Lua function with the script tables of up to two agents as arguments, then
 * puts the Lua stack back to its height before the call.
 */
#include "scene/modules/AgentScriptCall.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "scene/Agent.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

void PushAgentTable(lua_State* L, Agent* agent)
{
    Ptr<ScriptObject> object =
        ScriptManager::RetrieveScriptObject(agent, MetaClassDescription_Typed<Agent>::GetMetaClassDescription());
    if (!object) {
        lua_pushnil(L);
        return;
    }
    object->SetType(ScriptObject::eAgent);
    object->PushTable(L, false);
}

}  // namespace

void CallScriptFunctionWithAgents(const String& name, Agent* first, Agent* second)
{
    lua_State* G = ScriptManager::GetState();
    // The check covers the function and both tables before anything is pushed; without a state or
    // that room the function is not run.
    if (!G || !lua_checkstack(G, 4))
        return;
    const int top = lua_gettop(G);
    int index = 0;
    if (ScriptManager::PushFunction(G, name, index)) {
        if (first)
            PushAgentTable(G, first);
        if (second)
            PushAgentTable(G, second);
        ScriptManager::Execute(G, index);
    }
    // Drops whatever the push and Execute left on the stack (results or error values), so repeated
    // calls never grow it.
    lua_settop(G, top);
}
