#include "core/memory/GPool.h"

#include "core/debug/MemConsole.h"

#include <cstring>
#include <initializer_list>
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
    // Index stretches no longer than the smallest block this pool makes.
    int64_t smallest = 0;
    for (int count : {initialCount, growCount})
        if (count > 0 && (smallest == 0 || count < smallest))
            smallest = count;
    smallest *= mCellSize;
    while (mChunkShift < 40 && (int64_t(1) << (mChunkShift + 1)) <= smallest)
        ++mChunkShift;

    msGPoolList.push_back(this);
    if (global)
        _InsertGlobalPool(this);
    if (Pool* pool = NewPool()) {
        if (initialCount >= 1 && pool->Initialize(initialCount)) {
            IndexPool(pool);
            MakeAvailable(pool);
        }
    }
}

GPool::~GPool()
{
    while (Pool* pool = mPools.mpHead) {
        mPools.remove(pool);
        DeletePool(pool);
    }
    MacHeap::Free(mpIndex);
    mpIndex = nullptr;
    mIndexCapacity = mIndexCount = 0;
    msGPoolList.remove(this);
    if (msGlobalGPoolList.remove(this))
        sgGlobalPoolBySizeValid = false;
}

// A new empty Pool record at the head of the chain; null when the heap has no room.
Pool* GPool::NewPool()
{
    void* record = MacHeap::Alloc(mHeapType, long(sizeof(Pool)));
    if (!record) {
        MemConsoleLine("GPool: cannot allocate a pool record");
        return nullptr;
    }
    Pool* pool = new (record) Pool(mCellSize, mHeapType);
    pool->SetSequence(mNextSequence++);
    LinkedListBase<Pool, 0>::iterator head = mPools.begin();
    mPools.insert(head, pool);
    return pool;
}

// Unlinks the block from the list of blocks with room and from the index, then frees it.
void GPool::DeletePool(Pool* pool)
{
    mAvailable.remove(pool);
    UnindexPool(pool);
    pool->~Pool();
    MacHeap::Free(pool);
}

void GPool::MakeAvailable(Pool* pool)
{
    // Chain order is newest first; a block that regains room usually is among the newest.
    LinkedListBase<Pool, 1>::iterator pos = mAvailable.begin();
    while (pos != mAvailable.end() && pos->GetSequence() > pool->GetSequence())
        ++pos;
    mAvailable.insert(pos, pool);
}

void* GPool::Alloc(int size, const char*)
{
    if (size > mCellSize) {
        MemConsoleLine("GPool: request of %d bytes exceeds the cell size %d", size, mCellSize);
        return nullptr;
    }
    for (;;) {
        if (Pool* pool = mAvailable.mpHead) {
            void* cell = pool->Alloc(size, nullptr);
            if (pool->GetFreeCount() == 0)
                mAvailable.remove(pool);
            return cell;
        }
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
        MakeAvailable(pool);
    }
}

