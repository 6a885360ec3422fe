// A running graph's cost per node: a chain of 10,000 start and text nodes, every one of which
// completes at once, run in one Update of a live instance (a new context and instance each time,
// the counts going into one state set, no script callbacks set), against the walk along the same
// next links with Dlg::FindNode alone (the least any run must do to find its nodes).

#include "dialog/Dlg.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgInstance.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

// The lookups' benchmark shares this batch: its helpers have the same names.
namespace bench_dlg_run {

constexpr int kChainNodes = BenchSize(10000, 500);

struct RunWorld {
    Handle<Dlg> mhDlg;
    DlgObjID mFirst;
    UID::Generator mGenerator;
    PropertySet mState;
};

DlgObjID MakeId(uint64_t value)
{
    DlgObjID id;
    id.mID.mCrc64 = value * 0x9E3779B97F4A7C15ull + 7;
    return id;
}

// Built on first use and kept to the end of the program.
RunWorld& World()
{
    static RunWorld* spWorld = nullptr;
    if (spWorld)
        return *spWorld;
    Meta::Initialize();
    if (!ObjCacheMgr::spGlobalObjCache)
        new ObjCacheMgr();
    spWorld = new RunWorld();
    spWorld->mState.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    Dlg* dlg = new Dlg();
    for (int n = 0; n < kChainNodes; ++n) {
        DlgNode* node = n % 2 ? static_cast<DlgNode*>(new DlgNodeText()) : new DlgNodeStart();
        node->mDlgObjID = MakeId(uint64_t(n + 1));
        node->mNext.mDlgObjID = n + 1 < kChainNodes ? MakeId(uint64_t(n + 2)) : DlgObjID::msNULL;
        dlg->mNodes.Push_Back(Ptr<DlgNode>(node));
        dlg->AddNodeToLookupMaps(Ptr<DlgNode>(node));
    }
    spWorld->mFirst = MakeId(1);
    spWorld->mhDlg = ObjCacheMgr::spGlobalObjCache->AddCachedObject<Dlg>(String("bench_run.dlog"), dlg);
    return *spWorld;
}

void BM_ChainInOneUpdate(benchmark::State& state)
{
    RunWorld& world = World();
    for (auto _ : state) {
        Ptr<DlgContext> context(new DlgContext(world.mhDlg, DlgContext::eModeRun,
                                               Ptr<UID::Generator>(&world.mGenerator),
                                               Ptr<PropertySet>(&world.mState)));
        Ptr<DlgInstance> instance(new DlgInstance(context, Handle<Dlg>(), world.mFirst));
        instance->Init();
        benchmark::DoNotOptimize(instance->Update());
    }
    // The counts go at the end of the run: the leak check at exit finds no owner of a set's values.
    world.mState.ClearKeys(false);
    state.counters["nodes"] = kChainNodes;
    state.counters["time_per_node"] = benchmark::Counter(
        double(kChainNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainInOneUpdate)->Unit(benchmark::kMillisecond);

void BM_ChainFindNodeWalk(benchmark::State& state)
{
    RunWorld& world = World();
    const Dlg& dlg = *world.mhDlg.ObjectPointer();
    for (auto _ : state) {
        int walked = 0;
        for (Ptr<DlgNode> node = dlg.FindNode(world.mFirst); node; node = dlg.FindNode(node->mNext.mDlgObjID))
            ++walked;
        benchmark::DoNotOptimize(walked);
    }
    state.counters["nodes"] = kChainNodes;
    state.counters["time_per_node"] = benchmark::Counter(
        double(kChainNodes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ChainFindNodeWalk)->Unit(benchmark::kMillisecond);

}  // namespace bench_dlg_run
