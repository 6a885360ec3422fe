// The after-effect buffers on the device started on the test window (1280 x 1024) with real pooled
// targets: sizes, which target is drawn and which read while a buffer ping-pongs, the scene
// buffer's substitutes, texel steps, and which targets go back to the pool when. Sizes are typed
// from the blur rule (512 when a quarter of the larger side is above 256, 128 when it is 128 or
// less, else 256) by hand.

#include "render/GLDeviceTestHelpers.h"

#include "effects/EffectServices.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/RenderServices.h"
#include "render/device/ZqRenderTargetManager.h"
#include "support/ServiceScope.h"

namespace {

TEST(AfterEffectBlurSize, FollowsTheQuarterOfTheLargerSide)
{
    struct Case {
        unsigned mWidth, mHeight, mBase;
    };
    const Case cases[] = {{1280, 720, 512}, {1024, 768, 256}, {640, 480, 256}, {512, 384, 128}, {1028, 10, 512},
                          {1027, 10, 256},  {10, 516, 256},   {515, 515, 128}, {0, 0, 128}};
    for (const Case& c : cases)
        EXPECT_EQ(ZqAfterEffectBufferManager::BlurBaseSize(c.mWidth, c.mHeight), c.mBase)
            << c.mWidth << " x " << c.mHeight;
}

class AfterEffectBufferTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        zqtest::GLDeviceTest::SetUp();
        ZqAfterEffectBufferManager::Init();
    }
    void TearDown() override
    {
        ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer = false;
        ZqAfterEffectBufferManager::mUse2DhadowAsInputBackBuffer = false;
        ZqAfterEffectBufferManager::mUseShadowMap3AsInputBackBuffer = false;
        ZqAfterEffectManager::mToonShaderQuality = 0;
        ZqAfterEffectBufferManager::EndFrame();
        zqtest::GLDeviceTest::TearDown();
    }
    static ZqAfterEffectBuffer& Buffer(int type) { return *ZqAfterEffectBufferManager::GetBufferByType(type); }

    // The scenes' shadow maps: none until a test gives a source.
    class ShadowMaps : public EffectSceneServices {
    public:
        ZqRenderTarget* GetShadowMap(int k) override { return mpSource ? mpSource(k) : nullptr; }
        ZqRenderTarget* (*mpSource)(int k) = nullptr;
    };
    ShadowMaps mShadowMaps;
    zqtest::ServiceScope<EffectSceneServices> mShadowMapsScope{&mShadowMaps};
};

TEST_F(AfterEffectBufferTest, SizesOnTheWindow)
{
    for (int type = 0; type < 22; ++type) {
        SCOPED_TRACE(type);
        unsigned w = kWidth, h = kHeight;
        if (type >= 1 && type <= 4)
            w = h = 512u >> (type - 1);
        else if (type >= 11 && type <= 18)
            w = h = 1024;
        EXPECT_EQ(Buffer(type).mWidth, w);
        EXPECT_EQ(Buffer(type).mHeight, h);
        EXPECT_EQ(Buffer(type).mType, type);
    }
    EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferByType(22), nullptr);
    EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsRenderTarget(22), nullptr);
    EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsRenderTarget(-1), nullptr);

    // The outline buffer takes twice the window at toon quality 0 and 1, the window otherwise.
    for (auto [quality, scale] : {std::pair{0, 2u}, {1, 2u}, {2, 1u}}) {
        ZqAfterEffectManager::mToonShaderQuality = quality;
        ZqRenderTarget* outline = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(20);
        ASSERT_NE(outline, nullptr);
        EXPECT_EQ(outline->GetWidth(), kWidth * scale) << quality;
        EXPECT_EQ(outline->GetHeight(), kHeight * scale) << quality;
        ZqAfterEffectBufferManager::ReleaseRenderTargets();
    }
    // A double size the pool cannot give falls back to the window's.
    GLint largest = 0;
    zqgl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ZqAfterEffectManager::mToonShaderQuality = 0;
    Buffer(20).mWidth = unsigned(largest);
    Buffer(20).mHeight = 8;
    ZqRenderTarget* fallback = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(20);
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->GetWidth(), unsigned(largest));
    EXPECT_EQ(fallback->GetHeight(), 8u);
}

