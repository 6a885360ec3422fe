/*
 * Tests MacHeap's memory budget and its allocation count. The budget is computed from memory
 * figures that are either queried from the machine, parsed from meminfo-style text or injected by
 * a test. Initialize writes those figures to stderr and keeps the same text for GetReport. The
 * allocated-byte count grows by each block's DataSize and is one total shared by every heap type.
 * The threaded tests check that it stays exact when blocks are taken and freed on different
 * threads.
 */
#include "core/memory/MacHeap.h"
#include "core/memory/AllocTypes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t kMiB = 1024ull * 1024ull;
constexpr uint64_t kGiB = 1024ull * kMiB;

// Restores the machine's own budget after a test injected figures.
class MacHeapBudget : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Initialize writes its figure lines to stderr; capturing and discarding them keeps the
        // test output quiet.
        testing::internal::CaptureStderr();  // the figures' lines
        // With no figures given, Initialize queries the machine again and restores its own budget.
        MacHeap::Initialize();
        testing::internal::GetCapturedStderr();
    }
};

}  // namespace

// Budget rule: user memory less 1 GiB, never below 384 MiB. Expected budgets worked by hand.
TEST_F(MacHeapBudget, BudgetFromInjectedFigures)
{
    struct Case {
        uint64_t user;
        uint64_t budget;
    } const cases[] = {
        {0, 384 * kMiB},  // failed query
        {0x3FFFFFFF, 384 * kMiB},
        {0x40000000, 384 * kMiB},               // nothing above 1 GiB, raised to the floor
        {0x40000000 + 384 * kMiB, 384 * kMiB},  // exactly the floor
        {0x40000000 + 384 * kMiB + 1, 384 * kMiB + 1},
        {0x60000000, 0x20000000},  // 1.5 GiB -> 512 MiB
        {24 * kGiB, 23 * kGiB},    // beyond 32 bits: no wrap-around
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Worked: 0x60000000 is 1536 MiB, and less 1024 leaves 512 MiB; 24 GiB less 1 GiB gives 23
        // GiB, held in 64 bits.
        EXPECT_EQ(MacHeap::ComputeHeapSize(c.user), c.budget);
        MacHeap::MemoryFigures figures;
        figures.mUser = c.user;
        testing::internal::CaptureStderr();
        MacHeap::Initialize(figures);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(MacHeap::GetHeapSize64(), c.budget);
        // The per-type 32-bit query saturates at 0xFFFFFFFF, so the 23 GiB case reads as that
        // maximum while the 64-bit query keeps the full value.
        const uint64_t clamped = c.budget > 0xFFFFFFFFull ? 0xFFFFFFFFull : c.budget;
        // Every heap type reports the same budget.
        for (HeapType type : {-3, -2, -1, 0, 1})
            EXPECT_EQ(MacHeap::GetHeapSize(type), clamped);
    }
}

// Setting the budget writes the figures and the budget to the standard error stream, each in MiB
// with "%f", before any console exists.
TEST_F(MacHeapBudget, FigureLinesGiveEachFigureInMiBOnTheErrorStream)
{
    MacHeap::MemoryFigures figures;
    figures.mPhysical = 2 * kGiB;
    figures.mUser = 0x60000000;
    figures.mFree = 100 * kMiB + 512 * 1024;
    testing::internal::CaptureStderr();
    MacHeap::Initialize(figures);
    // Worked: 2 GiB is 2048 MiB, 0x60000000 bytes is 1536 MiB, 100 MiB plus 512 KiB is 100.5 MiB,
    // and the budget is 1536 less 1024.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "MacHeap - Physical memory is 2048.000000MB.\n"
                                                      "MacHeap - User memory is 1536.000000MB.\n"
                                                      "MacHeap - Process free is 100.500000MB.\n"
                                                      "MacHeap - Heap size is 512.000000MB.\n");
    // Kept for a copy of the standard error that begins later (the game's console.txt).
    EXPECT_STREQ(MacHeap::GetReport(), "MacHeap - Physical memory is 2048.000000MB.\n"
                                       "MacHeap - User memory is 1536.000000MB.\n"
                                       "MacHeap - Process free is 100.500000MB.\n"
                                       "MacHeap - Heap size is 512.000000MB.\n");
}

