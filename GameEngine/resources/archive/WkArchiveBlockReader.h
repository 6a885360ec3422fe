#pragma once
// The read side of a packed archive's data stream. A plain archive passes reads
// and seeks to its archive file. A compressed archive (mode 2) is read in whole
// stored blocks: each goes through the decompression window that all archives
// share, is deciphered when the archive is enciphered, and is inflated by the
// job workers, straight into the caller's buffer for whole blocks and into the
// block cache for the partial first and last blocks of a request.
//
// The archive holds one reader and calls Seek under its own lock; a compressed
// Read takes smCompressedBufferLock, always after the archive's lock.

#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/text/String.h"
#include "core/thread/CriticalSection.h"

#include <cstdint>

class Blowfish;
class FileInterface;
class JobManager;
class JobSet;

class WkArchiveBlockReader {
public:
    static constexpr int kCompressedBufferSize = 0x200000;  // the shared window, 2 MiB
    static constexpr int kMaxCacheEntries = 8;
    static constexpr int kMinPrefetchLength = 0x40000;  // read-ahead hint of at least 256 KiB
    static constexpr int kPrefetchPriority = 1000;
    static constexpr int kCompressedMode = 2;

    // One cached block: B bytes of inflated data.
    struct CacheEntry : public ListNode<CacheEntry, 0> {
        ZQ_DECLARE_CLASS_GPOOL(WkArchive::CacheEntry)

        char* mpData = nullptr;
        int32_t mBlock = -1;
    };

    // What the archive's header says about its data area.
    struct Layout {
        FileInterface* mpFile = nullptr;  // the archive file, owned by the archive
        Blowfish* mpCipher = nullptr;     // stored blocks are enciphered when set
        String mName;                     // the archive's path, for messages
        int32_t mDataStart = 0;           // file position of the data area
        int32_t mDataSize = 0;            // length of the uncompressed data stream
        int32_t mCompressionMode = 1;
        int32_t mBlockSizeKB = 64;
        const int32_t* mpStoredSizes = nullptr;  // copied by Init
        int32_t mBlockCount = 0;
    };

    WkArchiveBlockReader();
    ~WkArchiveBlockReader();
    WkArchiveBlockReader(const WkArchiveBlockReader&) = delete;
    WkArchiveBlockReader& operator=(const WkArchiveBlockReader&) = delete;

    // A compressed archive also gets a job set from the manager, the shared
    // window and its block tables. False, with a console line, when the block
    // layout cannot be read safely; reads then deliver nothing.
    bool Init(const Layout& layout, JobManager* manager);
    bool IsCompressed() const { return mLayout.mCompressionMode == kCompressedMode; }

    // Position in the archive file's coordinates (data start + stream offset).
    // Compressed: origin 0 sets the read position, any other leaves it; answers
    // the read position. Plain: the archive file's Seek.
    int Seek(int position, int origin);
    // Bytes delivered: the whole count, or 0 on failure (compressed).
    int Read(char* buffer, int count);
    bool PrefetchRegion(int position, int length, int priority);

    int GetReadPosition() const { return mReadPosition; }
    int GetBlockSize() const { return mLayout.mBlockSizeKB * 1024; }
    // The cached blocks, least recently used first.
    int GetCacheCount() const { return mCache.size(); }
    int GetCachedBlock(int index) const;
    bool IsBlockCached(int block) const;

    static CRITICAL_SECTION smCompressedBufferLock;
    static char* smpCompressedBuffer;

private:
    struct DeferredCopy {
        CacheEntry* mpEntry;
        int mOffset;
        char* mpDest;
        int mCount;
    };

    static bool ValidateLayout(const Layout& layout);
    bool AcquireWindow();
    void ReleaseWindow();
    void FreeTables();
    int BlockLength(int block) const;
    int64_t StoredRangeSize(int first, int count) const;
    // A new entry while there are fewer than 8, else the least recently used one that none of
    // the read's deferred copies still reads from.
    CacheEntry* TakeCacheEntry(int block, const DeferredCopy* copies, int copyCount);
    static bool IsPendingCopySource(const CacheEntry* entry, const DeferredCopy* copies, int copyCount);
    void DropEntry(CacheEntry* entry);
    int FailRead(DeferredCopy* copies, int copyCount);
    int FailInflate(DeferredCopy* copies, int copyCount);
    int ReadCompressed(char* buffer, int count);

    Layout mLayout;
    int32_t* mpStoredSizes = nullptr;
    int64_t* mpStoredStarts = nullptr;  // prefix sums: stored offset of each block, and the total
    JobSet* mpJobSet = nullptr;
    LinkedListBase<CacheEntry, 0> mCache;  // head least, tail most recently used
    CacheEntry** mpBlockIndex = nullptr;
    int32_t mReadPosition = 0;
    bool mbUsable = false;
    bool mbHoldsWindow = false;

    static int smWindowUsers;
};
