// Inflating an archive's 64 KiB blocks: queued to four job workers against plain single-threaded zlib over the same
// blocks; then a whole compressed archive body read through the block reader (window, cipher, workers) against a plain
// single-threaded read-and-inflate loop; and the stored blocks deciphered on one thread, the cipher's way (64 blocks
// spread over byte lanes, 16 or 8 side by side on the vector units, or 4 interleaved on the scalar ones) against the
// rounds written plainly, a block at a time.
#include "core/thread/JobManager_Async.h"
#include "resources/archive/Blowfish.h"
#include "resources/archive/BlowfishLanes.h"
#include "resources/archive/WkArchiveBlockReader.h"
#include "resources/files/FileMemory.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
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
    // A fixed seed makes every run build the same stream, so the packed sizes and timings can be
    // compared from run to run.
    std::mt19937 rng(11);
    std::vector<char> out;
    out.reserve(size_t(kBlocks) * kBlockSize);
    while (out.size() < size_t(kBlocks) * kBlockSize) {
        // Each word is followed by one random lowercase letter, so the stream is not only repeats
        // of the sixteen words.
        const char* word = kWords[rng() % 16];
        out.insert(out.end(), word, word + strlen(word));
        out.push_back(char('a' + rng() % 26));
    }
    // The loop can run past the target by up to one word and one letter; trimming leaves exactly
    // kBlocks full blocks.
    out.resize(size_t(kBlocks) * kBlockSize);
    return out;
}

std::vector<char> RawDeflate(const char* data, int size)
{
    z_stream s{};
    // Level 9 with window bits -15 writes raw deflate, with no zlib header or trailer, which is
    // what inflateInit2(-15) in PlainInflate and the readers expect.
    deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the worst-case packed size, so the single Z_FINISH call below can finish;
    // the buffer is then cut down to total_out.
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

// Returns true only when the stream reaches Z_STREAM_END in one call; if outSize is too small,
// inflate stops short of the end and the result is false.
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

// Holds the plain stream, each 64 KiB block raw-deflated, and the same packed bytes enciphered,
// all indexed by block number.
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
            // Only whole 8-byte units are enciphered, so a packed block of 21,005 bytes has 21,000
            // enciphered and its last 5 bytes left as packed.
            cipher.Encrypt(c.data(), unsigned(c.size() - c.size() % 8));
        }
    }
};

const Blocks& GetBlocks()
{
    // Built on the first call, outside any timed loop, then shared by every benchmark.
    static const Blocks sBlocks;
    return sBlocks;
}

JobManager_Async& GetManager()
{
    // Never deleted here, so the same workers serve every benchmark until the program ends.
    static JobManager_Async* const spManager = new JobManager_Async(kWorkers);
    return *spManager;
}

void SetCounters(benchmark::State& state)
{
    // Bytes are counted as inflated output, not packed input, so every benchmark's throughput is
    // over the same 64 KiB per block.
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlocks * kBlockSize);
    state.counters["workers"] = GetManager().GetWorkerCount();
}

