// ControllerFind among 10,000 controllers (the global list in creation order), the newest of a
// name wanted: the script function, which walks the list from its newest end and stops at the
// first match, against a native function of the same contract that walks the whole list from its
// oldest end and keeps the last match.  Each case is a Lua loop of calls (figures per 1,000):
//   Find/recent/*  a name among the 100 newest controllers
//   Find/absent/*  a name no controller has: both walk everything
#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "playback/PlaybackController.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptServices.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>
#include <vector>

namespace bench_controller_find {

const int kControllers = BenchSize(10000, 1000);
const int kFinds = BenchSize(1000, 10);

// FullWalkFind(name): the last controller of that name in creation order, by a walk of the whole
// list; nil when none.
int FullWalkFind(lua_State* L)
{
    const Symbol name(lua_isstring(L, 1) ? lua_tostring(L, 1) : "");
    lua_settop(L, 0);
    PlaybackController* found = nullptr;
    for (PlaybackController* controller = PlaybackController::msPlaybackControllerList.mpHead; controller;
         controller = controller->mpNext) {
        if (controller->mName == name)
            found = controller;
    }
    if (found)
        ScriptManager::PushObject(L, found, ScriptPlaybackServices::Get().GetControllerClass());
    else
        lua_pushnil(L);
    return 1;
}

std::string ControllerName(int i)
{
    std::string name("c");
    name += std::to_string(i);
    return name;
}

// The engine's state and the controllers "c0" .. "c<n-1>", held for one benchmark.
class Controllers {
public:
    Controllers()
    {
        Thread::InitMainThread();
        ScriptManager::Initialize();
        lua_register(ScriptManager::GetState(), "FullWalkFind", FullWalkFind);
        for (int i = 0; i < kControllers; ++i) {
            mHeld.emplace_back(new PlaybackController());
            mHeld.back()->SetName(Symbol(ControllerName(i).c_str()));
        }
    }
    ~Controllers()
    {
        ScriptManager::Shutdown();
        mHeld.clear();
        PlaybackController::GarbageCollect();
    }
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

private:
    std::vector<Ptr<PlaybackController>> mHeld;
};

void Find(benchmark::State& state, const char* function, bool recent)
{
    Controllers controllers;
    lua_State* L = ScriptManager::GetState();
    const std::string name = recent ? ControllerName(kControllers - 50) : std::string("nobody");
    std::string chunk("return function() local r for i = 1, ");
    chunk += std::to_string(kFinds);
    chunk += " do r = ";
    chunk += function;
    chunk += "('" + name + "') end return r end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        if (lua_isnil(L, -1) == recent)
            state.SkipWithError("a wrong answer");
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

BENCHMARK_CAPTURE(Find, RecentNewestFirst, "ControllerFind", true)->Name("Find/recent/newest_first");
BENCHMARK_CAPTURE(Find, RecentFullWalk, "FullWalkFind", true)->Name("Find/recent/full_walk");
BENCHMARK_CAPTURE(Find, AbsentNewestFirst, "ControllerFind", false)->Name("Find/absent/newest_first");
BENCHMARK_CAPTURE(Find, AbsentFullWalk, "FullWalkFind", false)->Name("Find/absent/full_walk");

}  // namespace bench_controller_find
