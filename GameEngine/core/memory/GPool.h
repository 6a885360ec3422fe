#pragma once
// Growable pools: a chain of Pool blocks, newest first. Ten global size-class
// pools serve small objects by size; classes with many instances have a pool
// of their own (smMyGPool). Not locked: main thread only.
//
// Both ways are constant time however long the chain: the blocks are numbered in the
// order they were made, and a bitmap over the numbers says which have a free cell,
// so Alloc takes the newest of them from the bitmap's highest bit; Free finds a cell's
// block from its address: every block starts a page of its own, and a table over the
// address space's pages names the block on each page. A chain holds at most
// kMaxBlocks blocks.

#include "core/containers/LinkedListBase.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Pool.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

class GPool : public ListNode<GPool, 0>, public ListNode<GPool, 1> {
public:
    static constexpr int kMaxGlobalSize = 1024;
    static constexpr int kMaxBlocks = 64 * 64;

    // The label names the pool's users; it is not kept.
    GPool(bool global, const char* label, int cellSize, int initialCount, int growCount, HeapType heapType);
    ~GPool();
    GPool(const GPool&) = delete;
    GPool& operator=(const GPool&) = delete;

    // A cell, or for a pool that does not grow and is full, an engine-heap block.
    // A request larger than the cell is refused with a line (null).
    void* Alloc(int size, const char* label);
    // True when taken back (into a block, or into the engine heap for a pool that does not grow).
    bool Free(void* p);
    // Frees every entirely free block but the newest.
    void Manage();
    static void ManageMemory();

    int GetNumPooledBytes() const;
    int GetNumAllocatedBytes() const;
    int GetCellSize() const { return mCellSize; }
    int GetInitialCount() const { return mInitialCount; }
    int GetGrowCount() const { return mGrowCount; }
    HeapType GetHeapType() const { return mHeapType; }
    const LinkedListBase<Pool, 0>& GetPools() const { return mPools; }

    // The first global pool whose cells hold size bytes; null above 1024.
    static GPool* GetGlobalGPoolForSize(int size);
    static void _InsertGlobalPool(GPool* pool);

    static LinkedListBase<GPool, 0> msGPoolList;
    static LinkedListBase<GPool, 1> msGlobalGPoolList;

private:
    // Alloc when no block has room or the request is too large: grows the chain.
    void* AllocSlow(int size);
    Pool* NewPool();
    void DeletePool(Pool* pool);
    // Gives a new block the next number, first numbering the chain afresh (in a larger table
    // when it is more than half full) when the numbers ran out. False (with a line) when the
    // chain is as long as it may be or the table cannot grow.
    bool NumberNewPool(Pool* pool);
    // Marks the block's number as having a free cell, or not.
    void SetRoom(uint32_t number)
    {
        mpRoom[number >> 6] |= uint64_t(1) << (number & 63);
        mRoomWords |= uint64_t(1) << (number >> 6);
    }
    void ClearRoom(uint32_t number)
    {
        const uint64_t word = mpRoom[number >> 6] & ~(uint64_t(1) << (number & 63));
        mpRoom[number >> 6] = word;
        mRoomWords &= ~(uint64_t(word == 0) << (number >> 6));
    }
    Pool* FindOwner(const void* p) const;
    void IndexPool(Pool* pool);
    void UnindexPool(Pool* pool);

    LinkedListBase<Pool, 0> mPools;
    // Bit w: word w of mpRoom has a bit set. Bit n of mpRoom: block n has a free cell.
    uint64_t mRoomWords = 0;
    // One table from the engine heap: mNumbers / 64 words of bits, then the block of each number
    // (null where a block went).
    uint64_t* mpRoom = nullptr;
    Pool** mpNumbered = nullptr;
    uint32_t mNumbers = 0;     // the table's size
    uint32_t mNextNumber = 0;  // the number the next block gets
    int mCellSize;
    int mInitialCount;
    int mGrowCount;
    HeapType mHeapType;
    bool mbIndexComplete = true;  // false once the page table could not grow: Free walks the chain
};

