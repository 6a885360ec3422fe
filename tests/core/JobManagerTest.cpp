#include "core/memory/MacHeap.h"
#include "core/thread/JobManager_Async.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <zlib.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

typedef std::vector<unsigned char> Bytes;

// Raw deflate made by plain zlib, independent of the engine's wrappers.
Bytes RawDeflate(const Bytes& in)
{
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    Bytes out(deflateBound(&s, in.size()));
    s.next_in = const_cast<Bytef*>(in.data());
    s.avail_in = uInt(in.size());
    s.next_out = out.data();
    s.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

Bytes Pattern(size_t size, uint32_t seed)
{
    Bytes out(size);
    for (size_t i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        out[i] = (unsigned char)((seed >> 28) + 'a');
    }
    return out;
}

// A batch of inflate jobs with their sources and destinations.
struct Batch {
    std::vector<Bytes> mPlain, mPacked, mOut;

    Batch(int count, size_t size, uint32_t seed)
    {
        for (int i = 0; i < count; ++i) {
            mPlain.push_back(Pattern(size + i, seed + i));
            mPacked.push_back(RawDeflate(mPlain.back()));
            mOut.push_back(Bytes(mPlain.back().size(), 0));
        }
    }
    void Add(JobSet* set, int i)
    {
        set->AddJob_ZlibDecompress(mPacked[i].data(), int(mPacked[i].size()), mOut[i].data(), int(mOut[i].size()));
    }
    bool AllInflated() const { return mOut == mPlain; }
};

struct SetDeleter {
    void operator()(JobSet* set) const { delete set; }
};
typedef std::unique_ptr<JobSet, SetDeleter> SetPtr;

}  // namespace

TEST(JobManager, WorkerCountFollowsTheProcessorCount)
{
    EXPECT_GE(JobManager_Async::QueryProcessorCount(), 1);
    for (int processors : {0, -3, 1, 8}) {
        JobManager_Async manager(processors);
        EXPECT_EQ(manager.GetWorkerCount(), processors > 0 ? processors : 1) << processors;
    }  // idle workers end and are joined here
    JobManager_Async machine;
    EXPECT_EQ(machine.GetWorkerCount(), JobManager_Async::QueryProcessorCount());
}

// A thread pinned to fewer processors than the machine has (as under a CPU set) gets one
// worker per processor it may use. Run on a thread of its own, so the mask goes with it.
TEST(JobManager, WorkerCountFollowsTheAffinityMask)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
    if (CPU_COUNT(&all) < 2)
        GTEST_SKIP() << "one processor: no smaller mask to try";
    int allowed = -1, workers = -1;
    std::thread pinned([&] {
        cpu_set_t two;
        CPU_ZERO(&two);
        for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
            if (CPU_ISSET(cpu, &all)) {
                CPU_SET(cpu, &two);
                ++n;
            }
        if (sched_setaffinity(0, sizeof(two), &two) != 0)
            return;
        allowed = JobManager_Async::QueryProcessorCount();
        JobManager_Async manager;
        workers = manager.GetWorkerCount();
    });
    pinned.join();
    EXPECT_EQ(allowed, 2);
    EXPECT_EQ(workers, 2);
}

TEST(JobManager, SetsCompleteWithAndWithoutJobs)
{
    JobManager_Async manager(4);
    SetPtr set(manager.CreateJobSet());

    set->Reset(0);
    EXPECT_TRUE(set->Wait());

    set->Reset(2);
    set->AddJob_Null();
    set->AddJob_Null();
    EXPECT_TRUE(set->Wait());

    // One set serves batch after batch, mixing null and inflate jobs.
    Batch batch(40, 20000, 7);
    set->Reset(50);
    for (int i = 0; i < 40; ++i) {
        batch.Add(set.get(), i);
        if (i % 4 == 0)
            set->AddJob_Null();
    }
    EXPECT_TRUE(set->Wait());
    EXPECT_TRUE(batch.AllInflated());
}

TEST(JobManager, FewerJobsThanAnnouncedStillComplete)
{
    JobManager_Async manager(2);
    SetPtr set(manager.CreateJobSet());
    Batch batch(2, 300000, 11);
    set->Reset(3);
    batch.Add(set.get(), 0);
    batch.Add(set.get(), 1);
    EXPECT_TRUE(set->Wait());  // by polling: the pending count never reaches 0
    EXPECT_TRUE(batch.AllInflated());
}

