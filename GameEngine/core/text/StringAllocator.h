#pragma once
// Storage of every String: a 2 MiB TLSF region made on first use, overflowing to the engine heap.

#include "core/memory/StdAllocator.h"

#include <cstdint>

class StringAllocatorBase {
public:
    static constexpr int32_t kStringHeapSize = 0x200000;

    static void* base_allocate(int32_t bytes);
    // `bytes` is not needed: the address tells which heap the block came from.
    static void base_deallocate(void* block, int32_t bytes);

    // Bytes currently taken from the string region (usable sizes), and the most ever taken.
    static int32_t GetHeapAllocated();
    static int32_t GetHeapMaxAllocated();
    static bool IsInStringHeap(const void* block);
    // Faults found in the region's block structure (0 when sound).
    static int CheckHeap();
};

template <class T>
using StringAllocator = HeapAllocator<T, StringAllocatorBase>;
