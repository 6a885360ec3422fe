/*
 * Tests the Heap wrapper over a single fixed memory region. The fixture hands each test a freshly
 * initialised heap on its own buffer. The tests check the used-byte count, the Realloc conventions
 * (null allocates, zero frees, failed growth keeps the old block), the region bounds, and a region
 * too small to host a pool.
 */
#include "core/memory/Heap.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kRegionBytes = 0x500000;  // the script heap's size

struct HeapFixture : ::testing::Test {
    void SetUp() override
    {
        // The buffer is made of uint64_t so the region starts 8-byte aligned; 0x500000 divides by
        // 8, so the array covers exactly kRegionBytes.
        mpRegion.reset(new uint64_t[kRegionBytes / 8]);
        mpStart = reinterpret_cast<char*>(mpRegion.get());
        // The heap type -1 passed here is what GetHeapType must report back.
        ASSERT_TRUE(mHeap.Initialize(-1, mpStart, mpStart + kRegionBytes));
    }
    std::unique_ptr<uint64_t[]> mpRegion;
    char* mpStart = nullptr;
    Heap mHeap;
};

}  // namespace

TEST_F(HeapFixture, UsedCountsOverheadAndEveryLiveBlock)
{
    EXPECT_EQ(mHeap.GetHeapType(), -1);
    EXPECT_EQ(mHeap.GetSize(), uint32_t(kRegionBytes));
    EXPECT_EQ(mHeap.GetUsed(), tlsf_overhead());
    EXPECT_FLOAT_EQ(mHeap.GetPercentUsed(), float(tlsf_overhead()) / float(kRegionBytes));

    // Each live block is charged its usable size plus one block header, on top of the fixed pool
    // overhead.
    const uint32_t perBlock = uint32_t(tlsf_block_header_size());
    void* a = mHeap.Realloc(nullptr, 100);  // a null block allocates
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(mHeap.GetUsed(), tlsf_overhead() + tlsf_block_size(a) + perBlock);
    void* b = mHeap.Realloc(nullptr, 5000);
    void* c = mHeap.Realloc(b, 9000);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(mHeap.GetUsed(), tlsf_overhead() + tlsf_block_size(a) + tlsf_block_size(c) + 2 * perBlock);

    // A failed growth keeps the old block counted.
    const uint32_t beforeFail = mHeap.GetUsed();
    // Asking for the whole region cannot succeed, because the pool overhead and the live blocks
    // already occupy part of it.
    EXPECT_EQ(mHeap.Realloc(c, kRegionBytes), nullptr);
    EXPECT_EQ(mHeap.GetUsed(), beforeFail);
    EXPECT_EQ(mHeap.Realloc(c, -1), nullptr);
    EXPECT_EQ(mHeap.GetUsed(), beforeFail);

    const uint32_t cCharge = uint32_t(tlsf_block_size(c)) + perBlock;
    EXPECT_EQ(mHeap.Realloc(c, 0), nullptr);  // frees
    EXPECT_EQ(mHeap.GetUsed(), beforeFail - cCharge);
    mHeap.Free(a);
    mHeap.Free(nullptr);
    EXPECT_EQ(mHeap.GetUsed(), tlsf_overhead());
}

TEST_F(HeapFixture, InHeapCoversTheRegionOnly)
{
    EXPECT_TRUE(mHeap.InHeap(mpStart));
    EXPECT_TRUE(mHeap.InHeap(mpStart + kRegionBytes - 1));
    EXPECT_FALSE(mHeap.InHeap(mpStart + kRegionBytes));
    EXPECT_FALSE(mHeap.InHeap(mpStart - 1));
    void* p = mHeap.Realloc(nullptr, 64);
    EXPECT_TRUE(mHeap.InHeap(p));
    mHeap.Free(p);
}

TEST(Heap, RegionTooSmallGivesNoBlocks)
{
    uint64_t small[16];
    char* start = reinterpret_cast<char*>(small);
    Heap heap;
    // Initialize reports the size rejection on stdout, so it is captured to check the message.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(heap.Initialize(-2, start, start + sizeof(small)));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Pool size must be between"), std::string::npos);
    EXPECT_EQ(heap.Realloc(nullptr, 8), nullptr);
    // A heap that never initialised reports zero use and refuses every allocation.
    EXPECT_EQ(heap.GetPercentUsed(), 0.0f);
    testing::internal::CaptureStderr();
    // The end lies before the start here; whatever is printed to stderr is captured only to keep
    // the output quiet.
    EXPECT_FALSE(heap.Initialize(-2, start + 8, start));
    testing::internal::GetCapturedStderr();
}