TEST(JobManager, FailedInflateIsReportedByWait)
{
    JobManager_Async manager(2);
    SetPtr set(manager.CreateJobSet());
    Batch batch(3, 5000, 3);
    Bytes garbage(100, 0xFF);
    Bytes sink(5000);

    struct Case {
        const char* name;
        const void* source;
        int sourceSize;
        int destSize;
    } cases[] = {
        {"corrupt data", garbage.data(), int(garbage.size()), int(sink.size())},
        {"truncated", batch.mPacked[0].data(), int(batch.mPacked[0].size() / 2), int(batch.mOut[0].size())},
        {"too short for the destination", batch.mPacked[0].data(), int(batch.mPacked[0].size()),
         int(batch.mOut[0].size() + 1)},
        {"negative size", batch.mPacked[0].data(), -1, int(batch.mOut[0].size())},
    };
    for (const Case& c : cases) {
        set->Reset(3);
        batch.Add(set.get(), 1);
        set->AddJob_ZlibDecompress(c.source, c.sourceSize, sink.data(), c.destSize);
        batch.Add(set.get(), 2);
        EXPECT_FALSE(set->Wait()) << c.name;
        EXPECT_FALSE(set->RanOutOfMemory()) << c.name;
    }
    // Reset clears the failure.
    set->Reset(1);
    batch.Add(set.get(), 0);
    EXPECT_TRUE(set->Wait());
    EXPECT_TRUE(batch.AllInflated());

    // An inflater that gets no memory is told apart from bad data (the load may be tried again).
    JobManager_Async::Job job{};
    job.mpSource = batch.mPacked[1].data();
    job.mSourceSize = int(batch.mPacked[1].size());
    job.mpDest = batch.mOut[1].data();
    job.mDestSize = int(batch.mOut[1].size());
    MacHeap::FailThreadAllocation(1);
    EXPECT_EQ(JobManager_Async::RunJobFor(job), JobManager_Async::kJobOutOfMemory);
    MacHeap::FailThreadAllocation(0);
    EXPECT_EQ(JobManager_Async::RunJobFor(job), JobManager_Async::kJobDone);
    set->Reset(1);
    static_cast<JobSet_Async*>(set.get())->CompleteJob(JobManager_Async::kJobOutOfMemory);  // as a worker would
    EXPECT_FALSE(set->Wait());
    EXPECT_TRUE(set->RanOutOfMemory());
    set->Reset(0);
    EXPECT_FALSE(set->RanOutOfMemory());
}

TEST(JobManager, OneWorkerRunsJobsInQueueOrder)
{
    // Every job inflates into the same buffer: what is left is the last job's output.
    JobManager_Async manager(1);
    SetPtr set(manager.CreateJobSet());
    const int kJobs = 64;
    std::vector<Bytes> plain, packed;
    for (int i = 0; i < kJobs; ++i) {
        plain.push_back(Pattern(4096, 100 + i));
        packed.push_back(RawDeflate(plain.back()));
    }
    for (int round = 0; round < 5; ++round) {
        Bytes shared(4096);
        set->Reset(kJobs);
        for (int i = 0; i < kJobs; ++i)
            set->AddJob_ZlibDecompress(packed[i].data(), int(packed[i].size()), shared.data(), int(shared.size()));
        ASSERT_TRUE(set->Wait());
        EXPECT_EQ(shared, plain.back()) << round;
    }
}

TEST(JobManager, ManySetsRunAtOnce)
{
    JobManager_Async manager(4);
    const int kOwners = 6;
    std::atomic<int> good{0};
    std::vector<std::thread> owners;
    for (int t = 0; t < kOwners; ++t) {
        owners.emplace_back([&manager, &good, t] {
            SetPtr set(manager.CreateJobSet());
            for (int round = 0; round < 20; ++round) {
                Batch batch(8 + round % 5, 3000 + 500 * t, uint32_t(t * 1000 + round));
                const int count = int(batch.mPlain.size());
                set->Reset(count + 1);
                for (int i = 0; i < count; ++i)
                    batch.Add(set.get(), i);
                set->AddJob_Null();
                if (set->Wait() && batch.AllInflated())
                    ++good;
            }
        });
    }
    for (std::thread& owner : owners)
        owner.join();
    EXPECT_EQ(good.load(), kOwners * 20);
    EXPECT_EQ(manager.GetQueuedJobCount(), 0);
}

TEST(JobManager, ShutdownWithQueuedJobsDropsThem)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    Bytes big(32 << 20, 0);
    Bytes bigPacked = RawDeflate(big);
    Bytes bigOut(big.size());
    Batch batch(100, 2000, 5);
    {
        // The set outlives the manager: the job being run still reports to it.
        std::unique_ptr<JobManager_Async> manager(new JobManager_Async(1));
        SetPtr set(manager->CreateJobSet());
        set->Reset(101);
        set->AddJob_ZlibDecompress(bigPacked.data(), int(bigPacked.size()), bigOut.data(), int(bigOut.size()));
        for (int i = 0; i < 100; ++i)
            batch.Add(set.get(), i);
        // The one worker is busy on the big job while the rest wait in the queue.
        EXPECT_GT(manager->GetQueuedJobCount(), 0);
        manager.reset();  // must not hang; the queued records go back to the heap
    }
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}
