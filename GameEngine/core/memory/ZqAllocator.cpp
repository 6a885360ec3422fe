/*
 * Backs the three allocators with the engine heap, the scratch buffers, or nothing.
 */
#include "core/memory/ZqAllocator.h"

#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"

constinit ZqHeapAllocator ZqHeapAllocator::Instance;
constinit ZqFastTempAllocator ZqFastTempAllocator::Instance;
constinit ZqNullAllocator ZqNullAllocator::Instance;

void* ZqHeapAllocator::Allocate(int size) { return MacHeap::Alloc(size); }

void ZqHeapAllocator::Deallocate(void* block)
{
    if (block)
        MacHeap::Free(block);
}

void* ZqFastTempAllocator::Allocate(int size)
{
    // When the fast buffer cannot fit the request, this falls back to the temporary buffer, which
    // pads sizes to its granule and refuses while locked.
    if (void* block = Thread::AllocFastBuffer(size))
        return block;
    return Thread::AllocTempBuffer(size);
}

void ZqFastTempAllocator::Deallocate(void*) {}

void* ZqNullAllocator::Allocate(int) { return nullptr; }

void ZqNullAllocator::Deallocate(void*) {}
