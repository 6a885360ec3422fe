// What the script layer adds to a dialog-graph question: DlgCollectNodesOfType (every text node of
// a chain of 2,000 start and text nodes, an exit last) and DlgIsObjVisible (the chain's first
// node, visible only when an exit node lies downstream, so the test walks the whole chain) called
// from Lua, against the same questions put to the manager from C++: the evaluation that collects
// the ids, and an instance of the node made and tested. The ratio of each pair is the script
// layer's cost: reading the arguments, finding the graph and the node, and the result's tables.

#include "core/thread/Thread.h"
#include "dialog/Dlg.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/runtime/DlgUtils.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"
#include "support/BenchCheckRun.h"

#include "lauxlib.h"
#include "lua.h"

#include <benchmark/benchmark.h>

#include <string>

namespace bench_dlg_functions {

constexpr int kNodes = BenchSize(2000, 40);

DlgObjID NodeId(uint64_t value)
{
    DlgObjID id;
    id.mID.mCrc64 = value * 0x9E3779B97F4A7C15ull + 13;
    return id;
}

// The graph "bench_dlg.dlog" and the manager; built on first use and kept to the end of the
// program.
struct DlgWorld {
    Handle<Dlg> mhDlg;
    DlgNode* mpFirst = nullptr;
    std::string mFirstText;
};

DlgWorld& World()
{
    static DlgWorld* spWorld = nullptr;
    if (spWorld)
        return *spWorld;
    Meta::Initialize();
    if (!ObjCacheMgr::spGlobalObjCache)
        new ObjCacheMgr();
    Thread::InitMainThread();
    Thread::GetTempBuffer();
    DlgUtils::sgDialogSystemVersion = 2;
    DlgManager::Initialize();
    spWorld = new DlgWorld();
    Dlg* dlg = new Dlg();
    for (int n = 0; n < kNodes; ++n) {
        DlgNode* node = n + 1 == kNodes ? static_cast<DlgNode*>(new DlgNodeExit())
                        : n % 2         ? static_cast<DlgNode*>(new DlgNodeText())
                                        : new DlgNodeStart();
        node->mDlgObjID = NodeId(uint64_t(n + 1));
        node->mNext.mDlgObjID = n + 1 < kNodes ? NodeId(uint64_t(n + 2)) : DlgObjID::msNULL;
        dlg->mNodes.Push_Back(Ptr<DlgNode>(node));
        dlg->AddNodeToLookupMaps(Ptr<DlgNode>(node));
    }
    spWorld->mpFirst = dlg->mNodes[0].Get();
    spWorld->mpFirst->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags =
        DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[DlgConstants::eDlgNodeClassID_Exit];
    spWorld->mFirstText = "dlg_id: " + std::to_string(NodeId(1).GetValue());
    spWorld->mhDlg = ObjCacheMgr::spGlobalObjCache->AddCachedObject<Dlg>(String("bench_dlg.dlog"), dlg);
    return *spWorld;
}

// The call as a Lua function on the stack's top; false (with the benchmark skipped) when it does
// not give `expected`.
bool LoadCall(benchmark::State& state, lua_State* L, const std::string& call, const char* expected)
{
    const std::string chunk = "return function() return " + call + " end";
    if (luaL_loadstring(L, chunk.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0 || !lua_isfunction(L, -1)) {
        state.SkipWithError("the call does not compile");
        return false;
    }
    lua_pushvalue(L, -1);
    lua_pcall(L, 0, 1, 0);
    lua_pushvalue(L, -1);
    const char* text = lua_tostring(L, -1);
    const bool good = text && std::string(text) == expected;
    lua_pop(L, 2);
    if (!good)
        state.SkipWithError("the call does not give its answer");
    return good;
}

void LuaCall(benchmark::State& state, const std::string& call, const char* expected)
{
    World();
    ScriptManager::Initialize();
    lua_State* L = ScriptManager::GetState();
    if (LoadCall(state, L, call, expected)) {
        for (auto _ : state) {
            lua_pushvalue(L, -1);
            lua_pcall(L, 0, 1, 0);
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    ScriptManager::Shutdown();
    state.counters["nodes"] = kNodes;
}

void BM_Lua_CollectNodesOfType(benchmark::State& state)
{
    LuaCall(state, "#DlgCollectNodesOfType('bench_dlg', '" + World().mFirstText + "', 'text', false)",
            std::to_string((kNodes - 1) / 2).c_str());
}
BENCHMARK(BM_Lua_CollectNodesOfType)->Unit(benchmark::kMicrosecond);

void BM_Cpp_CollectNodesOfType(benchmark::State& state)
{
    DlgWorld& world = World();
    DlgManager* manager = DlgManager::GetManager();
    for (auto _ : state) {
        DCArray<DlgObjIDAndDlg> found;
        Ptr<DlgContext> context(
            new DlgContext(world.mhDlg, DlgContext::eModeEvaluate, Ptr<UID::Generator>(), Ptr<PropertySet>()));
        DlgNodeCriteria criteria;
        criteria.AddClassID(DlgConstants::eDlgNodeClassID_Text);
        manager->EvaluateAndCollectNodeIDs(found, context, Handle<Dlg>(), criteria, world.mpFirst->GetID(),
                                           DlgObjID::msNULL, false);
        benchmark::DoNotOptimize(found.mSize);
    }
    state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_Cpp_CollectNodesOfType)->Unit(benchmark::kMicrosecond);

void BM_Lua_IsObjVisible(benchmark::State& state)
{
    LuaCall(state, "tostring(DlgIsObjVisible('bench_dlg', '" + World().mFirstText + "'))", "true");
}
BENCHMARK(BM_Lua_IsObjVisible)->Unit(benchmark::kMicrosecond);

void BM_Cpp_IsObjVisible(benchmark::State& state)
{
    DlgWorld& world = World();
    for (auto _ : state) {
        Ptr<DlgContext> context(
            new DlgContext(world.mhDlg, DlgContext::eModeRun, Ptr<UID::Generator>(), Ptr<PropertySet>()));
        Ptr<DlgNodeInstance> instance = world.mpFirst->CreateInstance(context, Handle<Dlg>());
        benchmark::DoNotOptimize(instance && instance->IsVisible(*world.mpFirst, Ptr<DlgContext>(instance.Get())));
    }
    state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_Cpp_IsObjVisible)->Unit(benchmark::kMicrosecond);

}  // namespace bench_dlg_functions