TEST(MacHeap, MemInfoGivesUserAndFreeMemory)
{
    const char* text = "MemTotal:        8000 kB\n"
                       "MemFree:         3000 kB\n"
                       "MemAvailable:    6000 kB\n"
                       "PageTables:       100 kB\n"
                       "KernelStack:       50 kB\n"
                       "SUnreclaim:       250 kB\n";
    MacHeap::MemoryFigures figures;
    MacHeap::ParseMemInfo(text, figures);
    // User memory is MemTotal less PageTables, KernelStack and SUnreclaim (100 + 50 + 250 = 400
    // kB), converted from kB to bytes.
    EXPECT_EQ(figures.mUser, (8000u - 400u) * 1024u);
    // The free figure comes from MemFree, not MemAvailable.
    EXPECT_EQ(figures.mFree, 3000u * 1024u);

    MacHeap::MemoryFigures untouched;
    untouched.mUser = 7;
    // Text without recognised figures leaves the structure as it was: mUser keeps 7 and mFree its
    // default of 0.
    MacHeap::ParseMemInfo("garbage\n\nno numbers here", untouched);
    EXPECT_EQ(untouched.mUser, 7u);
    EXPECT_EQ(untouched.mFree, 0u);
}

TEST(MacHeap, QueryFindsTheMachinesMemory)
{
    const MacHeap::MemoryFigures figures = MacHeap::QueryMemoryFigures();
    EXPECT_GT(figures.mPhysical, 0u);
    EXPECT_GT(figures.mUser, 0u);
    // The queried user figure is expected to be positive and no larger than physical memory.
    EXPECT_LE(figures.mUser, figures.mPhysical);
}