void BM_InflateBlocks_JobWorkers(benchmark::State& state)
{
    const Blocks& blocks = GetBlocks();
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    // One job set is made before the loop and readied again with Reset on each pass, so creating
    // the set is not timed.
    JobSet* set = GetManager().CreateJobSet();
    for (auto _ : state) {
        set->Reset(kBlocks);
        // Each job writes its own slice of out at i * kBlockSize, so no two jobs share output
        // bytes.
        for (int i = 0; i < kBlocks; ++i)
            set->AddJob_ZlibDecompress(blocks.mPacked[i].data(), int(blocks.mPacked[i].size()),
                                       out.data() + size_t(i) * kBlockSize, kBlockSize);
        if (!set->Wait())
            state.SkipWithError("inflate failed");
    }
    delete set;
    SetCounters(state);
}
// Real time is measured because the work runs on the worker threads, where the calling thread's
// CPU time would miss it.
BENCHMARK(BM_InflateBlocks_JobWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InflateBlocks_PlainZlib(benchmark::State& state)
{
    const Blocks& blocks = GetBlocks();
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    for (auto _ : state) {
        // The same blocks and output slices, inflated one after another on the calling thread.
        for (int i = 0; i < kBlocks; ++i) {
            if (!PlainInflate(blocks.mPacked[i].data(), int(blocks.mPacked[i].size()),
                              out.data() + size_t(i) * kBlockSize, kBlockSize))
                state.SkipWithError("inflate failed");
        }
    }
    SetCounters(state);
}
BENCHMARK(BM_InflateBlocks_PlainZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

// The keyed tables of the engine's cipher, read for the plain rounds below.
class KeyedCipher : public Blowfish {
public:
    KeyedCipher() { Reset(); }
    // The P-array entries in the order deciphering takes them: the encryption order backwards.
    void DecryptOrderP(Word* p) const
    {
        // Reverses the encryption order: p[0] takes mP[kEncryptOrder[17]] and p[17] takes
        // mP[kEncryptOrder[0]].
        for (int i = 0; i < 18; ++i)
            p[i] = mP[kEncryptOrder[17 - i]];
    }
    // Returns the S-boxes as rows of 256 words; PlainDecrypt reads rows 0 to 3.
    const Word (*Boxes() const)[256] { return mS; }
};

void BM_DecipherBlocks_Engine(benchmark::State& state)
{
    const Blocks& blocks = GetBlocks();
    // Deciphered in place on a copy; after the first pass the bytes are no longer ciphertext, so
    // correctness rests on the check before the loop.
    std::vector<std::vector<char>> work = blocks.mCiphered;
    // SetLanes returns the width it actually set, so asking for 64 yields the widest this
    // processor has; it is restored on both exits.
    const int widest = Blowfish::SetLanes(64);
    if (Blowfish::SetLanes(int(state.range(0))) != state.range(0)) {
        Blowfish::SetLanes(widest);
        state.SkipWithError("the processor has no such lanes");
        return;
    }
    Blowfish cipher;
    cipher.Reset();
    std::vector<char> check = blocks.mCiphered.front();
    cipher.Decrypt(check.data(), unsigned(check.size() - check.size() % 8));
    // Compares only the whole 8-byte units, since the tail was never enciphered.
    if (!std::equal(check.begin(), check.end() - check.size() % 8, blocks.mPacked.front().begin()))
        state.SkipWithError("the cipher does not give the packed bytes back");
    int64_t bytes = 0;
    for (auto _ : state) {
        for (std::vector<char>& b : work) {
            cipher.Decrypt(b.data(), unsigned(b.size() - b.size() % 8));
            // Counts the unenciphered tail bytes too, exactly as BM_DecipherBlocks_OneBlock does,
            // so the two figures compare.
            bytes += int64_t(b.size());
        }
    }
    benchmark::DoNotOptimize(work.front().data());
    state.SetBytesProcessed(bytes);
    // Leaves the widest lanes set for whatever runs next.
    Blowfish::SetLanes(widest);
}
// The widths this processor has: one it lacks is no fault of the measure (64 lanes need AVX-512's
// byte permutes, which not every processor with AVX-512 has).
BENCHMARK(BM_DecipherBlocks_Engine)
    ->ArgName("lanes")
    ->Apply([](benchmark::internal::Benchmark* benchmark) {
        for (int lanes : {64, 16, 8, 1}) {
            if (lanes <= BlowfishLanes::WidestLanes())
                benchmark->Arg(lanes);
        }
    })
    ->Unit(benchmark::kMillisecond);

// The published rounds, one 8-byte block after the other, with the engine's tables and P order.
void PlainDecrypt(const KeyedCipher& cipher, std::vector<char>& b)
{
    uint32_t p[18];
    cipher.DecryptOrderP(p);
    const uint32_t(*s)[256] = cipher.Boxes();
    // The round function: the four bytes of x, high to low, index the four boxes, combined as ((S0
    // + S1) ^ S2) + S3 modulo 2^32.
    auto f = [s](uint32_t x) {
        return ((s[0][x >> 24] + s[1][(x >> 16) & 255]) ^ s[2][(x >> 8) & 255]) + s[3][x & 255];
    };
    const size_t length = b.size() - b.size() % 8;
    for (size_t off = 0; off < length; off += 8) {
        uint32_t l, r;
        // memcpy reads the halves from the char buffer in host byte order without an aligned load.
        std::memcpy(&l, b.data() + off, 4);
        std::memcpy(&r, b.data() + off + 4, 4);
        // Sixteen rounds, two per pass, each half changed in turn.
        for (int i = 0; i < 16; i += 2) {
            l ^= p[i];
            r ^= f(l);
            r ^= p[i + 1];
            l ^= f(r);
        }
        // Undoes the last swap and applies the final two P entries: the output's left half comes
        // from r, and its right half from l.
        const uint32_t outL = r ^ p[17], outR = l ^ p[16];
        std::memcpy(b.data() + off, &outL, 4);
        std::memcpy(b.data() + off + 4, &outR, 4);
    }
}

void BM_DecipherBlocks_OneBlock(benchmark::State& state)
{
    const Blocks& blocks = GetBlocks();
    const KeyedCipher cipher;
    // Both ways give the packed bytes back.
    std::vector<char> check = blocks.mCiphered.front();
    PlainDecrypt(cipher, check);
    const std::vector<char>& packed = blocks.mPacked.front();
    if (!std::equal(check.begin(), check.end() - check.size() % 8, packed.begin()))
        state.SkipWithError("the plain rounds do not give the packed bytes back");
    std::vector<std::vector<char>> work = blocks.mCiphered;
    int64_t bytes = 0;
    for (auto _ : state) {
        for (std::vector<char>& b : work) {
            PlainDecrypt(cipher, b);
            bytes += int64_t(b.size());
        }
    }
    benchmark::DoNotOptimize(work.front().data());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_DecipherBlocks_OneBlock)->Unit(benchmark::kMillisecond);

// A whole archive body in memory, read in one request.
struct ArchiveBody {
    FileMemory mFile;
    std::vector<int32_t> mSizes;
    Blowfish mCipher;
    // Layout points into mFile and mSizes, so the body must outlive the reader and must not be
    // copied.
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
        // A null cipher marks an unciphered body.
        mLayout.mpCipher = ciphered ? &mCipher : nullptr;
        mLayout.mName = "bench.wkarch";
        // The total inflated size, 64 KiB per block.
        mLayout.mDataSize = kBlocks * kBlockSize;
        mLayout.mCompressionMode = 2;
        mLayout.mpStoredSizes = mSizes.data();
        mLayout.mBlockCount = kBlocks;
    }
};

void BM_ReadArchive_BlockReader(benchmark::State& state)
{
    // Range 0 reads the packed blocks; range 1 reads the enciphered ones.
    ArchiveBody body(state.range(0) != 0);
    WkArchiveBlockReader reader;
    if (!reader.Init(body.mLayout, &GetManager())) {
        state.SkipWithError("init failed");
        return;
    }
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    for (auto _ : state) {
        // Rewinds on each pass so each iteration reads the whole body from the start.
        reader.Seek(0, 0);
        // One request for the whole body; a short count marks the run as failed.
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
    // Two blocks of room for the stored bytes of any one block; the test blocks pack to far less.
    std::vector<char> stored(kBlockSize * 2);
    std::vector<char> out(size_t(kBlocks) * kBlockSize);
    for (auto _ : state) {
        body.mFile.Seek(0, 0);
        for (int i = 0; i < kBlocks; ++i) {
            // Reads exactly each block's stored size, in file order, so the file position stays at
            // the next block.
            body.mFile.Read(stored.data(), body.mSizes[i]);
            if (!PlainInflate(stored.data(), body.mSizes[i], out.data() + size_t(i) * kBlockSize, kBlockSize))
                state.SkipWithError("inflate failed");
        }
    }
    SetCounters(state);
}
BENCHMARK(BM_ReadArchive_PlainZlib)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
