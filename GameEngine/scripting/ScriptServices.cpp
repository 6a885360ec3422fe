/*
 * Defaults for when no scene or playback subsystem answers the host.
 */
#include "scripting/ScriptServices.h"

#include "scripting/ScriptObject.h"

#include "lua.h"

void ScriptSceneServices::PushAgentProps(lua_State* L, void*) { lua_pushnil(L); }

// Only clears the pointer; no callbacks or references are touched.
void ScriptPlaybackServices::ReleaseWaitController(ScriptObject& thread) { thread.mpWaitController = nullptr; }
