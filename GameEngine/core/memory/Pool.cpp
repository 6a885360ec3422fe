#include "core/memory/Pool.h"

#include "core/debug/MemConsole.h"

#include <algorithm>
#include <cstddef>
#include <new>

Pool::Pool(int cellSize, HeapType heapType) : mCellSize(CellSizeFor(cellSize)), mHeapType(heapType)
{
    // Pool is not standard-layout (it derives from its list node), where offsetof is a
    // conditionally-supported extension; GCC and clang give the offset the ABI lays out.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(Pool, mSequence) + sizeof(uint32_t) - kHotOffset <= 64, "the hot part fits a cache line");
#pragma GCC diagnostic pop
}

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
        mpBlock = static_cast<char*>(MacHeap::AllocAligned(HeapType(-2), long(bytes), size_t(1) << kBlockAlignLog2));
    if (!mpBlock) {
        MemConsoleLine("Pool: cannot allocate %d cells of %d bytes", count, mCellSize);
        return false;
    }
    mCellCount = count;
    mFreeCount = count;
    mUnchained = count;
    ChainFreshCells();
    return true;
}

void Pool::ChainFreshCells()
{
    // Chained in address order, so cells are handed out from the block start.
    constexpr int kChainBytes = 4096;
    const int first = mCellCount - mUnchained;
    const int run = std::min(mUnchained, std::max(1, kChainBytes / mCellSize));
    char* const start = mpBlock + int64_t(first) * mCellSize;
    for (int i = 0; i < run; ++i) {
        FreeCell* cell = reinterpret_cast<FreeCell*>(start + int64_t(i) * mCellSize);
        cell->mpNext = i + 1 < run ? reinterpret_cast<FreeCell*>(start + int64_t(i + 1) * mCellSize) : nullptr;
        cell->mMarker = kFreeMarker;
    }
    mpFreeList = reinterpret_cast<FreeCell*>(start);
    mUnchained -= run;
}
