// The store behind vertex samples: resizing, the arithmetic growing its target from vertex 0,
// ScaledAccumulate's share shortcut with copy on write, Swap, counted sharing, and normals'
// Finalize. Expected values are small halves and whole numbers, exact in float.

#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"
#include "render_resources/ZqVertexBufferSample.h"
#include "support/ScratchBufferTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zqtest {
namespace {

typedef ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> Positions;
typedef ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator> Normals;
typedef ZqVertexBufferSample<ZqPositionSampleData, ZqFastTempAllocator> ScratchPositions;

template <class S>
S Make(const std::vector<float>& floats)
{
    S sample;
    sample.SetNumVerts(int(floats.size() / 3));
    sample.SetData(floats.data(), int(floats.size() * sizeof(float)));
    return sample;
}

template <class S>
std::vector<float> Floats(S& sample)
{
    const float* data = sample.GetData();
    return std::vector<float>(data, data + 3 * sample.GetNumVerts());
}

class VertexSampleStore : public zqtest::ScratchBufferTest {};

TEST_F(VertexSampleStore, SetNumVertsKeepsTheFirstVerticesAndZeroFillsNewOnes)
{
    struct Case {
        int count;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {3, {1, 2, 3, 4, 5, 6, 0, 0, 0}},
        {1, {1, 2, 3}},
        {0, {}},
        {2, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        Positions sample = Make<Positions>({1, 2, 3, 4, 5, 6});
        Positions shared = sample;
        sample.SetNumVerts(c.count);
        EXPECT_EQ(Floats(sample), c.expected);
        // The writer gets a store of its own; the other sample keeps the old one.
        EXPECT_FALSE(sample.SharesDataWith(shared));
        EXPECT_EQ(Floats(shared), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    }
    // A store of its own keeps its array when the count does not change.
    Positions sample = Make<Positions>({1, 2, 3});
    const void* array = sample.GetStore()->mVertexData;
    sample.SetNumVerts(1);
    EXPECT_EQ(sample.GetStore()->mVertexData, array);
}

TEST_F(VertexSampleStore, ArithmeticFromVertexZeroGrowsTheTarget)
{
    struct Case {
        const char* name;
        int op;  // 0 Accumulate, 1 ScaledAccumulate by 0.5, 2 BlendAccumulate by 0.5
        int start;
        std::vector<float> expected;
    };
    // Target (1, 1, 1); source (2, 4, 6), (8, 10, 12).
    const Case cases[] = {
        {"add", 0, 0, {3, 5, 7, 8, 10, 12}},
        {"scaled", 1, 0, {2, 3, 4, 4, 5, 6}},
        {"blend", 2, 0, {1.5f, 2.5f, 3.5f, 4, 5, 6}},
        {"add from 1 is cut", 0, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Positions target = Make<Positions>({1, 1, 1});
        Positions source = Make<Positions>({2, 4, 6, 8, 10, 12});
        if (c.op == 0)
            target.Accumulate(source, c.start);
        else if (c.op == 1)
            target.ScaledAccumulate(source, 0.5f, c.start);
        else
            target.BlendAccumulate(source, 0.5f, c.start);
        EXPECT_EQ(Floats(target), c.expected);
        EXPECT_EQ(Floats(source), (std::vector<float>{2, 4, 6, 8, 10, 12}));
    }
}

// An empty sample takes a whole source by sharing its store; writing to either afterwards leaves
// the other as it was. Shared stores count their samples, whatever the samples' allocators.
TEST_F(VertexSampleStore, ScaledAccumulateSharesAWholeSourceThenCopiesOnWrite)
{
    Positions source = Make<Positions>({2, 4, 6});
    ScratchPositions sum;
    sum.ScaledAccumulate(source, 1.0f, 0);
    ASSERT_TRUE(sum.SharesDataWith(source));
    EXPECT_EQ(source.GetStore()->mReferenceCount, 2);
    sum.GetWritableData()[0] = 9;
    EXPECT_FALSE(sum.SharesDataWith(source));
    EXPECT_EQ(source.GetStore()->mReferenceCount, 1);
    EXPECT_EQ(Floats(sum), (std::vector<float>{9, 4, 6}));
    EXPECT_EQ(Floats(source), (std::vector<float>{2, 4, 6}));

    // Below the whole weight an empty sample sums into a store of its own.
    ScratchPositions half;
    half.ScaledAccumulate(source, 0.5f, 0);
    EXPECT_FALSE(half.SharesDataWith(source));
    EXPECT_EQ(Floats(half), (std::vector<float>{1, 2, 3}));
}

TEST_F(VertexSampleStore, SwapAndCopyExchangeAndDuplicateStores)
{
    Positions a = Make<Positions>({1, 1, 1});
    Positions b = Make<Positions>({2, 2, 2, 3, 3, 3});
    const ZqVertexSampleDataBase* storeA = a.GetStore();
    a.Swap(b);
    EXPECT_EQ(b.GetStore(), storeA);
    EXPECT_EQ(Floats(a), (std::vector<float>{2, 2, 2, 3, 3, 3}));
    EXPECT_EQ(a.GetStore()->mReferenceCount, 1);
    EXPECT_EQ(b.GetStore()->mReferenceCount, 1);

    // A store copied into another allocator's array: reference count 0, the same vertices.
    ZqVertexSampleDataBase* copy = a.GetStore()->Copy(&ZqFastTempAllocator::Instance);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mReferenceCount, 0);
    EXPECT_EQ(copy->mAllocator, &ZqFastTempAllocator::Instance);
    EXPECT_EQ(copy->mNumVerts, 2);
    EXPECT_EQ(static_cast<const float*>(copy->GetData(1))[0], 3.0f);
    copy->ModifyRefCount(1);
    copy->ModifyRefCount(-1);  // back to its pool
}

TEST_F(VertexSampleStore, FinalizeScalesNormalsToUnitLengthAndLeavesZeroAlone)
{
    Normals normals = Make<Normals>({3, 0, 4, 0, 0, 0, 0, -2, 0});
    normals.Finalize();
    EXPECT_EQ(Floats(normals), (std::vector<float>{0.6f, 0, 0.8f, 0, 0, 0, 0, -1, 0}));
}

}  // namespace
}  // namespace zqtest
