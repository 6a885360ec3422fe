// Key tracks: a 10,000-key float track evaluated at random times, its segment found by bisection
// against a linear scan over the keys (the same evaluation on the segment found); and a packed
// track against a keyframe track of the same keys, in time and in bytes per key.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "animated_values/CompressedKeys.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"

// Named, so the folder's other benchmarks can share its unity batch.
namespace KeyTracksBench {
namespace {

const int kKeys = 10000;
const int kTimes = 4096;

struct Tracks {
    Tracks()
    {
        std::mt19937 rng(44);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        keyed.mSamples.AllocateElements(kKeys);
        values.reset(new float[kKeys]);
        modes.assign(kKeys / 4 + 1, 0);
        for (int i = 0; i < kKeys; ++i) {
            KeyframedValueSample<float>& key = keyed.mSamples[i];
            key.mTime = float(i) * 0.04f;
            key.mValue = value(rng);
            key.mTangentMode = 1 + int(rng() % 4);  // modes a packed track holds
            times.push_back(key.mTime);
            values[i] = key.mValue;
            modes[i / 4] |= uint8_t((key.mTangentMode - 1) << (2 * (i % 4)));
        }
        keyed.SetRecipTimes();
        packed.mKeyValues = values.get();
        packed.mKeyTimes = times.data();
        packed.mKeyModes = modes.data();
        packed.mKeyCount = uint16_t(kKeys);
        std::uniform_real_distribution<float> at(-1.0f, float(kKeys) * 0.04f + 1.0f);
        for (int i = 0; i < kTimes; ++i)
            queries.push_back(at(rng));
    }
    ~Tracks()
    {
        packed.mKeyValues = nullptr;
        packed.mKeyTimes = nullptr;
        packed.mKeyModes = nullptr;
    }

    KeyframedValue<float> keyed;
    CompressedKeys<float> packed;
    std::unique_ptr<float[]> values;
    std::vector<float> times;
    std::vector<uint8_t> modes;
    std::vector<float> queries;
};

Tracks& World()
{
    static Tracks tracks;
    return tracks;
}

// The keyframe track's keys from `first` on, as the evaluation reads them.
struct Window {
    const KeyframedValueSample<float>* mpKeys;
    int mCount;
    int Count() const { return mCount; }
    float Time(int i) const { return mpKeys[i].mTime; }
    const float& Value(int i) const { return mpKeys[i].mValue; }
    int Mode(int i) const { return mpKeys[i].mTangentMode; }
    float Param(int lo, float time) const { return (time - mpKeys[lo].mTime) * mpKeys[lo].mRecipTimeToNextSample; }
};

void BM_KeyedBisection(benchmark::State& state)
{
    Tracks& w = World();
    ComputedValue<float> out;
    size_t i = 0;
    for (auto _ : state) {
        w.keyed.ComputeValue(&out, w.queries[i++ % kTimes], 1.0f);
        benchmark::DoNotOptimize(out.mValue);
    }
}
BENCHMARK(BM_KeyedBisection);

// The segment found by walking the keys from the first, then the same evaluation on a window of
// the segment and its neighbours.
void BM_KeyedLinearScan(benchmark::State& state)
{
    Tracks& w = World();
    const KeyframedValueSample<float>* keys = w.keyed.mSamples.mpStorage;
    const int n = w.keyed.mSamples.mSize;
    size_t i = 0;
    for (auto _ : state) {
        const float t = w.queries[i++ % kTimes];
        int lo = 0;
        while (lo + 2 < n && keys[lo + 1].mTime <= t)
            ++lo;
        const int first = lo > 0 ? lo - 1 : 0;
        const int count = (lo + 3 < n ? lo + 3 : n) - first;
        float result = 0.0f;
        EvaluateKeyTrack<float>(Window{keys + first, count}, t, result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_KeyedLinearScan);

void BM_PackedTrack(benchmark::State& state)
{
    Tracks& w = World();
    ComputedValue<float> out;
    size_t i = 0;
    for (auto _ : state) {
        w.packed.ComputeValue(&out, w.queries[i++ % kTimes], 1.0f);
        benchmark::DoNotOptimize(out.mValue);
    }
    state.counters["bytes_per_key"] = double(sizeof(float) + sizeof(float)) + 0.25;
}
BENCHMARK(BM_PackedTrack);

void BM_KeyedTrack(benchmark::State& state)
{
    BM_KeyedBisection(state);
    state.counters["bytes_per_key"] = double(sizeof(KeyframedValueSample<float>));
}
BENCHMARK(BM_KeyedTrack);

}  // namespace
}  // namespace KeyTracksBench