TEST(MacHeap, CountFollowsTheReportedBlockSize)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    void* p = MacHeap::Alloc(1);
    ASSERT_NE(p, nullptr);
    const size_t size = MacHeap::DataSize(p);
    EXPECT_GE(size, 1u);
    // The count moves by the block's DataSize, which may exceed the one byte asked for.
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64() - before, int64_t(size));
    for (HeapType type : {-3, -2, -1, 0, 1})
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes(type), MacHeap::GetNumAllocatedBytes());
    MacHeap::Free(p);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);

    // Freeing null and asking DataSize of null leave the count alone, and negative sizes return
    // null.
    MacHeap::Free(nullptr);
    C_FreeMemory(nullptr);
    EXPECT_EQ(MacHeap::DataSize(nullptr), 0u);
    EXPECT_EQ(MacHeap::Alloc(-1), nullptr);
    EXPECT_EQ(MacHeap::Alloc(HeapType(-2), -5L), nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);

    void* c = C_AllocMemory(100);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64() - before, int64_t(MacHeap::DataSize(c)));
    C_FreeMemory(c);
    void* d = MacHeap::Alloc(HeapType(-1), 40L);
    // C_AllocMemory, MacHeap::Alloc with a heap type and HeapDebugAllocatorFree share the same
    // count, so a block taken through one path can be freed through another.
    HeapDebugAllocatorFree(d);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);

    // Aligned blocks are counted and freed the same way; an alignment that is no power of two is refused.
    for (size_t alignment : {size_t(1), size_t(64), size_t(4096)}) {
        void* a = MacHeap::AllocAligned(HeapType(-2), 100L, alignment);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % alignment, 0u);
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes64() - before, int64_t(MacHeap::DataSize(a)));
        MacHeap::Free(a);
    }
    // 48 is not a power of two, so null is returned and nothing is counted.
    EXPECT_EQ(MacHeap::AllocAligned(HeapType(-2), 100L, 48), nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

// Several threads allocate and free at once; the count must stay exact.
TEST(MacHeap, CountStaysExactUnderConcurrentUse)
{
    constexpr int kThreads = 6;
    constexpr int kBlocks = 4000;
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<int64_t> keptBytes(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &kept, &keptBytes] {
            // Each thread seeds its own linear congruential sequence, so runs are repeatable and
            // the threads differ.
            uint32_t seed = 1234u + uint32_t(t);
            for (int i = 0; i < kBlocks; ++i) {
                seed = seed * 1664525u + 1013904223u;
                void* p =
                    (seed >> 8) & 1 ? MacHeap::Alloc(int(seed >> 20) + 1) : C_AllocMemory(int((seed >> 16) & 0xFFF));
                // When bits 12 and 13 are not both zero (three times in four) the block is freed
                // at once; otherwise it is kept and its DataSize is added to this thread's total.
                if ((seed >> 12) & 3) {
                    MacHeap::Free(p);
                } else {
                    keptBytes[t] += int64_t(MacHeap::DataSize(p));
                    kept[t].push_back(p);
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    int64_t total = 0;
    for (int64_t bytes : keptBytes)
        total += bytes;
    // After the join, the count must have risen by exactly the bytes still kept, however the
    // threads interleaved.
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64() - before, total);

    threads.clear();
    // The kept blocks are freed by new threads, not by the ones that took them.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &kept] {
            for (void* p : kept[t])
                C_FreeMemory(p);
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

// Read while the threads that took the blocks are still alive, then freed by the reading
// thread: every thread's part of the count is in the sum at once.
TEST(MacHeap, CountIncludesLiveThreadsAndFreesOnOtherThreads)
{
    constexpr int kThreads = 4;
    constexpr int kBlocks = 500;
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    std::vector<std::vector<void*>> kept(kThreads);
    std::vector<int64_t> keptBytes(kThreads, 0);
    std::atomic<int> ready{0};
    std::atomic<bool> release{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &kept, &keptBytes, &ready, &release] {
            for (int i = 0; i < kBlocks; ++i) {
                // Sizes run from 1 to 3000; for example, i = 1 and t = 1 ask for 1 + 48 = 49
                // bytes.
                void* p = MacHeap::Alloc(1 + (i * 37 + t * 11) % 3000);
                keptBytes[t] += int64_t(MacHeap::DataSize(p));
                kept[t].push_back(p);
            }
            ready.fetch_add(1);
            // Each thread stays alive, holding its blocks, until the main thread has read the
            // count and freed everything.
            while (!release.load())
                std::this_thread::yield();
        });
    }
    while (ready.load() < kThreads)
        std::this_thread::yield();
    int64_t total = 0;
    for (int64_t bytes : keptBytes)
        total += bytes;
    // The sum read here must already include the blocks of threads that are still running.
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64() - before, total);
    for (std::vector<void*>& blocks : kept)
        for (void* p : blocks)
            MacHeap::Free(p);
    // Blocks freed on the main thread come off the count even though other threads took them.
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
    release.store(true);
    for (std::thread& thread : threads)
        thread.join();
    // Thread exit does not change the count again.
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

TEST(AllocTypes, NamesAndUnknownValues)
{
    struct Case {
        int value;
        const char* name;
    } const cases[] = {
        {-1, "eErrorAlloc"},        {0, "eLuaAlloc"},
        {1, "eGraphicsAlloc"},      {7, "eStringAlloc"},
        {14, "ePropertySet"},       {20, "eMiscAlloc"},
        {21, "eOverhead"},          {22, "Unknown alloc type"},
        {-2, "Unknown alloc type"}, {1 << 30, "Unknown alloc type"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetAllocTypeName(AllocTypes(c.value)), c.name) << c.value;
}
