#include "scripting/ScriptHostHooks.h"

#include "scripting/ScriptObject.h"

#include "lua.h"

void ScriptHostHooks::ReleaseWaitController(ScriptObject& thread) { thread.mpWaitController = nullptr; }

void ScriptHostHooks::PushAgentProps(lua_State* L, void*) { lua_pushnil(L); }
