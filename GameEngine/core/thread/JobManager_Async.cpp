/*
 * Runs zlib-inflate and copy jobs on a pool of worker threads. Reset(count) announces how many
 * jobs a JobSet_Async will get, and each added job takes the next index and is appended to its
 * manager's doubly linked queue under mQueueLock, with one semaphore post per job. A worker takes
 * the head, runs it with no lock held, and reports through CompleteJob, which counts failures,
 * marks the index done, advances the done prefix that WaitForJobs watches, then lowers the pending
 * count, whose last decrement signals the event Wait blocks on. A job no worker can take runs on
 * the adding thread. The base JobSet's prepared variants call prepare themselves before adding a
 * plain job.
 */
#include "core/thread/JobManager_Async.h"

#include "core/io/ZqZlib.h"

#include <cstring>
#include <new>
#include <sched.h>
#include <unistd.h>
#include <zlib.h>

// ---------------------------------------------------------------- JobSet_Async

// ---------------------------------------------------------------- JobSet

void JobSet::AddJob_PreparedDecompress(void* source, int sourceSize, void* dest, int destSize, JobPrepareFn prepare,
                                       const void* context)
{
    // Here prepare runs on the caller's thread before the job is added, whereas the async set runs
    // it inside the job.
    if (prepare)
        prepare(context, source, sourceSize);
    AddJob_ZlibDecompress(source, sourceSize, dest, destSize);
}

void JobSet::AddJob_PreparedCopy(void* source, int sourceSize, int offset, void* dest, int count, JobPrepareFn prepare,
                                 const void* context)
{
    if (prepare)
        prepare(context, source, sourceSize);
    // The copy is done now, and AddJob_Null then records a finished job in its place.
    memcpy(dest, static_cast<char*>(source) + offset, size_t(count));
    AddJob_Null();
}

// ---------------------------------------------------------------- JobSet_Async

JobSet_Async::JobSet_Async(JobManager_Async* manager) : mpManager(manager)
{
    InitializeCriticalSectionAndSpinCount(&mDoneLock, 4000);
}

JobSet_Async::~JobSet_Async()
{
    MacHeap::Free(mpDone);
    DeleteCriticalSection(&mDoneLock);
}

// Must precede adding jobs: it sets the announced count that Wait, WaitForJobs and the pending
// counter measure against.
void JobSet_Async::Reset(int count)
{
    mDoneEvent.Reset();
    mExpected = uint32_t(count);
    mPending.store(uint32_t(count), std::memory_order_relaxed);
    mAdded = 0;
    mFailed.store(0, std::memory_order_relaxed);
    mOutOfMemory.store(0, std::memory_order_relaxed);
    // One done flag per announced job; without room for them WaitForJobs waits for the lot.
    if (count > 0 && uint32_t(count) > mDoneCapacity) {
        MacHeap::Free(mpDone);
        mpDone = static_cast<uint8_t*>(MacHeap::Alloc(count));
        mDoneCapacity = mpDone ? uint32_t(count) : 0;
    }
    // Clears every flag, so flags left from the previous use cannot count as done.
    if (mpDone)
        memset(mpDone, 0, mDoneCapacity);
    mDonePrefix.store(0, std::memory_order_relaxed);
}

void JobSet_Async::MarkDone(uint32_t index)
{
    // Indices beyond the flag buffer or the announced count are ignored and never move the prefix.
    if (index >= mDoneCapacity || index >= mExpected)
        return;
    // The flag is set before the lock is taken, so another finishing job's scan may already step
    // over it.
    std::atomic_ref<uint8_t>(mpDone[index]).store(1, std::memory_order_release);
    uint32_t prefix;
    {
        // The lock keeps two finishing jobs from racing on the prefix, and each extends it over
        // every consecutive set flag. With flags 1,0,1 the prefix is 1, and once index 1 completes
        // the scan runs to 3.
        CriticalSectionLock lock(&mDoneLock);
        prefix = mDonePrefix.load(std::memory_order_relaxed);
        const uint32_t limit = mExpected < mDoneCapacity ? mExpected : mDoneCapacity;
        while (prefix < limit && std::atomic_ref<uint8_t>(mpDone[prefix]).load(std::memory_order_acquire))
            ++prefix;
        mDonePrefix.store(prefix, std::memory_order_release);
    }
    // Wakes every thread waiting on the prefix, and each rechecks its own count.
    mDonePrefix.notify_all();
}

void JobSet_Async::CompleteJob(int result, uint32_t index)
{
    // Any result other than kJobDone counts as a failure, and out-of-memory is also tallied on its
    // own.
    if (result != JobManager_Async::kJobDone)
        mFailed.fetch_add(1, std::memory_order_relaxed);
    if (result == JobManager_Async::kJobOutOfMemory)
        mOutOfMemory.fetch_add(1, std::memory_order_relaxed);
    // Before the count goes down: once it reaches 0 the owner may reset the set.
    MarkDone(index);
    // The decrement publishes the job's output; whoever makes it 0 wakes the owner.
    if (mPending.fetch_sub(1, std::memory_order_acq_rel) == 1)
        mDoneEvent.Signal();
}

