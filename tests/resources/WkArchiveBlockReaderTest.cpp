/*
 * Tests the archive block reader against an archive built in memory: a 37-byte filler header, then
 * the stream cut into blocks that are each raw-deflated or stored as is, and optionally
 * enciphered. The Archive helper fills a file and a Layout that points into its own members, and
 * each test hands that Layout to the reader and compares what it reads with the plain stream. The
 * file subclass counts reads and records prefetch hints. The lazy job set queues inflate jobs and
 * runs them only in Wait, optionally in reverse or failing for want of memory. This makes cache
 * reuse and ordering faults show up every time.
 */
#include "resources/archive/WkArchiveBlockReader.h"

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/thread/JobManager_Async.h"
#include "resources/archive/Blowfish.h"
#include "resources/files/FileMemory.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<char> ByteVector;

// An archive file in memory that records how it is used.
class CountingArchiveFile : public FileMemory {
public:
    // Every call is counted, so a test can prove a cached block was served without any file read
    // by seeing the count unchanged.
    int Read(char* buffer, int count) override
    {
        ++mReads;
        return FileMemory::Read(buffer, count);
    }
    // The hint is only recorded and reported as accepted, so tests can compare its offset, length
    // and priority against StoredStart.
    bool PrefetchRegion(int offset, int length, int priority) override
    {
        mPrefetches.push_back({offset, length, priority});
        return true;
    }
    struct Prefetch {
        int mOffset, mLength, mPriority;
    };
    int mReads = 0;
    std::vector<Prefetch> mPrefetches;
};

// kRaw and kRawPadded store the block's bytes unchanged, the padded form with 13 'P' bytes after
// them. kShortInflate deflates all but the last 10 bytes, so inflating gives too few bytes. The
// raw forms apply only to full-length blocks; a short final block is always deflated.
enum BlockForm { kDeflated, kRaw, kRawPadded, kShortInflate };

