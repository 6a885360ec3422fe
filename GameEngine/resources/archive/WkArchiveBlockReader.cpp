#include "resources/archive/WkArchiveBlockReader.h"

#include "core/debug/ConsoleBase.h"
#include "core/debug/DebugPrint.h"
#include "core/memory/MacHeap.h"
#include "core/thread/JobManager_Async.h"
#include "resources/archive/Blowfish.h"
#include "resources/files/FileInterface.h"

#include <climits>
#include <cstdio>
#include <cstring>

static_assert(FindClassPoolIndex("WkArchive::CacheEntry") >= 0, "no pool figures for WkArchive::CacheEntry");
ZQ_CLASS_GPOOL_PRIORITY GPool WkArchiveBlockReader::CacheEntry::smMyGPool(
    false, "WkArchive::CacheEntry", static_cast<int>(sizeof(WkArchiveBlockReader::CacheEntry)),
    kClassPoolTable[FindClassPoolIndex("WkArchive::CacheEntry")].mInitialCount,
    kClassPoolTable[FindClassPoolIndex("WkArchive::CacheEntry")].mGrowCount,
    kClassPoolTable[FindClassPoolIndex("WkArchive::CacheEntry")].mHeapType);

CRITICAL_SECTION WkArchiveBlockReader::smCompressedBufferLock;
char* WkArchiveBlockReader::smpCompressedBuffer = nullptr;
int WkArchiveBlockReader::smWindowUsers = 0;

namespace {

// Made at program start, gone at exit.
struct CompressedBufferLockLifetime {
    CompressedBufferLockLifetime()
    {
        InitializeCriticalSectionAndSpinCount(&WkArchiveBlockReader::smCompressedBufferLock, 4000);
    }
    ~CompressedBufferLockLifetime() { DeleteCriticalSection(&WkArchiveBlockReader::smCompressedBufferLock); }
};
CompressedBufferLockLifetime sgCompressedBufferLockLifetime;

}  // namespace

WkArchiveBlockReader::WkArchiveBlockReader() {}

WkArchiveBlockReader::~WkArchiveBlockReader()
{
    CriticalSectionLock lock(&smCompressedBufferLock);
    FreeTables();
}

void WkArchiveBlockReader::FreeTables()
{
    while (CacheEntry* entry = mCache.mpHead) {
        mCache.remove(entry);
        MacHeap::Free(entry->mpData);
        delete entry;
    }
    MacHeap::Free(mpBlockIndex);
    MacHeap::Free(mpStoredStarts);
    MacHeap::Free(mpStoredSizes);
    mpBlockIndex = nullptr;
    mpStoredStarts = nullptr;
    mpStoredSizes = nullptr;
    delete mpJobSet;
    mpJobSet = nullptr;
    if (mbHoldsWindow)
        ReleaseWindow();
    mbUsable = false;
}

bool WkArchiveBlockReader::AcquireWindow()
{
    if (!smpCompressedBuffer) {
        smpCompressedBuffer = static_cast<char*>(MacHeap::Alloc(kCompressedBufferSize));
        if (!smpCompressedBuffer)
            return false;
    }
    ++smWindowUsers;
    mbHoldsWindow = true;
    return true;
}

void WkArchiveBlockReader::ReleaseWindow()
{
    mbHoldsWindow = false;
    if (--smWindowUsers == 0) {
        MacHeap::Free(smpCompressedBuffer);
        smpCompressedBuffer = nullptr;
    }
}

