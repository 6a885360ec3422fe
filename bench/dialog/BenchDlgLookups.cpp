// A graph's lookups over 5,000 nodes, as the running graphs ask them: a node by id, a node by name
// and the owner of a child, each through the maps the graph builds while it loads, against a plain
// scan of the nodes in file order (the obvious alternative without maps). The ids asked for follow
// a fixed pseudo-random order over the whole graph.
//
// The graph: 100 groups of 50 nodes, each a conditional node whose two cases head a text node of
// their own, then 47 start and text nodes.

#include "dialog/Dlg.h"
#include "dialog/DlgNodeConditional.h"
#include "dialog/DlgNodeStartExitText.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kChains = BenchSize(100, 10);
constexpr int kNodesPerChain = 50;

struct GraphWorld {
    Dlg mDlg;
    std::vector<DlgObjID> mNodeIds;
    std::vector<Symbol> mNames;
    std::vector<DlgObjID> mChildIds;
};

DlgObjID MakeId(uint64_t value)
{
    DlgObjID id;
    id.mID.mCrc64 = value * 0x9E3779B97F4A7C15ull;
    return id;
}

template <class N>
N* AddNode(GraphWorld& world, uint64_t value, const char* name)
{
    N* node = new N();
    node->mDlgObjID = MakeId(value);
    node->mName = Symbol(name);
    world.mDlg.mNodes.Push_Back(Ptr<DlgNode>(node));
    world.mDlg.AddNodeToLookupMaps(node);
    world.mNodeIds.push_back(node->GetID());
    return node;
}

// Built on first use and kept to the end of the program.
GraphWorld& World()
{
    static GraphWorld* spWorld = nullptr;
    if (spWorld)
        return *spWorld;
    Meta::Initialize();
    if (!ObjCacheMgr::spGlobalObjCache)
        new ObjCacheMgr();
    spWorld = new GraphWorld();
    uint64_t next = 1;
    char name[32];
    for (int c = 0; c < kChains; ++c) {
        snprintf(name, sizeof(name), "choose%d", c);
        DlgNodeConditional* conditional = AddNode<DlgNodeConditional>(*spWorld, next++, name);
        for (int k = 0; k < 2; ++k) {
            auto* branch = new DlgConditionalCase();
            branch->mDlgObjID = MakeId(next++);
            conditional->mCases.mChildren.Push_Back(Ptr<DlgChild>(branch));
            spWorld->mChildIds.push_back(branch->GetID());
            snprintf(name, sizeof(name), "case%d_%d", c, k);
            branch->mLink.mDlgObjID = AddNode<DlgNodeText>(*spWorld, next++, name)->GetID();
        }
        for (int n = 0; n < kNodesPerChain - 3; ++n) {
            snprintf(name, sizeof(name), "node%d_%d", c, n);
            if (n % 2)
                AddNode<DlgNodeText>(*spWorld, next++, name);
            else
                AddNode<DlgNodeStart>(*spWorld, next++, name);
        }
    }
    spWorld->mDlg.UpdateChildLookupMap();
    for (DlgNode* node : spWorld->mDlg.mNodes)
        spWorld->mNames.push_back(node->mName);
    // A fixed shuffle of what is asked.
    uint32_t seed = 73u;
    auto shuffle = [&seed](auto& values) {
        for (size_t i = values.size(); i > 1; --i) {
            seed = seed * 1103515245u + 12345u;
            std::swap(values[i - 1], values[(seed >> 8) % i]);
        }
    };
    shuffle(spWorld->mNodeIds);
    shuffle(spWorld->mNames);
    shuffle(spWorld->mChildIds);
    return *spWorld;
}

DlgNode* ScanForId(const Dlg& dlg, const DlgObjID& id)
{
    for (DlgNode* node : dlg.mNodes) {
        if (node->GetID() == id)
            return node;
    }
    return nullptr;
}

DlgNode* ScanForName(const Dlg& dlg, const Symbol& name)
{
    for (DlgNode* node : dlg.mNodes) {
        if (node->mName == name)
            return node;
    }
    return nullptr;
}

DlgNode* ScanForOwner(const Dlg& dlg, const DlgObjID& child)
{
    for (DlgNode* node : dlg.mNodes) {
        for (const auto& [key, set] : node->mChildSets) {
            if (set->FindChild(child))
                return node;
        }
    }
    return nullptr;
}

void BM_NodeById_Map(benchmark::State& state)
{
    GraphWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.mDlg.FindNode(world.mNodeIds[i]).Get());
        i = (i + 1) % world.mNodeIds.size();
    }
    state.counters["nodes"] = double(world.mDlg.mNodes.mSize);
}
BENCHMARK(BM_NodeById_Map);

void BM_NodeById_Scan(benchmark::State& state)
{
    GraphWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanForId(world.mDlg, world.mNodeIds[i]));
        i = (i + 1) % world.mNodeIds.size();
    }
}
BENCHMARK(BM_NodeById_Scan);

void BM_NodeByName_Map(benchmark::State& state)
{
    GraphWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(world.mDlg.FindNode(world.mNames[i]).Get());
        i = (i + 1) % world.mNames.size();
    }
}
BENCHMARK(BM_NodeByName_Map);

void BM_NodeByName_Scan(benchmark::State& state)
{
    GraphWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanForName(world.mDlg, world.mNames[i]));
        i = (i + 1) % world.mNames.size();
    }
}
BENCHMARK(BM_NodeByName_Scan);

void BM_ChildOwner_Map(benchmark::State& state)
{
    GraphWorld& world = World();
    size_t i = 0;
    Ptr<DlgNode> node;
    Ptr<DlgFolder> folder;
    for (auto _ : state) {
        world.mDlg.FindChildOwner(world.mChildIds[i], node, folder);
        benchmark::DoNotOptimize(node.Get());
        i = (i + 1) % world.mChildIds.size();
    }
}
BENCHMARK(BM_ChildOwner_Map);

void BM_ChildOwner_Scan(benchmark::State& state)
{
    GraphWorld& world = World();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScanForOwner(world.mDlg, world.mChildIds[i]));
        i = (i + 1) % world.mChildIds.size();
    }
}
BENCHMARK(BM_ChildOwner_Scan);

}  // namespace