// Raw deflate by plain zlib: the fixture never goes through the engine's wrappers.
ByteVector RawDeflate(const char* data, size_t size)
{
    z_stream s{};
    // A window bits value of -15 makes zlib write raw deflate with no header or checksum; 6 is the
    // level and 8 the memory level.
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound is the worst-case output size, so a single Z_FINISH call must end the stream;
    // the buffer is then trimmed to total_out.
    ByteVector out(deflateBound(&s, size));
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    s.avail_in = uInt(size);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// Text-like bytes drawn from `alphabet` letters: smaller alphabets pack tighter.
ByteVector Stream(size_t size, uint32_t seed, int alphabet = 16)
{
    ByteVector out(size);
    for (size_t i = 0; i < size; ++i) {
        // A linear congruential step, so each seed gives the same bytes on every run; the letter
        // is taken from the high bits, which vary more than the low ones.
        seed = seed * 1664525u + 1013904223u;
        out[i] = char('0' + (seed >> 16) % unsigned(alphabet));
    }
    return out;
}

// Runs a set's jobs only when it is waited on, so a reader that reuses memory a
// queued job still needs is caught every time, not only when the workers lag.
class LazyJobSet : public JobSet {
public:
    // The count the reader announces for its next batch is kept in mAnnounced so tests can check
    // it, and anything left from an earlier batch is dropped.
    void Reset(int count) override
    {
        mAnnounced.push_back(count);
        mJobs.clear();
        mFailed = false;
    }
    bool RanOutOfMemory() const override { return mbShortOfMemory; }
    bool Wait() override
    {
        // With mbShortOfMemory set, no job runs and Wait fails, while RanOutOfMemory tells the
        // reader why.
        if (mbShortOfMemory)
            return false;
        // Workers finish in any order: a set may run its jobs last first.
        if (mbLastFirst)
            std::reverse(mJobs.begin(), mJobs.end());
        // Jobs run here, on the waiting thread. One failure makes the whole Wait false, and the
        // queue is emptied so the next batch starts clean.
        for (const JobManager_Async::Job& job : mJobs)
            mFailed |= !JobManager_Async::RunJob(job);
        mJobs.clear();
        return !mFailed;
    }
    // Only counted: the tests treat a null job as a touched block that needs no inflating, such as
    // one already cached.
    void AddJob_Null() override { ++mNullJobs; }
    void AddJob_ZlibDecompress(const void* source, int sourceSize, void* dest, int destSize) override
    {
        // Only pointers are kept, so the source and destination must stay untouched until Wait
        // runs the job.
        JobManager_Async::Job job{};
        job.mpSource = source;
        job.mSourceSize = sourceSize;
        job.mpDest = dest;
        job.mDestSize = destSize;
        mJobs.push_back(job);
        ++mInflateJobs;
    }

    bool mbLastFirst = false;
    bool mbShortOfMemory = false;  // every inflate fails for want of memory
    std::vector<int> mAnnounced;
    std::vector<JobManager_Async::Job> mJobs;
    bool mFailed = false;
    int mNullJobs = 0;
    int mInflateJobs = 0;
};

class LazyJobManager : public JobManager {
public:
    explicit LazyJobManager(bool lastFirst = false) : mbLastFirst(lastFirst) {}
    JobSet* CreateJobSet() override
    {
        // Each set comes from a new call, and the last one is kept so a test can reach the set the
        // reader created during Init.
        mpLast = new LazyJobSet;
        mpLast->mbLastFirst = mbLastFirst;
        return mpLast;
    }
    bool mbLastFirst;
    LazyJobSet* mpLast = nullptr;
};

const int kDataStart = 37;  // odd on purpose: block positions are not aligned

// A compressed archive's data area after a filler header, built block by block.
struct Archive {
    ByteVector mStream;
    std::vector<int32_t> mSizes;
    std::unique_ptr<CountingArchiveFile> mpFile{new CountingArchiveFile};
    Blowfish mCipher;
    WkArchiveBlockReader::Layout mLayout;

    Archive(const ByteVector& stream, int blockSizeKB, const std::vector<BlockForm>& forms, bool ciphered,
            int cutFileBy = 0)
        : mStream(stream)
    {
        // The block count rounds up. A stream of 10*1024+300 bytes with 1 KiB blocks gives 11
        // blocks, the last holding 300 bytes.
        const int blockSize = blockSizeKB * 1024;
        const int count = int((stream.size() + blockSize - 1) / blockSize);
        ByteVector file(kDataStart, 'H');
        mCipher.Reset();
        for (int i = 0; i < count; ++i) {
            const size_t start = size_t(i) * blockSize;
            const size_t length = std::min(stream.size() - start, size_t(blockSize));
            // Forms repeat by block index: with {kDeflated, kRaw, kDeflated, kRawPadded}, block 5
            // takes forms[1], kRaw.
            const BlockForm form = forms[i % forms.size()];
            ByteVector stored;
            if ((form == kRaw || form == kRawPadded) && length == size_t(blockSize)) {
                stored.assign(stream.begin() + start, stream.begin() + start + length);
                if (form == kRawPadded)
                    stored.insert(stored.end(), 13, 'P');
            } else {
                stored = RawDeflate(stream.data() + start, form == kShortInflate ? length - 10 : length);
            }
            if (ciphered)
                mCipher.Encrypt(stored.data(), unsigned(stored.size() - stored.size() % 8));
            // Sizes include any padding, so a padded raw block is recorded as 13 bytes larger than
            // the block size.
            mSizes.push_back(int32_t(stored.size()));
            file.insert(file.end(), stored.begin(), stored.end());
        }
        // The tail is cut after the sizes were recorded, so the layout then claims more stored
        // bytes than the file holds.
        file.resize(file.size() - cutFileBy);
        mpFile->Write(file.data(), int(file.size()));
        mpFile->Seek(0, kSeekStart);
        // The Layout points at this object's file, cipher and sizes, so the Archive must outlive
        // any reader initialised from it.
        mLayout.mpFile = mpFile.get();
        mLayout.mpCipher = ciphered ? &mCipher : nullptr;
        mLayout.mName = "test.wkarch";
        mLayout.mDataStart = kDataStart;
        mLayout.mDataSize = int32_t(stream.size());
        mLayout.mCompressionMode = 2;
        mLayout.mBlockSizeKB = blockSizeKB;
        mLayout.mpStoredSizes = mSizes.data();
        mLayout.mBlockCount = count;
    }

    // The stored block's file offset is kDataStart plus the stored sizes of all earlier blocks;
    // block 0 starts at 37.
    int StoredStart(int block) const
    {
        int pos = kDataStart;
        for (int i = 0; i < block; ++i)
            pos += mSizes[i];
        return pos;
    }
};

// Reads count bytes at a stream offset; empty on failure.
ByteVector ReadAt(WkArchiveBlockReader& reader, int offset, int count)
{
    // Stream offsets become file positions by adding kDataStart. The 0xEE fill makes any byte the
    // reader skipped show up as a mismatch.
    ByteVector out(size_t(count), '\xEE');
    reader.Seek(kDataStart + offset, kSeekStart);
    const int got = reader.Read(out.data(), count);
    // A short or failed read returns an empty vector, which the failure tests compare against.
    if (got != count)
        out.clear();
    return out;
}

ByteVector Slice(const ByteVector& b, size_t offset, size_t count)
{
    return ByteVector(b.begin() + offset, b.begin() + offset + count);
}

class BlockReaderTest : public ::testing::Test {
protected:
    // One manager with four workers is shared by every test in the suite; it is created before the
    // first test and deleted after the last.
    static void SetUpTestSuite() { spManager = new JobManager_Async(4); }
    static void TearDownTestSuite()
    {
        delete spManager;
        spManager = nullptr;
    }
    // A console is installed for each test and removed afterwards, so the reader's error lines
    // have somewhere to go.
    void SetUp() override { ConsoleBase::pgCon = &mConsole; }
    void TearDown() override { ConsoleBase::pgCon = nullptr; }

    static JobManager_Async* spManager;
    ConsoleBase mConsole;
};
JobManager_Async* BlockReaderTest::spManager = nullptr;

}  // namespace