// An empty job takes the next index and completes at once, so it still counts towards the pending
// total and the done prefix.
void JobSet_Async::AddJob_Null() { CompleteJob(JobManager_Async::kJobDone, mAdded++); }

void JobSet_Async::AddJob(int kind, void* source, int sourceSize, int offset, void* dest, int destSize,
                          JobPrepareFn prepare, const void* context)
{
    JobManager_Async::Job job{};
    job.mKind = kind;
    job.mpJobSet = this;
    job.mpSource = source;
    job.mSourceSize = sourceSize;
    job.mSourceOffset = offset;
    job.mpDest = dest;
    job.mDestSize = destSize;
    job.mpPrepare = prepare;
    job.mpPrepareContext = context;
    // Indices follow add order from 0 after Reset, and WaitForJobs relies on that order.
    job.mIndex = mAdded++;
    // Without a worker to take it the job would never complete: run it here.
    if (!mpManager || !mpManager->QueueJob(job))
        CompleteJob(JobManager_Async::RunJobFor(job), job.mIndex);
}

void JobSet_Async::AddJob_ZlibDecompress(const void* source, int sourceSize, void* dest, int destSize)
{
    AddJob(JobManager_Async::kJobZlibDecompress, const_cast<void*>(source), sourceSize, 0, dest, destSize, nullptr,
           nullptr);
}

void JobSet_Async::AddJob_PreparedDecompress(void* source, int sourceSize, void* dest, int destSize,
                                             JobPrepareFn prepare, const void* context)
{
    AddJob(JobManager_Async::kJobZlibDecompress, source, sourceSize, 0, dest, destSize, prepare, context);
}

void JobSet_Async::AddJob_PreparedCopy(void* source, int sourceSize, int offset, void* dest, int count,
                                       JobPrepareFn prepare, const void* context)
{
    AddJob(JobManager_Async::kJobCopy, source, sourceSize, offset, dest, count, prepare, context);
}

bool JobSet_Async::Wait()
{
    // Example: after Reset(4) with 3 jobs added, pending can only fall to 1, so the loop waits
    // until 4 - pending reaches 3.
    if (mAdded < mExpected) {
        // Fewer jobs than announced: the count never reaches 0, so poll until the added ones are done.
        while (mExpected - mPending.load(std::memory_order_acquire) < mAdded)
            Thread::Sleep(JobManager_Async::kPollMilliseconds);
    } else if (mExpected != 0) {
        // With nothing announced the event is never signalled, so there is nothing to wait for.
        mDoneEvent.Wait();
    }
    // False if any completed job failed.
    return mFailed.load(std::memory_order_relaxed) == 0;
}

// Waits only for the first count jobs in add order: with count 2 it returns once jobs 0 and 1 are
// done, even if later jobs are still running.
bool JobSet_Async::WaitForJobs(int count)
{
    if (count <= 0)
        return mFailed.load(std::memory_order_relaxed) == 0;
    // Falls back to waiting for the whole set when the first count jobs cannot all be tracked by
    // flags or have not all been added.
    if (uint32_t(count) > mDoneCapacity || uint32_t(count) > mExpected || uint32_t(count) > mAdded)
        return Wait();
    uint32_t prefix = mDonePrefix.load(std::memory_order_acquire);
    while (prefix < uint32_t(count)) {
        // The atomic wait returns once the value differs from prefix, or spuriously, so the prefix
        // is reloaded and checked again.
        mDonePrefix.wait(prefix, std::memory_order_acquire);
        prefix = mDonePrefix.load(std::memory_order_acquire);
    }
    // Failures of jobs past count also make this false.
    return mFailed.load(std::memory_order_relaxed) == 0;
}

// ---------------------------------------------------------------- JobManager_Async

JobManager_Async::JobManager_Async() { Start(QueryProcessorCount()); }

JobManager_Async::JobManager_Async(int processorCount) { Start(processorCount); }

int JobManager_Async::QueryProcessorCount()
{
    // The processors this process may run on: an affinity mask or a container's CPU set gives
    // fewer than the machine has, and a worker more than those would only wait its turn.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    // Falls back to the online processor count and then to 1, so the pool is never asked for zero
    // workers.
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? int(count) : 1;
}

// Creates workers until an allocation or list insertion fails. Only those whose Start succeeds are
// counted in mStartedWorkers, and QueueJob needs that count above zero to queue anything.
void JobManager_Async::Start(int processorCount)
{
    InitializeCriticalSectionAndSpinCount(&mQueueLock, 4000);
    const int workerCount = processorCount > 0 ? processorCount : 1;
    // Set before any thread starts, otherwise a new worker could read false and exit at once.
    mbRunning.store(true, std::memory_order_release);
    for (int i = 0; i < workerCount; ++i) {
        void* block = MacHeap::Alloc(int(sizeof(Thread)));
        if (!block)
            break;
        Thread* thread = new (block) Thread(&JobManager_Async::_WorkThread, this);
        // A thread that cannot be stored is destroyed and its block freed by hand, pairing the
        // placement new.
        if (!mWorkers.Push_Back(Ptr<Thread>(thread))) {
            thread->~Thread();
            MacHeap::Free(block);
            break;
        }
        // A thread that fails to start stays in mWorkers, and the destructor destroys it with the
        // rest.
        if (thread->Start())
            ++mStartedWorkers;
    }
}

