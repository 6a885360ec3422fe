// Animated values: a 10,000-key float track read by its compact reader against the generic
// member walk over the same stream (bytes of stream per second), and computed values made and
// deleted through operation 48 in pool cells against the same objects on the engine heap.
// Files live in memory so the readers' own cost shows.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "core/ConsoleBase.h"
#include "core/MacHeap.h"
#include "core/String.h"
#include "meta/IntrinsicMetaOps.h"
#include "meta/MetaClassDescription_Typed.h"
#include "meta/MetaOperationDefaults.h"
#include "meta/MetaStream.h"
#include "meta/PropertySet.h"
#include "meta/TypeRegistry.h"
#include "resources/FileMemory.h"
#include "resources/FileSysBase.h"
#include "resources/FileSys_Directory.h"
#include "resources/Handle.h"

namespace {

const int kKeys = 10000;

class BenchFile : public FileMemory {
public:
    String mKey;
    bool mbForWrite = false;
};

class BenchDirectory : public FileSys_Directory {
public:
    BenchDirectory() { Init("bench/", false, kFilePlain); }
    bool SetCWD() override { return true; }
    Ptr<FileSys_Directory> CreateSubDirectory(const String&) override { return nullptr; }
    Ptr<FileSys_Directory> FindDirectory(const String& path) override
    {
        return path == mName ? Ptr<FileSys_Directory>(this) : Ptr<FileSys_Directory>();
    }
    bool ExistFile(const String& name) override { return mFiles.count(name) != 0; }
    FileInterface* OpenFile(const String& name, int mode) override
    {
        BenchFile* file = new BenchFile();
        file->mKey = name;
        file->mbForWrite = mode == kFileModeWrite;
        if (!file->mbForWrite) {
            auto found = mFiles.find(name);
            if (found == mFiles.end()) {
                delete file;
                return nullptr;
            }
            file->Write(found->second.data(), (int)found->second.size());
            file->Seek(0, kSeekStart);
        }
        return file;
    }
    bool CloseFile(FileInterface* file) override
    {
        BenchFile* f = static_cast<BenchFile*>(file);
        if (f->mbForWrite) {
            std::string bytes((size_t)f->FileSize(), '\0');
            f->Seek(0, kSeekStart);
            f->Read(bytes.data(), (int)bytes.size());
            mFiles[f->mKey] = bytes;
        }
        bool closed = f->Close();
        delete f;
        return closed;
    }
    bool FileCopy(const String&, const String&) override { return false; }
    bool DeleteFile(const String&) override { return false; }
    String FindFirstDir(const StringMask&) override { return String(); }
    String FindNextDir(const StringMask&) override { return String(); }
    String FindFirst(const StringMask&) override { return String(); }
    String FindNext(const StringMask&) override { return String(); }
    int GetAccessMode(const String&) override { return 3; }
    bool Chmod(const String&, int) override { return false; }

    std::map<String, std::string> mFiles;
};

struct BenchWorld {
    BenchWorld()
    {
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchDirectory();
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
    BenchDirectory* mpDirectory = nullptr;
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