TEST_F(BlockReaderTest, ReadsEveryFormOfBlock)
{
    const int B = 1024;
    const ByteVector stream = Stream(10 * B + 300, 1);
    struct Variant {
        const char* name;
        std::vector<BlockForm> forms;
        bool ciphered;
    } variants[] = {
        {"deflated", {kDeflated}, false},          {"raw", {kRaw}, false},
        {"raw with padding", {kRawPadded}, false}, {"mixed", {kDeflated, kRaw, kDeflated, kRawPadded}, false},
        {"enciphered", {kDeflated}, true},         {"enciphered mixed", {kRaw, kDeflated, kRawPadded}, true},
    };
    struct Span {
        int offset, count;
    } spans[] = {
        {0, int(stream.size())},
        {0, 1},
        {1000, 100},
        {B, B},
        {B + 5, 3 * B},
        {5 * B - 1, 2},
        {7 * B + 3, 4},
        {9 * B + 17, B + 283},
        {int(stream.size()) - 1, 1},
        {2 * B, 6 * B},
        {3 * B + 1, 10},
    };
    // Every variant is read with every span: single bytes at both ends, whole aligned blocks, and
    // spans that start or end inside blocks. For example, {5*B-1, 2} takes the last byte of block
    // 4 and the first of block 5.
    for (const Variant& v : variants) {
        Archive archive(stream, 1, v.forms, v.ciphered);
        WkArchiveBlockReader reader;
        ASSERT_TRUE(reader.Init(archive.mLayout, spManager)) << v.name;
        for (const Span& s : spans) {
            EXPECT_EQ(ReadAt(reader, s.offset, s.count), Slice(stream, s.offset, s.count))
                << v.name << " at " << s.offset << " for " << s.count;
            // After each successful read, the read position sits just past the bytes returned.
            EXPECT_EQ(reader.GetReadPosition(), kDataStart + s.offset + s.count) << v.name;
        }
        // Back to back reads continue from the read position.
        reader.Seek(kDataStart + 500, kSeekStart);
        ByteVector two(3000);
        ASSERT_EQ(reader.Read(two.data(), 1000), 1000);
        ASSERT_EQ(reader.Read(two.data() + 1000, 2000), 2000);
        EXPECT_EQ(two, Slice(stream, 500, 3000)) << v.name;
    }
}

