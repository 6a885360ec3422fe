// The Lua host's calls with input events; the agent under the event is asked of the scenes.
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lua.h"

namespace {

// Pushes the event table.
void PushEventTable(lua_State* L, int code, int type, float x, float y, Agent* agent, int controller)
{
    // The seven hash slots match the seven fields set below: code, type, x, y, controller, agent
    // and agentName.
    lua_createtable(L, 0, 7);
    lua_pushinteger(L, code);
    lua_setfield(L, -2, "code");
    lua_pushinteger(L, type);
    lua_setfield(L, -2, "type");
    lua_pushnumber(L, x);
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, y);
    lua_setfield(L, -2, "y");
    lua_pushinteger(L, controller);
    lua_setfield(L, -2, "controller");
    // The agent is looked up only when the event has one and the scenes report an agent class;
    // otherwise the "agent" field is nil.
    ScriptSceneServices& scenes = ScriptSceneServices::Get();
    const MetaClassDescription* agentClass = scenes.GetAgentClass();
    Ptr<ScriptObject> object;
    if (agent && agentClass)
        object = ScriptManager::RetrieveScriptObject(agent, agentClass);
    if (object) {
        // The object is marked as an agent before its table is pushed.
        object->SetType(ScriptObject::eAgent);
        object->PushTable(L, false);
    } else {
        lua_pushnil(L);
    }
    lua_setfield(L, -2, "agent");
    // An event without an agent still carries "agentName", as the empty string.
    const String name = agent ? scenes.GetAgentName(*agent) : String();
    lua_pushlstring(L, name.c_str(), name.size());
    lua_setfield(L, -2, "agentName");
}

}  // namespace

void ScriptManager::PushInputEvent(lua_State* L, int functionRef, int code, int type, float x, float y,
                                   Ptr<Agent> agent, int controller)
{
    // The call needs up to six slots at once (the function, the table, and the values set into
    // it); when Lua cannot grow the stack that far, the event is dropped without a call.
    if (!L || !lua_checkstack(L, 6))
        return;
    // Whatever Execute leaves behind is cut back to this height, so the caller's stack is
    // unchanged.
    const int top = lua_gettop(L);
    // functionRef is a reference into the globals table, such as those luaL_ref makes on
    // LUA_GLOBALSINDEX.
    lua_rawgeti(L, LUA_GLOBALSINDEX, functionRef);
    const int function = lua_gettop(L);
    PushEventTable(L, code, type, x, y, agent.Get(), controller);
    Execute(L, function);
    lua_settop(L, top);
}

void ScriptManager::PushInputEventToHandler(lua_State* L, int code, int type, float x, float y, Ptr<Agent> agent,
                                            int controller, int tableRef, String& function)
{
    // Two more slots than PushInputEvent: the handler table and its copy passed as the first
    // argument.
    if (!L || !lua_checkstack(L, 8))
        return;
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_GLOBALSINDEX, tableRef);
    const int table = lua_gettop(L);
    // A reference that no longer holds a table, or a table without a function under that name,
    // gets no call and leaves the stack as it was.
    if (lua_istable(L, table)) {
        lua_getfield(L, table, function.c_str());
        const int method = lua_gettop(L);
        if (lua_isfunction(L, method)) {
            // Passing the table before the event makes the call the same as
            // handler:function(event) in Lua.
            lua_pushvalue(L, table);
            PushEventTable(L, code, type, x, y, agent.Get(), controller);
            Execute(L, method);
        }
    }
    lua_settop(L, top);
}