bool WkArchiveBlockReader::Init(const Layout& layout, JobManager* manager)
{
    CriticalSectionLock lock(&smCompressedBufferLock);
    FreeTables();
    mLayout = layout;
    mLayout.mpStoredSizes = nullptr;
    mReadPosition = 0;
    if (!IsCompressed()) {
        mbUsable = mLayout.mpFile != nullptr;
        return mbUsable;
    }
    if (!ValidateLayout(layout)) {
        ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\" has a bad block layout; its data cannot be read\n";
        mLayout.mBlockCount = 0;
        return false;
    }
    if (!manager) {
        ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\" cannot be read without job workers\n";
        mLayout.mBlockCount = 0;
        return false;
    }
    const int count = mLayout.mBlockCount;
    if (count > 0) {
        mpStoredSizes = static_cast<int32_t*>(MacHeap::Alloc(static_cast<int>(sizeof(int32_t)) * count));
        mpStoredStarts = static_cast<int64_t*>(MacHeap::Alloc(static_cast<int>(sizeof(int64_t)) * (count + 1)));
        mpBlockIndex = static_cast<CacheEntry**>(MacHeap::Alloc(static_cast<int>(sizeof(CacheEntry*)) * count));
    }
    mpJobSet = manager->CreateJobSet();
    if ((count > 0 && (!mpStoredSizes || !mpStoredStarts || !mpBlockIndex)) || !mpJobSet || !AcquireWindow()) {
        ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\" cannot be read: no room for its block tables\n";
        FreeTables();
        mLayout.mBlockCount = 0;
        return false;
    }
    int64_t start = 0;
    for (int i = 0; i < count; ++i) {
        mpStoredSizes[i] = layout.mpStoredSizes[i];
        mpStoredStarts[i] = start;
        start += mpStoredSizes[i];
        mpBlockIndex[i] = nullptr;
    }
    if (count > 0)
        mpStoredStarts[count] = start;
    mbUsable = true;
    return true;
}

// Every block must fit the window, every file position an int, and the blocks
// must cover the data size, or a read could run past a buffer.
bool WkArchiveBlockReader::ValidateLayout(const Layout& l)
{
    if (!l.mpFile || l.mBlockSizeKB <= 0 || l.mBlockSizeKB > kCompressedBufferSize / 1024 || l.mBlockCount < 0 ||
        l.mDataStart < 0 || l.mDataSize < 0 || (l.mBlockCount > 0 && !l.mpStoredSizes))
        return false;
    const int64_t blockSize = static_cast<int64_t>(l.mBlockSizeKB) * 1024;
    if (l.mBlockCount == 0)
        return l.mDataSize == 0;
    if (static_cast<int64_t>(l.mDataSize) > l.mBlockCount * blockSize)
        return false;
    int64_t end = l.mDataStart;
    for (int i = 0; i < l.mBlockCount; ++i) {
        const int32_t stored = l.mpStoredSizes[i];
        if (stored <= 0 || stored > kCompressedBufferSize)
            return false;
        end += stored;
    }
    return end <= INT_MAX;
}

// What a block inflates to: B bytes, less for the one where the data ends.
int WkArchiveBlockReader::BlockLength(int block) const
{
    const int64_t blockSize = GetBlockSize();
    const int64_t left = mLayout.mDataSize - block * blockSize;
    return static_cast<int>(left < blockSize ? left : blockSize);
}

int64_t WkArchiveBlockReader::StoredRangeSize(int first, int count) const
{
    int last = first + count;
    if (last > mLayout.mBlockCount)
        last = mLayout.mBlockCount;
    return last > first ? mpStoredStarts[last] - mpStoredStarts[first] : 0;
}

int WkArchiveBlockReader::GetCachedBlock(int index) const
{
    int i = 0;
    for (CacheEntry* entry : mCache) {
        if (i++ == index)
            return entry->mBlock;
    }
    return -1;
}

bool WkArchiveBlockReader::IsBlockCached(int block) const
{
    return block >= 0 && block < mLayout.mBlockCount && mpBlockIndex && mpBlockIndex[block];
}

int WkArchiveBlockReader::Seek(int position, int origin)
{
    if (IsCompressed()) {
        if (origin == kSeekStart)
            mReadPosition = position;
        return mReadPosition;
    }
    if (!mLayout.mpFile)
        return 0;
    mLayout.mpFile->Tell();
    return mLayout.mpFile->Seek(position, origin);
}

