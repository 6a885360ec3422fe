// The actor map's question "which agent speaks for this actor" over a map of 500 actors, asked for
// every actor once per iteration: the map's own answer, a direct lookup of the actor's key in the
// property set, against the walk the map's description gives (gather the set's own keys, walk them
// for the actor's symbol, then read the value). Both give the same agents, which the check run
// compares.

#include "dlg/ActorAgentMapper.h"
#include "meta/TypeRegistry.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench_actor_map {

constexpr int kActors = BenchSize(500, 20);

struct Fixture {
    Fixture()
    {
        Meta::Initialize();
        for (int i = 0; i < kActors; ++i) {
            mActors.push_back(String(("Actor " + std::to_string(i)).c_str()));
            mMap.mActorAgentMap.SetKeyValue(Symbol(mActors.back()), String(("agent_" + std::to_string(i)).c_str()));
        }
    }
    ActorAgentMapper mMap;
    std::vector<String> mActors;
};

// The walk: every own key gathered, the first equal to the actor's symbol read.
String KeyWalk(ActorAgentMapper& map, const String& actor)
{
    Set<Symbol> keys;
    map.mActorAgentMap.GetKeys(keys, false);
    const Symbol wanted(actor);
    for (const Symbol& key : keys) {
        if (key == wanted) {
            const String* agent = map.mActorAgentMap.GetKeyValue<String>(key, true);
            return agent ? *agent : String();
        }
    }
    return String();
}

template <bool kWalk>
void BM_ActorToAgent(benchmark::State& state)
{
    Fixture f;
    if (kBenchCheckRun) {
        for (const String& actor : f.mActors)
            if (f.mMap.ActorToAgent(actor) != KeyWalk(f.mMap, actor) || KeyWalk(f.mMap, actor).empty())
                state.SkipWithError("the two lookups answer differently");
    }
    for (auto _ : state) {
        for (const String& actor : f.mActors) {
            String agent = kWalk ? KeyWalk(f.mMap, actor) : f.mMap.ActorToAgent(actor);
            benchmark::DoNotOptimize(agent);
        }
    }
    state.counters["actors"] = double(kActors);
}

BENCHMARK_TEMPLATE(BM_ActorToAgent, false)->Name("ActorToAgent/DirectLookup")->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_ActorToAgent, true)->Name("ActorToAgent/KeyWalk")->Unit(benchmark::kMicrosecond);

}  // namespace bench_actor_map
