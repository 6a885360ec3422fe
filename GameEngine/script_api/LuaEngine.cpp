// The Engine collection of script functions: the object cache flushed, the frame number, and the
// functions called with every agent set up from now on.

#include "core/debug/Metrics.h"
#include "resources/cache/ObjCacheMgr.h"
#include "script_api/ScriptCall.h"

#include "lauxlib.h"
#include "lua.h"

namespace {

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Engine, EngineFlushCache)
{
    if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache)
        cache->FlushAll();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Engine, EngineGetFrameNumber)
{
    call.Clear();
    return call.PushNumber(float(Metrics::mFrameNum));
}

// EngineAddOnAgentSetupCallback(function): the function joins the set-up callbacks, called with each
// agent set up from now on; anything else joins nothing, with a line.
ZQ_SCRIPT_FUNCTION(Engine, EngineAddOnAgentSetupCallback)
{
    if (!call.ReadFunction(1)) {
        call.Clear();
        return 0;
    }
    lua_settop(L, 1);
    ScriptManager::sOnAgentCreateFuncId.Push_Back(luaL_ref(L, LUA_GLOBALSINDEX));
    return 0;
}

}  // namespace
