// The vertex-sample operations the mesh's vertex animation mixes with: Copy, Accumulate and
// BlendAccumulate (ranges, sharing, copy-on-write), across the heap and scratch allocators.
// Expected vertices are worked by hand from the operations' definitions (small halves and whole
// numbers, exact in float).

#include <gtest/gtest.h>

#include "core/memory/MacHeap.h"
#include "core/thread/Thread.h"
#include "render_resources/ZqVertexBufferSample.h"
#include "support/ScratchBufferTest.h"

#include <cstdint>
#include <vector>

namespace {

typedef ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> HeapSample;
typedef ZqVertexBufferSample<ZqPositionSampleData, ZqFastTempAllocator> ScratchSample;

// A sample whose vertex i is (v, v, v) for the i-th value.
template <class S>
void Fill(S& sample, const std::vector<float>& values)
{
    sample.SetNumVerts(int(values.size()));
    float* data = sample.GetWritableData();
    for (size_t i = 0; i < values.size(); ++i)
        data[i * 3] = data[i * 3 + 1] = data[i * 3 + 2] = values[i];
}

template <class S>
std::vector<float> Xs(S& sample)
{
    std::vector<float> xs;
    const float* data = sample.GetData();
    for (int i = 0; i < sample.GetNumVerts(); ++i) {
        EXPECT_EQ(data[i * 3 + 1], data[i * 3]) << "vertex " << i;
        EXPECT_EQ(data[i * 3 + 2], data[i * 3]) << "vertex " << i;
        xs.push_back(data[i * 3]);
    }
    return xs;
}

class VertexSample : public zqtest::ScratchBufferTest {};

TEST_F(VertexSample, AccumulateAndBlendStayInsideTheTarget)
{
    struct Case {
        const char* name;
        bool blend;
        float weight;
        int start;
        std::vector<float> expected;
    };
    // Target (0, 1, 2, 3), other (10, 20).
    const Case cases[] = {
        {"add from 0", false, 0, 0, {10, 21, 2, 3}},
        {"add from 1", false, 0, 1, {0, 11, 22, 3}},
        {"add past the end", false, 0, 3, {0, 1, 2, 13}},
        {"add from -1", false, 0, -1, {20, 1, 2, 3}},
        {"add wholly outside", false, 0, 4, {0, 1, 2, 3}},
        {"blend half from 1", true, 0.5f, 1, {0, 5.5f, 11, 3}},
        {"blend half past the end", true, 0.5f, 3, {0, 1, 2, 6.5f}},
        {"blend half from -1", true, 0.5f, -1, {10, 1, 2, 3}},
        {"blend nothing", true, 0.0f, 0, {0, 1, 2, 3}},
        {"blend whole into data", true, 1.0f, 0, {10, 20, 2, 3}},
        {"blend beyond whole", true, 2.0f, 0, {20, 39, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchSample target;
        Fill(target, {0, 1, 2, 3});
        HeapSample other;
        Fill(other, {10, 20});
        if (c.blend)
            target.BlendAccumulate(other, c.weight, c.start);
        else
            target.Accumulate(other, c.start);
        EXPECT_EQ(Xs(target), c.expected);
        EXPECT_EQ(Xs(other), (std::vector<float>{10, 20}));
        EXPECT_FALSE(target.SharesDataWith(other));
    }
}

TEST_F(VertexSample, CopyTakesCountAndBytesIntoOwnData)
{
    HeapSample rest;
    Fill(rest, {1, 2, 3});
    const int fast = Thread::GetFastBufferMarker();
    ScratchSample copy;
    Fill(copy, {9});
    copy.Copy(rest);
    EXPECT_GT(Thread::GetFastBufferMarker(), fast);  // scratch data, not the heap
    EXPECT_EQ(Xs(copy), (std::vector<float>{1, 2, 3}));
    EXPECT_FALSE(copy.SharesDataWith(rest));
    copy.GetWritableData()[0] = 7;
    EXPECT_EQ(Xs(rest), (std::vector<float>{1, 2, 3}));

    HeapSample empty;
    copy.Copy(empty);
    EXPECT_EQ(copy.GetNumVerts(), 0);
}

TEST_F(VertexSample, EmptySampleSharesAWholeBlendUntilWritten)
{
    struct Case {
        float weight;
        int start;
        bool shares;
    };
    for (const Case c :
         {Case{1.0f, 0, true}, Case{0.9999995f, 0, true}, Case{0.999999f, 0, false}, Case{1.0f, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.weight << " from " << c.start);
        HeapSample other;
        Fill(other, {4, 5});
        ScratchSample empty;
        empty.BlendAccumulate(other, c.weight, c.start);
        EXPECT_EQ(empty.SharesDataWith(other), c.shares);
        // Without sharing, a blend from vertex 0 first grows the empty sample to the other's
        // count (then blends into zeros); from vertex 1 nothing lands inside it.
        EXPECT_EQ(empty.GetNumVerts(), c.start == 0 ? 2 : 0);
        if (c.shares) {
            // Copy on write: the other keeps its vertices.
            float* first = empty.GetWritableData();
            first[0] = first[1] = first[2] = 8;
            EXPECT_FALSE(empty.SharesDataWith(other));
            EXPECT_EQ(Xs(other), (std::vector<float>{4, 5}));
            EXPECT_EQ(Xs(empty), (std::vector<float>{8, 5}));
        }
    }

    // Heap data shared into a scratch sample goes back to the heap whichever lets go last.
    ScratchSample holder;
    {
        HeapSample owner;
        Fill(owner, {1});
        holder.BlendAccumulate(owner, 1.0f, 0);
    }
    EXPECT_EQ(Xs(holder), (std::vector<float>{1}));
}

TEST_F(VertexSample, ScratchFallsBackToTheHeapAndStaysAligned)
{
    // An odd fast-buffer marker: the data still starts aligned.
    Thread::AllocFastBuffer(3);
    ScratchSample small;
    Fill(small, {1, 2});
    EXPECT_EQ(reinterpret_cast<uintptr_t>(small.GetData()) % alignof(void*), 0u);

    // Both scratch buffers unavailable: the engine heap serves, and gets its bytes back.
    Thread::AllocFastBuffer(Thread::kFastBufferSize - Thread::GetFastBufferMarker());
    Thread::LockTempBuffer();
    const int64_t before = MacHeap::GetNumAllocatedBytes64();
    {
        ScratchSample big;
        Fill(big, std::vector<float>(2000, 0.5f));
        EXPECT_GT(MacHeap::GetNumAllocatedBytes64(), before);
        EXPECT_EQ(big.GetNumVerts(), 2000);
        EXPECT_EQ(big.GetData()[5999], 0.5f);
    }
    Thread::ReleaseTempBuffer();
    EXPECT_EQ(MacHeap::GetNumAllocatedBytes64(), before);
}

}  // namespace
