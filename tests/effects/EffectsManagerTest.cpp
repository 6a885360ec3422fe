// The effect catalogue: resource names, the validation rules against the generator's own model,
// techniques and quality levels, and the state hash.
//
// tests/data/effect/validate.txt and expected.txt come from tools/fixtures/make_effect_fixtures.py, which
// models the catalogue, the rules, the naming order and the state hash from the tables by hand.

#include "EffectTestHelpers.h"

#include "core/text/String.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "resources/cache/Handle.h"

#include <cstdlib>

namespace {

using zqtest::EffectSystemTest;
using zqtest::TestEffect;

class EffectsManagerTest : public EffectSystemTest {
protected:
    // The cache keeps names in lower case; the console line keeps the name as asked for.
    static std::string Lower(std::string text)
    {
        for (char& c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }
};

// Suffixes follow the naming order, not the order of the bits: environment map before specular
// colour map, directional lights before the shadow counts; both "_LQ" bits read the same.
TEST_F(EffectsManagerTest, ShaderNamesFollowTheSuffixOrder)
{
    struct Case {
        const char* mpName;
        uint32_t mFeatures;
        uint32_t mVariance;
        const char* mpExpected;
    };
    const Case cases[] = {
        {"NormalMap3Lights", 0x09, 0x80002, "NormalMap3Lights_SKN_LGT_2LGT_DL0"},
        {"NormalMap3Lights", 0x7F, 0, "NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC"},
        {"N", 0x14, 0x300800, "N_ENV_SCM_DL1_DL2_1SL"},
        {"FX_Outline", 0, 0x4000, "FX_Outline_LQ"},
        {"SceneShadowBuffer", 0, 0x8020, "SceneShadowBuffer_7SL_LQ"},
        {"X", 0, 0x7F0FF, "X_VND_2LGT_1LGT_0LGT_VNTM_7SL_6SL_5SL_LQ_FOG_HQ_MQ_LQ_ATST"},
        {"", 0x01, 0, "_SKN"},
        {"Text", 0, 0x80000000, "Text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(ZqEffectsManager::GetShaderName(c.mpName, c.mFeatures, c.mVariance).c_str()),
                  c.mpExpected);
}

// 600 random requests against the generator's model: the masked, validated and named resource,
// or an empty handle (and no console line) for a combination that cannot exist.
TEST_F(EffectsManagerTest, LoadEffectNamesWhatTheModelNames)
{
    FILE* file = std::fopen(ZQ_TEST_DATA_DIR "/effect/validate.txt", "r");
    ASSERT_NE(file, nullptr);
    char line[256];
    int checked = 0;
    while (std::fgets(line, sizeof line, file)) {
        int type = 0;
        unsigned features = 0, variance = 0;
        char expected[160];
        if (line[0] == '#' || std::sscanf(line, "%d %x %x %159s", &type, &features, &variance, expected) != 4)
            continue;
        mMemory->mLines.mLines.clear();
        Handle<ZqEffectBinary> handle = ZqEffectsManager::LoadEffect(ZqEffectType(type), features, variance);
        if (std::string(expected) == "-") {
            EXPECT_TRUE(handle.IsEmpty()) << line;
            EXPECT_TRUE(mMemory->mLines.mLines.empty()) << line;
        } else {
            ASSERT_FALSE(handle.IsEmpty()) << line;
            EXPECT_EQ(Lower(handle.GetObjectName().c_str()), Lower(expected)) << line;
            EXPECT_TRUE(Saw(std::string("Failed to load effect ") + expected)) << line;
        }
        ++checked;
    }
    std::fclose(file);
    EXPECT_EQ(checked, 600);
}

TEST_F(EffectsManagerTest, LoadEffectMasksAndReportsOnlyMissingFiles)
{
    AddFixture("Text.zqfxb");
    Handle<ZqEffectBinary> text = ZqEffectsManager::LoadEffect(eEffectText, 0x7F, 0xFFFFFFFF);
    EXPECT_EQ(Lower(text.GetObjectName().c_str()), "text.zqfxb");
    EXPECT_FALSE(Saw("Failed to load effect"));
    ASSERT_NE(text.ObjectPointer(), nullptr);
    // No light at all drops bump, specular colour map and specular.
    Handle<ZqEffectBinary> unlit = ZqEffectsManager::LoadEffect(eEffectNormalMap3Lights, 0x7F, 0x8);
    EXPECT_EQ(Lower(unlit.GetObjectName().c_str()), Lower("NormalMap3Lights_SKN_ENV_LGT_AMB_0LGT.zqfxb"));
    EXPECT_TRUE(Saw("Failed to load effect NormalMap3Lights_SKN_ENV_LGT_AMB_0LGT.zqfxb"));
    EXPECT_EQ(unlit.ObjectPointer(), nullptr);
    // Twice the same combination: two handles on one record.
    Handle<ZqEffectBinary> again = ZqEffectsManager::LoadEffect(eEffectText, 0, 0);
    EXPECT_EQ(again.GetHandleObjectInfo(), text.GetHandleObjectInfo());
    EXPECT_TRUE(ZqEffectsManager::LoadEffect(ZqEffectType(54), 0, 0).IsEmpty());
    EXPECT_TRUE(ZqEffectsManager::LoadEffect(ZqEffectType(-1), 0, 0).IsEmpty());
}

TEST_F(EffectsManagerTest, ValidationRules)
{
    struct Case {
        uint32_t mFeatures;
        uint32_t mVariance;
        bool mbValid;
    };
    const Case cases[] = {
        {0, 0x6, false},    {0, 0x100004, false},       {0, 0x300002, false}, {0, 0x200000, false}, {0, 0x60, false},
        {0, 0x3000, false}, {0, 0x100000, true},        {0, 0x300000, true},  {0x04, 0, false},     {0x44, 0, true},
        {0, 0x1, false},    {0x08, 0x1, true},          {0x08, 0x9, false},   {0x02, 0x8, false},   {0, 0x80008, false},
        {0x39, 0x8, true},  {0, 0x4000 | 0x8000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZqEffectsManager::ValidateFeatures(c.mFeatures, c.mVariance), c.mbValid)
            << std::hex << c.mFeatures << " " << c.mVariance;
}

TEST_F(EffectsManagerTest, TechniqueNames)
{
    const char* const names[] = {"DefaultTechnique",     "DefaultTechnique_MEDIUM",         "DefaultTechnique_SLOW",
                                 "DefaultTechnique_2_0", "DefaultTechnique_2_0_MEDIUM",     "DefaultTechnique_2_0_SLOW",
                                 "DefaultTechnique_1_0", "DefaultTechnique_iPhoneEmulation"};
    for (int t = 0; t < 8; ++t)
        EXPECT_STREQ(ZqEffectsManager::GetTechniqueName(t), names[t]);
    EXPECT_STREQ(ZqEffectsManager::GetTechniqueName(8), "Unknown");
    EXPECT_STREQ(ZqEffectsManager::GetTechniqueName(-1), "Unknown");
}

// The technique is validated on the full "NormalMap3Lights" binary (techniques 0 to 6); the test
// effect validates only the techniques a case names.
TEST_F(EffectsManagerTest, TechniquesDegradeToTheFirstThatValidates)
{
    AddFixture("NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC.zqfxb");
    TestEffect::sRestrictValid = true;
    struct Case {
        std::set<int> mValid;
        int mStart;
        int mRequest;
        int mExpected;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 4, 5, 6}, 3, 0, 0},    {{4, 6}, 0, 1, 4}, {{4, 6}, 0, 5, 6}, {{0}, 2, 1, 2}, {{}, 5, 0, 5},
        {{0, 1, 2, 3, 4, 5, 6, 7}, 2, 7, 2}, {{6}, 0, 6, 6},    {{0, 6}, 3, 8, 3},
    };
    for (const Case& c : cases) {
        TestEffect::sValid = c.mValid;
        ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(c.mStart);
        EXPECT_EQ(ZqEffectsManager::SetEffectTechnique(c.mRequest), c.mExpected) << "request " << c.mRequest;
        EXPECT_EQ(ZqEffectsManager::mCurrentTechnique, c.mExpected);
    }
    ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
}

TEST_F(EffectsManagerTest, QualityLevelsSetTechniqueAndToonQuality)
{
    AddFixture("NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC.zqfxb");
    struct Case {
        int mQuality;
        int mTechnique;
        int mToon;
    };
    const Case cases[] = {{9, 0, 0}, {8, 1, 1}, {7, 2, 1},  {6, 3, 0}, {5, 4, 0},
                          {4, 5, 2}, {3, 6, 3}, {10, 6, 3}, {-1, 6, 3}};
    for (const Case& c : cases) {
        ZqEffectsManager::SetEffectQuaility(c.mQuality);
        EXPECT_EQ(ZqEffectsManager::mCurrentTechnique, c.mTechnique) << "quality " << c.mQuality;
        EXPECT_EQ(ZqAfterEffectManager::mToonShaderQuality, c.mToon) << "quality " << c.mQuality;
        EXPECT_EQ(ZqEffectsManager::mEffectQuality, c.mQuality);
    }
    ZqEffectsManager::SetEffectQuaility(9);
}

TEST_F(EffectsManagerTest, WithoutTheBinaryTheTechniqueStays)
{
    ZqEffectsManager::mCurrentTechnique = eTechnique2_0;
    EXPECT_EQ(ZqEffectsManager::SetEffectTechnique(0), eTechnique2_0);
    ZqEffectsManager::SetEffectQuaility(9);
    EXPECT_EQ(ZqEffectsManager::mCurrentTechnique, eTechnique2_0);
    EXPECT_EQ(ZqAfterEffectManager::mToonShaderQuality, 0);
    ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
}

// The hash over the catalogue's source files, the parameter tables and the render-state widths,
// computed by the generator's own model.
TEST_F(EffectsManagerTest, StateHashMatchesTheModel)
{
    const auto expected = zqtest::EffectExpectations();
    ASSERT_EQ(expected.count("state_crc"), 1u);
    const uint32_t crc = uint32_t(std::strtoul(expected.at("state_crc").c_str(), nullptr, 16));
    EXPECT_EQ(ZqEffectsManager::mStateCrc, crc);
    EXPECT_STREQ(ZqEffectsManager::kEffectName[4], "NPRenderingSmooth");
    EXPECT_EQ(ZqEffectsManager::kEffectFile[4], nullptr);
    EXPECT_STREQ(ZqEffectsManager::kEffectFile[34], "ScreenSpaceFX\\FullScreenGaussianBlur.fx");
}

TEST_F(EffectsManagerTest, StartingTwiceKeepsTheImplementationAndStoppingUnloadsBinaries)
{
    ZqEffectManagerImpl* impl = ZqEffectsManager::mpImpl;
    EXPECT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
    EXPECT_EQ(ZqEffectsManager::mpImpl, impl);
    AddFixture("Text.zqfxb");
    Handle<ZqEffectBinary> text = ZqEffectsManager::LoadEffect(eEffectText, 0, 0);
    ASSERT_NE(text.ObjectPointer(), nullptr);
    ZqEffectsManager::ZqReleaseEffectsSystem();
    EXPECT_FALSE(ZqEffectsManager::IsRunning());
    EXPECT_FALSE(text.GetHandleObjectInfo()->TestFlag(HandleObjectInfo::eLoaded));
    EXPECT_TRUE(ZqEffectsManager::LoadEffect(eEffectText, 0, 0).IsEmpty());
    ZqEffectsManager::ZqReleaseEffectsSystem();  // stopped: nothing happens
    EXPECT_TRUE(ZqEffectsManager::ZqInitEffectsSystem());
}

}  // namespace
