// Activating and shutting down a scene of 1,000 agent entries (each agent made with its runtime
// set from the save manager, its chain of property sets, its start transform, set up, then its
// runtime set given back and the agent freed) against the obvious alternative: making the same
// agents with Agent::AllocateAgent and a plain property set each holding the two start keys, then
// freeing them. No Lua state runs, so no script set-up functions are called in either.
//
// Items processed are agents: the per-agent cost is the reported time per item.

#include "core/debug/ConsoleBase.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"
#include "scene/Agent.h"
#include "scene/Scene.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kAgents = 1000;

struct World {
    World()
    {
        Thread::InitMainThread();
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        Meta::Initialize();
        mpCache = new ObjCacheMgr();
        mClassSet = Handle<PropertySet>(mpCache->AddCachedObject<PropertySet>("bench_class.prop", new PropertySet()));
        mClassSet->SetKeyValue<int>(Symbol("Strength"), 3);
        mpScene = new Scene();
        mpScene->mName = "bench.scene";
        mpCache->AddCachedObject<Scene>("bench.scene", mpScene);
        for (int i = 0; i < kAgents; ++i) {
            mNames.push_back(String(("Agent " + std::to_string(i)).c_str()));
            mpScene->AddAgent(mNames.back(), mClassSet, Vector3(float(i), 0.0f, 0.0f), Quaternion(), false);
        }
    }

    ~World()
    {
        mClassSet.Clear();
        delete mpCache;  // the scene and its entries, the sets
        FileSysBase::pgFileSys = nullptr;
        ConsoleBase::pgCon = nullptr;
    }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    ObjCacheMgr* mpCache = nullptr;
    Handle<PropertySet> mClassSet;
    Scene* mpScene = nullptr;
    std::vector<String> mNames;
};

World& GetWorld()
{
    static World world;
    return world;
}

void BM_ActivateAndShutDownScene(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        world.mpScene->Initialize();
        world.mpScene->Shutdown();
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_ActivateAndShutDownScene)->Unit(benchmark::kMicrosecond);

void BM_AllocateAgentsWithPlainSets(benchmark::State& state)
{
    World& world = GetWorld();
    std::vector<Ptr<Agent>> agents(kAgents);
    std::vector<PropertySet*> sets(kAgents);
    for (auto _ : state) {
        for (int i = 0; i < kAgents; ++i) {
            PropertySet* set = new PropertySet();
            set->AddParent(world.mClassSet, false);
            set->SetKeyValue<Vector3>(Scene::kSceneStartPosKey, Vector3(float(i), 0.0f, 0.0f));
            set->SetKeyValue<Quaternion>(Scene::kSceneStartRotKey, Quaternion());
            sets[i] = set;
            agents[i] = Agent::AllocateAgent(world.mNames[i], world.mpScene);
            agents[i]->GetNode()->mLocal.mTrans = *set->GetKeyValue<Vector3>(Scene::kSceneStartPosKey, true);
            agents[i]->GetNode()->Invalidate();
        }
        for (int i = 0; i < kAgents; ++i) {
            Agent::FreeAgent(agents[i]);
            delete sets[i];
        }
        PropertySet::UpdatePropertyChanges();
    }
    state.SetItemsProcessed(state.iterations() * kAgents);
}
BENCHMARK(BM_AllocateAgentsWithPlainSets)->Unit(benchmark::kMicrosecond);

}  // namespace
