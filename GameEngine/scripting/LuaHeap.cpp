/*
 * Routes Lua's allocations between a TLSF region and the engine heap, with a cache of freed small
 * region blocks in front of the region. LuaReallocFunc decides by size and by where the old block
 * lives (InHeap). Region requests go through LuaHeap::Realloc, which reuses or keeps small blocks.
 * The rest go through MainHeapBlock, which counts them in ScriptManager::sLuaInMainHeap, and
 * LuaFreeFunc uncounts them. When the region fails while blocks are kept, every kept block is
 * released and the request is tried once more. Until Initialize has made the region, or if making
 * it fails, every block comes from the engine heap.
 */
#include "scripting/LuaHeap.h"

#include "core/memory/AllocTypes.h"
#include "core/memory/MacHeap.h"
#include "scripting/ScriptManager.h"

#include <climits>
#include <cstring>

static LuaHeap sLuaHeap;

static void* MacHeapAlloc(long bytes) { return MacHeap::Alloc(HeapType(eLuaAlloc), bytes); }
// Engine-heap blocks come through this hook; SetMainAlloc returns the previous one so a caller can
// put it back.
static LuaHeap::MainAllocFn sgMainAlloc = MacHeapAlloc;

LuaHeap& LuaHeap::Get() { return sLuaHeap; }

LuaHeap::MainAllocFn LuaHeap::SetMainAlloc(MainAllocFn fn)
{
    MainAllocFn old = sgMainAlloc;
    sgMainAlloc = fn ? fn : MacHeapAlloc;
    return old;
}

LuaHeap::~LuaHeap()
{
    MacHeap::Free(mpBlock);
    mpBlock = nullptr;
}

void LuaHeap::Initialize()
{
    // A second call keeps the existing region, its blocks and its kept lists, which is what lets
    // them survive restarts of the state.
    if (mpBlock)
        return;
    mpBlock = static_cast<char*>(MacHeap::Alloc(HeapType(eLuaAlloc), kRegionSize));
    if (mpBlock)
        mHeap.Initialize(HeapType(-1), mpBlock, mpBlock + kRegionSize);
    // The lists hold blocks by their exact size, as the region's steps make them.
    mbCaching = tlsf_align_size() == kStep && tlsf_block_size_min() == kMinBlock;
    // This amount is added to mCachedBytes with each kept block and taken off with each reuse,
    // beside the block's own size.
    mBlockAccounting = Heap::GetBlockAccounting();
}

void* LuaHeap::Realloc(void* block, int bytes)
{
    if (!mpBlock)
        return nullptr;
    if (bytes > 0 && bytes <= kCachedMax) {
        if (!block)
            return TakeCachedOrNew(size_t(bytes));
        // A small block stays where it is while it fits without much waste, or moves to a kept one.
        const size_t have = tlsf_block_size(block);
        // Example: a 40-byte request in a 48-byte block stays put, since 48 < 40 + 32. In an
        // 80-byte block it first tries a kept block of 40 to 64 bytes.
        if (size_t(bytes) <= have && have < size_t(bytes) + 4 * kStep)
            return block;
        if (void* kept = TakeCached(size_t(bytes))) {
            std::memcpy(kept, block, have < size_t(bytes) ? have : size_t(bytes));
            Free(block);
            return kept;
        }
    }
    void* result = mHeap.Realloc(block, bytes);
    // A failure while blocks are kept gives them all back to the region and retries once; a
    // zero-byte request does not retry.
    if (!result && bytes > 0 && mCachedBytes) {
        ReleaseCached();
        result = mHeap.Realloc(block, bytes);
    }
    return result;
}

void* LuaHeap::TakeCachedOrNew(size_t bytes)
{
    if (void* kept = TakeCached(bytes))
        return kept;
    void* result = mHeap.Realloc(nullptr, int(bytes));
    if (!result && mCachedBytes) {
        ReleaseCached();
        result = mHeap.Realloc(nullptr, int(bytes));
    }
    return result;
}

