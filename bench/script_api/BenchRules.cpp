// A rule set of 500 rules run from a script (RulesExecute: each rule's conditions, one key of the
// game-logic set compared with a value, tested natively) against the same 500 tests written in Lua
// with PropertyGet and ==, on the engine's Lua state. No condition holds and no rule has
// else-actions, so both only test. Items processed are rules.

#include <benchmark/benchmark.h>

#include "core/thread/Thread.h"
#include "game_state/GameLogic.h"
#include "game_state/Rule.h"
#include "game_state/Rules.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <string>

namespace bench_rules {

const int kRules = BenchSize(500, 20);

class RulesHost {
public:
    RulesHost()
    {
        Thread::InitMainThread();
        Thread::GetTempBuffer();
        if (!ObjCacheMgr::spGlobalObjCache)
            mpCache = new ObjCacheMgr();
        GameLogic::Initialize();
        PropertySet* logic = GameLogic::GetProperties().ObjectPointer();
        // Made by the class's own allocator, which the cache frees it with.
        Rules* rules = static_cast<Rules*>(MetaClassDescription_Typed<Rules>::GetMetaClassDescription()->New());
        for (int i = 0; i < kRules; ++i) {
            const std::string key = "Key " + std::to_string(i);
            logic->SetKeyValue<int>(Symbol(key.c_str()), i);
            Rule* rule = new Rule();
            rule->mName = String(("Rule " + std::to_string(i)).c_str());
            rule->mConditions.GetItem("", true)->SetKeyValue<int>(Symbol(key.c_str()), i + 1);
            rule->SetLogicProps(GameLogic::GetProperties());
            rules->AddRule(rule);
        }
        mhRules = Handle<Rules>(ObjCacheMgr::spGlobalObjCache->AddCachedObject<Rules>("bench.rules", rules));
        ScriptManager::Initialize();
    }
    ~RulesHost()
    {
        ScriptManager::Shutdown();
        // The rule set leaves the cache with the host, whoever made the cache.
        ObjCacheMgr::spGlobalObjCache->FlushCachedObject(mhRules);
        mhRules.Clear();
        GameLogic::Shutdown();
        delete mpCache;
    }
    RulesHost(const RulesHost&) = delete;
    RulesHost& operator=(const RulesHost&) = delete;
    lua_State* State() const { return ScriptManager::GetState(); }

    ObjCacheMgr* mpCache = nullptr;
    Handle<Rules> mhRules;
};

void RunRules(benchmark::State& state, const char* body)
{
    RulesHost host;
    lua_State* L = host.State();
    const std::string chunk = "local logic = SaveLoadGetRuntimeProperties('runtime_game_logic.prop') "
                              "local keys = {} for i = 0, " +
                              std::to_string(kRules - 1) + " do keys[i] = 'Key ' .. i end return function() " + body +
                              " end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        state.SkipWithError("the loop does not compile");
        return;
    }
    for (auto _ : state) {
        lua_pushvalue(L, -1);
        lua_pcall(L, 0, 0, 0);
    }
    lua_settop(L, 0);
    state.SetItemsProcessed(state.iterations() * kRules);
}

BENCHMARK_CAPTURE(RunRules, Native, "RulesExecute('bench.rules')")->Name("Rules/execute/native");
BENCHMARK_CAPTURE(RunRules, Lua, "for i = 0, #keys do if PropertyGet(logic, keys[i]) == i + 1 then end end")
    ->Name("Rules/execute/lua_property_get");

}  // namespace bench_rules