JobManager_Async::~JobManager_Async()
{
    mbRunning.store(false, std::memory_order_release);
    // One post per worker lets each blocked Wait return and find the running flag false before the
    // threads are joined and destroyed.
    mJobSemaphore.Post(mWorkers.mSize);
    Thread::WaitForThreads(mWorkers, 0);
    for (int i = 0; i < mWorkers.mSize; ++i) {
        Thread* thread = mWorkers[i];
        mWorkers[i] = nullptr;
        thread->~Thread();
        MacHeap::Free(thread);
    }
    mWorkers.Clear();
    // Jobs nobody took are dropped; their records go back to the heap.
    while (Job* job = mpHead) {
        mpHead = job->mpNext;
        MacHeap::Free(job);
    }
    mpTail = nullptr;
    mJobCount = 0;
    DeleteCriticalSection(&mQueueLock);
}

JobSet* JobManager_Async::CreateJobSet() { return new JobSet_Async(this); }

int JobManager_Async::GetQueuedJobCount()
{
    CriticalSectionLock lock(&mQueueLock);
    return mJobCount;
}

bool JobManager_Async::QueueJob(const Job& job)
{
    // Returns false, leaving the job for the caller to run, when no worker started, the semaphore
    // is unusable or no record can be allocated.
    if (mStartedWorkers == 0 || !mJobSemaphore.IsValid())
        return false;
    Job* record = static_cast<Job*>(MacHeap::Alloc(int(sizeof(Job))));
    if (!record)
        return false;
    *record = job;
    record->mpNext = nullptr;
    EnterCriticalSection(&mQueueLock);
    // Appended at the tail and taken from the head, so workers start jobs in queue order, though
    // they may finish in any order.
    record->mpPrev = mpTail;
    if (mpTail)
        mpTail->mpNext = record;
    else
        mpHead = record;
    mpTail = record;
    ++mJobCount;
    LeaveCriticalSection(&mQueueLock);
    // Posted after the lock is released, one count per record, so each post lets one worker take
    // one record.
    mJobSemaphore.Post(1);
    return true;
}

JobManager_Async::JobResult JobManager_Async::RunJobFor(const Job& job)
{
    // Usable by workers and by the adding thread's fallback alike. Negative sizes fail before
    // prepare runs.
    if (job.mSourceSize < 0 || job.mDestSize < 0)
        return kJobFailed;
    void* source = const_cast<void*>(job.mpSource);
    // Prepare runs before the kind is checked, so it also runs for a job later rejected as an
    // unknown kind.
    if (job.mpPrepare)
        job.mpPrepare(job.mpPrepareContext, source, job.mSourceSize);
    if (job.mKind == kJobCopy) {
        // The bound is computed in 64 bits so it cannot overflow: offset 100 with count 50 against
        // a 120-byte source fails.
        if (job.mSourceOffset < 0 || int64_t(job.mSourceOffset) + job.mDestSize > job.mSourceSize)
            return kJobFailed;
        memcpy(job.mpDest, static_cast<const char*>(source) + job.mSourceOffset, size_t(job.mDestSize));
        return kJobDone;
    }
    if (job.mKind != kJobZlibDecompress)
        return kJobFailed;
    const int status = ZqInflateBlock(static_cast<unsigned char*>(job.mpDest), (unsigned long)job.mDestSize,
                                      static_cast<const unsigned char*>(source), (unsigned long)job.mSourceSize);
    // Out-of-memory is reported apart from other failures so the set can count it separately, and
    // only status 0 counts as success.
    if (status == Z_MEM_ERROR)
        return kJobOutOfMemory;
    return status == 0 ? kJobDone : kJobFailed;
}

int JobManager_Async::_WorkThread(void* arg)
{
    JobManager_Async* manager = static_cast<JobManager_Async*>(arg);
    while (manager->mbRunning.load(std::memory_order_acquire)) {
        if (!manager->mJobSemaphore.Wait())
            break;
        // Checked again after waking, because the destructor's posts are there to stop workers,
        // not to run jobs.
        if (!manager->mbRunning.load(std::memory_order_acquire))
            break;
        Job job;
        EnterCriticalSection(&manager->mQueueLock);
        // The record is unlinked, copied out and freed while the lock is held.
        Job* record = manager->mpHead;
        if (record) {
            manager->mpHead = record->mpNext;
            if (manager->mpHead)
                manager->mpHead->mpPrev = nullptr;
            else
                manager->mpTail = nullptr;
            --manager->mJobCount;
            job = *record;
            MacHeap::Free(record);
        }
        LeaveCriticalSection(&manager->mQueueLock);
        // A wake that finds the queue empty just goes back to waiting.
        if (!record)
            continue;
        // The body runs with no lock held.
        job.mpJobSet->CompleteJob(RunJobFor(job), job.mIndex);
    }
    return 0;
}
