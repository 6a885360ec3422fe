#include "core/memory/MacHeap.h"

#include "core/memory/GlobalMemObj.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <new>
#include <sys/sysinfo.h>
#include <unistd.h>

static uint64_t sgHeapSize = 0;
static char sgReport[512] = "";

// Per thread: allocations asked for and refused, and the one a test ordered to fail.
static thread_local int64_t tAllocations = 0;
static thread_local int64_t tFailedAllocations = 0;
static thread_local int64_t tFailAt = 0;
static thread_local bool tOrderedFailureDone = false;

namespace {

// The byte count is kept in counters of their own per thread, so threads that allocate at
// once never meet on one lock or one cache line. The count is the sum of every counter; a block
// freed on another thread than the one that took it simply moves bytes between two counters.
// Counters are never freed: a thread that ends hands its counter, value and all, to the next
// thread that starts, so the sum stays exact without folding anything.
struct alignas(64) ByteCounter {
    std::atomic<int64_t> mBytes{0};
    std::atomic<bool> mbInUse{false};
    ByteCounter* mpNext = nullptr;  // written once, before the counter is published
};

// Every counter ever made, newest first; only ever grows.
constinit std::atomic<ByteCounter*> sgCounters{nullptr};
// For whatever is allocated or freed while a thread is being torn down, after its own
// counter went back.
constinit ByteCounter sgSharedCounter;
constinit thread_local ByteCounter* tpCounter = nullptr;

ByteCounter* TakeCounter();

// Gives the thread's counter back when the thread ends.
struct CounterRelease {
    ~CounterRelease()
    {
        ByteCounter* counter = tpCounter;
        tpCounter = &sgSharedCounter;
        if (counter && counter != &sgSharedCounter)
            counter->mbInUse.store(false, std::memory_order_release);
    }
};

ByteCounter* TakeCounter()
{
    ByteCounter* counter = nullptr;
    for (ByteCounter* c = sgCounters.load(std::memory_order_acquire); c && !counter; c = c->mpNext) {
        bool expected = false;
        if (!c->mbInUse.load(std::memory_order_relaxed) &&
            c->mbInUse.compare_exchange_strong(expected, true, std::memory_order_acquire))
            counter = c;
    }
    if (!counter) {
        // From the system directly: the counter is the heap's own bookkeeping, never counted.
        void* block = std::aligned_alloc(alignof(ByteCounter), sizeof(ByteCounter));
        if (!block)
            return &sgSharedCounter;
        counter = new (block) ByteCounter();
        counter->mbInUse.store(true, std::memory_order_relaxed);
        ByteCounter* head = sgCounters.load(std::memory_order_relaxed);
        do {
            counter->mpNext = head;
        } while (
            !sgCounters.compare_exchange_weak(head, counter, std::memory_order_release, std::memory_order_relaxed));
    }
    tpCounter = counter;
    thread_local CounterRelease tRelease;  // registered on the thread's first count
    (void)tRelease;
    return tpCounter;
}

inline void CountBytes(int64_t delta)
{
    ByteCounter* counter = tpCounter;
    if (!counter)
        counter = TakeCounter();
    // Only this thread writes its own counter, so a plain store of the new value is exact (no
    // locked add); the counter shared by threads being torn down takes atomic adds.
    if (counter == &sgSharedCounter)
        counter->mBytes.fetch_add(delta, std::memory_order_relaxed);
    else
        counter->mBytes.store(counter->mBytes.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
}

int64_t SumCounters()
{
    int64_t total = sgSharedCounter.mBytes.load(std::memory_order_relaxed);
    for (ByteCounter* c = sgCounters.load(std::memory_order_acquire); c; c = c->mpNext)
        total += c->mBytes.load(std::memory_order_relaxed);
    return total;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQ_HEAP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ZQ_HEAP_SANITIZED 1
#endif
#endif

// glibc keeps a block's size in the word just before it (the low three bits are flags, 2 for a
// block mapped on its own). For a block in use, the usable bytes follow from that word alone:
// malloc_usable_size also reads the next block's header to learn whether this one is in use,
// a second cache miss on every count. The reading is checked at start-up against
// malloc_usable_size over small, large and mapped blocks; any other allocator (a sanitizer's,
// a debugging or preloaded one) keeps malloc_usable_size.
#ifndef ZQ_HEAP_SANITIZED
constinit bool sgSizeFromHeader = false;

inline size_t HeaderUsableSize(void* block)
{
    // Through the address as a number: the word lies outside the block, where the compiler
    // would warn of a read before the allocation.
    const size_t word = *reinterpret_cast<const size_t*>(reinterpret_cast<uintptr_t>(block) - sizeof(size_t));
    const size_t chunk = word & ~size_t(7);
    return (word & 2) ? chunk - 2 * sizeof(size_t) : chunk - sizeof(size_t);
}

bool HeaderSizesAgree()
{
    static const size_t kSizes[] = {1, 8, 24, 25, 40, 100, 256, 1000, 4096, 70000, 300000, 4 << 20};
    void* blocks[sizeof(kSizes) / sizeof(kSizes[0])] = {};
    bool agree = true;
    for (size_t i = 0; i < sizeof(kSizes) / sizeof(kSizes[0]); ++i) {
        blocks[i] = std::malloc(kSizes[i]);
        const size_t usable = blocks[i] ? malloc_usable_size(blocks[i]) : 0;
        if (!blocks[i] || usable < kSizes[i] || HeaderUsableSize(blocks[i]) != usable)
            agree = false;
    }
    for (void* block : blocks)
        std::free(block);
    return agree;
}
#endif

inline size_t UsableSize(void* block)
{
#ifndef ZQ_HEAP_SANITIZED
    if (sgSizeFromHeader)
        return HeaderUsableSize(block);
#endif
    return malloc_usable_size(block);
}

// Decided before any other global exists, and never changed after: blocks counted either way
// count the same.
struct SizeReadingCheck {
    SizeReadingCheck()
    {
#ifndef ZQ_HEAP_SANITIZED
        sgSizeFromHeader = HeaderSizesAgree();
#endif
    }
};
__attribute__((init_priority(101))) SizeReadingCheck sgSizeReadingCheck;

}  // namespace

// The heap exists before every other global: its initialisation runs first.
__attribute__((init_priority(101))) GlobalMemObj<MacHeap> memobj;

uint64_t MacHeap::ComputeHeapSize(uint64_t userMemory)
{
    if (userMemory > kReservedForSystem - 1) {
        const uint64_t size = userMemory - kReservedForSystem;
        return size < kMinHeapSize ? kMinHeapSize : size;
    }
    return kMinHeapSize;
}

void MacHeap::ParseMemInfo(const char* text, MemoryFigures& figures)
{
    // Values are in kB. User memory is what the kernel does not hold for itself.
    uint64_t total = 0, memFree = 0, slabUnreclaim = 0, kernelStack = 0, pageTables = 0;
    bool haveTotal = false, haveFree = false;
    for (const char* line = text; line && *line;) {
        unsigned long long kb = 0;
        char name[64];
        if (std::sscanf(line, "%63[^:]: %llu", name, &kb) == 2) {
            if (!std::strcmp(name, "MemTotal")) {
                total = kb * 1024;
                haveTotal = true;
            } else if (!std::strcmp(name, "MemFree")) {
                memFree = kb * 1024;
                haveFree = true;
            } else if (!std::strcmp(name, "SUnreclaim")) {
                slabUnreclaim = kb * 1024;
            } else if (!std::strcmp(name, "KernelStack")) {
                kernelStack = kb * 1024;
            } else if (!std::strcmp(name, "PageTables")) {
                pageTables = kb * 1024;
            }
        }
        line = std::strchr(line, '\n');
        if (line)
            ++line;
    }
    if (haveTotal) {
        const uint64_t kernel = slabUnreclaim + kernelStack + pageTables;
        figures.mUser = kernel < total ? total - kernel : 0;
    }
    if (haveFree)
        figures.mFree = memFree;
}

MacHeap::MemoryFigures MacHeap::QueryMemoryFigures()
{
    MemoryFigures figures;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        figures.mPhysical = uint64_t(pages) * uint64_t(pageSize);

    bool parsed = false;
    if (FILE* file = std::fopen("/proc/meminfo", "r")) {
        char text[8192];
        const size_t n = std::fread(text, 1, sizeof(text) - 1, file);
        std::fclose(file);
        text[n] = 0;
        if (n > 0) {
            ParseMemInfo(text, figures);
            parsed = figures.mUser != 0;
        }
    }
    if (!parsed) {
        struct sysinfo info;
        if (sysinfo(&info) == 0) {
            figures.mUser = uint64_t(info.totalram) * info.mem_unit;
            figures.mFree = uint64_t(info.freeram) * info.mem_unit;
        }
    }
    return figures;
}

void MacHeap::Initialize() { Initialize(QueryMemoryFigures()); }

static float ToMiB(uint64_t bytes) { return float(bytes) / 1024.0f / 1024.0f; }

void MacHeap::Initialize(const MemoryFigures& figures)
{
    sgHeapSize = ComputeHeapSize(figures.mUser);
    std::snprintf(sgReport, sizeof(sgReport),
                  "MacHeap - Physical memory is %fMB.\n"
                  "MacHeap - User memory is %fMB.\n"
                  "MacHeap - Process free is %fMB.\n"
                  "MacHeap - Heap size is %fMB.\n",
                  double(ToMiB(figures.mPhysical)), double(ToMiB(figures.mUser)), double(ToMiB(figures.mFree)),
                  double(ToMiB(sgHeapSize)));
    // Straight to the standard error stream: no console exists this early in the program.
    std::fputs(sgReport, stderr);
}

const char* MacHeap::GetReport() { return sgReport; }

void* MacHeap::Alloc(int size) { return Alloc(HeapType(-2), long(size)); }

void* MacHeap::Alloc(HeapType, long size)
{
    if (size < 0)
        return nullptr;
    if (++tAllocations == tFailAt) {
        tFailAt = 0;
        tOrderedFailureDone = true;
        ++tFailedAllocations;
        return nullptr;
    }
    void* block = std::malloc(size_t(size));
    if (block)
        CountBytes(int64_t(UsableSize(block)));
    else
        ++tFailedAllocations;
    return block;
}

void* MacHeap::AllocAligned(HeapType, long size, size_t alignment)
{
    if (size < 0 || alignment == 0 || (alignment & (alignment - 1)))
        return nullptr;
    if (++tAllocations == tFailAt) {
        tFailAt = 0;
        tOrderedFailureDone = true;
        ++tFailedAllocations;
        return nullptr;
    }
    void* block = nullptr;
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if (posix_memalign(&block, alignment, size_t(size)) != 0)
        block = nullptr;
    if (block)
        CountBytes(int64_t(UsableSize(block)));
    else
        ++tFailedAllocations;
    return block;
}

void MacHeap::Free(void* block)
{
    if (!block)
        return;
    CountBytes(-int64_t(UsableSize(block)));
    std::free(block);
}

size_t MacHeap::DataSize(void* block)
{
    if (!block)
        return 0;
    return UsableSize(block);
}

int64_t MacHeap::GetNumAllocatedBytes64() { return SumCounters(); }

int32_t MacHeap::GetNumAllocatedBytes()
{
    const int64_t n = GetNumAllocatedBytes64();
    if (n > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return int32_t(n);
}

int32_t MacHeap::GetNumAllocatedBytes(HeapType) { return GetNumAllocatedBytes(); }

uint64_t MacHeap::GetHeapSize64() { return sgHeapSize; }

uint32_t MacHeap::GetHeapSize(HeapType)
{
    if (sgHeapSize > std::numeric_limits<uint32_t>::max())
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(sgHeapSize);
}

int64_t MacHeap::GetThreadAllocationCount() { return tAllocations; }

int64_t MacHeap::GetThreadFailedAllocationCount() { return tFailedAllocations; }

void MacHeap::NoteThreadAllocationFailure() { ++tFailedAllocations; }

void MacHeap::FailThreadAllocation(int64_t n)
{
    tFailAt = n > 0 ? tAllocations + n : 0;
    tOrderedFailureDone = false;
}

bool MacHeap::ThreadAllocationFailed() { return tOrderedFailureDone; }

void HeapDebugAllocatorFree(void* block) { MacHeap::Free(block); }

extern "C" void* C_AllocMemory(int size) { return MacHeap::Alloc(size); }

extern "C" void C_FreeMemory(void* block)
{
    if (block)
        MacHeap::Free(block);
}
