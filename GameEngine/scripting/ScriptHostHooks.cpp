#include "scripting/ScriptHostHooks.h"

#include "core/DCArray.h"
#include "core/String.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

void ScriptHostHooks::Execute(const String&, DCArray<String>&) {}

void ScriptHostHooks::DestroyThread(ScriptObject* thread)
{
    thread->ReleaseThreadRef();
    DropThreadWaits(*thread);
    ScriptManager::ReleaseScriptObject(thread);
}

void ScriptHostHooks::DropThreadWaits(ScriptObject& thread)
{
    if (thread.mpWaitController)
        ReleaseWaitController(thread);
    thread.mDlgWaitingOn = -1;
    thread.mDialogWaitingOn = -1;
}

void ScriptHostHooks::ReleaseWaitController(ScriptObject& thread) { thread.mpWaitController = nullptr; }

void ScriptHostHooks::PushAgentProps(lua_State* L, void*) { lua_pushnil(L); }
