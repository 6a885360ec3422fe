// Render buckets on the real device: render objects and full-screen quads draw flat colours, and
// the pixels read back show what was drawn into which target, in which order, with which clears
// and viewports. Expected pixels and rectangles are worked out by hand from the window size
// (1280 x 1024) and the colours the test objects draw.

#include "render/GLDeviceTestHelpers.h"

#include "effects/ZqEffectBinary.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/instances/ZqRenderBucket.h"
#include "effects/instances/ZqRenderInst.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "render/device/ZqRenderTargetManager.h"
#include "resources/cache/Handle.h"
#include "scene/Scene.h"
#include "scene/render/SceneEffectServices.h"
#include "support/ServiceScope.h"

#include <functional>
#include <string>
#include <vector>

namespace {

typedef ZqRenderPasses P;
using zqtest::Near;
using zqtest::Pixel;

const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};
const uint8_t kYellow[4] = {255, 255, 0, 255};
const uint8_t kGrey[4] = {64, 64, 64, 255};

std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

std::string Joined()
{
    std::string text;
    for (const std::string& word : Log())
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Depth test less or equal, depth writes on, no culling.
ZqRenderStateBlock DepthTested()
{
    ZqRenderStateBlock block;
    block.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 4);
    block.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 1);
    block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    return block;
}

// Draws a quad over the current viewport in one colour per pass, at depth z, logging "name@pass".
std::function<void(float z, const uint8_t* rgba)> gDrawQuad;

class FlatObject : public RenderObjectInterface {
public:
    FlatObject(std::string name, const uint8_t* rgba, float z = 0.5f)
        : RenderObjectInterface(Ptr<Scene>()), mName(std::move(name)), mpColor(rgba), mZ(z)
    {
    }
    void DoRender(ZqRenderPasses::RenderPass pass) override
    {
        Log().push_back(mName + "@" + std::to_string(pass));
        ZqRenderStateBlock block;
        RenderDevice::SetRenderStateBlock(DepthTested());
        gDrawQuad(mZ, mpColor);
    }
    std::string mName;
    const uint8_t* mpColor;
    float mZ;
};

void DrawYellowQuad(const Handle<ZqEffectBinary>&, int pass)
{
    Log().push_back("quad@" + std::to_string(pass));
    ZqRenderStateBlock block;
    block.InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 8);
    block.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    RenderDevice::SetRenderStateBlock(block);
    gDrawQuad(0.5f, kYellow);
}

class GLRenderBucketTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        zqtest::GLDeviceTest::SetUp();
        Log().clear();
        gDrawQuad = [this](float z, const uint8_t* rgba) { DrawQuad(z, rgba); };
    }
    void TearDown() override
    {
        gDrawQuad = nullptr;
        for (ZqRenderInstManager* manager : {&mA, &mB, &mScene.GetRenderInstManager()})
            manager->Clear();
        mObjects.clear();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0);
        ZqRenderTargetManager::FreeAllRenderTargets();
        RenderDevice::m16By9RenderingEnabled = false;
        zqtest::GLDeviceTest::TearDown();
    }

    // One self-drawing object queued into a pass of a manager, sorted.
    void Queue(ZqRenderInstManager& manager, P::RenderPass pass, const char* name, const uint8_t* rgba, float z = 0.5f)
    {
        mObjects.push_back(std::make_unique<FlatObject>(name, rgba, z));
        ZqRenderInst* instance = ZqRenderInstManager::smRenderHeap.NewNoDestruct<ZqRenderInst>();
        instance->mpRenderObject = mObjects.back().get();
        manager.AddRenderInst(pass, instance);
        manager.SortPass(pass);
    }

    // Makes another target current so that the next bucket binds (and clears) its own.
    static void Unbind() { RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0); }

    // The scene's answers, with the full-screen quads drawn yellow.
    class YellowQuads : public SceneEffectServices {
    public:
        void DrawFullScreenEffect(const Handle<ZqEffectBinary>& effect, int pass) override
        {
            DrawYellowQuad(effect, pass);
        }
    };
    YellowQuads mQuads;
    zqtest::ServiceScope<EffectSceneServices> mQuadsScope{&mQuads};
    ZqRenderInstManager mA;
    ZqRenderInstManager mB;
    Scene mScene;
    std::vector<std::unique_ptr<FlatObject>> mObjects;
};

TEST_F(GLRenderBucketTest, PassesDrawInOrderManagersBeforeQuads)
{
    Queue(mA, P::eRenderPassPreZ, "A0", kRed);
    Queue(mA, P::eRenderPassMain, "A1", kGreen);
    Queue(mA, P::eRenderPassMainAlpha, "A8", kGrey);  // not asked for
    Queue(mB, P::eRenderPassMainAlpha, "B8", kBlue);
    Queue(mScene.GetRenderInstManager(), P::eRenderPassGlow, "S12", kGrey);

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
        {"a scene is appended by its own manager", [&](ZqRenderBucket& b) { b << mScene << P::eRenderPassGlow; },
         "S12@12", kGrey},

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
