#include "core/memory/Pool.h"

#include "core/debug/MemConsole.h"

#include <new>

Pool::Pool(int cellSize, HeapType heapType) : mCellSize(CellSizeFor(cellSize)), mHeapType(heapType) {}

Pool::~Pool()
{
    if (mbOwnsBlock)
        MacHeap::Free(mpBlock);
}

bool Pool::Initialize(int count)
{
    if (mpBlock || count < 1)
        return mpBlock != nullptr;
    const int64_t bytes = int64_t(count) * mCellSize;
    if (bytes <= 0x7FFFFFFF)
        mpBlock = static_cast<char*>(MacHeap::Alloc(int(bytes)));
    if (!mpBlock) {
        MemConsoleLine("Pool: cannot allocate %d cells of %d bytes", count, mCellSize);
        return false;
    }
    mCellCount = count;
    // Chained in address order, so cells are handed out from the block start.
    for (int i = 0; i < count; ++i) {
        FreeCell* cell = reinterpret_cast<FreeCell*>(mpBlock + int64_t(i) * mCellSize);
        cell->mpNext = i + 1 < count ? reinterpret_cast<FreeCell*>(mpBlock + int64_t(i + 1) * mCellSize) : nullptr;
        cell->mMarker = kFreeMarker;
    }
    mpFreeList = reinterpret_cast<FreeCell*>(mpBlock);
    mFreeCount = count;
    return true;
}
