// Class lookups by name hash: the registry's move-to-front list against a hash map, over 400
// descriptions (about what a game registers) added to those the program has. Streams name the
// same few classes again and again (skewed), but a property-set load can touch many (uniform).
// The registry is never taken down here: the stream cases of this program, run before or after
// these at random, keep their classes.
// Callback lists: Callbacks<int> of bound methods against a vector of std::function.
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/props/Callbacks.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kClasses = 400;
constexpr int kLookups = 4096;

struct Registry {
    std::vector<MetaClassDescription> mDescs;
    std::unordered_map<uint64_t, MetaClassDescription*> mMap;
    std::vector<uint64_t> mSkewed;
    std::vector<uint64_t> mUniform;

    Registry() : mDescs(kClasses)
    {
        std::vector<std::string> names;
        for (int i = 0; i < kClasses; ++i) {
            names.push_back("BenchClass" + std::to_string(i));
            mDescs[size_t(i)].Initialize(names.back().c_str());
            mMap[mDescs[size_t(i)].mNameHash] = &mDescs[size_t(i)];
        }
        std::mt19937 rng(11);
        // Zipf-like: class k is picked with weight 1/(k+1).
        std::vector<double> weights;
        for (int i = 0; i < kClasses; ++i)
            weights.push_back(1.0 / (i + 1));
        std::discrete_distribution<int> skewed(weights.begin(), weights.end());
        std::uniform_int_distribution<int> uniform(0, kClasses - 1);
        for (int i = 0; i < kLookups; ++i) {
            mSkewed.push_back(mDescs[size_t(skewed(rng))].mNameHash);
            mUniform.push_back(mDescs[size_t(uniform(rng))].mNameHash);
        }
    }
};

// Never destroyed: its descriptions stay in the program's registry until the end.
Registry& GetRegistry()
{
    static Registry& sRegistry = *new Registry;
    return sRegistry;
}

void BM_FindMoveToFront(benchmark::State& state, bool skewed)
{
    Registry& r = GetRegistry();
    const std::vector<uint64_t>& keys = skewed ? r.mSkewed : r.mUniform;
    for (auto _ : state) {
        for (uint64_t key : keys)
            benchmark::DoNotOptimize(MetaClassDescription::FindMetaClassDescription(key));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

void BM_FindHashMap(benchmark::State& state, bool skewed)
{
    Registry& r = GetRegistry();
    const std::vector<uint64_t>& keys = skewed ? r.mSkewed : r.mUniform;
    for (auto _ : state) {
        for (uint64_t key : keys)
            benchmark::DoNotOptimize(r.mMap.find(key)->second);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(keys.size()));
}

BENCHMARK_CAPTURE(BM_FindMoveToFront, skewed, true);
BENCHMARK_CAPTURE(BM_FindHashMap, skewed, true);
BENCHMARK_CAPTURE(BM_FindMoveToFront, uniform, false);
BENCHMARK_CAPTURE(BM_FindHashMap, uniform, false);

struct Sink {
    int mTotal = 0;
    void Add(const int& v) { mTotal += v; }
};
void PtrModifyRefCount(Sink*, int) {}

constexpr int kListeners = 8;

void BM_CallbacksCall(benchmark::State& state)
{
    Sink sinks[kListeners];
    Callbacks<int> list;
    for (Sink& s : sinks)
        list.AddCallback(&s, &Sink::Add);
    int value = 1;
    for (auto _ : state) {
        list(value);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kListeners);
}

void BM_StdFunctionCall(benchmark::State& state)
{
    Sink sinks[kListeners];
    std::vector<std::function<void(const int&)>> list;
    for (Sink& s : sinks)
        list.push_back([&s](const int& v) { s.Add(v); });
    int value = 1;
    for (auto _ : state) {
        for (const auto& f : list)
            f(value);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kListeners);
}

void BM_CallbacksAddRemove(benchmark::State& state)
{
    Sink s;
    Callbacks<int> list;
    for (auto _ : state) {
        list.AddCallback(&s, &Sink::Add);
        list.RemoveCallback(&s, &Sink::Add);
    }
}

void BM_StdFunctionAddRemove(benchmark::State& state)
{
    Sink s;
    std::vector<std::function<void(const int&)>> list;
    for (auto _ : state) {
        list.push_back([&s](const int& v) { s.Add(v); });
        list.pop_back();
    }
}

BENCHMARK(BM_CallbacksCall);
BENCHMARK(BM_StdFunctionCall);
BENCHMARK(BM_CallbacksAddRemove);
BENCHMARK(BM_StdFunctionAddRemove);

}  // namespace
