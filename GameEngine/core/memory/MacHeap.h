#pragma once
// The engine heap: every block the engine takes comes from here and is counted.
// Any thread may allocate: each counts into a counter of its own, and the count
// is the sum of them all, exact whenever it is read. The budget is worked out
// once from the machine's memory; the object cache measures against it.

#include <cstddef>
#include <cstdint>

typedef int32_t HeapType;

class MacHeap {
public:
    // The machine's memory in bytes; 0 for a figure the system would not give.
    struct MemoryFigures {
        uint64_t mPhysical = 0;
        uint64_t mUser = 0;  // memory not wired by the kernel
        uint64_t mFree = 0;
    };

    static constexpr uint64_t kMinHeapSize = 0x18000000;        // 384 MiB floor
    static constexpr uint64_t kReservedForSystem = 0x40000000;  // 1 GiB left to the system

    MacHeap() {}
    ~MacHeap() {}

    // Queries the system, then sets the budget and reports the figures.
    static void Initialize();
    // Sets the budget from the given figures and reports them with the budget, in MiB, on the
    // standard error stream: four lines, "MacHeap - Physical memory is %fMB." and so on (tests
    // inject figures here).
    static void Initialize(const MemoryFigures& figures);
    // The four lines the last Initialize wrote: they come before anything can copy the standard
    // error (the heap is made while the program loads), so a copy of it starts with them.
    static const char* GetReport();
    static MemoryFigures QueryMemoryFigures();
    // Parses /proc/meminfo text; figures it does not find stay as they were.
    static void ParseMemInfo(const char* text, MemoryFigures& figures);
    static uint64_t ComputeHeapSize(uint64_t userMemory);

    static void* Alloc(int size);
    static void* Alloc(HeapType type, long size);
    // A block starting at a multiple of alignment (a power of two); freed with Free.
    static void* AllocAligned(HeapType type, long size, size_t alignment);
    static void Free(void* block);
    static size_t DataSize(void* block);

    // 32-bit views, clamped: the counts themselves are 64-bit.
    static int32_t GetNumAllocatedBytes();
    static int32_t GetNumAllocatedBytes(HeapType type);
    static uint32_t GetHeapSize(HeapType type = -2);
    static int64_t GetNumAllocatedBytes64();
    static uint64_t GetHeapSize64();

    // Allocations the calling thread asked for, and how many of them came back empty.
    static int64_t GetThreadAllocationCount();
    static int64_t GetThreadFailedAllocationCount();
    // Counts a refusal met on the calling thread's behalf elsewhere (by a job worker).
    static void NoteThreadAllocationFailure();
    // For tests of what running out of memory does: the calling thread's n-th allocation from
    // now (n >= 1) comes back empty; 0 takes the order back. Other threads are untouched.
    static void FailThreadAllocation(int64_t n);
    // Whether the allocation ordered above was refused yet.
    static bool ThreadAllocationFailed();
};

void HeapDebugAllocatorFree(void* block);

extern "C" {
void* C_AllocMemory(int size);
void C_FreeMemory(void* block);
}
