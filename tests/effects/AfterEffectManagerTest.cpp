// The after-effect manager without drawing: which after effects exist after preparation (in their
// fixed order, stopping at the first missing binary), the chain trees they give, which after
// effects a scene queues, and the bounds of a frame's chains. The binaries are the after-effect
// fixtures of tools/fixtures/make_effect_fixtures.py loaded through the test factory; the trees and the
// activation cases are typed from the after effects' input and output table by hand.

#include "EffectTestHelpers.h"

#include "core/containers/Deque.h"
#include "effects/ZqEffectsManager.h"
#include "effects/after/ZqAfterEffect.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/device/RenderDevice.h"

#include <string>
#include <vector>

namespace {

const char* const kAfterEffectFiles[] = {
    "FX_Simple.zqfxb",           "FX_GaussianBlurX1.zqfxb", "FX_GaussianBlurX2.zqfxb", "FX_GaussianBlurX3.zqfxb",
    "FX_GaussianBlurX4.zqfxb",   "FX_DepthOfField.zqfxb",   "FX_Glow.zqfxb",           "FX_DimSelection.zqfxb",
    "FX_2DShadowDiffMask.zqfxb", "FX_2DShadowFinal.zqfxb",  "FX_ShadowMap0Blur.zqfxb", "FX_ShadowMap1Blur.zqfxb",
    "FX_ShadowMap2Blur.zqfxb",   "FX_ShadowMap3Blur.zqfxb", "FX_ShadowMap4Blur.zqfxb", "FX_ShadowMap5Blur.zqfxb",
    "FX_ShadowMap6Blur.zqfxb",   "FX_ShadowMap7Blur.zqfxb", "FX_Color.zqfxb",          "FX_Levels.zqfxb",
    "FX_Outline.zqfxb",          "FX_OutlineBlur.zqfxb",    "FX_FinalOutline.zqfxb"};

// A chain as text: the root's effect type, its children in brackets.
std::string Tree(const ZqAfterEffectChainNode& node)
{
    std::string text = std::to_string(node.mpEffect ? node.mpEffect->GetEffectType() : -1);
    if (node.mChildren.mSize == 0)
        return text;
    text += "[";
    for (int i = 0; i < node.mChildren.mSize; ++i)
        text += (i ? " " : "") + Tree(*node.mChildren[i]);
    return text + "]";
}

std::vector<int> QueuedTypes()
{
    std::vector<int> types;
    for (ZqAfterEffect* effect : ZqAfterEffectManager::mAfterEffectQueue)
        types.push_back(effect ? effect->GetEffectType() : -1);
    return types;
}

class AfterEffectManagerTest : public zqtest::EffectSystemTest {
protected:
    void SetUp() override
    {
        zqtest::EffectSystemTest::SetUp();
        mSavedShaderVersion = RenderDevice::mPixelShaderVersion;
        RenderDevice::mPixelShaderVersion = 3;
        ZqAfterEffectManager::mActiveEffects = 0;
    }
    void TearDown() override
    {
        ZqAfterEffectManager::EndFrame();
        ZqAfterEffectManager::ReleaseAllAfterEffect();
        ZqAfterEffectManager::mActiveEffects = 0;
        ZqAfterEffectManager::mFXAfterEffectsOn = true;
        ZqAfterEffectManager::mFXCartoonEnabled = false;
        ZqAfterEffectManager::mToonShaderQuality = 0;
        ZqAfterEffectManager::mDimSelectionAmount = 0.0f;
        ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
        RenderDevice::mPixelShaderVersion = mSavedShaderVersion;
        zqtest::EffectSystemTest::TearDown();
    }
    void AddAll(const char* except = nullptr)
    {
        for (const char* name : kAfterEffectFiles) {
            if (!except || std::string(name) != except)
                AddFixture(name);
        }
    }

