// A scene in a render bucket on the real device: the bucket appends the scene's own render-instance
// manager, whose objects draw their flat colour in the pass asked for.

#include "effects/RenderBucketTestHelpers.h"

#include "scene/Scene.h"

namespace {

typedef ZqRenderPasses P;
using namespace zqtest;

class GLSceneRenderBucketTest : public GLBucketTest {
protected:
    void TearDown() override
    {
        mScene.GetRenderInstManager().Clear();
        GLBucketTest::TearDown();
    }

    Scene mScene;
};

TEST_F(GLSceneRenderBucketTest, ASceneIsAppendedByItsOwnManager)
{
    Queue(mScene.GetRenderInstManager(), P::eRenderPassGlow, "S12", kGrey);
    Queue(mA, P::eRenderPassGlow, "A12", kRed);  // not in the bucket
    ClearTo(kBlue);
    ZqRenderBucket bucket(static_cast<ZqRenderTarget*>(nullptr), false, nullptr);
    bucket.mbClearColor = false;
    bucket << mScene << P::eRenderPassGlow;
    EXPECT_TRUE(bucket.Execute(true));
    EXPECT_EQ(Joined(), "S12@12");
    EXPECT_TRUE(Near(ReadPixel(kWidth / 2, kHeight / 2), P(kGrey)));
    // Executed again without new passes: nothing drawn, false.
    Log().clear();
    EXPECT_FALSE(bucket.Execute(true));
    EXPECT_EQ(Joined(), "");
    EXPECT_EQ(bucket.GetManagerPassCount() + bucket.GetQuadPassCount(), 0);
}

}  // namespace
