#include "core/memory/GPool.h"

#include "core/debug/MemConsole.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

// Constant-initialised, so they exist before the first pool (priority 102) links into them.
constinit LinkedListBase<GPool, 0> GPool::msGPoolList;
constinit LinkedListBase<GPool, 1> GPool::msGlobalGPoolList;

// The answer for every size in steps of 8, made again whenever the list of global pools changes.
constinit static GPool* sgGlobalPoolBySize[GPool::kMaxGlobalSize / 8 + 1];
constinit static bool sgGlobalPoolBySizeValid = false;
static_assert(Pool::kCellAlign % 8 == 0, "the size table counts on cells in steps of 8");

// The size-class pools, made in this order right after the engine heap.
#define ZQ_GLOBAL_GPOOL __attribute__((init_priority(102))) static GPool
ZQ_GLOBAL_GPOOL sgGlobalGPool8(true, "Block8", 8, 1024, 1024, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool12(true, "Block12", 12, 5120, 1024, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool16(true, "Block16", 16, 5120, 1024, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool24(true, "Block24", 24, 2048, 1024, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool40(true, "Block40", 40, 16384, 1024, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool56(true, "Block56", 56, 4096, 1024, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool96(true, "Block96", 96, 512, 512, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool192(true, "Block192", 192, 256, 256, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool512(true, "Block512", 512, 128, 128, -2);
ZQ_GLOBAL_GPOOL sgGlobalGPool1024(true, "Block1024", 1024, 64, 64, -2);
#undef ZQ_GLOBAL_GPOOL

GPool::GPool(bool global, const char*, int cellSize, int initialCount, int growCount, HeapType heapType)
    : mCellSize(Pool::CellSizeFor(cellSize)), mInitialCount(initialCount), mGrowCount(growCount), mHeapType(heapType)
{
    msGPoolList.push_back(this);
    if (global)
        _InsertGlobalPool(this);
    if (Pool* pool = NewPool()) {
        if (initialCount >= 1 && pool->Initialize(initialCount)) {
            IndexPool(pool);
            SetRoom(pool->GetSequence());
        }
    }
}

GPool::~GPool()
{
    while (Pool* pool = mPools.mpHead) {
        mPools.remove(pool);
        DeletePool(pool);
    }
    MacHeap::Free(mpRoom);
    msGPoolList.remove(this);
    if (msGlobalGPoolList.remove(this))
        sgGlobalPoolBySizeValid = false;
}

// A new empty Pool record at the head of the chain; null when the heap has no room.
// Records start kRecordShift bytes into a cache-line-aligned block, so their hot part shares a line.
static constexpr size_t kRecordShift = 64 - Pool::kHotOffset;

Pool* GPool::NewPool()
{
    char* record = static_cast<char*>(MacHeap::AllocAligned(mHeapType, long(kRecordShift + sizeof(Pool)), 64));
    if (!record) {
        MemConsoleLine("GPool: cannot allocate a pool record");
        return nullptr;
    }
    Pool* pool = new (record + kRecordShift) Pool(mCellSize, mHeapType);
    if (!NumberNewPool(pool)) {
        pool->~Pool();
        MacHeap::Free(record);
        return nullptr;
    }
    pool->SetOwner(this);
    LinkedListBase<Pool, 0>::iterator head = mPools.begin();
    mPools.insert(head, pool);
    return pool;
}

bool GPool::NumberNewPool(Pool* pool)
{
    if (mNextNumber == mNumbers) {
        // Numbered afresh, oldest first, in a table at most half full (so this stays rare).
        const uint32_t blocks = uint32_t(mPools.size()) + 1;
        uint32_t numbers = mNumbers ? mNumbers : 64;
        while (blocks > numbers / 2 && numbers < uint32_t(kMaxBlocks))
            numbers *= 2;
        if (blocks > numbers) {
            MemConsoleLine("GPool: a chain of more than %d blocks", kMaxBlocks);
            return false;
        }
        if (numbers != mNumbers) {
            const size_t words = numbers / 64;
            void* table = MacHeap::Alloc(mHeapType, long(words * sizeof(uint64_t) + numbers * sizeof(Pool*)));
            if (!table) {
                MemConsoleLine("GPool: cannot allocate the table of %u blocks", unsigned(numbers));
                return false;
            }
            MacHeap::Free(mpRoom);
            mpRoom = static_cast<uint64_t*>(table);
            mpNumbered = reinterpret_cast<Pool**>(mpRoom + words);
            mNumbers = numbers;
        }
        std::memset(mpRoom, 0, mNumbers / 64 * sizeof(uint64_t) + mNumbers * sizeof(Pool*));
        mRoomWords = 0;
        mNextNumber = 0;
        for (Pool* old = mPools.mpTail; old; old = old->ListNode<Pool, 0>::mpPrev) {
            old->SetSequence(mNextNumber);
            mpNumbered[mNextNumber] = old;
            if (old->GetFreeCount() > 0)
                SetRoom(mNextNumber);
            ++mNextNumber;
        }
    }
    pool->SetSequence(mNextNumber);
    mpNumbered[mNextNumber++] = pool;
    return true;
}

// Takes the block out of the bitmap and the index, then frees it.
void GPool::DeletePool(Pool* pool)
{
    ClearRoom(pool->GetSequence());
    mpNumbered[pool->GetSequence()] = nullptr;
    UnindexPool(pool);
    pool->~Pool();
    MacHeap::Free(reinterpret_cast<char*>(pool) - kRecordShift);
}

void* GPool::Alloc(int size, const char*)
{
    if (!mRoomWords || size > mCellSize) [[unlikely]]
        return AllocSlow(size);
    // The newest block with room; one that hands out its last cell loses its bit (without a
    // branch: whether it did is as good as random).
    const int w = 63 - __builtin_clzll(mRoomWords);
    const uint64_t word = mpRoom[w];
    const int bit = 63 - __builtin_clzll(word);
    Pool* pool = mpNumbered[w * 64 + bit];
    void* cell = pool->Alloc(size, nullptr);
    const uint64_t left = word & ~(uint64_t(pool->GetFreeCount() == 0) << bit);
    mpRoom[w] = left;
    mRoomWords &= ~(uint64_t(left == 0) << w);
    return cell;
}

void* GPool::AllocSlow(int size)
{
    if (size > mCellSize) {
        MemConsoleLine("GPool: request of %d bytes exceeds the cell size %d", size, mCellSize);
        return nullptr;
    }
    for (;;) {
        if (mRoomWords)
            return Alloc(size, nullptr);
        if (mGrowCount <= 0)
            return MacHeap::Alloc(mHeapType, long(mCellSize));
        Pool* pool = NewPool();
        if (!pool)
            return nullptr;
        if (!pool->Initialize(mGrowCount)) {
            mPools.remove(pool);
            DeletePool(pool);
            return nullptr;
        }
        IndexPool(pool);
        SetRoom(pool->GetSequence());
    }
}

bool GPool::Free(void* p)
{
    if (Pool* pool = FindOwner(p)) {
        pool->Free(p);
        SetRoom(pool->GetSequence());
        return true;
    }
    if (mGrowCount > 0)
        return false;  // not this pool's
    if (p)
        MacHeap::Free(p);  // an overflow block of a pool that does not grow
    return true;
}

void GPool::Manage()
{
    Pool* pool = mPools.mpHead ? mPools.mpHead->ListNode<Pool, 0>::mpNext : nullptr;
    while (pool) {
        Pool* next = pool->ListNode<Pool, 0>::mpNext;
        if (pool->GetFreeCount() == pool->GetCellCount()) {
            mPools.remove(pool);
            DeletePool(pool);
        }
        pool = next;
    }
}

void GPool::ManageMemory()
{
    for (GPool* pool : msGPoolList)
        pool->Manage();
}

// ---------------------------------------------------------------- the page table

namespace {

// The block on each page of the address space, for every GPool: three levels of tables, made as
// blocks are and kept to the end, changed under a lock and read without one. A block starts a
// page of its own, so no page holds cells of two blocks.
class PageOwners {
public:
    Pool* Find(uintptr_t address) const
    {
        const uintptr_t page = address >> kPageShift;
        if (page >> (kTopBits + kMidBits + kLeafBits))
            return nullptr;
        const Mid* mid = mTop[page >> (kMidBits + kLeafBits)].load(std::memory_order_acquire);
        if (!mid)
            return nullptr;
        const Leaf* leaf = mid->mLeaves[(page >> kLeafBits) & (kMidSize - 1)].load(std::memory_order_acquire);
        if (!leaf)
            return nullptr;
        return leaf->mPools[page & (kLeafSize - 1)].load(std::memory_order_relaxed);
    }

    // Names the pool (null: nobody) on the pages of [start, start + bytes). False when a table
    // could not be made; the pages up to there are named.
    bool Mark(uintptr_t start, size_t bytes, Pool* pool)
    {
        if (!bytes)
            return true;
        std::lock_guard<std::mutex> guard(mLock);
        const uintptr_t last = (start + bytes - 1) >> kPageShift;
        for (uintptr_t page = start >> kPageShift; page <= last; ++page) {
            if (page >> (kTopBits + kMidBits + kLeafBits))
                return false;
            std::atomic<Mid*>& midSlot = mTop[page >> (kMidBits + kLeafBits)];
            Mid* mid = midSlot.load(std::memory_order_relaxed);
            if (!mid) {
                if (!pool)
                    continue;
                if (!(mid = static_cast<Mid*>(std::calloc(1, sizeof(Mid)))))
                    return false;
                midSlot.store(mid, std::memory_order_release);
            }
            std::atomic<Leaf*>& leafSlot = mid->mLeaves[(page >> kLeafBits) & (kMidSize - 1)];
            Leaf* leaf = leafSlot.load(std::memory_order_relaxed);
            if (!leaf) {
                if (!pool)
                    continue;
                if (!(leaf = static_cast<Leaf*>(std::calloc(1, sizeof(Leaf)))))
                    return false;
                leafSlot.store(leaf, std::memory_order_release);
            }
            leaf->mPools[page & (kLeafSize - 1)].store(pool, std::memory_order_relaxed);
        }
        return true;
    }

private:
    static constexpr int kPageShift = Pool::kBlockAlignLog2;
    static constexpr int kLeafBits = 12;
    static constexpr int kMidBits = 12;
    static constexpr int kTopBits = 48 - kPageShift - kMidBits - kLeafBits;  // user addresses: 48 bits
    static constexpr size_t kLeafSize = size_t(1) << kLeafBits;
    static constexpr size_t kMidSize = size_t(1) << kMidBits;
    // Zero bytes are null pointers, so calloc makes empty tables.
    struct Leaf {
        std::atomic<Pool*> mPools[kLeafSize];
    };
    struct Mid {
        std::atomic<Leaf*> mLeaves[kMidSize];
    };

    std::mutex mLock;
    std::atomic<Mid*> mTop[size_t(1) << kTopBits] = {};
};

constinit PageOwners sgPageOwners;

}  // namespace

Pool* GPool::FindOwner(const void* p) const
{
    if (!mbIndexComplete) {
        for (Pool* pool : mPools)
            if (pool->InPool(p))
                return pool;
        return nullptr;
    }
    Pool* pool = sgPageOwners.Find(reinterpret_cast<uintptr_t>(p));
    return pool && pool->GetOwner() == this && pool->InPool(p) ? pool : nullptr;
}

// Names the block on its pages. A table that cannot be made gives the page table up for this
// pool: Free then finds blocks by walking the chain, as slowly as that is.
void GPool::IndexPool(Pool* pool)
{
    if (!pool->GetBlock() || !mbIndexComplete)
        return;
    if (!sgPageOwners.Mark(reinterpret_cast<uintptr_t>(pool->GetBlock()), size_t(pool->GetNumPooledBytes()), pool))
        mbIndexComplete = false;
}

void GPool::UnindexPool(Pool* pool)
{
    if (pool->GetBlock())
        sgPageOwners.Mark(reinterpret_cast<uintptr_t>(pool->GetBlock()), size_t(pool->GetNumPooledBytes()), nullptr);
}

int GPool::GetNumPooledBytes() const
{
    int bytes = 0;
    for (Pool* pool : mPools)
        bytes += pool->GetNumPooledBytes();
    return bytes;
}

int GPool::GetNumAllocatedBytes() const
{
    int bytes = 0;
    for (Pool* pool : mPools)
        bytes += pool->GetNumAllocatedBytes();
    return bytes;
}

GPool* GPool::GetGlobalGPoolForSize(int size)
{
    if (size > kMaxGlobalSize)
        return nullptr;
    if (size < 0)
        size = 0;
    if (!sgGlobalPoolBySizeValid) {
        for (int step = 0; step <= kMaxGlobalSize / 8; ++step) {
            sgGlobalPoolBySize[step] = nullptr;
            for (GPool* pool : msGlobalGPoolList) {
                if (pool->mCellSize >= step * 8) {
                    sgGlobalPoolBySize[step] = pool;
                    break;
                }
            }
        }
        sgGlobalPoolBySizeValid = true;
    }
    // Cell sizes are multiples of 8, so a cell holds the size exactly when it holds the size
    // rounded up to 8.
    return sgGlobalPoolBySize[(size + 7) / 8];
}

void GPool::_InsertGlobalPool(GPool* pool)
{
    LinkedListBase<GPool, 1>::iterator pos = msGlobalGPoolList.begin();
    while (pos != msGlobalGPoolList.end() && pos->mCellSize <= pool->mCellSize)
        ++pos;
    msGlobalGPoolList.insert(pos, pool);
    sgGlobalPoolBySizeValid = false;
}