    int mSavedShaderVersion = 0;
};

TEST_F(AfterEffectManagerTest, PreparationMakesTheTable)
{
    AddAll();
    ASSERT_TRUE(ZqAfterEffectManager::PrepareAfterEffects());
    EXPECT_EQ(ZqAfterEffect::smAfterEffectsList.size(), 23);
    EXPECT_EQ(ZqAfterEffectManager::mActiveEffects, ZqAfterEffectManager::eDepthOfField | ZqAfterEffectManager::eGlow);
    // Inputs and outputs of a few rows, and the back-buffer flag from output 0.
    struct Row {
        int mType;
        std::vector<int> mInputs;
        int mOutput;
        bool mToBackBuffer;
    };
    const Row rows[] = {{eEffectFX_DepthOfField, {0, 2, 1}, 0, true},   {eEffectFX_GaussianBlurX3, {2, 23}, 3, false},
                        {eEffectFX_DimSelection, {6, 0}, 0, true},      {eEffectFX_2DShadowDiffMask, {7, 3}, 8, false},
                        {eEffectFX_ShadowMap5Blur, {0, 23}, 16, false}, {eEffectFX_OutlineBlur, {20, 23}, 20, false},
                        {eEffectFX_FinalOutline, {0, 20}, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mType);
        ZqAfterEffect* effect = ZqAfterEffectManager::GetAfterEffect(row.mType);
        ASSERT_NE(effect, nullptr);
        std::vector<int> inputs(effect->mInputs.mpStorage, effect->mInputs.mpStorage + effect->mInputs.mSize);
        EXPECT_EQ(inputs, row.mInputs);
        ASSERT_EQ(effect->mOutputs.mSize, 1);
        EXPECT_EQ(effect->mOutputs[0], row.mOutput);
        EXPECT_EQ(effect->mbRenderToBackBuffer, row.mToBackBuffer);
    }
    // The first after effect writing buffer 20 is the outline, not its blur; nobody writes 5.
    EXPECT_EQ(ZqAfterEffectManager::GetAfterEffectByOutBuffer(20)->GetEffectType(), eEffectFX_Outline);
    EXPECT_EQ(ZqAfterEffectManager::GetAfterEffectByOutBuffer(5), nullptr);
}

// Without the glow's binary: those before it exist, the rest do not, the active bits stay.
TEST_F(AfterEffectManagerTest, MissingBinaryStopsPreparation)
{
    AddAll("FX_Glow.zqfxb");
    ZqAfterEffectManager::mActiveEffects = 0;
    EXPECT_FALSE(ZqAfterEffectManager::PrepareAfterEffects());
    EXPECT_EQ(ZqAfterEffect::smAfterEffectsList.size(), 6);
    EXPECT_NE(ZqAfterEffectManager::GetAfterEffect(eEffectFX_DepthOfField), nullptr);
    EXPECT_EQ(ZqAfterEffectManager::GetAfterEffect(eEffectFX_Glow), nullptr);
    EXPECT_EQ(ZqAfterEffectManager::GetAfterEffect(eEffectFX_Color), nullptr);
    EXPECT_EQ(ZqAfterEffectManager::mActiveEffects, 0);
    EXPECT_TRUE(Saw("After effects: no effect binary for FX_Glow"));
    // Nothing to queue: the frame goes without after effects.
    EXPECT_FALSE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_Glow, false));
    EXPECT_TRUE(ZqAfterEffectManager::mAfterEffectQueue.empty());
}

