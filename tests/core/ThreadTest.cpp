/*
 * Exercises Thread (start once, then join through WaitForThreads on plain arrays or on an object
 * with mSize and mpStorage), TlsPtr slots whose per-thread values are deleted when a thread ends,
 * ThreadLocalData's buffers, and the critical section, Event and Semaphore primitives. Workers are
 * int(void*) functions that get a probe struct, report back through atomics, and are held back
 * with events where order matters. Thread::Sleep only gives a worker time to run before the test
 * asserts it has not got past a lock or wait, so those checks can show blocking but cannot prove
 * it.
 */
#include "core/thread/Thread.h"
#include "core/memory/MacHeap.h"
#include "core/thread/CriticalSection.h"
#include "core/thread/Event.h"
#include "core/thread/Semaphore.h"
#include "core/thread/TlsPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct SlotCounted {
    // Counts live instances, so a test can see a slot value being created or deleted.
    static std::atomic<int> smLive;
    int mValue = 0;
    SlotCounted() { ++smLive; }
    ~SlotCounted() { --smLive; }
};
std::atomic<int> SlotCounted::smLive{0};

// The first -> on a thread creates that thread's value, as the count rising by one shows.
TlsPtr<SlotCounted> sgSlot;

int RunOnce(void* arg)
{
    static_cast<std::atomic<int>*>(arg)->fetch_add(1);
    return 7;
}

struct SlotProbe {
    Event* mpGo;
    SlotCounted* mpSeen = nullptr;
    int mValueSeen = -1;
};

int UseSlot(void* arg)
{
    SlotProbe* probe = static_cast<SlotProbe*>(arg);
    probe->mpGo->Wait();
    probe->mValueSeen = sgSlot->mValue;  // a fresh value, not the main thread's
    sgSlot->mValue = 99;
    // The pointer lets the test check that the worker had its own value.
    probe->mpSeen = sgSlot.Get();
    return 0;
}

}  // namespace

TEST(Thread, StartsOnceAndJoins)
{
    std::atomic<int> runs{0};
    Thread thread(&RunOnce, &runs);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_TRUE(thread.Start());
    // A second Start before the join fails, and so does one after it.
    EXPECT_FALSE(thread.Start());
    Thread* threads[] = {&thread};
    EXPECT_TRUE(Thread::WaitForThreads(threads, 1, 0));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.Start());                        // a thread runs once
    EXPECT_TRUE(Thread::WaitForThreads(threads, 1, 0));  // already joined: returns at once
}

TEST(Thread, WaitSkipsThreadsNeverStartedAndTakesArrays)
{
    std::atomic<int> runs{0};
    Thread started(&RunOnce, &runs);
    Thread idle(&RunOnce, &runs);
    Thread ended(&RunOnce, &runs);
    ASSERT_TRUE(ended.Start());
    Thread* first[] = {&ended};
    Thread::WaitForThreads(first, 1, 0);
    ASSERT_TRUE(started.Start());

    struct {
        int mSize = 4;
        Thread* mpStorage[4];
    } array;
    // Index 0 was never started and index 1 is null, so both are skipped; index 3 is already
    // joined. Only started and ended ran, so runs is 2.
    array.mpStorage[0] = &idle;
    array.mpStorage[1] = nullptr;
    array.mpStorage[2] = &started;
    array.mpStorage[3] = &ended;
    EXPECT_TRUE(Thread::WaitForThreads(array, 1000));
    EXPECT_EQ(runs.load(), 2);
    EXPECT_FALSE(started.IsRunning());
}

TEST(Thread, SlotValuesArePerThreadAndEndWithTheThread)
{
    const int liveBefore = SlotCounted::smLive;
    sgSlot->mValue = 5;
    EXPECT_EQ(SlotCounted::smLive, liveBefore + 1);
    Event go;
    SlotProbe probe{&go};
    Thread thread(&UseSlot, &probe);
    ASSERT_TRUE(thread.Start());
    go.Signal();
    Thread* threads[] = {&thread};
    Thread::WaitForThreads(threads, 1, 0);
    // 0 shows the worker got a default-constructed value.
    EXPECT_EQ(probe.mValueSeen, 0);
    EXPECT_NE(probe.mpSeen, sgSlot.Get());
    EXPECT_EQ(sgSlot->mValue, 5);                    // the main thread's value untouched
    EXPECT_EQ(SlotCounted::smLive, liveBefore + 1);  // the worker's value was deleted
    sgSlot.DeleteValue();
    EXPECT_EQ(SlotCounted::smLive, liveBefore);
    // PeekValue reads without creating, so it returns null after DeleteValue.
    EXPECT_EQ(sgSlot.PeekValue(), nullptr);

    int found = 0;
    // Every TlsPtr is linked into smTlsPtrList, and sgSlot must appear in it exactly once.
    for (TlsPtrBase* slot = Thread::smTlsPtrList.mpHead; slot; slot = slot->mpNext)
        found += slot == &sgSlot;
    EXPECT_EQ(found, 1);
}

