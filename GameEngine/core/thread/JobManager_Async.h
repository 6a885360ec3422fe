#pragma once
// Job workers: one thread per processor takes jobs from one first-in first-out
// queue. A caller announces a batch on a JobSet (Reset), adds the jobs and waits
// for the set, or for the first jobs of it. The jobs are what reading a packed
// archive's block takes: inflating it, or copying it out, each after an optional
// step that prepares the stored bytes in place (deciphering them).

#include "core/containers/DCArray.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/thread/CriticalSection.h"
#include "core/thread/Event.h"
#include "core/thread/Semaphore.h"
#include "core/thread/Thread.h"

#include <atomic>
#include <cstdint>

// The manager owns its threads: pointers count nothing.
inline void PtrModifyRefCount(Thread*, int) {}

// Run by a job on its source before the job's own work: (context, data, size), in place.
typedef void (*JobPrepareFn)(const void* context, void* data, int size);

class JobSet {
public:
    virtual ~JobSet() {}

    static void* operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    // Announces a batch of count jobs; a caller adds at most that many.
    virtual void Reset(int count) = 0;
    // Blocks until every job added since Reset has completed. False when one of
    // them failed (an inflate that did not give exactly its destination's size).
    virtual bool Wait() = 0;
    // After a false Wait: whether a job failed for want of memory rather than for
    // its data.
    virtual bool RanOutOfMemory() const { return false; }
    // A job that completes at once.
    virtual void AddJob_Null() = 0;
    // Inflates raw deflate data into exactly destSize bytes at dest.
    virtual void AddJob_ZlibDecompress(const void* source, int sourceSize, void* dest, int destSize) = 0;

    // As AddJob_ZlibDecompress, once prepare has run over the source in place. A set that
    // has no such job prepares the source here and queues the inflation.
    virtual void AddJob_PreparedDecompress(void* source, int sourceSize, void* dest, int destSize, JobPrepareFn prepare,
                                           const void* context);
    // Copies count bytes from source + offset to dest, once prepare has run over the whole
    // source in place. A set that has no such job does it here, as a job that completes at once.
    virtual void AddJob_PreparedCopy(void* source, int sourceSize, int offset, void* dest, int count,
                                     JobPrepareFn prepare, const void* context);
    // Blocks until the first count jobs added since Reset have completed, whatever became of
    // the later ones; the result is Wait's. A set that cannot tell its jobs apart waits for all.
    virtual bool WaitForJobs(int count) { return count > 0 ? Wait() : true; }
};

class JobManager {
public:
    virtual ~JobManager() {}

    static void* operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    // A new set for this manager; the caller deletes it.
    virtual JobSet* CreateJobSet() = 0;
};

class JobManager_Async;

class JobSet_Async : public JobSet {
public:
    explicit JobSet_Async(JobManager_Async* manager);
    ~JobSet_Async() override;

    void Reset(int count) override;
    bool Wait() override;
    bool RanOutOfMemory() const override { return mOutOfMemory.load(std::memory_order_relaxed) != 0; }
    void AddJob_Null() override;
    void AddJob_ZlibDecompress(const void* source, int sourceSize, void* dest, int destSize) override;
    void AddJob_PreparedDecompress(void* source, int sourceSize, void* dest, int destSize, JobPrepareFn prepare,
                                   const void* context) override;
    void AddJob_PreparedCopy(void* source, int sourceSize, int offset, void* dest, int count, JobPrepareFn prepare,
                             const void* context) override;
    bool WaitForJobs(int count) override;

    // A worker (or the adding thread) reports one job done, with its result and its place in
    // the order the set's jobs were added.
    void CompleteJob(int result, uint32_t index = UINT32_MAX);

private:
    void AddJob(int kind, void* source, int sourceSize, int offset, void* dest, int destSize, JobPrepareFn prepare,
                const void* context);
    void MarkDone(uint32_t index);

    JobManager_Async* mpManager;
    Event mDoneEvent;
    uint32_t mExpected = 0;
    std::atomic<uint32_t> mPending{0};
    uint32_t mAdded = 0;
    std::atomic<uint32_t> mFailed{0};
    std::atomic<uint32_t> mOutOfMemory{0};
    // Which jobs of the batch are done, one byte each, and how many from the first are all done.
    uint8_t* mpDone = nullptr;
    uint32_t mDoneCapacity = 0;
    std::atomic<uint32_t> mDonePrefix{0};
    CRITICAL_SECTION mDoneLock;
};

class JobManager_Async : public JobManager {
public:
    enum JobKind { kJobZlibDecompress = 0, kJobCopy = 1 };
    // What running a job gave.
    enum JobResult { kJobDone = 0, kJobFailed = 1, kJobOutOfMemory = 2 };

    struct Job {
        Job* mpPrev;
        Job* mpNext;
        int32_t mKind;
        JobSet_Async* mpJobSet;
        const void* mpSource;
        int32_t mSourceSize;
        void* mpDest;
        int32_t mDestSize;
        int32_t mSourceOffset;   // copy: where in the source the bytes start
        JobPrepareFn mpPrepare;  // run over the whole source first, when set
        const void* mpPrepareContext;
        uint32_t mIndex;  // place in the set's order of adding
    };

    static constexpr int kPollMilliseconds = 5;

    // One worker per processor the process may run on.
    JobManager_Async();
    // A given processor count (at least one worker).
    explicit JobManager_Async(int processorCount);
    // Ends and joins every worker; jobs still queued are dropped unrun.
    ~JobManager_Async() override;
    JobManager_Async(const JobManager_Async&) = delete;
    JobManager_Async& operator=(const JobManager_Async&) = delete;

    JobSet* CreateJobSet() override;

    // The processors the process may run on (its affinity mask), else those the system
    // reports; 1 when neither will say.
    static int QueryProcessorCount();

    int GetWorkerCount() const { return mWorkers.mSize; }
    int GetQueuedJobCount();

    // Queues a job; false when no worker can take it (the caller runs it itself).
    bool QueueJob(const Job& job);
    // Runs a job's body; true when it did its whole work.
    static bool RunJob(const Job& job) { return RunJobFor(job) == kJobDone; }
    static JobResult RunJobFor(const Job& job);

    static int _WorkThread(void* manager);

private:
    void Start(int processorCount);

    std::atomic<bool> mbRunning{false};
    DCArray<Ptr<Thread>> mWorkers;
    int mStartedWorkers = 0;
    CRITICAL_SECTION mQueueLock;
    int32_t mJobCount = 0;
    Job* mpHead = nullptr;
    Job* mpTail = nullptr;
    Semaphore mJobSemaphore{0};
};