TEST_F(BlockReaderTest, CachesOnlyTheBlocksARequestCutsInto)
{
    const int B = 64 * 1024;
    const ByteVector stream = Stream(6 * B, 2);
    Archive archive(stream, 64, {kDeflated}, false);
    WkArchiveBlockReader reader;
    ASSERT_TRUE(reader.Init(archive.mLayout, spManager));

    // 100 bytes at 65,500 cut into blocks 0 and 1: both go to the cache.
    EXPECT_EQ(ReadAt(reader, 65500, 100), Slice(stream, 65500, 100));
    ASSERT_EQ(reader.GetCacheCount(), 2);
    // Entries are listed from least to most recently used; after the later read of block 0, it
    // moves to the last place.
    EXPECT_EQ(reader.GetCachedBlock(0), 0);
    EXPECT_EQ(reader.GetCachedBlock(1), 1);

    // The same reads counted job by job: one job per touched block, null for what needs no inflating.
    LazyJobManager lazy;
    WkArchiveBlockReader counted;
    ASSERT_TRUE(counted.Init(archive.mLayout, &lazy));
    // The set was created during Init, so its counters cover every read made through this reader.
    LazyJobSet& jobs = *lazy.mpLast;
    EXPECT_EQ(ReadAt(counted, 65500, 100), Slice(stream, 65500, 100));
    EXPECT_EQ(jobs.mAnnounced.back(), 2);
    EXPECT_EQ(jobs.mInflateJobs, 2);
    EXPECT_EQ(ReadAt(counted, 65400, 200), Slice(stream, 65400, 200));  // both cached now
    EXPECT_EQ(jobs.mAnnounced.back(), 2);
    EXPECT_EQ(jobs.mNullJobs, 2);
    EXPECT_EQ(ReadAt(counted, 65000, 3 * B), Slice(stream, 65000, 3 * B));  // blocks 0 to 3
    // With B at 64 KiB, bytes 65000 to 261608 touch blocks 0 to 3. Blocks 0 and 1 are cached,
    // giving two more null jobs. Block 2 is wholly covered and block 3 partly, giving two more
    // inflate jobs.
    EXPECT_EQ(jobs.mAnnounced.back(), 4);
    EXPECT_EQ(jobs.mInflateJobs, 4);  // block 2 whole, block 3 into the cache
    EXPECT_EQ(jobs.mNullJobs, 4);

    // Whole blocks go straight to the caller.
    EXPECT_EQ(ReadAt(reader, 2 * B, B), Slice(stream, 2 * B, B));
    EXPECT_EQ(ReadAt(reader, 3 * B, 2 * B), Slice(stream, 3 * B, 2 * B));
    // The cache still holds only blocks 0 and 1: whole blocks were inflated into the caller's
    // buffer and never cached.
    EXPECT_EQ(reader.GetCacheCount(), 2);
    EXPECT_FALSE(reader.IsBlockCached(2));

    // A cached block is served without touching the file and becomes the most recent.
    const int reads = archive.mpFile->mReads;
    EXPECT_EQ(ReadAt(reader, 10, 20), Slice(stream, 10, 20));
    EXPECT_EQ(archive.mpFile->mReads, reads);
    EXPECT_EQ(reader.GetCachedBlock(0), 1);
    EXPECT_EQ(reader.GetCachedBlock(1), 0);

    // Cached first block, uncached middle, cached last: the file skips what the cache gave.
    EXPECT_EQ(ReadAt(reader, 100, B + 50), Slice(stream, 100, B + 50));
    EXPECT_EQ(ReadAt(reader, 65000, B + 1000), Slice(stream, 65000, B + 1000));
    EXPECT_EQ(ReadAt(reader, 200, 2 * B + 10), Slice(stream, 200, 2 * B + 10));
}

TEST_F(BlockReaderTest, NinthPartialBlockRecyclesTheLeastRecentlyUsed)
{
    const int B = 1024;
    const ByteVector stream = Stream(12 * B, 3);
    Archive archive(stream, 1, {kDeflated}, false);
    WkArchiveBlockReader reader;
    ASSERT_TRUE(reader.Init(archive.mLayout, spManager));
    // Each read takes 10 bytes from inside one block, so every block is partial and cached. The
    // ninth read pushes out block 0, the least recently used.
    for (int block = 0; block < 9; ++block)
        ASSERT_EQ(ReadAt(reader, block * B + 5, 10), Slice(stream, block * B + 5, 10)) << block;
    EXPECT_EQ(reader.GetCacheCount(), WkArchiveBlockReader::kMaxCacheEntries);
    EXPECT_FALSE(reader.IsBlockCached(0));
    for (int block = 1; block < 9; ++block)
        EXPECT_TRUE(reader.IsBlockCached(block)) << block;

    const int reads = archive.mpFile->mReads;
    // Reading block 0 again needs the file and a cache entry, and block 1, now least recent, gives
    // its entry up.
    EXPECT_EQ(ReadAt(reader, 7, 30), Slice(stream, 7, 30));
    EXPECT_GT(archive.mpFile->mReads, reads);  // read again from the file
    EXPECT_FALSE(reader.IsBlockCached(1));     // and block 1 made room for it
}