TEST(Thread, SlotValuesOfThreadsTheEngineDidNotStartEndWithThem)
{
    // The sound library's threads, say: they end without the engine's thread entry.
    const int liveBefore = SlotCounted::smLive;
    std::atomic<int> seen{0};
    std::thread outside([&] {
        sgSlot->mValue = 3;
        seen = sgSlot->mValue;
    });
    outside.join();
    EXPECT_EQ(seen.load(), 3);
    // The count returning to liveBefore shows the value made on that thread was deleted when the
    // thread exited.
    EXPECT_EQ(SlotCounted::smLive, liveBefore);
}

TEST(Thread, LocalDataFreesItsBuffers)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    {
        Thread::ThreadLocalData data;
        data.mpTempBuffer = static_cast<char*>(MacHeap::Alloc(64));
        data.mpFastBuffer = static_cast<char*>(MacHeap::Alloc(32));
    }
    // The destructor frees both buffers, as the byte count returning to its start shows.
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
    void* local = Thread::LocalAlloc(48);
    TlsDeallocate(local);
    TlsDeallocate(nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

namespace {

struct LockProbe {
    CRITICAL_SECTION* mpSection;
    std::atomic<bool> mbEntered{false};
};

int EnterAndLeave(void* arg)
{
    LockProbe* probe = static_cast<LockProbe*>(arg);
    EnterCriticalSection(probe->mpSection);
    probe->mbEntered = true;
    LeaveCriticalSection(probe->mpSection);
    return 0;
}

}  // namespace

TEST(CriticalSection, RecursiveEntryThenFreeForOthers)
{
    CRITICAL_SECTION section;
    EXPECT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
    EnterCriticalSection(&section);
    // Entered twice, the section stays held until it is left twice, so the worker is still blocked
    // after the first leave.
    EnterCriticalSection(&section);  // the same thread may enter again
    LockProbe probe{&section};
    Thread other(&EnterAndLeave, &probe);
    ASSERT_TRUE(other.Start());
    Thread::Sleep(20);
    EXPECT_FALSE(probe.mbEntered);  // still held once
    LeaveCriticalSection(&section);
    Thread::Sleep(20);
    EXPECT_FALSE(probe.mbEntered);
    LeaveCriticalSection(&section);
    Thread* threads[] = {&other};
    Thread::WaitForThreads(threads, 1, 0);
    EXPECT_TRUE(probe.mbEntered);
    DeleteCriticalSection(&section);
}

namespace {

struct WaitProbe {
    Event* mpEvent = nullptr;
    Semaphore* mpSemaphore = nullptr;
    std::atomic<int> mDone{0};
};

int WaitOnEvent(void* arg)
{
    WaitProbe* probe = static_cast<WaitProbe*>(arg);
    probe->mpEvent->Wait();
    ++probe->mDone;
    return 0;
}

int WaitOnSemaphore(void* arg)
{
    WaitProbe* probe = static_cast<WaitProbe*>(arg);
    // Wait reports failure on an unusable semaphore, so only a successful wait counts.
    if (probe->mpSemaphore->Wait())
        ++probe->mDone;
    return 0;
}

}  // namespace

TEST(Event, ManualResetStaysSignalled)
{
    Event event;
    EXPECT_FALSE(event.IsSignalled());
    WaitProbe probe;
    probe.mpEvent = &event;
    Thread waiter(&WaitOnEvent, &probe);
    ASSERT_TRUE(waiter.Start());
    Thread::Sleep(20);
    EXPECT_EQ(probe.mDone, 0);
    event.Signal();
    Thread* threads[] = {&waiter};
    Thread::WaitForThreads(threads, 1, 0);
    EXPECT_EQ(probe.mDone, 1);
    // With manual reset, signalling wakes the waiter and leaves the event signalled, so later
    // waits return at once until Reset.
    event.Wait();  // still signalled: returns at once
    event.Wait();
    EXPECT_TRUE(event.IsSignalled());
    event.Reset();
    EXPECT_FALSE(event.IsSignalled());
}

TEST(Semaphore, CountsPostsAndWaits)
{
    Semaphore semaphore(0);
    ASSERT_TRUE(semaphore.IsValid());
    WaitProbe probe;
    probe.mpSemaphore = &semaphore;
    std::vector<Thread*> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.push_back(new Thread(&WaitOnSemaphore, &probe));
        ASSERT_TRUE(waiters.back()->Start());
    }
    Thread::Sleep(20);
    EXPECT_EQ(probe.mDone, 0);
    semaphore.Post(1);
    // Waits until the first post is used before posting the remaining three for the other waiters.
    while (probe.mDone < 1)
        Thread::Sleep(1);
    semaphore.Post(3);
    Thread::WaitForThreads(waiters.data(), int(waiters.size()), 0);
    EXPECT_EQ(probe.mDone, 4);
    for (Thread* t : waiters)
        delete t;

    // An initial count of 2 lets two waits pass with no post.
    Semaphore counted(2);
    EXPECT_TRUE(counted.Wait());
    EXPECT_TRUE(counted.Wait());
}

TEST(Semaphore, UnusableSemaphoreNeverPassesAWait)
{
    testing::internal::CaptureStderr();
    Semaphore bad(-1);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(bad.IsValid());
    EXPECT_NE(out.find("cannot create a semaphore"), std::string::npos);
    bad.Post(2);
    // Posting does not make the invalid semaphore usable.
    EXPECT_FALSE(bad.Wait());
}
