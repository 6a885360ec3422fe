// After-effect frames drawn for real: the device on the test window (1280 x 1024), the after
// effects made from the fixtures of tools/fixtures/make_effect_fixtures.py (fragment programs that copy,
// halve, add, multiply or mix their input buffers), the chains drawn through render buckets and the
// render utility's full-screen pass. The scene's buffers (0 scene, 6 glow, 7 2D shadow, 21 cartoon
// depth) are cleared to flat colours; the back buffer after the chains must equal what the
// generator's python model of the chains computes (after_effects.txt: blur sizes, ping-pong, the
// first blur reading the glow or 2D-shadow buffer in place of the scene) within 2 units.

#include "GLEffectSystemTestHelpers.h"
#include "RenderUtilityTestHelpers.h"

#include "core/containers/Deque.h"
#include "effects/after/ZqAfterEffect.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/device/ZqRenderTargetManager.h"
#include "scene/GLWindowTestHelpers.h"
#include "scene/modules/Camera.h"
#include "support/KeyValueText.h"
#include "support/gl/GLTestContext.h"

#include <cstdio>
#include <sstream>

namespace {

using zqtest::Pixel;

constexpr int kW = zqtest::GLTestContext::kWidth;
constexpr int kH = zqtest::GLTestContext::kHeight;

// The game window covers the whole back buffer; the effect system runs.

const char* const kAfterEffectFiles[] = {
    "FX_Simple.zqfxb",           "FX_GaussianBlurX1.zqfxb", "FX_GaussianBlurX2.zqfxb", "FX_GaussianBlurX3.zqfxb",
    "FX_GaussianBlurX4.zqfxb",   "FX_DepthOfField.zqfxb",   "FX_Glow.zqfxb",           "FX_DimSelection.zqfxb",
    "FX_2DShadowDiffMask.zqfxb", "FX_2DShadowFinal.zqfxb",  "FX_ShadowMap0Blur.zqfxb", "FX_ShadowMap1Blur.zqfxb",
    "FX_ShadowMap2Blur.zqfxb",   "FX_ShadowMap3Blur.zqfxb", "FX_ShadowMap4Blur.zqfxb", "FX_ShadowMap5Blur.zqfxb",
    "FX_ShadowMap6Blur.zqfxb",   "FX_ShadowMap7Blur.zqfxb", "FX_Color.zqfxb",          "FX_Levels.zqfxb",
    "FX_Outline.zqfxb",          "FX_OutlineBlur.zqfxb",    "FX_FinalOutline.zqfxb"};

std::map<std::string, std::vector<double>> Model()
{
    return zqtest::ReadKeyValues(zqtest::EffectFixture("after_effects.txt"));
}

bool Within2(const Pixel& actual, const std::vector<double>& rgb)
{
    for (int i = 0; i < 3; ++i) {
        if (std::abs(actual[i] - int(rgb.at(i))) > 2)
            return false;
    }
    return true;
}

std::string Text(const Pixel& p)
{
    return std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " " + std::to_string(p[3]);
}

class GLAfterEffectTest : public zqtest::GLEffectSystemTest {
protected:
    void SetUp() override
    {
        zqtest::GLEffectSystemTest::SetUp();
        ASSERT_TRUE(ZqEffectsManager::IsRunning());
        ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
        mModel = Model();
        ASSERT_FALSE(mModel.empty());
        ZqAfterEffectManager::mFXColorTint =
            Color(float(mModel["tint"].at(0)), float(mModel["tint"].at(1)), float(mModel["tint"].at(2)), 1.0f);
        ZqAfterEffectManager::mFXColorOpacity = float(mModel["opacity"].at(0));
        ZqAfterEffectManager::mFXIntensity = float(mModel["levels"].at(0));
    }

    void TearDown() override
    {
        ZqAfterEffectBufferManager::EndFrame();
        ZqAfterEffectManager::EndFrame();
        ZqAfterEffectManager::ReleaseAllAfterEffect();
        ZqAfterEffectManager::mFXCartoonEnabled = false;
        ZqAfterEffectManager::mFXColorTint = Color(1.0f, 0.0f, 0.0f, 1.0f);
        ZqAfterEffectManager::mFXColorOpacity = 0.5f;
        ZqAfterEffectManager::mFXIntensity = 1.0f;
        zqtest::GLEffectSystemTest::TearDown();
    }

