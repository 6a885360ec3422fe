/*
 * The engine heap, over malloc, keeps an atomic running total of the usable bytes of live blocks.
 */
#include "core/MacHeap.h"

#include <atomic>
#include <cstdlib>
#include <malloc.h>

static std::atomic<int64_t> sgHeapAllocated{0};

void MacHeap::Initialize() {}

void* MacHeap::Alloc(int size)
{
    // A size of zero or below asks malloc for 1 byte, so success always gives a real block.
    void* p = std::malloc(size > 0 ? size_t(size) : 1);
    if (p)
        sgHeapAllocated += int64_t(malloc_usable_size(p));
    return p;
}

// The heap type is ignored and size is narrowed to int.
void* MacHeap::Alloc(HeapType, long size) { return Alloc(int(size)); }

void MacHeap::Free(void* block)
{
    if (!block)
        return;
    sgHeapAllocated -= int64_t(malloc_usable_size(block));
    std::free(block);
}

size_t MacHeap::DataSize(void* block) { return block ? malloc_usable_size(block) : 0; }

int64_t MacHeap::GetNumAllocatedBytes() { return sgHeapAllocated; }

extern "C" void* C_AllocMemory(int size) { return MacHeap::Alloc(size); }
extern "C" void C_FreeMemory(void* block) { MacHeap::Free(block); }