bool WkArchiveBlockReader::PrefetchRegion(int position, int length, int priority)
{
    if (!mLayout.mpFile)
        return false;
    if (!IsCompressed())
        return mLayout.mpFile->PrefetchRegion(position, length, priority);
    if (!mbUsable)
        return false;
    int64_t block = (static_cast<int64_t>(position) - mLayout.mDataStart) / GetBlockSize();
    if (block < 0)
        block = 0;
    if (block > mLayout.mBlockCount)
        block = mLayout.mBlockCount;
    const int64_t filePos = mLayout.mDataStart + (mLayout.mBlockCount > 0 ? mpStoredStarts[block] : 0);
    return mLayout.mpFile->PrefetchRegion(static_cast<int>(filePos), length, priority);
}

int WkArchiveBlockReader::Read(char* buffer, int count)
{
    if (!IsCompressed())
        return mLayout.mpFile ? mLayout.mpFile->Read(buffer, count) : 0;
    CriticalSectionLock lock(&smCompressedBufferLock);
    return ReadCompressed(buffer, count);
}

bool WkArchiveBlockReader::IsPendingCopySource(const CacheEntry* entry, const DeferredCopy* copies, int copyCount)
{
    for (int i = 0; i < copyCount; ++i)
        if (copies[i].mpEntry == entry)
            return true;
    return false;
}

WkArchiveBlockReader::CacheEntry* WkArchiveBlockReader::TakeCacheEntry(int block, const DeferredCopy* copies,
                                                                       int copyCount)
{
    CacheEntry* entry = nullptr;
    if (mCache.size() < kMaxCacheEntries) {
        entry = new CacheEntry;
        if (!entry)
            return nullptr;
        entry->mpData = static_cast<char*>(MacHeap::Alloc(GetBlockSize()));
        if (!entry->mpData) {
            delete entry;
            return nullptr;
        }
    } else {
        // A recycled entry keeps its data block. The least recently used entry goes, unless
        // this read still has to copy out of it: its first block may have been pushed to the
        // head by the cached blocks after it.
        entry = mCache.mpHead;
        while (entry && IsPendingCopySource(entry, copies, copyCount))
            entry = entry->mpNext;
        if (!entry)
            return nullptr;
        mCache.remove(entry);
        if (entry->mBlock >= 0)
            mpBlockIndex[entry->mBlock] = nullptr;
    }
    mCache.push_back(entry);
    mpBlockIndex[block] = entry;
    entry->mBlock = block;
    return entry;
}

// An entry whose data may be incomplete is emptied and made the first to be reused.
void WkArchiveBlockReader::DropEntry(CacheEntry* entry)
{
    if (entry->mBlock >= 0 && mpBlockIndex[entry->mBlock] == entry)
        mpBlockIndex[entry->mBlock] = nullptr;
    entry->mBlock = -1;
    mCache.remove(entry);
    LinkedListBase<CacheEntry, 0>::iterator head = mCache.begin();
    mCache.insert(head, entry);
}

// Jobs of the read may still write into the caller's buffer, the window and the
// cache: wait for them before giving up, and keep none of this read's entries.
int WkArchiveBlockReader::FailRead(DeferredCopy* copies, int copyCount)
{
    mpJobSet->Wait();
    for (int i = 0; i < copyCount; ++i)
        DropEntry(copies[i].mpEntry);
    return 0;
}

// A block that did not inflate: bad data, or no memory for the inflater on a worker, which
// counts as this thread's (the load that asked may be tried again).
int WkArchiveBlockReader::FailInflate(DeferredCopy* copies, int copyCount)
{
    if (mpJobSet->RanOutOfMemory()) {
        MacHeap::NoteThreadAllocationFailure();
        ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\": no memory to inflate a block\n";
    } else {
        ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\": a compressed block is corrupt\n";
    }
    return FailRead(copies, copyCount);
}

