/*
 * Checks the per-thread scratch memory reached through Thread: a temporary buffer handed out by
 * moving a marker in granule steps, its lock, a smaller fast buffer, the TempBuffer scope that
 * takes heap memory when the buffer cannot serve, and the allocator objects built over them. The
 * markers and the lock are per-thread state that persists across tests in the process, so the
 * fixture binds the main thread and clears both before and after each test. Heap use is checked
 * through MacHeap's byte count, which must return to its starting value.
 */
#include "core/memory/TempBuffer.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/memory/ZqAllocator.h"
#include "core/thread/Thread.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Scratch : ::testing::Test {
    void SetUp() override
    {
        Thread::InitMainThread();
        Thread::ReleaseTempBuffer();
        Thread::SetTempBufferMarker(0);
        Thread::SetFastBufferMarker(0);
    }
    void TearDown() override
    {
        Thread::ReleaseTempBuffer();
        Thread::SetTempBufferMarker(0);
        Thread::SetFastBufferMarker(0);
    }
};

constexpr int kGranule = Thread::kTempBufferGranule;

}  // namespace

TEST_F(Scratch, TempBufferMarkerMovesByRoundedSizes)
{
    char* first = Thread::AllocTempBuffer(1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Thread::ExistsTempBuffer());
    EXPECT_EQ(Thread::GetTempBufferMarker(), kGranule);
    // A zero-byte request returns the current position without moving the marker.
    EXPECT_EQ(Thread::AllocTempBuffer(0), first + kGranule);
    EXPECT_EQ(Thread::GetTempBufferMarker(), kGranule);
    EXPECT_EQ(Thread::GetTempBuffer(), first + kGranule);
    EXPECT_EQ(Thread::GetTempBufferSize(), Thread::kTempBufferSize - kGranule);

    const int rest = Thread::GetTempBufferSize();
    // Failed requests, whether too large or negative, leave the marker where it was.
    EXPECT_EQ(Thread::AllocTempBuffer(rest + 1), nullptr);  // one byte more than is free
    EXPECT_EQ(Thread::GetTempBufferMarker(), kGranule);
    EXPECT_EQ(Thread::AllocTempBuffer(-4), nullptr);
    EXPECT_EQ(Thread::AllocTempBuffer(rest), first + kGranule);  // exactly the rest
    EXPECT_EQ(Thread::GetTempBufferSize(), 0);
    EXPECT_EQ(Thread::AllocTempBuffer(1), nullptr);

    // Setting the marker to 0 rewinds it, so the next request reuses the start.
    Thread::SetTempBufferMarker(0);
    EXPECT_EQ(Thread::AllocTempBuffer(16), first);
    testing::internal::CaptureStderr();
    // Both values lie outside 0..kTempBufferSize; each is refused with an out-of-range line on
    // stderr, and the marker stays at 16.
    Thread::SetTempBufferMarker(Thread::kTempBufferSize + 1);  // refused
    Thread::SetTempBufferMarker(-1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("out of range"), std::string::npos);
    EXPECT_EQ(Thread::GetTempBufferMarker(), 16);
}

TEST_F(Scratch, NestedScopesRestoreTheMarker)
{
    Thread::AllocTempBuffer(24);
    const int start = Thread::GetTempBufferMarker();
    {
        TempBuffer outer(100);
        EXPECT_FALSE(outer.IsFromHeap());
        EXPECT_EQ(outer.GetSize(), 100);
        {
            TempBuffer inner(7);
            // 100 rounds up to 104, so the inner scope starts 104 bytes in and its 7 bytes take
            // one granule; each scope restores the marker it found.
            EXPECT_EQ(inner.GetBuffer(), outer.GetBuffer() + 104);
            EXPECT_EQ(Thread::GetTempBufferMarker(), start + 104 + kGranule);
        }
        EXPECT_EQ(Thread::GetTempBufferMarker(), start + 104);
    }
    EXPECT_EQ(Thread::GetTempBufferMarker(), start);
}

