// The scratch buffers of the thread data bound for the calling thread, and TempBuffer.
#include "core/memory/TempBuffer.h"

#include "core/debug/MemConsole.h"
#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"

#include <cstdint>

// Creates the thread's temporary buffer on first use and keeps it; when the heap allocation fails
// it returns null, and the next call tries again.
static char* MakeTempBuffer(Thread::ThreadLocalData* data)
{
    if (!data->mpTempBuffer)
        data->mpTempBuffer = static_cast<char*>(MacHeap::Alloc(Thread::kTempBufferSize));
    return data->mpTempBuffer;
}

// Bump allocation: the marker advances by `size` rounded up to kTempBufferGranule (a granule of 16
// would turn 20 bytes into 32). The sum is formed in 64 bits, so a large size cannot wrap below
// the limit.
char* Thread::AllocTempBuffer(int size)
{
    Thread::ThreadLocalData* data = sgCurrentThreadData;
    // Refused while locked, because LockTempBuffer has handed out everything from the marker on.
    if (!data || data->mbTempBufferLocked || size < 0 || !MakeTempBuffer(data))
        return nullptr;
    const int64_t granule = kTempBufferGranule;
    const int64_t marker = int64_t(data->mTempBufferMarker) + ((int64_t(size) + granule - 1) / granule) * granule;
    // A request that would pass the end returns null and leaves the marker where it was.
    if (marker > kTempBufferSize)
        return nullptr;
    char* block = data->mpTempBuffer + data->mTempBufferMarker;
    data->mTempBufferMarker = int(marker);
    return block;
}

int Thread::GetTempBufferMarker() { return sgCurrentThreadData ? sgCurrentThreadData->mTempBufferMarker : 0; }

// Setting an earlier marker releases every block taken after it, so scopes must restore markers in
// reverse order. Out-of-range values are logged and ignored.
void Thread::SetTempBufferMarker(int marker)
{
    if (!sgCurrentThreadData)
        return;
    if (marker < 0 || marker > kTempBufferSize) {
        MemConsoleLine("Temp buffer marker %d is out of range", marker);
        return;
    }
    sgCurrentThreadData->mTempBufferMarker = marker;
}

// Returns the free part past the marker without reserving it, so a later AllocTempBuffer can hand
// out the same bytes.
char* Thread::GetTempBuffer()
{
    Thread::ThreadLocalData* data = sgCurrentThreadData;
    if (!data || !MakeTempBuffer(data))
        return nullptr;
    return data->mpTempBuffer + data->mTempBufferMarker;
}

int Thread::GetTempBufferSize()
{
    return sgCurrentThreadData ? kTempBufferSize - sgCurrentThreadData->mTempBufferMarker : 0;
}

bool Thread::ExistsTempBuffer() { return sgCurrentThreadData && sgCurrentThreadData->mpTempBuffer; }

// The marker does not move; only the flag stops AllocTempBuffer until ReleaseTempBuffer.
char* Thread::LockTempBuffer()
{
    Thread::ThreadLocalData* data = sgCurrentThreadData;
    if (!data || !MakeTempBuffer(data))
        return nullptr;
    data->mbTempBufferLocked = true;
    return data->mpTempBuffer + data->mTempBufferMarker;
}

void Thread::ReleaseTempBuffer()
{
    if (sgCurrentThreadData)
        sgCurrentThreadData->mbTempBufferLocked = false;
}

bool Thread::IsTempBufferLocked() { return sgCurrentThreadData && sgCurrentThreadData->mbTempBufferLocked; }

// Unlike the temporary buffer, the marker advances by the exact size, and the lock flag is not
// consulted.
char* Thread::AllocFastBuffer(int size)
{
    Thread::ThreadLocalData* data = sgCurrentThreadData;
    if (!data || size < 0)
        return nullptr;
    if (!data->mpFastBuffer)
        data->mpFastBuffer = static_cast<char*>(MacHeap::Alloc(kFastBufferSize));
    if (!data->mpFastBuffer || int64_t(data->mFastBufferMarker) + size > kFastBufferSize)
        return nullptr;
    char* block = data->mpFastBuffer + data->mFastBufferMarker;
    data->mFastBufferMarker += size;
    return block;
}

int Thread::GetFastBufferMarker() { return sgCurrentThreadData ? sgCurrentThreadData->mFastBufferMarker : 0; }

void Thread::SetFastBufferMarker(int marker)
{
    if (!sgCurrentThreadData)
        return;
    if (marker < 0 || marker > kFastBufferSize) {
        MemConsoleLine("Fast buffer marker %d is out of range", marker);
        return;
    }
    sgCurrentThreadData->mFastBufferMarker = marker;
}

// The marker is read before allocating so the destructor can roll back to it; on failure the heap
// block is marked with -1.
TempBuffer::TempBuffer(int size) : mpBuffer(nullptr), mSize(size), mMarker(Thread::GetTempBufferMarker())
{
    mpBuffer = Thread::AllocTempBuffer(size);
    if (!mpBuffer) {
        mpBuffer = static_cast<char*>(MacHeap::Alloc(size));
        mMarker = -1;
        MemConsoleLine("Temp buffer failed to allocate %d bytes, allocating from heap.", size);
    }
}

// Restoring the marker also releases blocks that inner scopes took after this one.
TempBuffer::~TempBuffer()
{
    if (mMarker >= 0)
        Thread::SetTempBufferMarker(mMarker);
    else
        MacHeap::Free(mpBuffer);
}