    void MakeAfterEffects(const char* missing = nullptr)
    {
        for (const char* name : kAfterEffectFiles) {
            if (missing && std::string(name) == missing)
                continue;
            AddEffectFixture(name);
        }
        mPrepared = ZqAfterEffectManager::PrepareAfterEffects();
        ZqAfterEffectBufferManager::Init();
    }

    // A scene buffer cleared to one of the model's colours and marked drawn.
    void Fill(int type, const char* colour)
    {
        const std::vector<double>& rgb = mModel.at(colour);
        ZqRenderTarget* target = ZqAfterEffectBufferManager::GetBufferAsRenderTarget(type);
        if (target)
            RenderDevice::SetCurrentViewport(0, 0, int(target->GetWidth()), int(target->GetHeight()), 0.0f, 1.0f);
        RenderDevice::SetCurrentRenderTarget(
            target ? target : mpBackBuffer, true, true,
            Color(float(rgb[0] / 255.0), float(rgb[1] / 255.0), float(rgb[2] / 255.0), 1.0f), 0);
        RenderDevice::ResetViewport();
        ZqAfterEffectBufferManager::SetProduced(type, true);
    }

    // One frame: the chains of the queue after the scene's buffers are drawn. `afterChain` runs
    // after each chain, before its blur buffers go back to the pool.
    void Frame(const std::function<void(int)>& afterChain = nullptr)
    {
        ZqAfterEffectBufferManager::BeginFrame();
        ASSERT_TRUE(ZqAfterEffectManager::BeginFrame());
        Fill(0, "scene");
        Fill(6, "glow");
        Fill(7, "shadow2d");
        Fill(21, "depth");
        ZqAfterEffectBufferManager::End3DRendering(true, false);
        const int chains = ZqAfterEffectManager::numEffects;
        for (int i = 0; i < chains; ++i) {
            bool flip = false;
            EXPECT_TRUE(ZqAfterEffectManager::Execute((unsigned long)i, i == chains - 1, flip));
            if (afterChain)
                afterChain(i);
            ZqAfterEffectBufferManager::EndChainRender(flip);
        }
    }

    void EndFrame()
    {
        ZqAfterEffectBufferManager::EndFrame();
        ZqAfterEffectManager::EndFrame();
    }

    static Pixel BackBuffer(int x, int y)
    {
        RenderDevice::SetCurrentRenderTarget(ZqRenderTargetManager::GetDefaultRenderTarget(), true, false, Color(), 0);
        return ReadPixel(x, y);
    }

    static std::pair<int, int> SizeOf(int type)
    {
        ZqAfterEffectBuffer* buffer = ZqAfterEffectBufferManager::GetBufferByType(type);
        ZqRenderTarget* target = buffer ? buffer->mpRenderTarget : nullptr;
        return target ? std::pair<int, int>(int(target->GetWidth()), int(target->GetHeight()))
                      : std::pair<int, int>(0, 0);
    }
    std::pair<int, int> ModelSize(int type) const
    {
        const std::vector<double>& v = mModel.at("size_" + std::to_string(type));
        return {int(v[0]), int(v[1])};
    }

