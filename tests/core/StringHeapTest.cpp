/*
 * Checks the string allocator's fixed region. Texts too long for the short-string buffer get their
 * storage from the region, and the region's count goes back to its start once those strings die.
 * When the region is full, storage comes from MacHeap and the region's counters do not change.
 * Freeing works from a thread other than the one that allocated, and under concurrent use. Each
 * test reads GetHeapAllocated first and compares against that reading, so no test relies on the
 * region being empty.
 */
#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "core/text/StringAllocator.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {
// Forty of these chunks come to about 2.4 MiB, which is more than the region holds.
constexpr size_t kChunk = 60 * 1024;  // well above the short-string buffer
}

TEST(StringHeap, ShortLivedTextsComeFromTheStringRegion)
{
    const int32_t before = StringAllocatorBase::GetHeapAllocated();
    {
        String s(100, 'x');
        EXPECT_TRUE(StringAllocatorBase::IsInStringHeap(s.data()));
        // The count rises by at least the 100 characters; it may rise by more.
        EXPECT_GE(StringAllocatorBase::GetHeapAllocated() - before, 100);
        EXPECT_GE(StringAllocatorBase::GetHeapMaxAllocated(), StringAllocatorBase::GetHeapAllocated());
    }
    EXPECT_EQ(StringAllocatorBase::GetHeapAllocated(), before);
}

TEST(StringHeap, OverflowGoesToTheEngineHeap)
{
    const int32_t before = StringAllocatorBase::GetHeapAllocated();
    std::vector<String> filler;
    // 2 MiB of region cannot hold 40 chunks of 60 KiB.
    while (filler.size() < 40) {
        filler.emplace_back(kChunk, 'f');
        // The loop stops at the first string placed outside the region, so filler.back() is the
        // one that spilled.
        if (!StringAllocatorBase::IsInStringHeap(filler.back().data()))
            break;
    }
    ASSERT_FALSE(StringAllocatorBase::IsInStringHeap(filler.back().data())) << "region never filled";
    // More than 20 chunks, about 1.2 MiB, must fit before the region gives out.
    EXPECT_GT(filler.size(), 20u);
    EXPECT_LE(StringAllocatorBase::GetHeapAllocated(), StringAllocatorBase::kStringHeapSize);

    const int32_t full = StringAllocatorBase::GetHeapAllocated();
    const int32_t engineBefore = MacHeap::GetNumAllocatedBytes();
    {
        // With the region full, one more chunk has to come from the engine heap.
        String spill(kChunk, 's');
        EXPECT_EQ(spill[kChunk - 1], 's');
        EXPECT_FALSE(StringAllocatorBase::IsInStringHeap(spill.data()));
        EXPECT_GT(MacHeap::GetNumAllocatedBytes(), engineBefore);
        EXPECT_EQ(StringAllocatorBase::GetHeapAllocated(), full);
    }
    EXPECT_EQ(StringAllocatorBase::GetHeapAllocated(), full);  // freeing the spill left the region alone
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), engineBefore);
    // The peak stays at the full level, because the spilled string never counted against the
    // region.
    EXPECT_EQ(StringAllocatorBase::GetHeapMaxAllocated(), full);

    filler.clear();
    EXPECT_EQ(StringAllocatorBase::GetHeapAllocated(), before);
    EXPECT_EQ(StringAllocatorBase::CheckHeap(), 0);
}

TEST(StringHeap, FreedOnAnotherThread)
{
    const int32_t before = StringAllocatorBase::GetHeapAllocated();
    std::vector<String> made;
    // The vector is filled on one thread and cleared on another; join makes each thread's work
    // visible before the counts are checked.
    std::thread maker([&] {
        for (int i = 0; i < 100; ++i)
            made.emplace_back(64 + i, char('a' + i % 26));
    });
    maker.join();
    EXPECT_GT(StringAllocatorBase::GetHeapAllocated(), before);
    std::thread freer([&] { made.clear(); });
    freer.join();
    EXPECT_EQ(StringAllocatorBase::GetHeapAllocated(), before);
}

TEST(StringHeap, ConcurrentUseKeepsTheRegionSound)
{
    const int32_t before = StringAllocatorBase::GetHeapAllocated();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<String> live;
            for (int i = 0; i < 5000; ++i) {
                // Lengths run from 20 to 319. Erasing one string whenever there are more than 16
                // keeps 16 alive per thread, which mixes allocations and frees across the four
                // threads.
                live.emplace_back(size_t(20 + (i * 7 + t) % 300), 'z');
                if (live.size() > 16)
                    live.erase(live.begin() + (i % 16));
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(StringAllocatorBase::GetHeapAllocated(), before);
    EXPECT_EQ(StringAllocatorBase::CheckHeap(), 0);
}
