// Inflating an archive's 64 KiB blocks: queued to four job workers against plain single-threaded zlib over the same
// blocks; then a whole compressed archive body read through the block reader (window, cipher, workers) against a plain
// single-threaded read-and-inflate loop.
#include "core/thread/JobManager_Async.h"
#include "resources/archive/Blowfish.h"
#include "resources/archive/WkArchiveBlockReader.h"
#include "resources/files/FileMemory.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int kBlockSize = 64 * 1024;
constexpr int kBlocks = BenchSize(256, 16);  // 16 MiB of data
constexpr int kWorkers = 4;

// Words drawn from a small vocabulary: packs to about a third, like game text and tables.
std::vector<char> MakeStream()
{
    static const char* const kWords[] = {"agent", "scene", "chore", "0.25", "mesh", "true", "dialog", "light",
                                         "walk",  "1024",  "prop",  "node", "\n",   "  ",   "camera", "sound"};
    std::mt19937 rng(11);
    std::vector<char> out;
    out.reserve(size_t(kBlocks) * kBlockSize);
    while (out.size() < size_t(kBlocks) * kBlockSize) {
        const char* word = kWords[rng() % 16];
        out.insert(out.end(), word, word + strlen(word));
        out.push_back(char('a' + rng() % 26));
    }
    out.resize(size_t(kBlocks) * kBlockSize);
    return out;
}

std::vector<char> RawDeflate(const char* data, int size)
{
    z_stream s{};
    deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<char> out(deflateBound(&s, uLong(size)));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.avail_in = uInt(size);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

bool PlainInflate(const char* in, int inSize, char* out, int outSize)
{
    z_stream s{};
    if (inflateInit2(&s, -15) != Z_OK)
        return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
    s.avail_in = uInt(inSize);
    s.next_out = reinterpret_cast<Bytef*>(out);
    s.avail_out = uInt(outSize);
    const bool ok = inflate(&s, Z_FINISH) == Z_STREAM_END;
    inflateEnd(&s);
    return ok;
}

struct Blocks {
    std::vector<char> mStream;
    std::vector<std::vector<char>> mPacked;
    std::vector<std::vector<char>> mCiphered;
    Blocks() : mStream(MakeStream())
    {
        Blowfish cipher;
        cipher.Reset();
        for (int i = 0; i < kBlocks; ++i) {
            mPacked.push_back(RawDeflate(mStream.data() + size_t(i) * kBlockSize, kBlockSize));
            mCiphered.push_back(mPacked.back());
            std::vector<char>& c = mCiphered.back();
            cipher.Encrypt(c.data(), unsigned(c.size() - c.size() % 8));
        }
    }
};

const Blocks& GetBlocks()
{
    static const Blocks sBlocks;
    return sBlocks;
}

JobManager_Async& GetManager()
{
    static JobManager_Async* const spManager = new JobManager_Async(kWorkers);
    return *spManager;
}

void SetCounters(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * kBlockSize);
    state.counters["workers"] = GetManager().GetWorkerCount();
}

void BM_InflateBlocks_JobWorkers(benchmark::State& state)
{
    const Blocks& blocks = GetBlocks();
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    JobSet* set = GetManager().CreateJobSet();
    for (auto _ : state) {
        set->Reset(kBlocks);
        for (int i = 0; i < kBlocks; ++i)
            set->AddJob_ZlibDecompress(blocks.mPacked[i].data(), int(blocks.mPacked[i].size()),
                                       out.data() + size_t(i) * kBlockSize, kBlockSize);
        if (!set->Wait())
            state.SkipWithError("inflate failed");
    }
    delete set;
    SetCounters(state);
}
BENCHMARK(BM_InflateBlocks_JobWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InflateBlocks_PlainZlib(benchmark::State& state)
{
    const Blocks& blocks = GetBlocks();
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    for (auto _ : state) {
        for (int i = 0; i < kBlocks; ++i) {
            if (!PlainInflate(blocks.mPacked[i].data(), int(blocks.mPacked[i].size()),
                              out.data() + size_t(i) * kBlockSize, kBlockSize))
                state.SkipWithError("inflate failed");
        }
    }
    SetCounters(state);
}
BENCHMARK(BM_InflateBlocks_PlainZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole archive body in memory, read in one request.
struct ArchiveBody {
    FileMemory mFile;
    std::vector<int32_t> mSizes;
    Blowfish mCipher;
    WkArchiveBlockReader::Layout mLayout;

    explicit ArchiveBody(bool ciphered)
    {
        const Blocks& blocks = GetBlocks();
        for (int i = 0; i < kBlocks; ++i) {
            const std::vector<char>& b = ciphered ? blocks.mCiphered[i] : blocks.mPacked[i];
            mFile.Write(b.data(), int(b.size()));
            mSizes.push_back(int32_t(b.size()));
        }
        mLayout.mpFile = &mFile;
        mLayout.mpCipher = ciphered ? &mCipher : nullptr;
        mLayout.mName = "bench.wkarch";
        mLayout.mDataSize = kBlocks * kBlockSize;
        mLayout.mCompressionMode = 2;
        mLayout.mpStoredSizes = mSizes.data();
        mLayout.mBlockCount = kBlocks;
    }
};

void BM_ReadArchive_BlockReader(benchmark::State& state)
{
    ArchiveBody body(state.range(0) != 0);
    WkArchiveBlockReader reader;
    if (!reader.Init(body.mLayout, &GetManager())) {
        state.SkipWithError("init failed");
        return;
    }
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    for (auto _ : state) {
        reader.Seek(0, 0);
        if (reader.Read(out.data(), int(out.size())) != int(out.size()))
            state.SkipWithError("read failed");
    }
    SetCounters(state);
}
BENCHMARK(BM_ReadArchive_BlockReader)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("ciphered")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ReadArchive_PlainZlib(benchmark::State& state)
{
    ArchiveBody body(false);
    std::vector<char> stored(kBlockSize * 2);
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    for (auto _ : state) {
        body.mFile.Seek(0, 0);
        for (int i = 0; i < kBlocks; ++i) {
            body.mFile.Read(stored.data(), body.mSizes[i]);
            if (!PlainInflate(stored.data(), body.mSizes[i], out.data() + size_t(i) * kBlockSize, kBlockSize))
                state.SkipWithError("inflate failed");
        }
    }
    SetCounters(state);
}
BENCHMARK(BM_ReadArchive_PlainZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
