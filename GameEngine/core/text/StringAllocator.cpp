/*
 * Serves string memory from a fixed region run by the TLSF allocator, set up on the first request.
 * Requests that do not fit go to the engine heap. One mutex guards the region and the usage
 * counters. Frees tell the two sources apart by address. The counters add up TLSF block sizes and
 * keep their peak.
 */
#include "core/text/StringAllocator.h"

#include "core/memory/MacHeap.h"
#include "core/memory/TLSF.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

static char* sgStringHeapMemory = nullptr;
static tlsf_t sgStringHeap = nullptr;
static int32_t sgStringHeapAllocated = 0;
static int32_t sgStringHeapMaxAllocated = 0;
// Set after the first attempt, so a failed region setup is not retried and every later request
// goes to the engine heap.
static bool sgStringHeapTried = false;
// The region heap has no lock of its own, and strings are made and freed on the sound
// library's threads too. A plain mutex is constant-initialised, so strings built during
// static initialisation are safe.
static std::mutex sgStringHeapLock;

static bool InStringHeap(const void* block)
{
    const char* p = static_cast<const char*>(block);
    return sgStringHeapMemory && p >= sgStringHeapMemory &&
           p < sgStringHeapMemory + StringAllocatorBase::kStringHeapSize;
}

void* StringAllocatorBase::base_allocate(int32_t bytes)
{
    // A negative size aborts rather than being converted to a huge size_t.
    if (bytes < 0) {
        std::fprintf(stderr, "String heap: refused a request of %d bytes\n", int(bytes));
        std::abort();
    }
    {
        std::lock_guard<std::mutex> guard(sgStringHeapLock);
        if (!sgStringHeapTried) {
            sgStringHeapTried = true;
            char* region = static_cast<char*>(MacHeap::Alloc(kStringHeapSize));
            if (region && (sgStringHeap = tlsf_create(region, unsigned(kStringHeapSize))))
                sgStringHeapMemory = region;
            else
                MacHeap::Free(region);
        }
        if (sgStringHeap) {
            if (void* block = tlsf_malloc(sgStringHeap, size_t(bytes))) {
                // Counts the block's rounded-up size, the same amount the free path subtracts.
                sgStringHeapAllocated += int32_t(tlsf_block_size(block));
                if (sgStringHeapAllocated > sgStringHeapMaxAllocated)
                    sgStringHeapMaxAllocated = sgStringHeapAllocated;
                return block;
            }
        }
    }
    // Full or too fragmented: the engine heap takes the request.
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
    {
        std::lock_guard<std::mutex> guard(sgStringHeapLock);
        // Only the address range decides ownership, so an engine-heap block never reaches
        // tlsf_free.
        if (InStringHeap(block)) {
            sgStringHeapAllocated -= int32_t(tlsf_block_size(block));
            tlsf_free(sgStringHeap, block);
            return;
        }
    }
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
    std::lock_guard<std::mutex> guard(sgStringHeapLock);
    return InStringHeap(block);
}

int StringAllocatorBase::CheckHeap()
{
    std::lock_guard<std::mutex> guard(sgStringHeapLock);
    // With no region there is nothing to check, so no faults are reported.
    return sgStringHeap ? tlsf_check(sgStringHeap) : 0;
}
