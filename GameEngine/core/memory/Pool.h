#pragma once
// One block of equal cells with a free list; a link of its GPool's chain.

#include "core/containers/LinkedListBase.h"
#include "core/memory/MacHeap.h"

#include <cstdint>

class Pool : public ListNode<Pool, 0> {
public:
    // A free cell: the next free cell, then the marker (0 once the cell is taken).
    struct FreeCell {
        FreeCell* mpNext;
        uint32_t mMarker;
    };
    static constexpr uint32_t kFreeMarker = 0x12345678;
    static constexpr int kCellAlign = int(alignof(FreeCell));
    static constexpr int kMinCellSize = int(sizeof(FreeCell));
    // Blocks start on a page of their own, so a page's owner says which block an address is in.
    static constexpr int kBlockAlignLog2 = 12;

    // Cells hold a free cell's links and keep them aligned.
    static constexpr int CellSizeFor(int size)
    {
        const int rounded = (size + kCellAlign - 1) & ~(kCellAlign - 1);
        return rounded < kMinCellSize ? kMinCellSize : rounded;
    }

    Pool(int cellSize, HeapType heapType);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Makes the block of count cells, all free. False (with a line) when the heap has no room.
    bool Initialize(int count);
    // Takes the first free cell; the caller makes sure one is free. Both arguments are unused.
    void* Alloc(int, const char*)
    {
        FreeCell* cell = mpFreeList;
        mpFreeList = cell->mpNext;
        // Fresh cells first: that test almost always fails the same way, where whether the list
        // just ran out is as good as random.
        if (mUnchained > 0 && !mpFreeList) [[unlikely]]
            ChainFreshCells();
        // The next cell handed out is read and written then: start bringing it in now.
        __builtin_prefetch(mpFreeList, 1);
        cell->mMarker = 0;
        --mFreeCount;
        return cell;
    }
    void Free(void* p)
    {
        FreeCell* cell = static_cast<FreeCell*>(p);
        cell->mpNext = mpFreeList;
        cell->mMarker = kFreeMarker;
        mpFreeList = cell;
        ++mFreeCount;
    }
    bool InPool(const void* p) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = reinterpret_cast<uintptr_t>(mpBlock);
        return mpBlock && at >= start && at < start + uintptr_t(mCellSize) * uintptr_t(mCellCount);
    }

    int GetNumPooledBytes() const { return mCellSize * mCellCount; }
    int GetNumAllocatedBytes() const { return mCellSize * (mCellCount - mFreeCount); }
    int GetCellSize() const { return mCellSize; }
    int GetCellCount() const { return mCellCount; }
    int GetFreeCount() const { return mFreeCount; }
    HeapType GetHeapType() const { return mHeapType; }
    char* GetBlock() const { return mpBlock; }
    // The block's place among its GPool's blocks, in the order they were made: newer blocks have
    // larger numbers (the GPool numbers its blocks afresh now and then, in the same order).
    uint32_t GetSequence() const { return mSequence; }
    void SetSequence(uint32_t sequence) { mSequence = sequence; }
    // The GPool whose chain holds this block (null for a block of its own).
    const void* GetOwner() const { return mpOwner; }
    void SetOwner(const void* owner) { mpOwner = owner; }

    // Where the record's hot part begins: the members from here up to mSequence are what Alloc
    // and Free touch, in one cache line when the record starts this many bytes before one.
    static constexpr size_t kHotOffset = sizeof(ListNode<Pool, 0>);

private:
    // Links the next run of never-used cells (about a page) onto the empty free list.
    void ChainFreshCells();

    FreeCell* mpFreeList = nullptr;
    const void* mpOwner = nullptr;
    char* mpBlock = nullptr;
    int mCellSize;
    int mCellCount = 0;
    int mFreeCount = 0;
    uint32_t mSequence = 0;
    HeapType mHeapType;
    bool mbOwnsBlock = true;
    // Cells at the block's end never handed out and not yet on the free list: a block is chained
    // a page at a time as it is used, so a large block costs nothing until its cells are needed.
    int mUnchained = 0;
};
