/*
 * Fixed-size-cell allocation for one cell size, built from a chain of Pool blocks, plus a registry
 * of every GPool and a list of the global size-class pools sorted by cell size. Alloc takes a cell
 * from the first Pool with a free one. When none has one, it adds a Pool of mGrowCount cells at
 * the head, or, when growth is off, takes a block from the engine heap. Free finds the owning Pool
 * by address, and Manage drops empty Pools other than the head.
 */
#include "core/GPool.h"

#include "core/MemConsole.h"

#include <new>

// Constant-initialised, so they exist before the first pool (priority 102) links into them.
constinit LinkedListBase<GPool, 0> GPool::msGPoolList;
// A second list, linked through the index-1 node, so one GPool can be on both lists at once.
constinit LinkedListBase<GPool, 1> GPool::msGlobalGPoolList;

// The size-class pools, made in this order right after the engine heap.
#define ZQ_GLOBAL_GPOOL __attribute__((init_priority(102))) static GPool
// Each pool gives its cell size, initial cell count and grow count; _InsertGlobalPool sorts them
// by cell size whatever the order here.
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

// The GPool is registered before its first Pool is made, so it is listed even when the heap has no
// room; an initialCount below 1 leaves that Pool uninitialised.
GPool::GPool(bool global, const char*, int cellSize, int initialCount, int growCount, HeapType heapType)
    : mCellSize(Pool::CellSizeFor(cellSize)), mInitialCount(initialCount), mGrowCount(growCount), mHeapType(heapType)
{
    msGPoolList.push_back(this);
    if (global)
        _InsertGlobalPool(this);
    if (Pool* pool = NewPool()) {
        if (initialCount >= 1)
            pool->Initialize(initialCount);
    }
}

// Each Pool is unlinked before DeletePool runs its destructor and frees its record.
GPool::~GPool()
{
    while (Pool* pool = mPools.mpHead) {
        mPools.remove(pool);
        DeletePool(pool);
    }
    msGPoolList.remove(this);
    msGlobalGPoolList.remove(this);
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
    // New Pools go to the head, so the newest one is searched first.
    LinkedListBase<Pool, 0>::iterator head = mPools.begin();
    mPools.insert(head, pool);
    return pool;
}

void GPool::DeletePool(Pool* pool)
{
    pool->~Pool();
    MacHeap::Free(pool);
}

// After a successful grow, the loop runs again and finds the new Pool's free cells. With a 16-byte
// cell, a 24-byte request returns null, while an 8-byte one gets a 16-byte cell.
void* GPool::Alloc(int size, const char*)
{
    if (size > mCellSize) {
        MemConsoleLine("GPool: request of %d bytes exceeds the cell size %d", size, mCellSize);
        return nullptr;
    }
    for (;;) {
        for (Pool* pool : mPools) {
            if (pool->GetFreeCount() > 0)
                return pool->Alloc(size, nullptr);
        }
        // A pool that does not grow hands out a heap block of the cell size; Free later gives such
        // blocks back to the heap.
        if (mGrowCount <= 0)
            return MacHeap::Alloc(mHeapType, long(mCellSize));
        Pool* pool = NewPool();
        if (!pool)
            return nullptr;
        // A Pool that could not be initialised is taken out so no empty record stays in the chain.
        if (!pool->Initialize(mGrowCount)) {
            mPools.remove(pool);
            DeletePool(pool);
            return nullptr;
        }
    }
}

bool GPool::Free(void* p)
{
    for (Pool* pool : mPools) {
        if (pool->InPool(p)) {
            pool->Free(p);
            return true;
        }
    }
    // A growing GPool answers false for a pointer none of its Pools holds, so the caller can try
    // elsewhere; a non-growing one frees any such pointer to the heap and answers true.
    if (mGrowCount > 0)
        return false;  // not this pool's
    if (p)
        MacHeap::Free(p);  // an overflow block of a pool that does not grow
    return true;
}

void GPool::Manage()
{
    // The walk starts at the second Pool, so the head stays even when empty; next is read before
    // the current Pool can be deleted.
    Pool* pool = mPools.mpHead ? mPools.mpHead->mpNext : nullptr;
    while (pool) {
        Pool* next = pool->mpNext;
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

// The list is ascending, so the first pool that fits is the smallest. With the cells as given,
// size 20 passes 8, 12 and 16 and gets Block24.
GPool* GPool::GetGlobalGPoolForSize(int size)
{
    if (size > kMaxGlobalSize)
        return nullptr;
    for (GPool* pool : msGlobalGPoolList) {
        if (pool->mCellSize >= size)
            return pool;
    }
    return nullptr;
}

void GPool::_InsertGlobalPool(GPool* pool)
{
    // The new pool goes after every pool whose cell is the same size or smaller, keeping the list
    // ascending, with equal sizes in creation order.
    LinkedListBase<GPool, 1>::iterator pos = msGlobalGPoolList.begin();
    while (pos != msGlobalGPoolList.end() && pos->mCellSize <= pool->mCellSize)
        ++pos;
    msGlobalGPoolList.insert(pos, pool);
}