TEST_F(Scratch, LockedOrFullBufferFallsBackToTheHeap)
{
    // The lock hands out the buffer from the current marker, and plain allocations fail until it
    // is released.
    char* locked = Thread::LockTempBuffer();
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(Thread::IsTempBufferLocked());
    EXPECT_EQ(locked, Thread::GetTempBuffer());
    EXPECT_EQ(Thread::AllocTempBuffer(8), nullptr);

    const int marker = Thread::GetTempBufferMarker();
    const int64_t heapBefore = MacHeap::GetNumAllocatedBytes64();
    {
        testing::internal::CaptureStderr();
        // The heap block is freed on scope exit, and the marker is never moved.
        TempBuffer fallback(100);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Temp buffer failed to allocate 100 bytes, allocating from heap.\n");
        EXPECT_TRUE(fallback.IsFromHeap());
        ASSERT_NE(fallback.GetBuffer(), nullptr);
        EXPECT_GT(MacHeap::GetNumAllocatedBytes64(), heapBefore);
        fallback.GetBuffer()[99] = 1;
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), heapBefore);
    EXPECT_EQ(Thread::GetTempBufferMarker(), marker);
    Thread::ReleaseTempBuffer();
    EXPECT_FALSE(Thread::IsTempBufferLocked());

    // Full: the same fallback, its line written through the console once there is one.
    ConsoleBase* saved = ConsoleBase::pgCon;
    ConsoleBase* console = new ConsoleBase;
    ConsoleBase::pgCon = console;
    testing::internal::CaptureStderr();
    {
        TempBuffer tooBig(Thread::kTempBufferSize + 1);
        EXPECT_TRUE(tooBig.IsFromHeap());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Temp buffer failed to allocate 1572865 bytes, allocating from heap.\n");
    EXPECT_STREQ(console->GetTextBuffer().GetFirstLine()->Text(),
                 "Temp buffer failed to allocate 1572865 bytes, allocating from heap.");
    delete console;
    ConsoleBase::pgCon = saved;
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), heapBefore);
}

TEST_F(Scratch, FastBufferAndAllocators)
{
    char* a = static_cast<char*>(ZqFastTempAllocator::Instance.Allocate(3));
    ASSERT_NE(a, nullptr);
    // The fast buffer moves its marker by the exact size, with no granule rounding.
    EXPECT_EQ(Thread::GetFastBufferMarker(), 3);  // no rounding
    EXPECT_EQ(Thread::AllocFastBuffer(Thread::kFastBufferSize - 3), a + 3);
    EXPECT_EQ(Thread::AllocFastBuffer(1), nullptr);

    // Fast buffer full: the temporary buffer serves; both full: null.
    const int tempMarker = Thread::GetTempBufferMarker();
    void* b = ZqFastTempAllocator::Instance.Allocate(64);
    // The temporary buffer served this request, and GetTempBuffer now points just past the 64
    // bytes.
    EXPECT_EQ(b, Thread::GetTempBuffer() - 64);
    EXPECT_EQ(Thread::GetTempBufferMarker(), tempMarker + 64);
    ZqFastTempAllocator::Instance.Deallocate(b);  // released by markers only
    EXPECT_EQ(Thread::GetTempBufferMarker(), tempMarker + 64);
    Thread::LockTempBuffer();
    EXPECT_EQ(ZqFastTempAllocator::Instance.Allocate(8), nullptr);
    Thread::ReleaseTempBuffer();
    Thread::SetFastBufferMarker(0);
    EXPECT_EQ(Thread::AllocFastBuffer(4), a);

    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    IZqAllocator& heap = ZqHeapAllocator::Instance;
    void* h = heap.Allocate(32);
    EXPECT_GT(MacHeap::GetNumAllocatedBytes64(), before);
    heap.Deallocate(h);
    heap.Deallocate(nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
    // The null allocator never gives memory, and its Deallocate accepts null.
    EXPECT_EQ(ZqNullAllocator::Instance.Allocate(32), nullptr);
    ZqNullAllocator::Instance.Deallocate(nullptr);
}

TEST_F(Scratch, UnboundThreadDataGivesNothing)
{
    Thread::ThreadLocalData* saved = sgCurrentThreadData;
    sgCurrentThreadData = nullptr;
    // With no thread data bound, every accessor yields null, false or 0, and TempBuffer falls back
    // to the heap; stderr is captured only to keep the fallback line quiet.
    EXPECT_EQ(Thread::AllocTempBuffer(8), nullptr);
    EXPECT_EQ(Thread::LockTempBuffer(), nullptr);
    EXPECT_FALSE(Thread::IsTempBufferLocked());
    EXPECT_EQ(Thread::GetTempBufferSize(), 0);
    EXPECT_EQ(Thread::AllocFastBuffer(8), nullptr);
    testing::internal::CaptureStderr();
    {
        TempBuffer fallback(16);
        EXPECT_TRUE(fallback.IsFromHeap());
    }
    testing::internal::GetCapturedStderr();
    sgCurrentThreadData = saved;
}