TEST_F(BlockReaderTest, AReadKeepsTheCacheEntriesItStillCopiesFrom)
{
    // Blocks 1 to 7 are cached; a read then cuts into uncached blocks 0 and 8. Its first
    // block takes the eighth entry, the seven cached ones move past it, so the least recently
    // used entry when block 8 wants one is block 0's own, whose copy is still to come.
    const int B = 1024;
    struct Case {
        const char* name;
        size_t size;
        int offset;
        bool lastFirst;
    } cases[] = {
        {"full last block", 10 * B, 100, false},
        // The stream's short last block only spoils block 0's bytes when its job runs first:
        // the order the workers happen to finish in.
        {"short last block, jobs last first", 8 * B + 300, 745, true},
        {"short last block, jobs in order", 8 * B + 300, 745, false},
    };
    for (const Case& c : cases) {
        const ByteVector stream = Stream(c.size, 8);
        Archive archive(stream, 1, {kDeflated}, false);
        LazyJobManager lazy(c.lastFirst);
        WkArchiveBlockReader reader;
        ASSERT_TRUE(reader.Init(archive.mLayout, &lazy)) << c.name;
        for (int block = 1; block <= 7; ++block)
            ASSERT_EQ(ReadAt(reader, block * B + 3, 10), Slice(stream, block * B + 3, 10)) << c.name;
        // For both stream sizes this ends at 8*1024+50, so the read takes part of block 0, all of
        // cached blocks 1 to 7 and part of block 8.
        const int end = std::min(int(stream.size()), 8 * B + 50);
        EXPECT_EQ(ReadAt(reader, c.offset, end - c.offset), Slice(stream, c.offset, end - c.offset)) << c.name;
        // What the cache kept is right too.
        EXPECT_EQ(ReadAt(reader, 8 * B, 20), Slice(stream, 8 * B, 20)) << c.name;
        EXPECT_EQ(ReadAt(reader, 0, 20), Slice(stream, 0, 20)) << c.name;
    }
}

TEST_F(BlockReaderTest, RequestsLargerThanTheWindowRefillIt)
{
    const int B = 64 * 1024;
    // Blocks that store to about 80% each, in all half again the 2 MiB window.
    const int kBlocks = 64;
    // An alphabet of 40 letters compresses less, so the stored blocks are large enough for the
    // whole stream to exceed the window.
    const ByteVector stream = Stream(kBlocks * B + 1234, 4, 40);
    Archive archive(stream, 64, {kDeflated, kDeflated, kRaw}, true);
    int64_t stored = 0;
    for (int32_t s : archive.mSizes)
        stored += s;
    // More than one and a half windows of stored bytes means a full read must refill the window at
    // least once.
    ASSERT_GT(stored, 3 * WkArchiveBlockReader::kCompressedBufferSize / 2);
    {
        // With lazy jobs, the queued inflates run only at Wait, so a window refilled before then
        // would corrupt the output every time.
        LazyJobManager lazy;
        WkArchiveBlockReader reader;
        ASSERT_TRUE(reader.Init(archive.mLayout, &lazy));
        EXPECT_EQ(ReadAt(reader, 0, int(stream.size())), stream);
    }
    WkArchiveBlockReader reader;
    ASSERT_TRUE(reader.Init(archive.mLayout, spManager));
    EXPECT_EQ(ReadAt(reader, 0, int(stream.size())), stream);
    EXPECT_EQ(ReadAt(reader, B + 77, int(stream.size()) - B - 100), Slice(stream, B + 77, stream.size() - B - 100));

    // The read-ahead hint covers the stored blocks of the request, at least 256 KiB, priority 1000.
    ASSERT_FALSE(archive.mpFile->mPrefetches.empty());
    const CountingArchiveFile::Prefetch last = archive.mpFile->mPrefetches.back();
    // The second read starts in block 1 and ends in the short final block, index kBlocks, since 64
    // full blocks plus 1234 bytes make 65. The hint runs from block 1's stored start to the end of
    // that final block.
    EXPECT_EQ(last.mOffset, archive.StoredStart(1));
    EXPECT_EQ(last.mLength, archive.StoredStart(kBlocks) - archive.StoredStart(1) + archive.mSizes[kBlocks]);
    EXPECT_EQ(last.mPriority, 1000);
    ReadAt(reader, (kBlocks - 1) * B, 10);
    // A 10-byte read in one block stores far less than the floor, so the hint is raised to
    // kMinPrefetchLength.
    EXPECT_EQ(archive.mpFile->mPrefetches.back().mLength, WkArchiveBlockReader::kMinPrefetchLength);
}