    std::map<std::string, std::vector<double>> mModel;
    bool mPrepared = false;
};

TEST_F(GLAfterEffectTest, ChainsMatchTheModel)
{
    MakeAfterEffects();
    ASSERT_TRUE(mPrepared);
    struct Case {
        const char* mName;
        std::vector<int> mQueue;
        bool mCartoon;
        std::vector<int> mSizesChecked;  // buffers whose targets must have the model's size
    };
    const int G = eEffectFX_Glow, D = eEffectFX_DepthOfField, H = eEffectFX_2DShadowFinal, C = eEffectFX_Color,
              L = eEffectFX_Levels, O = eEffectFX_Outline, F = eEffectFX_FinalOutline;
    const Case cases[] = {
        {"glow", {G}, false, {0, 1, 2, 3, 4}},
        {"dof", {D}, false, {1, 2}},
        {"2dshadow", {H}, false, {1, 2, 3, 8}},
        {"color", {C}, false, {}},
        {"levels", {L}, false, {}},
        {"outline", {O, F}, true, {20}},
        {"simple", {eEffectFX_Simple}, false, {}},
        {"together", {G, D, H, C, L, O, F}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ZqAfterEffectManager::mFXCartoonEnabled = c.mCartoon;
        for (int type : c.mQueue)
            ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(type, false));
        std::map<int, std::pair<int, int>> sizes;
        Frame([&](int) {
            for (int type : c.mSizesChecked) {
                if (SizeOf(type).first)
                    sizes[type] = SizeOf(type);
            }
        });
        for (int type : c.mSizesChecked)
            EXPECT_EQ(sizes[type], ModelSize(type)) << "buffer " << type;
        const std::vector<double>& expected = mModel.at(std::string("case_") + c.mName);
        for (auto [x, y] : {std::pair{0, 0}, {kW / 2, kH / 2}, {kW - 1, kH - 1}}) {
            const Pixel p = BackBuffer(x, y);
            EXPECT_TRUE(Within2(p, expected)) << Text(p) << " at " << x << ", " << y;
        }
        EndFrame();
        // Every target went back to the pool.
        EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());
    }
}

// In the depth-of-field chain the first blur stands twice; the second is skipped because its
// buffer is drawn already: three passes of the first blur, one of the second, one of the depth of
// field reach OpenGL as five quads.
TEST_F(GLAfterEffectTest, DepthOfFieldDrawsTheFirstBlurOnce)
{
    MakeAfterEffects();
    ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_DepthOfField, false));
    std::unique_ptr<zqtest::GLCallCounter> counter;
    ZqAfterEffectBufferManager::BeginFrame();
    ASSERT_TRUE(ZqAfterEffectManager::BeginFrame());
    Fill(0, "scene");
    ZqAfterEffectBufferManager::End3DRendering(true, false);
    counter = std::make_unique<zqtest::GLCallCounter>();
    bool flip = false;
    ASSERT_TRUE(ZqAfterEffectManager::Execute(0, true, flip));
    const std::map<std::string, int> calls = counter->Calls();
    counter.reset();
    EXPECT_TRUE(flip);
    const auto drawn = [&](const char* name) {
        const auto it = calls.find(name);
        return it == calls.end() ? 0 : it->second;
    };
    EXPECT_EQ(drawn("DrawArrays") + drawn("DrawRangeElements"), 5);
    ZqAfterEffectBufferManager::EndChainRender(flip);
    EndFrame();
}

// Bad input: without the glow's binary the after effects after it are not made and the frame
// queues none of them (drawn without after effects, no crash); with a pool that can give no target
// for the blur levels, their passes land in the back buffer and the chain still ends.
TEST_F(GLAfterEffectTest, MissingBinariesAndAnEmptyPool)
{
    MakeAfterEffects("FX_Glow.zqfxb");
    EXPECT_FALSE(mPrepared);
    ZqAfterEffectManager::mActiveEffects = 0x3;
    ZqAfterEffectSceneState scene;
    scene.mbHasCamera = scene.mbCameraDOFEnabled = scene.mbFXColorActive = true;
    ZqAfterEffectManager::PrepareActiveEffectsList(scene);
    // Depth of field exists (made before the glow); colour does not.
    ASSERT_EQ(ZqAfterEffectManager::mAfterEffectQueue.size(), 1u);
    ZqAfterEffectManager::mAfterEffectQueue.clear();
    ZqAfterEffectManager::mActiveEffects = 0;

    // Sizes no texture can have: the pool gives nothing for the blur levels.
    GLint largest = 0;
    zqgl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    for (int type = 1; type <= 4; ++type)
        ZqAfterEffectBufferManager::GetBufferByType(type)->mWidth = unsigned(largest) + 1;
    EXPECT_EQ(ZqAfterEffectBufferManager::GetBufferAsRenderTarget(1), nullptr);
    ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_DepthOfField, false));
    Frame();
    // The last pass drew the depth of field over the back buffer: a picture, not a crash.
    const Pixel p = BackBuffer(kW / 2, kH / 2);
    EXPECT_EQ(p[3], 255);
    EndFrame();
    EXPECT_TRUE(ZqRenderTargetManager::BeginFrame());
}

}  // namespace
