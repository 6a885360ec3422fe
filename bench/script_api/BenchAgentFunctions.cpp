// 500 agents moved in one frame: each agent's position set (AgentSetPos) and its world position
// read back (AgentGetWorldPos), from a Lua loop naming the agents by their tables or by their
// names, against the same work done in C++ on the agents' nodes (the local position written and
// the world transform brought up to date).  Figures are per frame of 500 agents.
#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>
#include <vector>

namespace bench_agent_functions {

const int kAgents = BenchSize(500, 20);

// A scene of kAgents agents "a1", "a2", ... on the engine's Lua state, their tables in the global
// array `agents` and their names in `names`; everything freed after the benchmark.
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
        mpScene = new Scene();
        mpScene->mName = "bench.scene";
        for (int i = 1; i <= kAgents; ++i)
            mAgents.push_back(Agent::AllocateAgent(String(("a" + std::to_string(i)).c_str()), mpScene).Get());
        luaL_dostring(State(), ("agents, names = {}, {} for i = 1, " + std::to_string(kAgents) +
                                " do names[i] = 'a' .. i agents[i] = AgentFind(names[i]) end")
                                   .c_str());
    }
    ~Stage()
    {
        ScriptManager::Shutdown();
        for (Agent* agent : mAgents) {
            Ptr<Agent> pointer = agent;
            agent->DetatchNode();
            Agent::FreeAgent(pointer);
        }
        delete mpScene;
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    lua_State* State() const { return ScriptManager::GetState(); }

    Scene* mpScene;
    std::vector<Agent*> mAgents;
};

void LuaFrame(benchmark::State& state, const char* list)
{
    Stage stage;
    lua_State* L = stage.State();
    const std::string chunk = std::string("local list = ") + list +
                              " local v = {x = 1, y = 0, z = 2} return function() local sum = 0 "
                              "for i = 1, #list do AgentSetPos(list[i], v) sum = sum + AgentGetWorldPos(list[i]).x end "
                              "return sum end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        state.SkipWithError("the frame does not compile");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 1, 0);
        benchmark::DoNotOptimize(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

void NodeFrame(benchmark::State& state)
{
    Stage stage;
    const Vector3 v(1, 0, 2);
    for (auto _ : state) {
        float sum = 0.0f;
        for (Agent* agent : stage.mAgents) {
            Node* node = agent->GetNode();
            node->mLocal.mTrans = v;
            node->Invalidate();
            sum += node->GetGlobalTransform().mTrans.x;
        }
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK_CAPTURE(LuaFrame, ByTable, "agents")->Name("Agents/move_500/by_table");
BENCHMARK_CAPTURE(LuaFrame, ByName, "names")->Name("Agents/move_500/by_name");
BENCHMARK(NodeFrame)->Name("Agents/move_500/node_cpp");

}  // namespace bench_agent_functions
