// The downstream visibility test's cost: a chain of 500 nodes (start nodes, a text node last) whose
// first node is visible only when a text node follows, with no budget. The test is a dry evaluation
// on the manager (a new context, a finder, an instance that runs every node); against it, the
// static walk of the same links with Dlg::IterateNodeChain, looking for the text node's class.

#include "dialog/Dlg.h"
#include "dialog/DlgNodeStartExitText.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgManager.h"
#include "dialog/runtime/DlgUtils.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

namespace bench_dlg_downstream {

constexpr int kNodes = BenchSize(500, 50);

struct DownstreamWorld {
    Handle<Dlg> mhDlg;
    DlgNode* mpFirst = nullptr;
    PropertySet mState;
};

DlgObjID NodeId(uint64_t value)
{
    DlgObjID id;
    id.mID.mCrc64 = value * 0x9E3779B97F4A7C15ull + 11;
    return id;
}

// Built on first use, with the manager, and kept to the end of the program.
DownstreamWorld& World()
{
    static DownstreamWorld* spWorld = nullptr;
    if (spWorld)
        return *spWorld;
    Meta::Initialize();
    if (!ObjCacheMgr::spGlobalObjCache)
        new ObjCacheMgr();
    DlgUtils::sgDialogSystemVersion = 2;
    DlgManager::Initialize();
    spWorld = new DownstreamWorld();
    spWorld->mState.mPropertyFlags.Set(PropertySet::eRuntimeSet);
    Dlg* dlg = new Dlg();
    for (int n = 0; n < kNodes; ++n) {
        DlgNode* node = n + 1 < kNodes ? static_cast<DlgNode*>(new DlgNodeStart()) : new DlgNodeText();
        node->mDlgObjID = NodeId(uint64_t(n + 1));
        node->mNext.mDlgObjID = n + 1 < kNodes ? NodeId(uint64_t(n + 2)) : DlgObjID::msNULL;
        dlg->mNodes.Push_Back(Ptr<DlgNode>(node));
        dlg->AddNodeToLookupMaps(Ptr<DlgNode>(node));
    }
    spWorld->mpFirst = dlg->mNodes[0].Get();
    spWorld->mpFirst->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags =
        DlgDownstreamVisibilityConditions::msNodeIDToFlagMap[DlgConstants::eDlgNodeClassID_Text];
    spWorld->mhDlg = ObjCacheMgr::spGlobalObjCache->AddCachedObject<Dlg>(String("bench_downstream.dlog"), dlg);
    return *spWorld;
}

void BM_DownstreamTest(benchmark::State& state)
{
    DownstreamWorld& world = World();
    Ptr<DlgContext> context(
        new DlgContext(world.mhDlg, DlgContext::eModeRun, Ptr<UID::Generator>(), Ptr<PropertySet>(&world.mState)));
    DlgDownstreamVisibilityConditions& conditions = world.mpFirst->mVisCond.mDownstreamVisCond;
    for (auto _ : state) {
        int budget = DlgContext::msInfiniteNodeCountRemaining;
        benchmark::DoNotOptimize(
            conditions.TestConditions(context, budget, Ptr<DlgNode>(world.mpFirst), Ptr<DlgChild>()));
    }
    state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_DownstreamTest)->Unit(benchmark::kMicrosecond);

class TextFinder {
public:
    explicit TextFinder(const Dlg& dlg) : mDlg(dlg) {}
    void Visit(const DlgObjID& id)
    {
        Ptr<DlgNode> node = mDlg.FindNode(id);
        if (node && node->GetClassID() == DlgConstants::eDlgNodeClassID_Text)
            mbFound = true;
    }
    const Dlg& mDlg;
    bool mbFound = false;
};
inline void PtrModifyRefCount(TextFinder*, int) {}

void BM_IterateNodeChain(benchmark::State& state)
{
    DownstreamWorld& world = World();
    const Dlg& dlg = *world.mhDlg.ObjectPointer();
    TextFinder finder(dlg);
    Callbacks<DlgObjID> visit;
    visit.AddCallback(&finder, &TextFinder::Visit);
    for (auto _ : state) {
        finder.mbFound = false;
        dlg.IterateNodeChain(world.mpFirst->mNext.mDlgObjID, visit);
        benchmark::DoNotOptimize(finder.mbFound);
    }
    state.counters["nodes"] = kNodes;
}
BENCHMARK(BM_IterateNodeChain)->Unit(benchmark::kMicrosecond);

}  // namespace bench_dlg_downstream
