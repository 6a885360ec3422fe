#pragma once
// Lua's memory.  Small blocks (at most kMaxRegionBlock bytes) come from a 5 MiB TLSF region
// reserved for Lua, made once and kept across restarts of the state; larger blocks, and small
// ones the full region cannot take, come from the engine heap and are counted in
// ScriptManager::sLuaInMainHeap.  A block moves between the two as it grows or shrinks.
//
// LuaReallocFunc is the allocator given to lua_newstate.  Lua assumes a shrinking block never
// fails: a shrink that finds no new block keeps the old one.  A growth that finds none answers
// null with the old block intact, and Lua raises its memory error.  Main thread only.

#include "core/memory/Heap.h"

#include <cstddef>

class LuaHeap {
public:
    static constexpr int kRegionSize = 5242880;
    static constexpr int kMaxRegionBlock = 4095;

    LuaHeap() {}
    ~LuaHeap();
    LuaHeap(const LuaHeap&) = delete;
    LuaHeap& operator=(const LuaHeap&) = delete;

    // Makes the region on the first call; later calls do nothing.
    void Initialize();
    void* Realloc(void* block, int bytes);
    void Free(void* block);
    bool InHeap(void* block) const;
    float GetPercentUsed() const;
    bool IsInitialized() const { return mpBlock != nullptr; }

    // Where engine-heap blocks come from: MacHeap unless a test says otherwise (null restores it).
    typedef void* (*MainAllocFn)(long bytes);
    static MainAllocFn SetMainAlloc(MainAllocFn fn);

    // The one Lua heap.
    static LuaHeap& Get();

private:
    char* mpBlock = nullptr;
    Heap mHeap;
};

void* LuaReallocFunc(void* userData, void* block, size_t oldSize, size_t newSize);
void LuaFreeFunc(void* block);