TEST_F(BlockReaderTest, BadBlocksFailTheReadWithALine)
{
    const int B = 1024;
    const ByteVector stream = Stream(8 * B + 500, 5);
    struct Case {
        const char* name;
        std::vector<BlockForm> forms;
        int corruptBlock;  // -1: none
        int cutFileBy;
        const char* line;
    } cases[] = {
        {"flipped bytes", {kDeflated}, 3, 0, "a compressed block is corrupt"},
        {"inflates short", {kDeflated, kDeflated, kDeflated, kShortInflate}, -1, 0, "a compressed block is corrupt"},
        {"file cut short", {kDeflated}, -1, 600, "Failed to read from archive data file. Expecting "},
    };
    for (const Case& c : cases) {
        Archive archive(stream, 1, c.forms, false, c.cutFileBy);
        if (c.corruptBlock >= 0) {
            // Flip bytes inside the stored block.
            std::vector<char> bytes(size_t(archive.mSizes[c.corruptBlock]));
            archive.mpFile->Seek(archive.StoredStart(c.corruptBlock), kSeekStart);
            archive.mpFile->Read(bytes.data(), int(bytes.size()));
            for (size_t i = 0; i < bytes.size(); i += 3)
                bytes[i] = char(bytes[i] ^ 0x55);
            archive.mpFile->Seek(archive.StoredStart(c.corruptBlock), kSeekStart);
            archive.mpFile->Write(bytes.data(), int(bytes.size()));
        }
        // The failing block is the one whose bytes were flipped. With the cut file it is block 8,
        // the last, stored at the file's tail. Otherwise it is block 3, the first kShortInflate
        // block in the repeating forms.
        const int bad = c.corruptBlock >= 0 ? c.corruptBlock : c.cutFileBy ? 8 : 3;
        WkArchiveBlockReader reader;
        ASSERT_TRUE(reader.Init(archive.mLayout, spManager)) << c.name;

        struct Span {
            int offset, count;
        } badSpans[] = {{bad * B + 10, 20}, {bad * B - 10, 30}, {bad * B, B}, {0, int(stream.size())}};
        for (const Span& s : badSpans) {
            if (s.offset + s.count > int(stream.size()))
                continue;
            // A good read first puts the reader at a known position, so the failed read can be
            // shown to leave the position at its own seek target.
            reader.Seek(kDataStart + 3, kSeekStart);
            ASSERT_EQ(ReadAt(reader, 3, 4), Slice(stream, 3, 4));
            testing::internal::CaptureStderr();
            EXPECT_TRUE(ReadAt(reader, s.offset, s.count).empty()) << c.name << " at " << s.offset;
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find(c.line), std::string::npos) << c.name << ": " << err;
            EXPECT_EQ(reader.GetReadPosition(), kDataStart + s.offset) << c.name;  // not moved
            EXPECT_FALSE(reader.IsBlockCached(bad)) << c.name;                     // nothing half-inflated is kept
        }
        // The good blocks still read.
        EXPECT_EQ(ReadAt(reader, 10, 2 * B), Slice(stream, 10, 2 * B)) << c.name;
    }

    // No memory to inflate on a worker is no damage: said as such, and counted as this thread's
    // refusal, so a load that failed for it is tried again.
    Archive archive(stream, 1, {kDeflated}, false);
    LazyJobManager lazy;
    WkArchiveBlockReader reader;
    ASSERT_TRUE(reader.Init(archive.mLayout, &lazy));
    // Every inflate now fails for want of memory. The reader must report this as missing memory,
    // not damage, and add one to this thread's failed allocation count.
    lazy.mpLast->mbShortOfMemory = true;
    const int64_t refusals = MacHeap::GetThreadFailedAllocationCount();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReadAt(reader, 100, 2 * B).empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no memory to inflate a block"), std::string::npos);
    EXPECT_EQ(MacHeap::GetThreadFailedAllocationCount(), refusals + 1);
    lazy.mpLast->mbShortOfMemory = false;
    // Once memory is back, the same read succeeds, so nothing from the failed attempt was kept.
    EXPECT_EQ(ReadAt(reader, 100, 2 * B), Slice(stream, 100, 2 * B));
}

