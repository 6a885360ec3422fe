/*
 * Checks that a one-byte MacHeap block raises the byte count by its reported data size and that
 * Free restores it.
 */
#include "core/MacHeap.h"

#include <gtest/gtest.h>

TEST(MacHeapSeed, AllocAndFreeBalanceTheCount)
{
    const int64_t before = MacHeap::GetNumAllocatedBytes();
    void* p = MacHeap::Alloc(1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes() - before, int64_t(MacHeap::DataSize(p)));
    MacHeap::Free(p);
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes(), before);
}
