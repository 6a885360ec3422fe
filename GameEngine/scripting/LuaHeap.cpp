#include "scripting/LuaHeap.h"

#include "core/memory/AllocTypes.h"
#include "core/memory/MacHeap.h"
#include "scripting/ScriptManager.h"

#include <climits>
#include <cstring>

static LuaHeap sLuaHeap;

static void* MacHeapAlloc(long bytes) { return MacHeap::Alloc(HeapType(eLuaAlloc), bytes); }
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
    if (mpBlock)
        return;
    mpBlock = static_cast<char*>(MacHeap::Alloc(HeapType(eLuaAlloc), kRegionSize));
    if (mpBlock)
        mHeap.Initialize(HeapType(-1), mpBlock, mpBlock + kRegionSize);
}

void* LuaHeap::Realloc(void* block, int bytes) { return mpBlock ? mHeap.Realloc(block, bytes) : nullptr; }

void LuaHeap::Free(void* block) { mHeap.Free(block); }

bool LuaHeap::InHeap(void* block) const { return mpBlock && block && mHeap.InHeap(block); }

float LuaHeap::GetPercentUsed() const { return mpBlock ? mHeap.GetPercentUsed() : 0.0f; }

// An engine-heap block of `bytes`, counted.
static void* MainHeapBlock(size_t bytes)
{
    if (bytes > size_t(INT_MAX))  // the engine heap counts in ints
        return nullptr;
    void* block = sgMainAlloc(long(bytes));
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
    if (oldSize == newSize)
        return block;
    if (newSize == 0) {
        LuaFreeFunc(block);
        return nullptr;
    }
    void* fresh;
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
