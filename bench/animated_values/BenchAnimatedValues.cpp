// Animated values: a 10,000-key float track read by its compact reader against the generic
// member walk over the same stream (bytes of stream per second), and computed values made and
// deleted through operation 48 in pool cells against the same objects on the engine heap.
// Files live in memory so the readers' own cost shows.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "support/BenchMemoryDirectory.h"

namespace {

const int kKeys = 10000;

struct BenchWorld {
    BenchWorld()
    {
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchMemoryDirectory();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::Initialize();

        KeyframedValue<float> track;
        track.mSamples.AllocateElements(kKeys);
        for (int i = 0; i < kKeys; ++i) {
            track.mSamples[i].mTime = float(i) * 0.04f;
            track.mSamples[i].mValue = float(i % 97) * 0.25f;
            track.mSamples[i].mTangentMode = i % 5;
        }
        MetaStream out;
        out.Open("bench/track.bin", eMetaStream_Write, 0);
        PerformMetaSerialize(&out, &track);
        out.Close();
    }

    // compact: the track's own serializer; else the generic member walk on the same stream.
    void Read(bool compact)
    {
        MetaStream in;
        in.Open("track.bin", eMetaStream_Read, 0);
        KeyframedValue<float> track;
        const MetaClassDescription* desc = MetaClassDescription_Typed<KeyframedValue<float>>::GetMetaClassDescription();
        if (compact)
            PerformMetaOperation(&track, desc, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &in);
        else
            Meta::MetaOperation_Serialize(&track, desc, nullptr, &in);
        in.Close();
        if (track.GetNumSamples() != kKeys)
            mConsole << "track read with " << track.GetNumSamples() << " keys\n";
        benchmark::DoNotOptimize(track);
    }

    int64_t Size() { return (int64_t)mpDirectory->mFiles["track.bin"].size(); }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    BenchMemoryDirectory* mpDirectory = nullptr;
};

BenchWorld& World()
{
    static BenchWorld* spWorld = new BenchWorld();
    return *spWorld;
}

}  // namespace

static void BM_TrackReadCompact(benchmark::State& state)
{
    BenchWorld& w = World();
    for (auto _ : state)
        w.Read(true);
    state.SetBytesProcessed(state.iterations() * w.Size());
}
BENCHMARK(BM_TrackReadCompact)->Unit(benchmark::kMillisecond);

static void BM_TrackReadGenericWalk(benchmark::State& state)
{
    BenchWorld& w = World();
    for (auto _ : state)
        w.Read(false);
    state.SetBytesProcessed(state.iterations() * w.Size());
}
BENCHMARK(BM_TrackReadGenericWalk)->Unit(benchmark::kMillisecond);

static void BM_ComputedValueFromPool(benchmark::State& state)
{
    World();
    const MetaClassDescription* desc = MetaClassDescription_Typed<Handle<PropertySet>>::GetMetaClassDescription();
    for (auto _ : state) {
        ComputedValueBase* made = nullptr;
        PerformMetaOperation(nullptr, desc, nullptr, eMetaOpCreateComputedValue,
                             Meta::MetaOperation_CreateComputedValue, &made);
        benchmark::DoNotOptimize(made);
        delete made;
    }
}
BENCHMARK(BM_ComputedValueFromPool);

// The same object built in an engine-heap block, as a class without a pool of its own would be.
static void BM_ComputedValueFromEngineHeap(benchmark::State& state)
{
    World();
    typedef ComputedValueDerived<Handle<PropertySet>> Derived;
    for (auto _ : state) {
        void* block = MacHeap::Alloc(int(sizeof(Derived)));
        Derived* made = ::new (block) Derived();
        benchmark::DoNotOptimize(made);
        made->~Derived();
        MacHeap::Free(block);
    }
}
BENCHMARK(BM_ComputedValueFromEngineHeap);
