#include "core/StringAllocator.h"

#include "core/MacHeap.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

// Interim: until the TLSF region functions exist, every string block comes from the engine heap.

static char* sgStringHeapMemory = nullptr;
static int32_t sgStringHeapAllocated = 0;
static int32_t sgStringHeapMaxAllocated = 0;
// Strings are made and freed on the sound library's threads too.
static std::mutex sgStringHeapLock;

void* StringAllocatorBase::base_allocate(int32_t bytes)
{
    void* block = MacHeap::Alloc(HeapType(-2), long(bytes));
    if (!block) {
        std::fprintf(stderr, "String heap: out of memory for %d bytes\n", int(bytes));
        std::abort();
    }
    return block;
}

void StringAllocatorBase::base_deallocate(void* block, int32_t)
{
    if (!block)
        return;
    MacHeap::Free(block);
}

int32_t StringAllocatorBase::GetHeapAllocated()
{
    std::lock_guard<std::mutex> guard(sgStringHeapLock);
    return sgStringHeapAllocated;
}

int32_t StringAllocatorBase::GetHeapMaxAllocated()
{
    std::lock_guard<std::mutex> guard(sgStringHeapLock);
    return sgStringHeapMaxAllocated;
}

bool StringAllocatorBase::IsInStringHeap(const void* block)
{
    const char* p = static_cast<const char*>(block);
    return sgStringHeapMemory && p >= sgStringHeapMemory && p < sgStringHeapMemory + kStringHeapSize;
}
