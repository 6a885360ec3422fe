/*
 * Hands the host's four service objects (the meta layer's callables, the engine's Lua functions,
 * the platform's nil push and the object cache's loading callback and collection) to the layers
 * below, so those layers can reach Lua without depending on it. InstallScriptHostCalls must run
 * first: each Install returns the object that was in place, and that object is kept so
 * RemoveScriptHostCalls can pass it back with the host's own object to Restore. Removal goes in
 * reverse order of installation, cache first and meta last. The four objects are file-scope
 * statics, so the pointers the lower layers hold stay valid until removal.
 */
#include "scripting/ScriptHostCalls.h"

#include "Platforms/Linux/PlatformScriptServices.h"
#include "engine/EngineScriptServices.h"
#include "meta/props/MetaScriptServices.h"
#include "resources/cache/CacheServices.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptManager.h"

#include "lua.h"

namespace {

class ScriptMetaServices : public MetaScriptServices {
public:
    // The same callable type serves both requests: one names the Lua function it calls, the other
    // takes the function from a stack position.
    FunctionBase* MakeCallableByName(const String& name) override { return new LUAFunction(name); }
    FunctionBase* MakeCallableByStackIndex(int stackIndex) override { return new LUAFunction(stackIndex); }
};

class ScriptEngineServices : public EngineScriptServices {
public:
    FunctionBase* MakeLuaFunction(const String& function) override { return new LUAFunction(function); }
    void ClearLuaFunctions() override { LUAFunction::ClearLuaFunctions(); }
};

class ScriptPlatformServices : public PlatformScriptServices {
public:
    void PushNilOnExecutingState() override
    {
        // With no state executing a script, nothing is pushed.
        if (lua_State* L = ScriptManager::smpExecutingState)
            lua_pushnil(L);
    }
};

// The loading screen's callback text runs with waiting barred; a collection is a full one.
class ScriptHostCacheServices : public CacheScriptServices {
public:
    void RunLoadingCallback(const String& text) override { ScriptManager::RunLoadingCallback(text); }
    // The argument 1 makes GarbageCollect run a full collection at once, outside the interval
    // rules of its step policy.
    void ScriptGarbageCollect() override { ScriptManager::GarbageCollect(1); }
};

ScriptMetaServices sMetaServices;
ScriptEngineServices sEngineServices;
ScriptPlatformServices sPlatformServices;
ScriptHostCacheServices sCacheServices;

MetaScriptServices* spMetaBefore = nullptr;
EngineScriptServices* spEngineBefore = nullptr;
PlatformScriptServices* spPlatformBefore = nullptr;
CacheScriptServices* spCacheBefore = nullptr;

}  // namespace

void InstallScriptHostCalls()
{
    // The returned pointer is the service in place before this one, possibly null, and goes back
    // to Restore at removal.
    spMetaBefore = MetaScriptServices::Install(&sMetaServices);
    spEngineBefore = EngineScriptServices::Install(&sEngineServices);
    spPlatformBefore = PlatformScriptServices::Install(&sPlatformServices);
    spCacheBefore = CacheScriptServices::Install(&sCacheServices);
}

void RemoveScriptHostCalls()
{
    // Reverse order of installation.
    CacheScriptServices::Restore(&sCacheServices, spCacheBefore);
    PlatformScriptServices::Restore(&sPlatformServices, spPlatformBefore);
    EngineScriptServices::Restore(&sEngineServices, spEngineBefore);
    MetaScriptServices::Restore(&sMetaServices, spMetaBefore);
}