void LuaHeap::Free(void* block)
{
    if (block && !Keep(block))
        mHeap.Free(block);
}

bool LuaHeap::Keep(void* block)
{
    // Example: a 48-byte block goes on list 6. A block of 512 bytes or more (index 64 or above)
    // goes back to the region instead.
    const size_t index = tlsf_block_size(block) / kStep;
    if (!mbCaching || index >= kLists)
        return false;
    *static_cast<void**>(block) = mpCached[index];
    mpCached[index] = block;
    mNonEmpty |= uint64_t(1) << index;
    const size_t size = index * kStep;
    mCachedBytes += uint32_t(size) + mBlockAccounting;
    return true;
}

void LuaHeap::ReleaseCached()
{
    for (void*& head : mpCached) {
        while (void* block = head) {
            head = *static_cast<void**>(block);
            mHeap.Free(block);
        }
    }
    mNonEmpty = 0;
    mCachedBytes = 0;
}

bool LuaHeap::InHeap(void* block) const { return mpBlock && block && mHeap.InHeap(block); }

float LuaHeap::GetPercentUsed() const
{
    return mpBlock ? float(mHeap.GetUsed() - mCachedBytes) / float(mHeap.GetSize()) : 0.0f;
}

// An engine-heap block of `bytes`, counted.
static void* MainHeapBlock(size_t bytes)
{
    if (bytes > size_t(INT_MAX))  // the engine heap counts in ints
        return nullptr;
    void* block = sgMainAlloc(long(bytes));
    // Counts the block's data size, not the request, so the subtraction in LuaFreeFunc removes
    // exactly what was added here.
    if (block)
        ScriptManager::sLuaInMainHeap += int(MacHeap::DataSize(block));
    return block;
}

// A new block: the region for small blocks, else (or when the region is full) the engine heap.
static void* NewLuaBlock(size_t bytes)
{
    if (bytes <= size_t(LuaHeap::kMaxRegionBlock)) {
        if (void* block = sLuaHeap.Realloc(nullptr, int(bytes)))
            return block;
    }
    return MainHeapBlock(bytes);
}

void LuaFreeFunc(void* block)
{
    if (sLuaHeap.InHeap(block)) {
        sLuaHeap.Free(block);
        return;
    }
    if (!block)
        return;
    ScriptManager::sLuaInMainHeap -= int(MacHeap::DataSize(block));
    MacHeap::Free(block);
}

void* LuaReallocFunc(void*, void* block, size_t oldSize, size_t newSize)
{
    // Equal sizes, including a null block with both sizes zero, return the block unchanged.
    if (oldSize == newSize)
        return block;
    // The common cases first: a new small block from the kept ones, a small region block kept.
    if (!block && newSize <= size_t(LuaHeap::kCachedMax) && newSize != 0) {
        if (void* kept = sLuaHeap.TakeCached(newSize))
            return kept;
    }
    if (newSize == 0) {
        LuaFreeFunc(block);
        return nullptr;
    }
    void* fresh;
    // Example: a 3000-byte region block growing to 5000 is too large for the region. A new
    // engine-heap block receives the 3000 bytes, and the old block returns to the region because
    // it is too large to keep. An engine-heap block shrinking to 4095 bytes or less may move back
    // into the region.
    if (!block || sLuaHeap.InHeap(block)) {
        if (newSize <= size_t(LuaHeap::kMaxRegionBlock)) {
            if (void* moved = sLuaHeap.Realloc(block, int(newSize)))
                return moved;
        }
        fresh = MainHeapBlock(newSize);
    } else {
        fresh = NewLuaBlock(newSize);
    }
    if (!fresh)
        return block && newSize < oldSize ? block : nullptr;  // a shrink keeps its block
    if (block) {
        std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
        LuaFreeFunc(block);
    }
    return fresh;
}
