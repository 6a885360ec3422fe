// The pass sets the frame's scenes collect, with and without after effects, typed from the
// tables of the frame's passes (which passes each effect bit, the technique, the shadow lights and
// the cartoon settings add).

#include "lifecycle/GameRender.h"
#include "lifecycle/GameRenderAfterEffects.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

typedef ZqRenderPasses P;
typedef GameRenderAfterEffects FX;

std::string Names(const ZqRenderPasses& passes)
{
    // Indexed by pass number, so the names must stay in the enum's order; Names prints them in
    // that order, e.g. a set holding passes 0 and 1 gives "PreZ Main".
    static const char* const kNames[P::eRenderPassCount] = {"PreZ",
                                                            "Main",
                                                            "GlowMain",
                                                            "DepthOfField",
                                                            "ShadowMap",
                                                            "ShadowBuffer",
                                                            "ShadowBufferHQ",
                                                            "PreZAlpha",
                                                            "MainAlpha",
                                                            "ShadowBufferAlpha",
                                                            "GlowMainAlpha",
                                                            "DepthOfFieldAlpha",
                                                            "Glow",
                                                            "DimSelection",
                                                            "2DShadow",
                                                            "Normal",
                                                            "CartoonDepth",
                                                            "CartoonVisibility",
                                                            "CartoonFlatColor",
                                                            "EnvLighting",
                                                            "CartoonFlatColorNoAlpha",
                                                            "CartoonAlphaClear"};
    std::string text;
    // All 32 bits are scanned, not only the named passes, so a bit set beyond eRenderPassCount
    // still shows up as "?" in a failure message instead of being silently dropped.
    for (int pass = 0; pass < 32; ++pass)
        if (passes.Test(pass))
            text += (text.empty() ? "" : " ") + std::string(pass < P::eRenderPassCount ? kNames[pass] : "?");
    return text;
}

// Each row passes its bits, low, shadows, cartoon and toon to AfterEffectPasses and compares the
// names. The rows fix these rules: with low false, depth of field and glow add nothing.
// DimSelection with glow replaces the glow passes. Shadows add the three shadow-buffer passes
// whatever low is. Cartoon with toon 3 adds only EnvLighting, while toon 0 or 2 adds the full
// cartoon set. Toon alone adds nothing.
TEST(GameRenderPassesTest, AfterEffectPassSetsFollowBitsTechniqueShadowsAndCartoon)
{
    struct Case {
        int bits;
        bool low, shadows, cartoon;
        int toon;
        // Written in pass-number order because Names lists set bits by ascending pass number, not
        // in the order the code adds them.
        const char* passes;  // in pass-number order
    };
    // A row combines effects by OR-ing these bits, as in the row that sets all four.
    const int dof = FX::eEffectDepthOfField, glow = FX::eEffectGlow, dim = FX::eEffectDimSelection,
              shadow2D = FX::eEffect2DShadow;
    // clang-format off
    const Case cases[] = {
        {0, true, false, false, 0, "PreZ Main MainAlpha"},
        {0x30, true, false, false, 0, "PreZ Main MainAlpha"},  // colour and levels add no pass
        {dof, true, false, false, 0, "PreZ Main DepthOfField MainAlpha DepthOfFieldAlpha"},
        {dof, false, false, false, 0, "PreZ Main MainAlpha"},
        {shadow2D, true, false, false, 0, "PreZ Main MainAlpha 2DShadow"},
        {glow, true, false, false, 0, "PreZ Main GlowMain MainAlpha GlowMainAlpha Glow"},
        {glow, false, false, false, 0, "PreZ Main MainAlpha"},
        {dim | glow, true, false, false, 0, "PreZ Main MainAlpha DimSelection"},
        {dim | glow, false, false, false, 0, "PreZ Main MainAlpha"},
        {dof | glow | dim | shadow2D, true, false, false, 0,
         "PreZ Main DepthOfField MainAlpha DepthOfFieldAlpha DimSelection 2DShadow"},
        {0, true, true, false, 0, "PreZ Main ShadowBuffer ShadowBufferHQ MainAlpha ShadowBufferAlpha"},
        {0, false, true, false, 0, "PreZ Main ShadowBuffer ShadowBufferHQ MainAlpha ShadowBufferAlpha"},
        {0, true, false, true, 3, "PreZ Main MainAlpha EnvLighting"},
        {0, true, false, false, 3, "PreZ Main MainAlpha"},
        {0, true, false, true, 0,
         "PreZ Main MainAlpha CartoonDepth CartoonVisibility CartoonFlatColor EnvLighting CartoonFlatColorNoAlpha "
         "CartoonAlphaClear"},
        {0, false, false, true, 2,
         "PreZ Main MainAlpha CartoonDepth CartoonVisibility CartoonFlatColor EnvLighting CartoonFlatColorNoAlpha "
         "CartoonAlphaClear"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Printing every field of the row tells which case failed, since the expected strings
        // alone can repeat across rows.
        EXPECT_EQ(Names(GameRender::AfterEffectPasses(c.bits, c.low, c.shadows, c.cartoon, c.toon)), c.passes)
            << "bits " << c.bits << " low " << c.low << " shadows " << c.shadows << " cartoon " << c.cartoon << " toon "
            << c.toon;
    }
}

// Without after effects the set depends only on the technique: technique 0 adds the three
// shadow-buffer passes, and every other technique tried keeps just the base three.
TEST(GameRenderPassesTest, WithoutAfterEffectsOnlyTechniqueZeroCollectsShadowBuffers)
{
    EXPECT_EQ(Names(GameRender::NoAfterEffectPasses(0)),
              "PreZ Main ShadowBuffer ShadowBufferHQ MainAlpha ShadowBufferAlpha");
    // Techniques 1 to 7 are each checked, and the technique number is printed with a failure.
    for (int technique = 1; technique < 8; ++technique)
        EXPECT_EQ(Names(GameRender::NoAfterEffectPasses(technique)), "PreZ Main MainAlpha") << technique;
}

}  // namespace
