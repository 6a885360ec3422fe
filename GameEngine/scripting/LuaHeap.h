#pragma once
// Lua's memory.  Small blocks (at most kMaxRegionBlock bytes) come from a 5 MiB TLSF region
// reserved for Lua, made once and kept across restarts of the state; larger blocks, and small
// ones the full region cannot take, come from the engine heap and are counted in
// ScriptManager::sLuaInMainHeap.  A block moves between the two as it grows or shrinks.
//
// Freed small region blocks are kept on a list per size and handed out again as they are to
// requests of at most kCachedMax bytes (most of Lua's blocks are small and come and go by the
// thousand); a request takes a block of its size or up to three steps larger, as the region
// itself may give.  Kept blocks go back to the region when it cannot serve a request, and count
// as free in the percentage.
//
// LuaReallocFunc is the allocator given to lua_newstate.  Lua assumes a shrinking block never
// fails: a shrink that finds no new block keeps the old one.  A growth that finds none answers
// null with the old block intact, and Lua raises its memory error.  Main thread only.

#include "core/memory/Heap.h"

#include <cstddef>
#include <cstdint>

class LuaHeap {
public:
    static constexpr int kRegionSize = 5242880;
    static constexpr int kMaxRegionBlock = 4095;
    static constexpr int kCachedMax = 480;

    LuaHeap() {}
    ~LuaHeap();
    LuaHeap(const LuaHeap&) = delete;
    LuaHeap& operator=(const LuaHeap&) = delete;

    // Makes the region on the first call; later calls do nothing.
    void Initialize();
    void* Realloc(void* block, int bytes);
    void Free(void* block);
    // A kept block for a request of at most kCachedMax bytes, or null.
    void* TakeCached(size_t bytes)
    {
        size_t index = bytes < kMinBlock ? kMinBlock / kStep : (bytes + kStep - 1) / kStep;
        const uint64_t near = (mNonEmpty >> index) & 15u;
        if (!near)
            return nullptr;
        index += size_t(__builtin_ctzll(near));
        void* block = mpCached[index];
        void* next = *static_cast<void**>(block);
        mpCached[index] = next;
        if (!next)
            mNonEmpty &= ~(uint64_t(1) << index);
        mCachedBytes -= uint32_t(index * kStep) + mBlockAccounting;
        return block;
    }
    bool InHeap(void* block) const;
    float GetPercentUsed() const;
    bool IsInitialized() const { return mpBlock != nullptr; }

    // Where engine-heap blocks come from: MacHeap unless a test says otherwise (null restores it).
    typedef void* (*MainAllocFn)(long bytes);
    static MainAllocFn SetMainAlloc(MainAllocFn fn);

    // The one Lua heap.
    static LuaHeap& Get();

private:
    // Region blocks are whole steps of kStep bytes, at least kMinBlock (checked when the region is made).
    static constexpr size_t kStep = 8;
    static constexpr size_t kMinBlock = 24;
    static constexpr size_t kLists = 64;  // sizes up to 504 bytes: kCachedMax and three steps
    static_assert(kCachedMax / kStep + 3 < kLists, "a request's window of lists stays in the bitmap");

    void* TakeCachedOrNew(size_t bytes);
    // Keeps a freed region block when it is small; false when it is not.
    bool Keep(void* block);
    // Gives every kept block back to the region.
    void ReleaseCached();

    char* mpBlock = nullptr;
    Heap mHeap;
    bool mbCaching = false;
    uint32_t mBlockAccounting = 0;
    uint32_t mCachedBytes = 0;    // counted in mHeap as used
    uint64_t mNonEmpty = 0;       // bit n: mpCached[n] holds a block
    void* mpCached[kLists] = {};  // by block size / kStep; each block's first word links the next
};

void* LuaReallocFunc(void* userData, void* block, size_t oldSize, size_t newSize);
void LuaFreeFunc(void* block);
