#pragma once
// Scratch memory of the renderer's readers and made textures for the life of a scope: a block of
// the calling thread's temporary buffer when it is free and the block fits, else a block of the
// engine heap (for the large images that never fit, without a word). Null when neither can give
// the bytes. Scopes nest and end in reverse order.

#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"

#include <climits>
#include <cstdint>

class ZqScratch {
public:
    explicit ZqScratch(int64_t bytes) : mpBlock(nullptr), mMarker(-1)
    {
        if (bytes <= 0 || bytes > INT_MAX)
            return;
        if (!Thread::IsTempBufferLocked() && Thread::GetTempBufferSize() >= bytes) {
            const int marker = Thread::GetTempBufferMarker();
            mpBlock = Thread::AllocTempBuffer(int(bytes));
            if (mpBlock) {
                mMarker = marker;
                return;
            }
        }
        mpBlock = static_cast<char*>(MacHeap::Alloc(int(bytes)));
    }
    ~ZqScratch()
    {
        if (mMarker >= 0)
            Thread::SetTempBufferMarker(mMarker);
        else
            MacHeap::Free(mpBlock);
    }
    ZqScratch(const ZqScratch&) = delete;
    ZqScratch& operator=(const ZqScratch&) = delete;

    char* Get() const { return mpBlock; }
    uint8_t* Bytes() const { return reinterpret_cast<uint8_t*>(mpBlock); }
    bool IsFromTempBuffer() const { return mMarker >= 0; }

private:
    char* mpBlock;
    int mMarker;  // the temporary buffer's marker before this block, -1 for a heap block
};