TEST_F(AfterEffectManagerTest, ChainsAreTheDependencyTrees)
{
    AddAll();
    ASSERT_TRUE(ZqAfterEffectManager::PrepareAfterEffects());
    // Types: 31 glow, 32 depth of field, 30 2D-shadow final, 29 its mask, 34..37 the blurs.
    const std::pair<int, const char*> chains[] = {
        {eEffectFX_Glow, "31[37[36[35[34]]]]"},
        {eEffectFX_DepthOfField, "32[35[34] 34]"},
        {eEffectFX_2DShadowFinal, "30[29[36[35[34]]]]"},
        {eEffectFX_DimSelection, "33"},
        {eEffectFX_Color, "40"},
        {eEffectFX_Levels, "41"},
        {eEffectFX_Outline, "47"},
        {eEffectFX_FinalOutline, "48"},
        {eEffectFX_OutlineBlur, "49"},
    };
    for (const auto& [type, tree] : chains)
        ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(type, false));
    ZqAfterEffectManager::mAfterEffectQueue.push_back(nullptr);  // skipped
    ASSERT_TRUE(ZqAfterEffectManager::BeginFrame());
    ASSERT_EQ(ZqAfterEffectManager::numEffects, 9);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(Tree(*ZqAfterEffectManager::mCurrentChain[i]), chains[i].second);
    EXPECT_TRUE(ZqAfterEffectManager::mCurrentChain[0]->RenderToBackBuffer());
    EXPECT_FALSE(ZqAfterEffectManager::mCurrentChain[6]->RenderToBackBuffer());
    EXPECT_TRUE(ZqAfterEffectManager::mAfterEffectQueue.empty());

    // An empty entry executes nothing and reports no back buffer.
    bool toBackBuffer = true;
    EXPECT_FALSE(ZqAfterEffectManager::Execute(9, true, toBackBuffer));
    EXPECT_FALSE(toBackBuffer);
    EXPECT_FALSE(ZqAfterEffectManager::Execute(400, true, toBackBuffer));
    ZqAfterEffectManager::EndFrame();
    EXPECT_EQ(ZqAfterEffectManager::numEffects, 0);
    EXPECT_EQ(ZqAfterEffectManager::mCurrentChain[0], nullptr);
}

// A producer missing under a chain fails it; the child that failed is freed (the leak check at
// exit would see it) and the queue keeps what was not taken yet.
TEST_F(AfterEffectManagerTest, ChainWithAMissingProducerFails)
{
    AddAll();
    ASSERT_TRUE(ZqAfterEffectManager::PrepareAfterEffects());
    delete ZqAfterEffectManager::GetAfterEffect(eEffectFX_GaussianBlurX1);
    ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_Color, false));
    ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_Glow, false));
    ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_Levels, false));
    EXPECT_FALSE(ZqAfterEffectManager::BeginFrame());
    EXPECT_EQ(ZqAfterEffectManager::numEffects, 1);
    EXPECT_EQ(QueuedTypes(), std::vector<int>{eEffectFX_Levels});
}

// Ten chains fit a frame: the rest are dropped with one line, and the next frame starts clean.
TEST_F(AfterEffectManagerTest, ChainsPastTenAreDropped)
{
    AddAll();
    ASSERT_TRUE(ZqAfterEffectManager::PrepareAfterEffects());
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_Color, false));
    EXPECT_TRUE(ZqAfterEffectManager::BeginFrame());
    EXPECT_EQ(ZqAfterEffectManager::numEffects, 10);
    EXPECT_EQ(CountOf("3 queued after effect(s) past the 10 chains of a frame are dropped"), 1);
    EXPECT_TRUE(ZqAfterEffectManager::mAfterEffectQueue.empty());
    ZqAfterEffectManager::EndFrame();
    ASSERT_TRUE(ZqAfterEffectManager::ActivateAfterEffect(eEffectFX_Color, false));
    EXPECT_TRUE(ZqAfterEffectManager::BeginFrame());
    EXPECT_EQ(ZqAfterEffectManager::numEffects, 1);
}