bool GPool::Free(void* p)
{
    if (Pool* pool = FindOwner(p)) {
        const bool wasFull = pool->GetFreeCount() == 0;
        pool->Free(p);
        if (wasFull)
            MakeAvailable(pool);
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

// ---------------------------------------------------------------- the block index

static inline uint32_t ChunkHome(uintptr_t chunk, uint32_t capacity)
{
    return uint32_t((uint64_t(chunk) * 0x9E3779B97F4A7C15ull) >> 40) & (capacity - 1);
}

GPool::ChunkEntry* GPool::FindChunk(uintptr_t chunk) const
{
    if (!mIndexCapacity)
        return nullptr;
    for (uint32_t i = ChunkHome(chunk, mIndexCapacity);; i = (i + 1) & (mIndexCapacity - 1)) {
        ChunkEntry* entry = &mpIndex[i];
        if (entry->mChunk == chunk)
            return entry;
        if (!entry->mChunk)
            return nullptr;
    }
}

Pool* GPool::FindOwner(const void* p) const
{
    if (!mbIndexComplete) {
        for (Pool* pool : mPools)
            if (pool->InPool(p))
                return pool;
        return nullptr;
    }
    const ChunkEntry* entry = FindChunk(reinterpret_cast<uintptr_t>(p) >> mChunkShift);
    if (!entry)
        return nullptr;
    for (Pool* pool : entry->mpPools)
        if (pool && pool->InPool(p))
            return pool;
    return nullptr;
}

bool GPool::GrowIndex()
{
    const uint32_t capacity = mIndexCapacity ? mIndexCapacity * 2 : 16;
    auto* slots = static_cast<ChunkEntry*>(MacHeap::Alloc(mHeapType, long(capacity * sizeof(ChunkEntry))));
    if (!slots)
        return false;
    memset(slots, 0, capacity * sizeof(ChunkEntry));
    for (uint32_t n = 0; n < mIndexCapacity; ++n) {
        if (!mpIndex[n].mChunk)
            continue;
        uint32_t i = ChunkHome(mpIndex[n].mChunk, capacity);
        while (slots[i].mChunk)
            i = (i + 1) & (capacity - 1);
        slots[i] = mpIndex[n];
    }
    MacHeap::Free(mpIndex);
    mpIndex = slots;
    mIndexCapacity = capacity;
    return true;
}

// Records the block under every stretch it covers. An index that cannot grow is given up:
// Free then finds blocks by walking the chain, as slowly as that is.
void GPool::IndexPool(Pool* pool)
{
    if (!pool->GetBlock() || !mbIndexComplete)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pool->GetBlock());
    const uintptr_t first = start >> mChunkShift;
    const uintptr_t last = (start + uintptr_t(pool->GetNumPooledBytes()) - 1) >> mChunkShift;
    while ((mIndexCount + uint32_t(last - first + 1)) * 2 > mIndexCapacity) {
        if (!GrowIndex()) {
            mbIndexComplete = false;
            return;
        }
    }
    for (uintptr_t chunk = first; chunk <= last; ++chunk) {
        ChunkEntry* entry = FindChunk(chunk);
        if (!entry) {
            uint32_t i = ChunkHome(chunk, mIndexCapacity);
            while (mpIndex[i].mChunk)
                i = (i + 1) & (mIndexCapacity - 1);
            entry = &mpIndex[i];
            *entry = ChunkEntry{chunk, {nullptr, nullptr}};
            ++mIndexCount;
        }
        if (entry->mpPools[0] && entry->mpPools[1]) {
            mbIndexComplete = false;  // cannot happen with stretches no longer than a block
            return;
        }
        entry->mpPools[entry->mpPools[0] ? 1 : 0] = pool;
    }
}

void GPool::UnindexPool(Pool* pool)
{
    if (!pool->GetBlock() || !mIndexCapacity)
        return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(pool->GetBlock());
    const uintptr_t first = start >> mChunkShift;
    const uintptr_t last = (start + uintptr_t(pool->GetNumPooledBytes()) - 1) >> mChunkShift;
    for (uintptr_t chunk = first; chunk <= last; ++chunk) {
        ChunkEntry* entry = FindChunk(chunk);
        if (!entry)
            continue;
        if (entry->mpPools[0] == pool) {
            entry->mpPools[0] = entry->mpPools[1];
            entry->mpPools[1] = nullptr;
        } else if (entry->mpPools[1] == pool) {
            entry->mpPools[1] = nullptr;
        }
        if (entry->mpPools[0])
            continue;
        // Empty: take it out and move later entries of the probe run back over the hole.
        uint32_t hole = uint32_t(entry - mpIndex);
        mpIndex[hole].mChunk = 0;
        --mIndexCount;
        for (uint32_t i = (hole + 1) & (mIndexCapacity - 1); mpIndex[i].mChunk; i = (i + 1) & (mIndexCapacity - 1)) {
            const uint32_t home = ChunkHome(mpIndex[i].mChunk, mIndexCapacity);
            // The entry may move to the hole when its home does not lie cyclically in (hole, i].
            const bool homeBetween = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
            if (!homeBetween) {
                mpIndex[hole] = mpIndex[i];
                mpIndex[i].mChunk = 0;
                hole = i;
            }
        }
    }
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
