#pragma once
// Threads the engine starts (the job workers), the per-thread scratch state
// and the list of registered thread-local slots.

#include "core/containers/LinkedListBase.h"

#include <cstddef>
#include <pthread.h>

class TlsPtrBase;

class Thread {
public:
    typedef int (*EntryFunction)(void* arg);

    static constexpr int kStackSize = 0x100000;       // 1 MiB
    static constexpr int kTempBufferSize = 0x180000;  // 1.5 MiB
    static constexpr int kFastBufferSize = 0x4000;    // 16 KiB
    // Temporary blocks are rounded to keep the next block pointer-aligned.
    static constexpr int kTempBufferGranule = int(alignof(void*));

    // Scratch state of one thread; frees whichever buffer exists.
    struct ThreadLocalData {
        char* mpTempBuffer = nullptr;
        char* mpFastBuffer = nullptr;
        int mTempBufferMarker = 0;
        int mFastBufferMarker = 0;
        bool mbTempBufferLocked = false;

        constexpr ThreadLocalData() = default;
        ~ThreadLocalData();
        ThreadLocalData(const ThreadLocalData&) = delete;
        ThreadLocalData& operator=(const ThreadLocalData&) = delete;
    };

    Thread(EntryFunction entry, void* arg);
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // False when already started or when the thread cannot be made (it may be started again).
    bool Start();
    bool IsRunning() const;

    // Joins every started, not yet joined thread in order; no time limit (timeout unused).
    static bool WaitForThreads(Thread* const* threads, int count, int timeout);
    // Any array with mSize and mpStorage whose elements convert to Thread*.
    template <class ThreadArray>
    static bool WaitForThreads(const ThreadArray& threads, int timeout)
    {
        for (int i = 0; i < threads.mSize; ++i) {
            Thread* thread = threads.mpStorage[i];
            WaitForThreads(&thread, 1, timeout);
        }
        return true;
    }

    static void InitMainThread();
    static void Sleep(int milliseconds);
    static void* LocalAlloc(int size);
    static void LocalFree(void* block);

    // Scratch memory of the calling thread's data (main thread only).
    static char* AllocTempBuffer(int size);
    static int GetTempBufferMarker();
    static void SetTempBufferMarker(int marker);
    static char* GetTempBuffer();
    static int GetTempBufferSize();
    static bool ExistsTempBuffer();
    static char* LockTempBuffer();
    static void ReleaseTempBuffer();
    static bool IsTempBufferLocked();
    static char* AllocFastBuffer(int size);
    static int GetFastBufferMarker();
    static void SetFastBufferMarker(int marker);

    static ThreadLocalData smMainThreadData;
    static LinkedListBase<TlsPtrBase, 0> smTlsPtrList;

private:
    static void* _ThreadEntry(void* thread);

    pthread_t mHandle{};
    bool mbHasHandle = false;
    bool mbJoined = false;
    EntryFunction mpEntry;
    void* mpArg;
    ThreadLocalData mLocalData;
    bool mbRunning = false;  // read and written with acquire/release atomics (Thread.cpp)
};

// The data the scratch functions work on: the main thread's, once bound.
extern Thread::ThreadLocalData* sgCurrentThreadData;

void* TlsAllocate(int size);
void TlsDeallocate(void* block);