TEST_F(AfterEffectManagerTest, ActiveEffectCases)
{
    AddAll();
    ASSERT_TRUE(ZqAfterEffectManager::PrepareAfterEffects());
    const int G = eEffectFX_Glow, D = eEffectFX_DepthOfField, S = eEffectFX_DimSelection, H = eEffectFX_2DShadowFinal,
              C = eEffectFX_Color, L = eEffectFX_Levels, O = eEffectFX_Outline, F = eEffectFX_FinalOutline;
    struct Case {
        const char* mName;
        int mTechnique = 0;
        bool mAfterEffectsOn = true;
        float mDim = 0.0f;
        bool mCartoon = false;
        int mToon = 0;
        ZqAfterEffectSceneState mScene;
        std::vector<int> mQueued;
        int mBits;  // over the glow and depth-of-field bits set by preparation
    };
    auto scene = [](bool shadow, bool color, bool levels, bool camera, bool dof, bool cameraColor, bool cameraLevels) {
        ZqAfterEffectSceneState s;
        s.mb2DShadowEnabled = shadow;
        s.mbFXColorActive = color;
        s.mbFXLevelsActive = levels;
        s.mbHasCamera = camera;
        s.mbCameraDOFEnabled = dof;
        s.mbCameraFXColorActive = cameraColor;
        s.mbCameraFXLevelsActive = cameraLevels;
        return s;
    };
    const Case cases[] = {
        {"nothing on: glow alone", 0, true, 0, false, 0, scene(0, 0, 0, 0, 0, 0, 0), {G}, 0x3},
        {"camera depth of field", 1, true, 0, false, 0, scene(0, 0, 0, 1, 1, 0, 0), {G, D}, 0x3},
        {"depth of field needs the camera", 0, true, 0, false, 0, scene(0, 0, 0, 0, 1, 0, 0), {G}, 0x3},
        {"dim selection replaces the glow", 2, true, 0.5f, false, 0, scene(0, 0, 0, 0, 0, 0, 0), {S}, 0x7},
        {"2D shadow", 0, true, 0, false, 0, scene(1, 0, 0, 0, 0, 0, 0), {G, H}, 0xB},
        {"everything in order", 0, true, 0, true, 1, scene(1, 1, 1, 1, 1, 0, 0), {G, D, H, C, L, O, F}, 0x3B},
        {"camera colour and levels", 0, true, 0, false, 0, scene(0, 0, 0, 1, 0, 1, 1), {G, C, L}, 0x33},
        {"switch off: colour still", 0, false, 0.5f, false, 0, scene(1, 1, 0, 1, 1, 0, 0), {C}, 0x13},
        {"high technique: colour, levels", 3, true, 0, true, 0, scene(1, 1, 1, 1, 1, 0, 0), {C, L, O, F}, 0x33},
        {"fixed function: colour only", 6, true, 0, true, 0, scene(0, 1, 1, 0, 0, 0, 0), {C}, 0x13},
        {"toon quality 3: no outlines", 0, true, 0, true, 3, scene(0, 0, 0, 0, 0, 0, 0), {G}, 0x3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(c.mTechnique);
        ZqAfterEffectManager::mFXAfterEffectsOn = c.mAfterEffectsOn;
        ZqAfterEffectManager::mDimSelectionAmount = c.mDim;
        ZqAfterEffectManager::mFXCartoonEnabled = c.mCartoon;
        ZqAfterEffectManager::mToonShaderQuality = c.mToon;
        ZqAfterEffectManager::mActiveEffects = 0x3 | 0x3C;  // with stale bits of a previous frame
        ZqAfterEffectManager::PrepareActiveEffectsList(c.mScene);
        EXPECT_EQ(QueuedTypes(), c.mQueued);
        EXPECT_EQ(ZqAfterEffectManager::mActiveEffects, c.mBits);
        ZqAfterEffectManager::EndFrame();
    }
    // Two scenes with glow queue it twice; both chains are built.
    ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
    ZqAfterEffectManager::mFXAfterEffectsOn = true;
    ZqAfterEffectManager::mDimSelectionAmount = 0.0f;
    ZqAfterEffectManager::mFXCartoonEnabled = false;
    ZqAfterEffectManager::mActiveEffects = 0x3;
    ZqAfterEffectManager::PrepareActiveEffectsList(ZqAfterEffectSceneState());
    ZqAfterEffectManager::PrepareActiveEffectsList(ZqAfterEffectSceneState());
    EXPECT_EQ(QueuedTypes(), (std::vector<int>{G, G}));
    EXPECT_TRUE(ZqAfterEffectManager::BeginFrame());
    EXPECT_EQ(ZqAfterEffectManager::numEffects, 2);
}

}  // namespace