namespace {

// Run by a job over a stored block in the window before it inflates or copies it.
void DecipherStoredBlock(const void* cipher, void* data, int size)
{
    static_cast<const Blowfish*>(cipher)->Decrypt(data, static_cast<unsigned>(size - size % 8));
}

// The stored blocks in the window that queued jobs still read, oldest first. The window is
// used as a ring: a block goes after the newest, or back at the start when the end has no
// room. Room is made by waiting for the oldest blocks' jobs, an eighth of the window at a time:
// the reading thread then wakes once for a run of blocks, not once a block, and leaves the
// workers' cores to them.
class WindowRing {
public:
    static constexpr int kMaxRegions = 512;
    static constexpr int kFreedAtOnce = WkArchiveBlockReader::kCompressedBufferSize / 8;

    // Where a block of `size` bytes fits now, or -1 until the oldest region is freed.
    int Place(int size) const
    {
        if (mCount == 0)
            return 0;
        const int tail = mRegions[mFront].mStart;
        if (mHead > tail) {  // in use: [tail, head)
            if (mCount == kMaxRegions)
                return -1;
            if (size <= WkArchiveBlockReader::kCompressedBufferSize - mHead)
                return mHead;
            return size <= tail ? 0 : -1;
        }
        // Wrapped, in use: [tail, end) and [0, head)
        return mCount < kMaxRegions && mHead + size <= tail ? mHead : -1;
    }
    void Push(int start, int size, int jobs)
    {
        mRegions[(mFront + mCount) % kMaxRegions] = Region{start, size, jobs};
        ++mCount;
        mHead = start + size;
    }
    // How many of the oldest regions to free next: those that hold kFreedAtOnce bytes, at
    // least one.
    int OldestToFree() const
    {
        int bytes = 0, n = 0;
        while (n < mCount && bytes < kFreedAtOnce)
            bytes += mRegions[(mFront + n++) % kMaxRegions].mSize;
        return n > 0 ? n : 1;
    }
    // The job count to wait for before the n oldest regions are free.
    int JobsToFree(int n) const { return mRegions[(mFront + n - 1) % kMaxRegions].mJobs; }
    void PopOldest(int n)
    {
        mFront = (mFront + n) % kMaxRegions;
        mCount -= n;
        if (mCount == 0)
            mHead = 0;
    }

private:
    struct Region {
        int mStart;
        int mSize;
        int mJobs;  // jobs of the read that must be done before the region is free
    };
    Region mRegions[kMaxRegions];
    int mFront = 0;
    int mCount = 0;
    int mHead = 0;
};

}  // namespace

