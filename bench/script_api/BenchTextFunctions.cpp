// 100,000 Lua calls of TextGet (an agent by name, its "Text String" read through the agent's set)
// against 100,000 calls of a Lua function that returns a constant: what a script pays to read a
// caption's text, as a ratio to the cheapest call there is.
#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>

namespace bench_text_functions {

const int kCalls = BenchSize(100000, 100);

// One agent "Caption" showing "First light", on the engine's Lua state; freed after the benchmark.
class Caption {
public:
    Caption()
    {
        if (!ObjCacheMgr::spGlobalObjCache) {
            Meta::Initialize();
            new ObjCacheMgr();  // kept to the end of the program
        }
        Thread::InitMainThread();
        Thread::GetTempBuffer();
        ScriptManager::Initialize();
        mpScene = new Scene();
        mpScene->mName = "bench_text.scene";
        mpAgent = Agent::AllocateAgent(String("Caption"), mpScene).Get();
        mProps.SetKeyValue<String>(Symbol("Text String"), String("First light"));
        mpAgent->mhProps = Handle<PropertySet>(&mProps, "bench_caption.prop", true);
    }
    ~Caption()
    {
        ScriptManager::Shutdown();
        Ptr<Agent> pointer = mpAgent;
        mpAgent->mhProps.Clear();
        mpAgent->DetatchNode();
        Agent::FreeAgent(pointer);
        delete mpScene;
    }
    Caption(const Caption&) = delete;
    Caption& operator=(const Caption&) = delete;
    lua_State* State() const { return ScriptManager::GetState(); }

    PropertySet mProps;
    Scene* mpScene;
    Agent* mpAgent;
};

void Calls(benchmark::State& state, const char* call)
{
    Caption caption;
    lua_State* L = caption.State();
    const std::string chunk = "local function constant() return 'First light' end "
                              "return function() local r for i = 1, " +
                              std::to_string(kCalls) + " do r = " + call + " end return r end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    lua_pushvalue(L, -1);
    lua_pcall(L, 0, 1, 0);
    if (!lua_isstring(L, -1) || std::string(lua_tostring(L, -1)) != "First light") {
        state.SkipWithError("the call does not give the caption's text");
        return;
    }
    lua_pop(L, 1);
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

BENCHMARK_CAPTURE(Calls, TextGet, "TextGet('Caption')")->Name("Text/get_100000/TextGet");
BENCHMARK_CAPTURE(Calls, Constant, "constant()")->Name("Text/get_100000/lua_constant");

}  // namespace bench_text_functions