TEST_F(BlockReaderTest, RefusesLayoutsThatCouldOverrunABuffer)
{
    const ByteVector stream = Stream(4 * 1024 + 10, 6);
    struct Case {
        const char* name;
        void (*change)(WkArchiveBlockReader::Layout&, std::vector<int32_t>&);
    } cases[] = {
        {"block bigger than the window",
         [](auto&, auto& sizes) { sizes[1] = WkArchiveBlockReader::kCompressedBufferSize + 1; }},
        {"negative stored size", [](auto&, auto& sizes) { sizes[2] = -5; }},
        {"zero block size", [](auto& l, auto&) { l.mBlockSizeKB = 0; }},
        {"block size over 2 MiB", [](auto& l, auto&) { l.mBlockSizeKB = 4096; }},
        {"data size past the blocks", [](auto& l, auto&) { l.mDataSize = 5 * 1024 + 1; }},
        {"negative data size", [](auto& l, auto&) { l.mDataSize = -1; }},
        {"negative block count", [](auto& l, auto&) { l.mBlockCount = -1; }},
        {"stored blocks past 2 GiB",
         [](auto&, auto& sizes) {
             // 1100 blocks of 0x200000 bytes add up to 2,306,867,200, past the largest int32,
             // 2,147,483,647.
             sizes.assign(sizes.size(), 0x200000);
             sizes.resize(1100, 0x200000);
         }},
        {"no archive file", [](auto& l, auto&) { l.mpFile = nullptr; }},
    };
    for (const Case& c : cases) {
        Archive archive(stream, 1, {kDeflated}, false);
        c.change(archive.mLayout, archive.mSizes);
        // Only the 2 GiB case grows the sizes past the original 5 blocks. The layout's pointer,
        // count and data size are refreshed to match, since resizing may move the vector's
        // storage.
        if (archive.mSizes.size() > 5) {
            archive.mLayout.mpStoredSizes = archive.mSizes.data();
            archive.mLayout.mBlockCount = int32_t(archive.mSizes.size());
            archive.mLayout.mDataSize = int32_t(archive.mSizes.size() * 1024);
        }
        WkArchiveBlockReader reader;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reader.Init(archive.mLayout, spManager)) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("has a bad block layout"), std::string::npos) << c.name << ": " << err;
        // A reader whose Init failed returns nothing from a read.
        EXPECT_TRUE(ReadAt(reader, 0, 100).empty()) << c.name;
    }

    Archive archive(stream, 1, {kDeflated}, false);
    WkArchiveBlockReader reader;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader.Init(archive.mLayout, nullptr));  // no job manager
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be read without job workers"), std::string::npos);

    // Reads outside the data stream.
    ASSERT_TRUE(reader.Init(archive.mLayout, spManager));
    // These offsets are one byte before the stream, a read running 5 bytes past its end, and a
    // read starting exactly at its end.
    for (int offset : {-1, int(stream.size()) - 5, int(stream.size())}) {
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ReadAt(reader, offset, 10).empty()) << offset;
        EXPECT_NE(testing::internal::GetCapturedStderr().find("lies outside its data"), std::string::npos);
    }

    // Blocks past the data size are allowed; nothing reads them.
    Archive extra(stream, 1, {kDeflated}, false);
    // Five blocks remain while the data size claims 3 KiB, so the first 3 KiB read and byte 3072
    // lies outside.
    extra.mLayout.mDataSize = 3 * 1024;
    ASSERT_TRUE(reader.Init(extra.mLayout, spManager));
    EXPECT_EQ(ReadAt(reader, 0, 3 * 1024), Slice(stream, 0, 3 * 1024));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(ReadAt(reader, 3 * 1024, 1).empty());
    testing::internal::GetCapturedStderr();
}

