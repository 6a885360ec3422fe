// 100,000 calls from Lua of two script functions a game calls every frame or on every click:
// CursorGetPos (cursor 0's position as a new vector table) and WalkBoxesValidatePosition (a
// point tested against walk boxes of 200 triangles, named as a resource), against a Lua
// function that returns a constant table (the call alone). Figures are per 100,000 calls.
#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "input/Cursor.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"
#include "walking/WalkBoxes.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>

namespace bench_cursor_walk_functions {

const int kCalls = BenchSize(100000, 100);

// The engine's Lua state, cursor 0, and "bench.wbox": a strip of 100 unit cells.
class Stage {
public:
    Stage()
    {
        // One cache for the program's benchmarks, whichever stage comes first; kept to the end.
        if (!ObjCacheMgr::spGlobalObjCache) {
            Meta::Initialize();
            new ObjCacheMgr();
        }
        Thread::InitMainThread();
        Thread::GetTempBuffer();
        ScriptManager::Initialize();
        Cursor::Initialize();
        if (!ObjCacheMgr::spGlobalObjCache->FindCachedObject(String("bench.wbox"))) {
            WalkBoxes* boxes = new WalkBoxes();
            for (int x = 0; x < 100; ++x) {
                const float a = float(x), b = float(x + 1);
                boxes->AddTri(Vector3(a, 0, 0), Vector3(a, 0, 1), Vector3(b, 0, 0), false);
                boxes->AddTri(Vector3(b, 0, 0), Vector3(a, 0, 1), Vector3(b, 0, 1), false);
            }
            ObjCacheMgr::spGlobalObjCache->AddCachedObject<WalkBoxes>(String("bench.wbox"), boxes);
        }
    }
    ~Stage()
    {
        Cursor::Shutdown();
        ScriptManager::Shutdown();
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    lua_State* State() const { return ScriptManager::GetState(); }
};

void Calls(benchmark::State& state, const char* call)
{
    Stage stage;
    lua_State* L = stage.State();
    const std::string chunk = "local constant = {x = 0, y = 0, z = 0} "
                              "local function Constant() return constant end "
                              "local p = {x = 57.5, y = 0, z = 0.5} "
                              "return function() local last for i = 1, " +
                              std::to_string(kCalls) + " do last = " + call + " end return last end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        state.SkipWithError("the calls do not compile");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_toboolean(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

BENCHMARK_CAPTURE(Calls, CursorGetPos, "CursorGetPos()")->Name("Calls_100000/CursorGetPos");
BENCHMARK_CAPTURE(Calls, ValidatePosition, "WalkBoxesValidatePosition('bench', p)")
    ->Name("Calls_100000/WalkBoxesValidatePosition");
BENCHMARK_CAPTURE(Calls, Constant, "Constant()")->Name("Calls_100000/lua_constant_table");

}  // namespace bench_cursor_walk_functions
