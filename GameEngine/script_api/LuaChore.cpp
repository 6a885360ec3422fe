// The Chore collection of script functions, so far the two that play a chore: ChorePlay hands the
// new controller to the script, ChorePlayAndWait puts the calling thread to sleep until the play
// ends. Both take the chore, an optional priority (100; a number outside the integers counts as
// the lowest, with a line) and pairs of chore agent name and world agent name (a remap, used from
// four arguments on). The chore instance lives on the controller.

#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "playback/PlaybackController.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptServices.h"
#include "scripting/ScriptValues.h"

#include "lua.h"

namespace {

// Reads the arguments, clears the stack and starts the chore once; null when the chore cannot be had
// (a missing one is named in a line, with the script function's name).
PlaybackController* LuaHelperPlayChore(lua_State* L, const char* function)
{
    const int count = lua_gettop(L);
    Handle<Chore> handle = ScriptManager::GetResourceHandle<Chore>(L, 1);
    const int priority = count >= 2 ? ScriptIntArgument(L, 2, function, "priority") : 100;
    Map<String, String> remap;
    if (count >= 4) {
        for (int i = 3; i < count; i += 2) {
            const char* key = lua_tostring(L, i);
            const char* value = lua_tostring(L, i + 1);
            if (key && value)
                remap[String(key)] = String(value);
        }
    }
    lua_settop(L, 0);
    Chore* chore = handle.HasObject() ? handle.ObjectPointer() : nullptr;
    if (!chore) {
        handle.LogIfMissing((ScriptManager::GetCurrentLine(L) + ": " + function).c_str());
        return nullptr;
    }
    if (!chore->GetHandleObjectInfo())
        chore->SetHandle(handle);
    PlaybackController* controller = new PlaybackController();
    chore->CreateInstance(priority, count >= 4 ? &remap : nullptr, controller);
    controller->Play();
    controller->mFlags.Clear(PlaybackController::ePlaybackLooping);
    return controller;
}

int luaChorePlay(lua_State* L)
{
    PlaybackController* controller = LuaHelperPlayChore(L, "ChorePlay");
    if (controller)
        ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    else
        lua_pushnil(L);
    return 1;
}

int luaChorePlayAndWait(lua_State* L)
{
    PlaybackController* controller = LuaHelperPlayChore(L, "ChorePlayAndWait");
    if (!controller)
        return 0;
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, controller);
    return ScriptManager::DoYield(L);
}

LuaFunctionRegObject sChorePlay(gLuaCollectionLuaChore, luaChorePlay, "ChorePlay");
LuaFunctionRegObject sChorePlayAndWait(gLuaCollectionLuaChore, luaChorePlayAndWait, "ChorePlayAndWait");

}  // namespace
