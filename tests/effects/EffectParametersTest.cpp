// The named effect parameters, and how an effect applies the parameter sets of render instances:
// once per pass for equal values, never for an interface it does not need, and again when a set
// only shares the hash of the one applied last.

#include "EffectTestHelpers.h"

namespace {

using zqtest::RecordingSet;

class EffectParametersTest : public ::testing::Test {
protected:
    void SetUp() override { ZqEffectParameters::Initialize(); }
};

// An effect with no programs: it needs what the test gives it and records the rest.
class BareEffect : public zqtest::TestEffect {
public:
    explicit BareEffect(ZqEffectParameters needed) : TestEffect(eEffectSimple, ZqEffectBinaryDataCg())
    {
        mNeededParameters = needed;
    }
};

TEST_F(EffectParametersTest, SizesNamesAndTypes)
{
    const std::pair<int, int> sizes[] = {{136, 1152}, {60, 4},  {0, 16},  {29, 64}, {13, 4},
                                         {93, 4},     {142, 4}, {99, 16}, {143, 0}, {-1, 0}};
    for (const auto& [parameter, size] : sizes)
        EXPECT_EQ(ZqEffectParameters::GetParameterSize(parameter), size) << parameter;
    EXPECT_STREQ(ZqEffectParameters::smParameterNames[51], "sLightDirShadow6ViewMatrix");
    EXPECT_STREQ(ZqEffectParameters::smParameterNames[50], "sLightDirShadow6ViewMatrix");
    EXPECT_STREQ(ZqEffectParameters::smParameterNames[91], "sDepthtTargetMap");
    EXPECT_STREQ(ZqEffectParameters::smParameterNames[129], "sBackgroundStrenght");
    EXPECT_STREQ(ZqEffectParameters::smParameterNames[142], "sDebugDiffuseLightIntensity");
    EXPECT_EQ(ZqEffectParameters::smParameterArraySize[136], 18);
}

// The seven interface sets are disjoint and, with the six parameters of no interface, cover all
// 143; their sizes are counted by hand from the table.
TEST_F(EffectParametersTest, InterfaceSetsPartitionTheParameters)
{
    const int counts[kEffectInterfaceCount] = {15, 1, 16, 20, 13, 40, 32};
    const int loose[] = {95, 96, 137, 138, 141, 142};
    std::vector<int> owner(160, -1);
    for (int k = 0; k < kEffectInterfaceCount; ++k) {
        int count = 0;
        for (int p = 0; p < 160; ++p) {
            if (!ZqEffectParameters::smParametersForInterface[k].Test(p))
                continue;
            EXPECT_EQ(owner[p], -1) << "parameter " << p << " in two interfaces";
            owner[p] = k;
            ++count;
        }
        EXPECT_EQ(count, counts[k]) << "interface " << k;
    }
    for (int p : loose)
        owner[p] = 7;
    for (int p = 0; p < 160; ++p)
        EXPECT_EQ(owner[p] != -1, p < 143) << p;
    // Starting again adds nothing.
    ZqEffectParameters before = ZqEffectParameters::smParametersForInterface[5];
    ZqEffectParameters::Initialize();
    EXPECT_TRUE(before == ZqEffectParameters::smParametersForInterface[5]);
    EXPECT_TRUE(ZqEffectParameters::smDirShadowLightParams[7].Test(89));
    EXPECT_TRUE(ZqEffectParameters::smDirShadowLightParams[7].Test(51));
}

TEST_F(EffectParametersTest, AfterEffectBuffersBindTheirTextures)
{
    BareEffect effect{ZqEffectParameters()};
    ZqTexture* texture = reinterpret_cast<ZqTexture*>(&effect);  // only compared
    const std::pair<int, int> bound[] = {{0, 72}, {1, 73}, {2, 74}, {3, 75}, {4, 76},
                                         {5, 77}, {6, 79}, {7, 80}, {8, 81}, {23, 78}};
    for (const auto& [buffer, parameter] : bound) {
        effect.mTextures.clear();
        EXPECT_TRUE(effect.SetAfterEffectBuffer(ZqAfterEffectBufferType(buffer), texture));
        ASSERT_EQ(effect.mTextures.size(), 1u) << buffer;
        EXPECT_EQ(effect.mTextures.begin()->first, parameter) << buffer;
    }
    effect.mTextures.clear();
    for (int buffer : {9, 22, 24, -1})
        EXPECT_FALSE(effect.SetAfterEffectBuffer(ZqAfterEffectBufferType(buffer), texture)) << buffer;
    EXPECT_TRUE(effect.mTextures.empty());
}

// Hashes computed by hand from the rule (0x050C5D1F; (h ^ word) * 16777619 for all but the last
// word, which is only XORed in): {1, 2, 3} gives 0x22AE7A2B; a pointer is two words, low first.
TEST_F(EffectParametersTest, HashOfTheWords)
{
    RecordingSet set({1, 2, 3});
    EXPECT_EQ(set.mHash, 0x22AE7A2Bu);
    ZqEffectHashWords words;
    words.AddPointer(reinterpret_cast<const void*>(uintptr_t(0x0123456789ABCDEFull)));
    EXPECT_EQ(words.mCount, 2);
    EXPECT_EQ(words.Hash(), 0x5AEA6CB7u);
}

TEST_F(EffectParametersTest, EqualSetsApplyOncePerPass)
{
    ZqEffectParameters needed;
    needed.SetParameter(eEffectParameter_sWorldMatrix);
    needed.SetParameter(eEffectParameter_sDiffuseMap);
    BareEffect effect(needed);
    RecordingSet first({1, 2, 3}), same({1, 2, 3}), skinning({7}), textures({4});
    ZqRenderInst a, b;
    a.mpParameters[eEffectInterfaceMatrices] = &first;
    a.mpParameters[eEffectInterfaceSkinning] = &skinning;
    a.mpParameters[eEffectInterfaceTextures] = &textures;
    b.mpParameters[eEffectInterfaceMatrices] = &same;
    b.mpParameters[eEffectInterfaceSkinning] = &skinning;

    effect.BeginPass(0);
    EXPECT_TRUE(effect.SetPrarametersForRendering(a));
    EXPECT_FALSE(effect.SetPrarametersForRendering(b));
    EXPECT_EQ(first.mApplied, 1);
    EXPECT_EQ(same.mApplied, 0);
    EXPECT_EQ(textures.mApplied, 1);
    EXPECT_EQ(first.mpPrevious, nullptr);
    effect.EndPass();
    effect.BeginPass(1);
    EXPECT_TRUE(effect.SetPrarametersForRendering(b));
    EXPECT_EQ(same.mApplied, 1);
    EXPECT_EQ(same.mpPrevious, nullptr);
    effect.EndPass();
    // The skinning set is never asked: nothing it supplies is needed.
    EXPECT_EQ(skinning.mApplied, 0);
    const std::vector<std::string> calls = {"BeginPass 0", "Begin 0",     "End 0",   "Begin 3", "End 3",
                                            "EndPass",     "BeginPass 1", "Begin 0", "End 0",   "EndPass"};
    EXPECT_EQ(effect.mCalls, calls);
}

// A set whose hash equals the last one's but whose values differ is applied, with the last one as
// its previous set; the fixed form applies the same way without the interface brackets.
TEST_F(EffectParametersTest, CollidingHashStillApplies)
{
    ZqEffectParameters needed;
    needed.SetParameter(eEffectParameter_sSkinningMatrices);
    BareEffect effect(needed);
    RecordingSet first({1, 2, 3}), colliding({9, 9});
    colliding.mHash = first.mHash;
    ZqRenderInst a, b;
    a.mpParameters[eEffectInterfaceSkinning] = &first;
    b.mpParameters[eEffectInterfaceSkinning] = &colliding;
    effect.BeginPass(0);
    EXPECT_TRUE(effect.SetPrarametersForRendering(a));
    EXPECT_TRUE(effect.SetPrarametersForRendering(b));
    EXPECT_EQ(colliding.mApplied, 1);
    EXPECT_EQ(colliding.mpPrevious, &first);
    EXPECT_FALSE(effect.SetPrarametersForRendering(b));
    effect.EndPass();

    effect.mCalls.clear();
    effect.BeginPass(0);
    EXPECT_TRUE(effect.SetPrarametersForRenderingFixed(a));
    EXPECT_TRUE(effect.SetPrarametersForRenderingFixed(b));
    EXPECT_FALSE(effect.SetPrarametersForRenderingFixed(b));
    effect.EndPass();
    EXPECT_EQ(first.mAppliedFixed, 1);
    EXPECT_EQ(colliding.mAppliedFixed, 1);
    EXPECT_EQ(colliding.mpPrevious, &first);
    EXPECT_EQ(effect.mCalls, (std::vector<std::string>{"BeginPass 0", "EndPass"}));
    // An instance without the set it would need draws with what the effect has.
    ZqRenderInst empty;
    effect.BeginPass(0);
    EXPECT_FALSE(effect.SetPrarametersForRendering(empty));
    effect.EndPass();
}

}  // namespace
