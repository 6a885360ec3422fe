#pragma once
// The engine heap: every engine allocation is counted here.
// (Seed interface; the full heap with budget and lock lands with the memory work.)

#include <cstddef>
#include <cstdint>

typedef int32_t HeapType;

class MacHeap {
public:
    static void Initialize();
    static void* Alloc(int size);
    static void* Alloc(HeapType type, long size);
    static void Free(void* block);
    static size_t DataSize(void* block);
    static int64_t GetNumAllocatedBytes();
};

extern "C" {
void* C_AllocMemory(int size);
void C_FreeMemory(void* block);
}