// Reading, deciphering and inflating overlap: the reading thread reads stored blocks into the
// window and queues their jobs, which decipher and inflate on the workers, while it goes on to
// the next blocks and copies what the cache already holds. The window is reused as soon as the
// oldest jobs finish.
int WkArchiveBlockReader::ReadCompressed(char* buffer, int count)
{
    if (count <= 0 || !mbUsable)
        return 0;
    const int blockSize = GetBlockSize();
    const int64_t streamPos = static_cast<int64_t>(mReadPosition) - mLayout.mDataStart;
    if (streamPos < 0 || streamPos + count > mLayout.mDataSize) {
        ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\": read of " << count << " bytes at " << streamPos
                            << " lies outside its data of " << mLayout.mDataSize << " bytes\n";
        return 0;
    }
    const int firstBlock = static_cast<int>(streamPos / blockSize);
    int offset = static_cast<int>(streamPos - static_cast<int64_t>(firstBlock) * blockSize);

    const int firstBytes = count < blockSize - offset ? count : blockSize - offset;
    const int touched = 1 + (count - firstBytes + blockSize - 1) / blockSize;
    mpJobSet->Reset(touched);

    FileInterface* file = mLayout.mpFile;
    const Blowfish* cipher = mLayout.mpCipher;
    const JobPrepareFn decipher = cipher ? DecipherStoredBlock : nullptr;
    char* const window = smpCompressedBuffer;
    WindowRing ring;
    bool positioned = false;
    DeferredCopy copies[2];
    int copyCount = 0;
    char* dest = buffer;
    int remaining = count;
    int jobs = 0;  // jobs added so far: each block adds one

    for (int block = firstBlock; remaining > 0; ++block, offset = 0, ++jobs) {
        const int stored = mpStoredSizes[block];
        const int n = remaining < blockSize - offset ? remaining : blockSize - offset;

        if (CacheEntry* entry = mpBlockIndex[block]) {
            memcpy(dest, entry->mpData + offset, static_cast<size_t>(n));
            if (remaining > n && positioned)
                file->Seek(stored, kSeekCurrent);
            mCache.remove(entry);
            mCache.push_back(entry);
            dest += n;
            remaining -= n;
            mpJobSet->AddJob_Null();
            continue;
        }

        if (!positioned) {
            const int filePos = static_cast<int>(mLayout.mDataStart + mpStoredStarts[block]);
            file->Seek(filePos, kSeekStart);
            int64_t ahead = StoredRangeSize(block, (remaining + blockSize - 1) / blockSize);
            if (ahead < kMinPrefetchLength)
                ahead = kMinPrefetchLength;
            file->PrefetchRegion(filePos, static_cast<int>(ahead), kPrefetchPriority);
            positioned = true;
            // Keyed once for the read: the jobs decipher with it and leave it as it is.
            if (mLayout.mpCipher)
                mLayout.mpCipher->Reset();
        }
        int at;
        while ((at = ring.Place(stored)) < 0) {
            // The oldest jobs still read the window where this block would go.
            const int freed = ring.OldestToFree();
            if (!mpJobSet->WaitForJobs(ring.JobsToFree(freed)))
                return FailInflate(copies, copyCount);
            ring.PopOldest(freed);
        }
        char* const data = window + at;
        const int got = file->Read(data, stored);
        if (got != stored) {
            PrintDebugTextf("Failed to read from archive data file. Expecting %d bytes, got %d bytes", stored, got);
            return FailRead(copies, copyCount);
        }

        if (stored >= blockSize) {
            // Stored raw: only its first B bytes count.
            if (cipher) {
                mpJobSet->AddJob_PreparedCopy(data, stored, offset, dest, n, decipher, cipher);
                ring.Push(at, stored, jobs + 1);
            } else {
                memcpy(dest, data + offset, static_cast<size_t>(n));
                mpJobSet->AddJob_Null();
            }
        } else if (offset == 0 && remaining >= blockSize) {
            mpJobSet->AddJob_PreparedDecompress(data, stored, dest, blockSize, decipher, cipher);
            ring.Push(at, stored, jobs + 1);
        } else {
            CacheEntry* entry = TakeCacheEntry(block, copies, copyCount);
            if (!entry) {
                ConsoleBase::Log(0) << "Archive \"" << mLayout.mName << "\": no room to cache a block\n";
                return FailRead(copies, copyCount);
            }
            mpJobSet->AddJob_PreparedDecompress(data, stored, entry->mpData, BlockLength(block), decipher, cipher);
            ring.Push(at, stored, jobs + 1);
            copies[copyCount++] = DeferredCopy{entry, offset, dest, n};
        }
        dest += n;
        remaining -= n;
    }

    if (!mpJobSet->Wait())
        return FailInflate(copies, copyCount);
    for (int i = 0; i < copyCount; ++i)
        memcpy(copies[i].mpDest, copies[i].mpEntry->mpData + copies[i].mOffset, static_cast<size_t>(copies[i].mCount));
    mReadPosition += count;
    return count;
}
