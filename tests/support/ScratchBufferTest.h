#pragma once
// A test whose code takes memory from the thread's scratch buffers and the engine heap: both
// scratch buffers made before the heap is counted, their markers put back after each test, and
// every heap byte returned by then.

#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace zqtest {

class ScratchBufferTest : public testing::Test {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        // Both scratch buffers are made on first use: make them before counting the heap.
        Thread::GetTempBuffer();
        Thread::AllocFastBuffer(0);
        mFast = Thread::GetFastBufferMarker();
        mTemp = Thread::GetTempBufferMarker();
        mHeap = MacHeap::GetNumAllocatedBytes64();
    }
    void TearDown() override
    {
        Thread::SetFastBufferMarker(mFast);
        Thread::SetTempBufferMarker(mTemp);
        // Every array went back to the heap with its last user.
        EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), mHeap);
    }
    int mFast = 0, mTemp = 0;
    int64_t mHeap = 0;
};

}  // namespace zqtest