TEST_F(BlockReaderTest, SeekAndPrefetchOfEitherKind)
{
    const ByteVector stream = Stream(5 * 1024, 7);
    Archive archive(stream, 1, {kDeflated}, false);
    WkArchiveBlockReader reader;
    ASSERT_TRUE(reader.Init(archive.mLayout, spManager));
    EXPECT_EQ(reader.Seek(kDataStart + 2000, kSeekStart), kDataStart + 2000);
    // On a compressed archive, only kSeekStart moves the position; the current and end origins
    // leave it at kDataStart+2000.
    EXPECT_EQ(reader.Seek(50, kSeekCurrent), kDataStart + 2000);
    EXPECT_EQ(reader.Seek(50, kSeekEnd), kDataStart + 2000);
    // A stream position becomes the position of its stored block.
    archive.mpFile->mPrefetches.clear();
    // Stream offset 3*1024+700 lies in block 3, so the hint starts at that block's stored position
    // while length and priority pass through unchanged.
    EXPECT_TRUE(reader.PrefetchRegion(kDataStart + 3 * 1024 + 700, 999, 5));
    ASSERT_EQ(archive.mpFile->mPrefetches.size(), 1u);
    EXPECT_EQ(archive.mpFile->mPrefetches[0].mOffset, archive.StoredStart(3));
    EXPECT_EQ(archive.mpFile->mPrefetches[0].mLength, 999);
    EXPECT_EQ(archive.mpFile->mPrefetches[0].mPriority, 5);

    // A plain archive leaves everything to its file.
    CountingArchiveFile plain;
    plain.Write(stream.data(), int(stream.size()));
    WkArchiveBlockReader::Layout layout;
    // A layout with only a file set is a plain archive, and Init accepts it without a job manager.
    layout.mpFile = &plain;
    ASSERT_TRUE(reader.Init(layout, nullptr));
    EXPECT_EQ(reader.Seek(100, kSeekStart), 100);
    EXPECT_EQ(reader.Seek(10, kSeekEnd), int(stream.size()) - 10);  // the engine's end origin counts back
    EXPECT_EQ(reader.Seek(-90, kSeekCurrent), int(stream.size()) - 100);
    ByteVector out(200);
    // The position is 100 bytes before the end, so a request for 200 returns the 100 that remain.
    EXPECT_EQ(reader.Read(out.data(), 200), 100);
    EXPECT_EQ(Slice(out, 0, 100), Slice(stream, stream.size() - 100, 100));
    EXPECT_TRUE(reader.PrefetchRegion(12, 34, 56));
    EXPECT_EQ(plain.mPrefetches.back().mOffset, 12);
    EXPECT_EQ(plain.mPrefetches.back().mLength, 34);
}

TEST_F(BlockReaderTest, ArchivesReadFromSeveralThreads)
{
    // Each thread reads its own archive; the window and the workers are shared.
    const int kThreads = 4;
    std::vector<ByteVector> streams;
    std::vector<std::unique_ptr<Archive>> archives;
    for (int t = 0; t < kThreads; ++t) {
        streams.push_back(Stream(30 * 1024 + 100 * t, 20 + t));
        // Odd-numbered threads get enciphered archives, so plain and enciphered reads run at the
        // same time.
        archives.emplace_back(new Archive(streams.back(), 1, {kDeflated, kRaw}, t % 2 == 1));
    }
    std::vector<int> good(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes only its own good counter, and the counters are read after every
        // join.
        threads.emplace_back([&, t] {
            WkArchiveBlockReader reader;
            if (!reader.Init(archives[t]->mLayout, spManager))
                return;
            uint32_t x = 99 + t;
            for (int i = 0; i < 200; ++i) {
                x = x * 1664525u + 1013904223u;
                const int offset = int(x % streams[t].size());
                // The offset is below the size and the count runs from 1 to the bytes left, so
                // every read stays inside the stream.
                const int count = 1 + int((x >> 8) % (streams[t].size() - offset));
                if (ReadAt(reader, offset, count) == Slice(streams[t], offset, count))
                    ++good[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(good[t], 200) << t;
}
