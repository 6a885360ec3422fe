// The render-instance record: defaults, its draw and stream lists (newest first, 32-bit ranges),
// the variance it collects and the parameter sets it makes in the per-frame heap.

#include <gtest/gtest.h>

#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"

#include <cstdint>

namespace {

class RenderInstTest : public ::testing::Test {
protected:
    // Builds the shared default and empty state blocks once before any test compares against them.
    static void SetUpTestSuite() { ZqRenderStateBlock::Initialize(); }
    // Every test allocates in the per-frame heap, so it is rewound after each one.
    void TearDown() override { ZqRenderInstManager::smRenderHeap.FreeAll(); }
};

// A set of the after-effect kind whose variance the test chooses.
class VarianceSet : public ZqEffectAEScreenSpaceInterface {
public:
    // Commit does nothing, so the variance is exactly what the test writes.
    void Commit() override {}
};

TEST_F(RenderInstTest, StartsEmptyWithTheDefaultStates)
{
    // NoDestruct allocation runs the constructor, so the fields below show the constructor's
    // defaults.
    ZqRenderInst* instance = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(instance) % alignof(ZqRenderInst), 0u);
    EXPECT_EQ(instance->mRenderState, ZqRenderStateBlock::kDefault);
    EXPECT_NE(ZqRenderStateBlock::kDefault, ZqRenderStateBlock::kEmpty);
    EXPECT_EQ(instance->mpRenderObject, nullptr);
    EXPECT_EQ(instance->mpEffect, nullptr);
    for (ZqEffectParameterInterface* set : instance->mpParameters)
        EXPECT_EQ(set, nullptr);
    EXPECT_EQ(instance->mSortDepth, 0.0f);
    EXPECT_EQ(instance->mpDrawPrimitives, nullptr);
    EXPECT_EQ(instance->mpStreams, nullptr);
    EXPECT_EQ(instance->mpIndexBuffer, nullptr);
    EXPECT_EQ(instance->mMinVertIndex, 0u);
    // The default vertex range ends at 0xFFFF, the largest 16-bit index.
    EXPECT_EQ(instance->mMaxVertIndex, 0xFFFFu);
    // With every slot empty there is no variance to collect.
    EXPECT_EQ(instance->CommitParameters(), 0u);
}

TEST_F(RenderInstTest, RecordsNewestFirstWithThirtyTwoBitRanges)
{
    ZqRenderInst instance;
    // Fake addresses serve only as distinct values to check the order of the stream list.
    ZqVertexBuffer* const a = reinterpret_cast<ZqVertexBuffer*>(uintptr_t(0x1000));
    ZqVertexBuffer* const b = reinterpret_cast<ZqVertexBuffer*>(uintptr_t(0x2000));
    ASSERT_TRUE(instance.AddStream(a));
    ASSERT_TRUE(instance.AddStream(b));
    ASSERT_NE(instance.mpStreams, nullptr);
    // AddStream prepends, so b, added last, is first and a follows.
    EXPECT_EQ(instance.mpStreams->mpBuffer, b);
    ASSERT_NE(instance.mpStreams->mpNext, nullptr);
    EXPECT_EQ(instance.mpStreams->mpNext->mpBuffer, a);
    EXPECT_EQ(instance.mpStreams->mpNext->mpNext, nullptr);

    // A draw past 65535 indices (a 32-bit index buffer) keeps every bit; negatives read as 0.
    ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveTriangles, 0, 3));
    ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveTriangleStrip, 70000, 100000));
    ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveLines, -5, -1));
    const ZqRenderInst::DrawCall* draw = instance.mpDrawPrimitives;
    struct Expected {
        ZqPrimitiveMode mode;
        uint32_t start, count;
    };
    // The expected order is the reverse of the calls: lines, then the strip, then the triangles;
    // the lines draw asked for -5 and -1 but reads back 0 and 0.
    for (const Expected& e : {Expected{ePrimitiveLines, 0, 0}, Expected{ePrimitiveTriangleStrip, 70000, 100000},
                              Expected{ePrimitiveTriangles, 0, 3}}) {
        ASSERT_NE(draw, nullptr);
        EXPECT_EQ(draw->mMode, e.mode);
        EXPECT_EQ(draw->mStart, e.start);
        EXPECT_EQ(draw->mCount, e.count);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(draw) % alignof(ZqRenderInst::DrawCall), 0u);
        draw = draw->mpNext;
    }
    EXPECT_EQ(draw, nullptr);

    // Both ends exceed 65535 and are kept whole, as a 32-bit index buffer needs.
    instance.SetIndexRange(65536, 200000);
    EXPECT_EQ(instance.mMinVertIndex, 65536u);
    EXPECT_EQ(instance.mMaxVertIndex, 200000u);
    ZqIndexBuffer* const indices = reinterpret_cast<ZqIndexBuffer*>(uintptr_t(0x3000));
    instance.SetIndexStream(indices);
    EXPECT_EQ(instance.mpIndexBuffer, indices);
}

TEST_F(RenderInstTest, CommitParametersCollectsTheVarianceOfEverySetPresent)
{
    ZqRenderInst instance;
    ZqEffectMatricesInterface* matrices = instance.CreateParameterInterface<ZqEffectMatricesInterface>();
    ZqEffectLightsInterface* lights = instance.CreateParameterInterface<ZqEffectLightsInterface>();
    // VarianceSet is placed in the slot passed explicitly rather than one chosen from its type.
    VarianceSet* screen = instance.CreateParameterInterface<VarianceSet>(eEffectInterfaceAEScreenSpace);
    ASSERT_TRUE(matrices && lights && screen);
    // Each set lands in the slot of its kind, aligned for its type, in the per-frame heap (which
    // destroys it when rewound).
    EXPECT_EQ(instance.mpParameters[eEffectInterfaceMatrices], matrices);
    EXPECT_EQ(instance.mpParameters[eEffectInterfaceLights], lights);
    EXPECT_EQ(instance.mpParameters[eEffectInterfaceAEScreenSpace], screen);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(matrices) % alignof(ZqEffectMatricesInterface), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(lights) % alignof(ZqEffectLightsInterface), 0u);
    // At least three objects, one per set created, are registered with the heap; other allocations
    // may add more.
    EXPECT_GE(ZqRenderInstManager::smRenderHeap.GetObjectCount(), 3);

    matrices->mVariance = 0x1;
    lights->mVariance = 0x20000;
    screen->mVariance = 0x80000;
    // The variances are ORed: 0x1 | 0x20000 | 0x80000 is 0xA0001.
    EXPECT_EQ(instance.CommitParameters(), 0x1u | 0x20000u | 0x80000u);
    // A slot left empty adds nothing; the render states add nothing either.
    instance.mpParameters[eEffectInterfaceLights] = nullptr;
    instance.mRenderState.SetBlendMode(kBlendAlphaAlphaTest, true);
    // With lights removed the result is 0x80001, and the blend change does not add any bit.
    EXPECT_EQ(instance.CommitParameters(), 0x1u | 0x80000u);
}

TEST_F(RenderInstTest, TheHeapHasPagesOf128KiB)
{
    // 128 * 1024 is 131072 bytes per default page.
    EXPECT_EQ(ZqRenderInstManager::smRenderHeap.GetDefaultPageSize(), 128 * 1024);
}

}  // namespace
