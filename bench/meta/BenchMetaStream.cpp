// Object streams of many small members: reading a plain ("ERTM") stream
// against the same data scrambled, and writing the body alone against writing
// the whole scrambled file. Files live in memory so the stream's own cost shows.
// The anchor is cereal's binary archive over the same records in memory.
// Throughput is in bytes of stream per second.

#include <benchmark/benchmark.h>
#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>

#include <map>
#include <sstream>
#include <string>

#include "core/debug/ConsoleBase.h"
#include "core/text/String.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "support/BenchMemoryDirectory.h"

// One small entry: three unblocked numbers and a short string in a block.
class BenchStreamEntry {
public:
    int mId = 0;
    float mWeight = 0.0f;
    bool mbOn = false;
    String mTag;

    template <class Archive>
    void serialize(Archive& archive)
    {
        archive(mId, mWeight, mbOn, mTag);
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription members[4];
        ZQ_META_MEMBER(pDesc, members[0], BenchStreamEntry, mId, 0);
        ZQ_META_MEMBER(pDesc, members[1], BenchStreamEntry, mWeight, 0);
        MetaAddMember<bool>(pDesc, &members[2], "mOn", ZQ_META_OFFSET(BenchStreamEntry, mbOn));
        ZQ_META_MEMBER(pDesc, members[3], BenchStreamEntry, mTag, 0);
    }
};
ZQ_META_CLASS_NAME(BenchStreamEntry);

namespace {

const int kEntries = 20000;

// The engine pieces a stream needs, made once.
struct BenchWorld {
    BenchWorld()
    {
        ConsoleBase::pgCon = &mConsole;
        FileSysBase::pgFileSys = &mFileSys;
        mpDirectory = new BenchMemoryDirectory();
        mFileSys.AddDirectory(mpDirectory, true);
        mFileSys.SetHomeDirectory(FileSysBase::kHomeGameData, mpDirectory);
        mFileSys.GoHome(FileSysBase::kHomeGameData);
        Meta::InitializeIntrinsics();

        for (int i = 0; i < kEntries; ++i) {
            mEntries[i].mId = i;
            mEntries[i].mWeight = (float)i * 0.5f;
            mEntries[i].mbOn = (i & 1) != 0;
            mEntries[i].mTag = (i & 2) ? "lantern" : "key";
        }
        WriteAll("scrambled.bin");
        // The plain twin: the same table and body behind the plain magic.
        MetaStream in;
        in.Open("scrambled.bin", eMetaStream_Read, 0);
        in.Seek(4, 0);
        std::string body(mpDirectory->mFiles["scrambled.bin"].size() - 4, '\0');
        in.ReadData(body.data(), (int)body.size());
        mpDirectory->mFiles["plain.bin"] = "ERTM" + body;
    }

    void WriteAll(const char* name)
    {
        MetaStream out;
        out.Open(String("bench/") + name, eMetaStream_Write, 0);
        for (BenchStreamEntry& e : mEntries)
            PerformMetaSerialize(&out, &e);
        out.Close();
    }

    // False when a read failed: a failing read is no figure for a good one.
    bool ReadAll(const char* name)
    {
        MetaStream in;
        in.Open(name, eMetaStream_Read, 0);
        BenchStreamEntry e;
        bool ok = true;
        for (int i = 0; i < kEntries; ++i)
            ok = PerformMetaSerialize(&in, &e) && ok;
        benchmark::DoNotOptimize(e);
        return ok && !in.IsBad();
    }

    int64_t Size(const char* name) { return (int64_t)mpDirectory->mFiles[name].size(); }

    ConsoleBase mConsole;
    FileSysBase mFileSys;
    BenchMemoryDirectory* mpDirectory = nullptr;
    BenchStreamEntry mEntries[kEntries];
};

BenchWorld& World()
{
    static BenchWorld* spWorld = new BenchWorld();
    return *spWorld;
}

}  // namespace

static void BM_ReadPlain(benchmark::State& state)
{
    BenchWorld& w = World();
    for (auto _ : state) {
        if (!w.ReadAll("plain.bin")) {
            state.SkipWithError("the stream was not read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * w.Size("plain.bin"));
}
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);

static void BM_ReadScrambled(benchmark::State& state)
{
    BenchWorld& w = World();
    for (auto _ : state) {
        if (!w.ReadAll("scrambled.bin")) {
            state.SkipWithError("the stream was not read");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * w.Size("scrambled.bin"));
}
BENCHMARK(BM_ReadScrambled)->Unit(benchmark::kMillisecond);

// The body collected in memory, never scrambled: Close finds the directory
// disabled and writes nothing.
static void BM_WriteBodyOnly(benchmark::State& state)
{
    BenchWorld& w = World();
    w.mpDirectory->Disable(true, false, String());
    for (auto _ : state)
        w.WriteAll("dropped.bin");
    w.mpDirectory->Disable(false, false, String());
    state.SetBytesProcessed(state.iterations() * w.Size("scrambled.bin"));
}
BENCHMARK(BM_WriteBodyOnly)->Unit(benchmark::kMillisecond);

static void BM_WriteScrambled(benchmark::State& state)
{
    BenchWorld& w = World();
    for (auto _ : state)
        w.WriteAll("written.bin");
    state.SetBytesProcessed(state.iterations() * w.Size("written.bin"));
}
BENCHMARK(BM_WriteScrambled)->Unit(benchmark::kMillisecond);

// cereal's binary archive over the same records, from and to memory.
static void BM_ReadCereal(benchmark::State& state)
{
    BenchWorld& w = World();
    std::ostringstream out;
    {
        cereal::BinaryOutputArchive archive(out);
        for (BenchStreamEntry& e : w.mEntries)
            archive(e);
    }
    const std::string bytes = out.str();
    for (auto _ : state) {
        std::istringstream in(bytes);
        cereal::BinaryInputArchive archive(in);
        BenchStreamEntry e;
        for (int i = 0; i < kEntries; ++i)
            archive(e);
        benchmark::DoNotOptimize(e);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadCereal)->Unit(benchmark::kMillisecond);

static void BM_WriteCereal(benchmark::State& state)
{
    BenchWorld& w = World();
    int64_t size = 0;
    for (auto _ : state) {
        std::ostringstream out;
        {
            cereal::BinaryOutputArchive archive(out);
            for (BenchStreamEntry& e : w.mEntries)
                archive(e);
        }
        size = int64_t(out.tellp());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * size);
}
BENCHMARK(BM_WriteCereal)->Unit(benchmark::kMillisecond);
