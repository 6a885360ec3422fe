// The answers the script host gives the layers below it, installed by the scripting subsystem's
// start-up step: the callback lists' script functions, the engine's shutdown callback, and the
// platform's nil.
#include "scripting/ScriptHostCalls.h"

#include "Platforms/Linux/Platform.h"
#include "engine/GameEngine.h"
#include "meta/props/Callbacks.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

namespace {

FunctionBase* MakeByName(const String& name) { return new LUAFunction(name); }

FunctionBase* MakeByStackIndex(int stackIndex) { return new LUAFunction(stackIndex); }

void PushNilOnExecutingState()
{
    if (lua_State* L = ScriptManager::smpExecutingState)
        lua_pushnil(L);
}

}  // namespace

void InstallScriptHostCalls()
{
    ScriptCallableMaker::spByName = &MakeByName;
    ScriptCallableMaker::spByStackIndex = &MakeByStackIndex;
    GameEngine::smScriptCalls.mpMakeLuaFunction = &MakeByName;
    GameEngine::smScriptCalls.mpClearLuaFunctions = &LUAFunction::ClearLuaFunctions;
    Platform::smScriptCalls.mpPushNilOnExecutingState = &PushNilOnExecutingState;
}

void RemoveScriptHostCalls()
{
    ScriptCallableMaker::spByName = nullptr;
    ScriptCallableMaker::spByStackIndex = nullptr;
    GameEngine::smScriptCalls.mpMakeLuaFunction = nullptr;
    GameEngine::smScriptCalls.mpClearLuaFunctions = nullptr;
    Platform::smScriptCalls.mpPushNilOnExecutingState = nullptr;
}
