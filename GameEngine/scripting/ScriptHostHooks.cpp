/*
 * Default answers of ScriptHostHooks that need the engine or Lua: the engine's command-line flag,
 * a dropped wait controller, a nil agent table.
 */
#include "scripting/ScriptHostHooks.h"

#include "engine/GameEngine.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

bool ScriptHostHooks::GetRunningFromCommandLine() { return GameEngine::GetRunningFromCommandLine(); }

void ScriptHostHooks::ReleaseWaitController(ScriptObject& thread) { thread.mpWaitController = nullptr; }

void ScriptHostHooks::PushAgentProps(lua_State* L, void*) { lua_pushnil(L); }