// Odd pass counts draw first into the primary target, even ones into the temporary; each flip
// swaps them; the last pass lands in the primary either way.
TEST_F(AfterEffectBufferTest, PingPong)
{
    ZqRenderTarget* primary = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(2);
    ASSERT_NE(primary, nullptr);
    ZqAfterEffectBuffer& buffer = Buffer(2);
    EXPECT_FALSE(buffer.FlipBuffers());  // no temporary: nothing changes
    EXPECT_EQ(buffer.GetCurrentRenderTarget(), primary);
    for (unsigned long passes : {1ul, 2ul, 3ul, 4ul}) {
        SCOPED_TRACE(passes);
        ZqAfterEffectBufferManager::PrepareTemporaryBuffer(2, passes);
        ZqRenderTarget* temporary = buffer.mpTemporaryTarget;
        ASSERT_NE(temporary, nullptr);
        ASSERT_NE(temporary, primary);
        EXPECT_EQ(temporary->GetWidth(), 256u);
        for (unsigned long pass = 0; pass < passes; ++pass) {
            ZqRenderTarget* drawn = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(2);
            EXPECT_EQ(drawn, (passes - pass) % 2 ? primary : temporary) << "pass " << pass;
            if (pass > 0) {  // a reader of the buffer gets what the pass before drew
                EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsInputTarget(2),
                          drawn == primary ? temporary : primary);
            }
            if (pass + 1 < passes) {
                EXPECT_TRUE(ZqAfterEffectBufferManager::FlipBuffer(2));
            }
        }
        ZqAfterEffectBufferManager::ReleaseTempoararyBuffer(2);
        EXPECT_EQ(buffer.mpTemporaryTarget, nullptr);
        EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsInputTarget(2), primary);
    }
    // A buffer without its primary target yet gets it before ping-ponging: three passes draw
    // first into it.
    ZqAfterEffectBufferManager::PrepareTemporaryBuffer(3, 3);
    EXPECT_NE(Buffer(3).mpRenderTarget, nullptr);
    EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsRenderTarget(3), Buffer(3).mpRenderTarget);
}

ZqRenderTarget* sShadowMaps[2];
ZqRenderTarget* TwoShadowMaps(int k) { return k < 2 ? sShadowMaps[k] : nullptr; }

// The scene buffer is read through the glow buffer, then the 2D-shadow buffer, then shadow map k,
// in that order of the flags; other buffers ignore them.
TEST_F(AfterEffectBufferTest, SubstitutesOfTheSceneBuffer)
{
    ZqAfterEffectBufferManager::BeginFrame();
    ZqRenderTarget* scene = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(0);
    ZqRenderTarget* glow = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(6);
    ZqRenderTarget* shadow = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(7);
    ZqRenderTarget* blur = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(1);
    sShadowMaps[0] = ZqRenderTargetManager::GetRenderTarget(64, 64, false, true, false);
    sShadowMaps[1] = ZqRenderTargetManager::GetRenderTarget(32, 32, false, true, false);
    mShadowMaps.mpSource = &TwoShadowMaps;
    ZqAfterEffectBufferManager::End3DRendering(true, false);
    ZqRenderTarget* image = Buffer(0).mpInputTarget;  // what the scene passes drew
    EXPECT_NE(image, Buffer(0).mpRenderTarget);
    EXPECT_EQ(Buffer(0).GetCurrentRenderTarget(), Buffer(0).mpRenderTarget);
    (void)scene;

    bool& g = ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer;
    bool& s = ZqAfterEffectBufferManager::mUse2DhadowAsInputBackBuffer;
    bool& m1 = ZqAfterEffectBufferManager::mUseShadowMap1AsInputBackBuffer;
    bool& m3 = ZqAfterEffectBufferManager::mUseShadowMap3AsInputBackBuffer;
    struct Case {
        bool mGlow, m2D, mMap1, mMap3;
        ZqRenderTarget* mExpected;
    };
    const Case cases[] = {{false, false, false, false, image},
                          {true, true, true, false, glow},
                          {false, true, true, false, shadow},
                          {false, false, true, false, sShadowMaps[1]},
                          {false, false, false, true, nullptr}};
    for (const Case& c : cases) {
        g = c.mGlow;
        s = c.m2D;
        m1 = c.mMap1;
        m3 = c.mMap3;
        EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsInputTarget(0), c.mExpected)
            << c.mGlow << c.m2D << c.mMap1 << c.mMap3;
        EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsInputTarget(1), blur);
    }
    m1 = false;
    ZqRenderTargetManager::ReleaseRenderTarget(sShadowMaps[0]);
    ZqRenderTargetManager::ReleaseRenderTarget(sShadowMaps[1]);
}

