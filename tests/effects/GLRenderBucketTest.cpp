// Render buckets on the real device: render objects and full-screen quads draw flat colours, and
// the pixels read back show what was drawn into which target, in which order, with which clears
// and viewports. Expected pixels and rectangles are worked out by hand from the window size
// (1280 x 1024) and the colours the test objects draw.

#include "RenderBucketTestHelpers.h"

#include "render/device/ZqRenderTargetManager.h"

#include <functional>

namespace {

typedef ZqRenderPasses P;
using namespace zqtest;

class GLRenderBucketTest : public GLBucketTest {};

TEST_F(GLRenderBucketTest, PassesDrawInOrderManagersBeforeQuads)
{
    Queue(mA, P::eRenderPassPreZ, "A0", kRed);
    Queue(mA, P::eRenderPassMain, "A1", kGreen);
    Queue(mA, P::eRenderPassMainAlpha, "A8", kGrey);  // not asked for
    Queue(mB, P::eRenderPassMainAlpha, "B8", kBlue);

    struct Row {
        const char* what;
        std::function<void(ZqRenderBucket&)> fill;
        const char* log;
        const uint8_t* pixel;  // last drawn over the whole target
    };
    const Row rows[] = {
        {"a render pass before any manager changes nothing; each manager its own passes",
         [&](ZqRenderBucket& b) {
             b << P::eRenderPassMain << mA << P::eRenderPassPreZ << P::eRenderPassMain << mB << P::eRenderPassMainAlpha;
         },
         "A0@0 A1@1 B8@8", kBlue},
        {"the later manager overwrites the earlier",
         [&](ZqRenderBucket& b) { b << mB << P::eRenderPassMainAlpha << mA << P::eRenderPassMain; }, "B8@8 A1@1",
         kGreen},
        {"quads follow every manager pass, whatever the order of adding",
         [&](ZqRenderBucket& b) {
             b.AddFullScreenQuad(Handle<ZqEffectBinary>(), -1);
             b << mA << P::eRenderPassMain;
             b.AddFullScreenQuad(Handle<ZqEffectBinary>(), 2);
             b << mB << P::eRenderPassMainAlpha;
         },
         "A1@1 B8@8 quad@-1 quad@2", kYellow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Log().clear();
        ClearTo(kGrey);
        ZqRenderBucket bucket(static_cast<ZqRenderTarget*>(nullptr), false, nullptr);
        bucket.mbClearColor = false;
        row.fill(bucket);
        EXPECT_TRUE(bucket.Execute(true));
        EXPECT_EQ(Joined(), row.log);
        EXPECT_TRUE(Near(ReadPixel(kWidth / 2, kHeight / 2), P(row.pixel)));
        // Executed again without new passes: nothing drawn, false.
        Log().clear();
        EXPECT_FALSE(bucket.Execute(true));
        EXPECT_EQ(Joined(), "");
        EXPECT_EQ(bucket.GetManagerPassCount() + bucket.GetQuadPassCount(), 0);
    }
}

TEST_F(GLRenderBucketTest, TargetsDepthBuffersAndClears)
{
    ZqRenderTarget* target = ZqRenderTargetManager::GetRenderTarget(64, 32, false, false, false);
    ASSERT_NE(target, nullptr);
    ZqZBuffer* depth = ZqRenderTargetManager::CreateZBuffer(64, 32, false);
    ASSERT_NE(depth, nullptr);

    // A null target is the back buffer, and a depth buffer given with it is never bound.
    {
        ZqRenderBucket bucket(static_cast<ZqRenderTarget*>(nullptr), depth, nullptr);
        EXPECT_TRUE(bucket.mbDefaultRenderTarget);
        EXPECT_EQ(bucket.mpRenderTarget, ZqRenderTargetManager::GetDefaultRenderTarget());
        Queue(mA, P::eRenderPassMain, "A", kRed);
        bucket << mA << P::eRenderPassMain;
        Unbind();
        EXPECT_TRUE(bucket.Execute(false));
        EXPECT_NE(RenderDevice::smpZBuffer, depth);
        EXPECT_TRUE(Near(ReadPixel(10, 10), P(kRed)));
    }

    // An off-screen target with its own depth buffer: bound, cleared, drawn into.
    {
        mA.Clear();
        Queue(mA, P::eRenderPassMain, "B", kGreen);
        ZqRenderBucket bucket(target, depth, nullptr);
        bucket << mA << P::eRenderPassMain;
        Unbind();
        EXPECT_TRUE(bucket.Execute(true));
        EXPECT_EQ(RenderDevice::smpRenderTarget, target);
        EXPECT_EQ(RenderDevice::smpZBuffer, depth);
        EXPECT_TRUE(Near(ReadPixel(63, 31), P(kGreen)));
    }

    // Depth: the target's shared depth buffer is first filled near (0.1); a far quad (0.9, depth
    // test less or equal) shows only when the bucket cleared depth. A bucket that detaches the
    // device's depth buffer never clears it, whatever mbClearZ says.
    struct Row {
        bool detach;
        bool clearZ;
        const uint8_t* pixel;
    };
    for (const Row& row : {Row{false, true, kBlue}, Row{true, true, kGrey}, Row{false, false, kGrey}}) {
        SCOPED_TRACE(testing::Message() << "detach " << row.detach << ", clear depth " << row.clearZ);
        Unbind();
        RenderDevice::SetCurrentRenderTarget(target, true, false, Color(), 0);
        RenderDevice::ClearZBuffer();
        RenderDevice::SetRenderStateBlock(DepthTested());
        DrawQuad(0.1f, kGrey);
        mA.Clear();
        Queue(mA, P::eRenderPassMain, "far", kBlue, 0.9f);
        ZqRenderBucket bucket(target, row.detach, nullptr);
        bucket.mbClearColor = false;
        bucket.mbClearZ = row.clearZ;
        bucket << mA << P::eRenderPassMain;
        Unbind();
        ASSERT_TRUE(bucket.Execute(true));
        EXPECT_TRUE(Near(ReadPixel(20, 20), P(row.pixel)));
    }

    // Clear colours: the device's by default, the bucket's own after SetClearColor. An empty
    // manager pass binds the target and draws nothing.
    RenderDevice::mClearColor = Color(0.0f, 1.0f, 0.0f, 1.0f);
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own clear colour" : "device clear colour");
        mA.Clear();
        ZqRenderBucket bucket(target, false, nullptr);
        if (own)
            bucket.SetClearColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
        bucket << mA << P::eRenderPassMain;
        Unbind();
        ASSERT_TRUE(bucket.Execute(true));
        EXPECT_TRUE(Near(ReadPixel(5, 5), P(own ? kRed : kGreen)));
    }
    delete depth;
}

TEST_F(GLRenderBucketTest, GivenAndLetterBoxedViewports)
{
    // A given viewport: the quad covers exactly its rectangle and the device's viewport comes
    // back afterwards.
    Queue(mA, P::eRenderPassMain, "A", kRed);
    ZqRenderViewport given(200, 100, 300, 400, 0.0f, 1.0f);
    ZqRenderBucket bucket(static_cast<ZqRenderTarget*>(nullptr), false, &given);
    bucket.SetClearColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
    bucket << mA << P::eRenderPassMain;
    Unbind();
    const ZqRenderViewport before = RenderDevice::mViewport;
    ASSERT_TRUE(bucket.Execute(true));
    EXPECT_EQ(RenderDevice::mViewport, before);
    EXPECT_TRUE(Near(ReadPixel(300, 400), P(kRed)));
    EXPECT_TRUE(Near(ReadPixel(499, 499), P(kRed)));
    EXPECT_TRUE(Near(ReadPixel(299, 400), P(kBlue)));
    EXPECT_TRUE(Near(ReadPixel(500, 450), P(kBlue)));
    EXPECT_TRUE(Near(ReadPixel(400, 500), P(kBlue)));

    // No viewport with a forced 16:9 picture on the 1280 x 1024 window: 1280 x 720 from row 152
    // (1280 / (16 / 9) = 720, (1024 - 720) / 2 = 152).
    RenderDevice::sbForceAspectRatio = true;
    RenderDevice::m16By9RenderingEnabled = true;
    RenderDevice::SetGameContentAspectRatio(16.0f / 9.0f);
    ClearTo(kGrey);
    ZqRenderBucket boxed(static_cast<ZqRenderTarget*>(nullptr), false, nullptr);
    boxed.mbClearColor = false;
    boxed << mA << P::eRenderPassMain;
    Unbind();
    ASSERT_TRUE(boxed.Execute(true));
    EXPECT_TRUE(Near(ReadPixel(0, 152), P(kRed)));
    EXPECT_TRUE(Near(ReadPixel(1279, 871), P(kRed)));
    EXPECT_TRUE(Near(ReadPixel(640, 151), P(kGrey)));
    EXPECT_TRUE(Near(ReadPixel(640, 872), P(kGrey)));
}

}  // namespace
