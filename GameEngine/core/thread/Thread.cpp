#include "core/thread/Thread.h"

#include "core/memory/MacHeap.h"
#include "core/thread/TlsPtr.h"

#include <ctime>

Thread::ThreadLocalData Thread::smMainThreadData;
// Before any slot of any unit registers itself.
constinit LinkedListBase<TlsPtrBase, 0> Thread::smTlsPtrList;
Thread::ThreadLocalData* sgCurrentThreadData = nullptr;

Thread::ThreadLocalData::~ThreadLocalData()
{
    MacHeap::Free(mpTempBuffer);
    MacHeap::Free(mpFastBuffer);
    mpTempBuffer = nullptr;
    mpFastBuffer = nullptr;
}

Thread::Thread(EntryFunction entry, void* arg) : mpEntry(entry), mpArg(arg) {}

Thread::~Thread()
{
    // The owner joins first; a thread never joined is let go so it leaves nothing behind.
    if (mbHasHandle && !mbJoined)
        pthread_detach(mHandle);
}

bool Thread::IsRunning() const { return __atomic_load_n(&mbRunning, __ATOMIC_ACQUIRE); }

bool Thread::Start()
{
    if (mbHasHandle)
        return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_attr_setstacksize(&attr, kStackSize);
    // Set before the thread exists: it clears the flag when its entry returns.
    __atomic_store_n(&mbRunning, true, __ATOMIC_RELEASE);
    const int result = pthread_create(&mHandle, &attr, &Thread::_ThreadEntry, this);
    pthread_attr_destroy(&attr);
    if (result != 0) {
        __atomic_store_n(&mbRunning, false, __ATOMIC_RELEASE);
        return false;
    }
    mbHasHandle = true;
    return true;
}

void* Thread::_ThreadEntry(void* arg)
{
    Thread* thread = static_cast<Thread*>(arg);
    // Slot values are per thread: a new thread starts with every slot empty.
    thread->mpEntry(thread->mpArg);
    for (TlsPtrBase* slot : smTlsPtrList)
        slot->DeleteValue();
    __atomic_store_n(&thread->mbRunning, false, __ATOMIC_RELEASE);
    return nullptr;
}

bool Thread::WaitForThreads(Thread* const* threads, int count, int)
{
    for (int i = 0; i < count; ++i) {
        Thread* thread = threads[i];
        // A thread that already ended is joined too, so its resources go back;
        // each handle is joined once.
        if (thread && thread->mbHasHandle && !thread->mbJoined) {
            pthread_join(thread->mHandle, nullptr);
            thread->mbJoined = true;
        }
    }
    return true;
}

void Thread::InitMainThread() { sgCurrentThreadData = &smMainThreadData; }

void Thread::Sleep(int milliseconds)
{
    if (milliseconds < 0)
        milliseconds = 0;
    timespec duration;
    duration.tv_sec = milliseconds / 1000;
    duration.tv_nsec = long(milliseconds % 1000) * 1000000L;
    nanosleep(&duration, nullptr);
}

void* Thread::LocalAlloc(int size) { return MacHeap::Alloc(size); }

void Thread::LocalFree(void* block)
{
    if (block)
        MacHeap::Free(block);
}

void* TlsAllocate(int size) { return Thread::LocalAlloc(size); }

void TlsDeallocate(void* block) { Thread::LocalFree(block); }