TEST_F(AfterEffectBufferTest, TexelStepsOfTheDrawnTarget)
{
    ZqAfterEffectBufferManager::mDeltaU = ZqAfterEffectBufferManager::mDeltaV = -1.0f;
    struct Case {
        int mType;
        float mU, mV;
    };
    // 6 and 19 (no steps of their own) and a buffer without a target leave the last values.
    const Case cases[] = {{0, 1.0f / kWidth, 1.0f / kHeight}, {2, 1.0f / 256, 1.0f / 256},
                          {6, 1.0f / 256, 1.0f / 256},        {19, 1.0f / 256, 1.0f / 256},
                          {13, 1.0f / 1024, 1.0f / 1024},     {4, 1.0f / 1024, 1.0f / 1024}};
    for (const Case& c : cases) {
        if (c.mType != 4)
            ZqAfterEffectBufferManager::GetBufferAsRenderTarget(c.mType);
        ZqAfterEffectBufferManager::PrepareDeltasForRenderTarget(c.mType);
        EXPECT_FLOAT_EQ(ZqAfterEffectBufferManager::mDeltaU, c.mU) << c.mType;
        EXPECT_FLOAT_EQ(ZqAfterEffectBufferManager::mDeltaV, c.mV) << c.mType;
    }
}

// A chain's end returns the blur and mask buffers (forgetting their images); the scene, glow and
// 2D-shadow buffers keep theirs to the end of the frame, when everything goes back.
TEST_F(AfterEffectBufferTest, ReleasesAtChainAndFrameEnds)
{
    ZqAfterEffectBufferManager::BeginFrame();
    const int used[] = {0, 1, 2, 3, 4, 6, 7, 8, 13, 19, 20, 21};
    for (int type : used) {
        ASSERT_NE(ZqAfterEffectBufferManager::GetBufferAsRenderTarget(type), nullptr) << type;
        ZqAfterEffectBufferManager::SetProduced(type, true);
    }
    EXPECT_FALSE(ZqRenderTargetManager::BeginFrame());  // handed out
    ZqAfterEffectBufferManager::EndChainRender(false);
    for (int type : used) {
        const bool released = (type >= 1 && type <= 5) || (type >= 8 && type <= 10);
        EXPECT_EQ(Buffer(type).mpRenderTarget == nullptr, released) << type;
        EXPECT_EQ(ZqAfterEffectBufferManager::IsProduced(type), !released) << type;
        EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsInputTarget(type) == nullptr, released) << type;
    }
    // The next frame starts with nothing produced.
    ZqAfterEffectBufferManager::EndFrame();
    for (int type : used)
        EXPECT_EQ(Buffer(type).mpRenderTarget, nullptr) << type;
    EXPECT_EQ(Buffer(0).mpTemporaryTarget, nullptr);
    EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());
    ZqAfterEffectBufferManager::BeginFrame();
    EXPECT_FALSE(ZqAfterEffectBufferManager::IsProduced(6));
}

// A device restart in the middle of an after effect (the glow slot being drawn, the glow standing
// in for the scene image, the glow's texel steps): the restart forgets all of it, so the next
// frame's screen-space set reads the scene image as the target being drawn, not a slot of the
// frame before.
TEST_F(AfterEffectBufferTest, ADeviceRestartForgetsTheTargetBeingDrawn)
{
    ASSERT_TRUE(RenderEffectServices::Get().EffectsSystemExists()) << "the effects answer the device";
    ZqAfterEffectBufferManager::BeginFrame();
    ZqRenderTarget* glow = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(eAEBufferGlow);
    ASSERT_NE(glow, nullptr);
    RenderDevice::SetCurrentRenderTarget(glow, false, false, Color(), 0);
    ZqAfterEffectBufferManager::mCurrentRenderTarget = eAEBufferGlow;
    ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer = true;
    ZqAfterEffectBufferManager::mDeltaU = 1.0f / kWidth;
    ZqAfterEffectBufferManager::mDeltaV = 1.0f / kHeight;

    ASSERT_TRUE(RenderDevice::Initialize(0));
    EXPECT_EQ(RenderDevice::smpRenderTarget, nullptr);
    EXPECT_EQ(ZqAfterEffectBufferManager::mCurrentRenderTarget, int(eAEBufferScene));
    EXPECT_FALSE(ZqAfterEffectBufferManager::mUseGlowAsInputBackBuffer);
    EXPECT_EQ(ZqAfterEffectBufferManager::mDeltaU, 0.0f);
    EXPECT_EQ(ZqAfterEffectBufferManager::mDeltaV, 0.0f);

    ZqAfterEffectBufferManager::BeginFrame();
    ZqRenderTarget* scene = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(eAEBufferScene);
    ZqRenderTarget* newGlow = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(eAEBufferGlow);
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(newGlow, nullptr);
    ZqRenderTarget* drawn =
        ZqAfterEffectBufferManager::GetBufferAsInputTarget(ZqAfterEffectBufferManager::mCurrentRenderTarget);
    EXPECT_EQ(drawn, ZqAfterEffectBufferManager::GetBufferAsInputTarget(eAEBufferScene));
    EXPECT_NE(drawn, newGlow);
}

}  // namespace