template <int N>
class GPoolForSize {
public:
    static GPool* Get()
    {
        static GPool* const spPool = GPool::GetGlobalGPoolForSize(N);
        return spPool;
    }
};

// The class pools: initial count, grow count (0: never grows) and heap type per
// class. A class joins by declaring ZQ_DECLARE_CLASS_GPOOL in its body and
// ZQ_DEFINE_CLASS_GPOOL in its source; the cell size is the class's size.
struct ClassPoolFigures {
    const char* mpClassName;
    int mInitialCount;
    int mGrowCount;
    HeapType mHeapType;
};

inline constexpr ClassPoolFigures kClassPoolTable[] = {
    {"Agent", 768, 256, -3},
    {"AnimationMixerValueInfo", 16384, 2048, -2},
    {"HandleObjectInfo", 8192, 1024, -2},
    {"LightInstance", 128, 64, -3},
    {"LUAFunction", 512, 0, -2},
    {"LUAPropertyKeyCallback", 9216, 1024, -2},
    {"ObjOwner::ObjData", 3072, 1024, -2},
    {"PlaybackController", 1024, 128, -2},
    {"PropertySet", 16384, 2048, -2},
    {"PropertySet::KeyInfo", 20480, 2048, -2},
    {"PropertySet::KeyCallbacks", 18432, 1024, -2},
    {"RenderObject_Mesh", 512, 64, -2},
    {"ScriptObject", 3072, 512, -2},
    {"Selectable", 1024, 128, -2},
    {"NavCam", 64, 0, -2},
    {"Node", 5120, 0, -3},
    {"LightGroup", 128, 0, -2},
    {"Scene::CameraLayer", 32, 0, -2},
    {"ZqVertexSampleDataBase", 512, 512, -2},
    {"WkArchive::CacheEntry", 64, 0, -2},
    {"WeakPointerSlot", 1536, 256, -2},
};

// Index of a class's figures in the table, -1 when it has none.
constexpr int FindClassPoolIndex(const char* className)
{
    for (int n = 0; n < int(sizeof(kClassPoolTable) / sizeof(kClassPoolTable[0])); ++n) {
        const char* name = kClassPoolTable[n].mpClassName;
        int i = 0;
        while (name[i] && name[i] == className[i])
            ++i;
        if (name[i] == className[i])
            return n;
    }
    return -1;
}

// Class pools are made right after the global size-class pools, before any
// ordinary global object.
#define ZQ_CLASS_GPOOL_PRIORITY __attribute__((init_priority(103)))

#define ZQ_DECLARE_CLASS_GPOOL(Class)                                                                                  \
    static GPool smMyGPool;                                                                                            \
    static void* operator new(size_t size)                                                                             \
    {                                                                                                                  \
        return size <= size_t(smMyGPool.GetCellSize()) ? smMyGPool.Alloc(int(size), #Class)                            \
                                                       : MacHeap::Alloc(HeapType(-2), long(size));                     \
    }                                                                                                                  \
    static void operator delete(void* p)                                                                               \
    {                                                                                                                  \
        if (!smMyGPool.Free(p))                                                                                        \
            MacHeap::Free(p);                                                                                          \
    }

#define ZQ_DEFINE_CLASS_GPOOL(Class)                                                                                   \
    static_assert(FindClassPoolIndex(#Class) >= 0, "no pool figures for " #Class);                                     \
    ZQ_CLASS_GPOOL_PRIORITY GPool Class::smMyGPool(                                                                    \
        false, #Class, int(sizeof(Class)), kClassPoolTable[FindClassPoolIndex(#Class)].mInitialCount,                  \
        kClassPoolTable[FindClassPoolIndex(#Class)].mGrowCount, kClassPoolTable[FindClassPoolIndex(#Class)].mHeapType)
