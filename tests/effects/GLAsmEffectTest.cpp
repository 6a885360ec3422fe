// The assembly-program effect through real OpenGL: what it builds from the fixtures of
// tools/fixtures/make_effect_fixtures.py (techniques, failures and the lines they write, register ranges),
// the uploads it makes per interface, the pixels and depths it draws (colours and depths computed
// by the generator's float32 model), and damaged blocks and programs.

#include "AsmEffectTestHelpers.h"

#include "effects/instances/ZqRenderInstManager.h"
#include "support/Mutations.h"

#include <cmath>
#include <cstdlib>

namespace {

using zqtest::Pixel;
using zqtest::ValueSet;

class GLAsmEffect : public zqtest::GLAsmEffectTest {
protected:
    void TearDown() override
    {
        ZqRenderInstManager::smRenderHeap.FreeAll();
        zqtest::GLAsmEffectTest::TearDown();
    }

    // The quad's streams (texture coordinates added first, positions last) and one strip.
    void AddQuad(ZqRenderInst& instance)
    {
        instance.mRenderState = DepthBlock();
        ASSERT_TRUE(instance.AddStream(mUVs.get()));
        ASSERT_TRUE(instance.AddStream(mQuad.get()));
        ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveTriangleStrip, 0, 2));
    }

    // Draws the instance with every pass of the current technique.
    static void Draw(ZqAsmEffect_GL& effect, const ZqRenderInst& instance)
    {
        const int passes = effect.Begin();
        for (int pass = 0; pass < passes; ++pass) {
            effect.BeginPass(unsigned(pass));
            effect.DrawPrimitives(instance, ZqRenderPasses::RenderPass(1));
            effect.EndPass();
        }
        effect.End();
        RenderDevice::SetRenderStateBlock(OpenBlock());
    }

    // Depth always passes and is written.
    static ZqRenderStateBlock DepthBlock()
    {
        ZqRenderStateBlock block = OpenBlock();
        block.InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 1);
        return block;
    }

    void Clear()
    {
        const uint8_t black[4] = {0, 0, 0, 0};
        ClearTo(black);
    }

    int Grey(const std::string& key) { return std::atoi(mExpected.at(key).c_str()); }
};

// What each fixture builds: passes per technique value (-1 falls back to the first technique),
// validity, and the console lines.
TEST_F(GLAsmEffect, BuildsTechniquesAndReportsWhatFails)
{
    struct Case {
        const char* mpFixture;
        int mPasses[8];  // by technique value
        bool mValid[8];
        std::vector<const char*> mLines;
    };
    const Case cases[] = {
        {"project.zqfxb", {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {}},
        // Techniques 6, 0, 3: values 1, 2, 4, 5, 7 fall back to the first, technique 6.
        {"techniques.zqfxb", {1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1}, {}},
        {"twopass.zqfxb", {2, 2, 2, 2, 2, 2, 2, 2}, {1, 1, 1, 1, 1, 1, 1, 1}, {}},
        // Technique 0's second pass does not compile: the technique keeps no pass, and the values
        // falling back to it (the first) draw nothing either; technique 3 stands.
        {"broken.zqfxb", {0, 0, 0, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, {"Shader compile failed", "syntax error"}},
        {"overlimit.zqfxb",
         {0, 0, 0, 1, 0, 0, 0, 0},
         {0, 0, 0, 1, 0, 0, 0, 0},
         {"sMaterialDiffuseColor at fragment register 300 runs past GL_MAX_PROGRAM_ENV_PARAMETERS_ARB (256)",
          "sWorldViewProjectionMatrix at vertex register 510 runs past GL_MAX_PROGRAM_ENV_PARAMETERS_ARB (256)",
          "sDiffuseMap uses texture unit 40, past GL_MAX_TEXTURE_IMAGE_UNITS_ARB"}},
        {"empty.zqfxb",
         {0, 0, 0, 1, 0, 0, 0, 0},
         {0, 0, 0, 1, 0, 0, 0, 0},
         {"Shader compile failed", "the fragment program is empty"}},
        {"outside.zqfxb",
         {1, 1, 1, 1, 1, 1, 1, 1},
         {1, 1, 1, 1, 1, 1, 1, 1},
         {"skipped technique 9 (techniques run 0..7)", "skipped fragment parameter 150 (parameters run 0..142)"}},
    };
    for (const Case& c : cases) {
        mMemory->mLines.mLines.clear();
        ZqAsmEffect_GL* effect = Load(c.mpFixture);
        ASSERT_NE(effect, nullptr) << c.mpFixture;
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(effect->InternalGetNumPasses(ZqEffectTechnique(t)), c.mPasses[t]) << c.mpFixture << " " << t;
            EXPECT_EQ(effect->InternalValidateTechnique(ZqEffectTechnique(t)), c.mValid[t]) << c.mpFixture << " " << t;
        }
        for (const char* line : c.mLines)
            EXPECT_TRUE(Saw(line)) << c.mpFixture << ": " << line;
        if (c.mLines.empty()) {
            EXPECT_FALSE(Saw("Shader compile failed")) << c.mpFixture;
        }
        EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR)) << c.mpFixture;
    }
}

TEST_F(GLAsmEffect, OverLimitLinesComeOncePerFailedProgram)
{
    ZqAsmEffect_GL* effect = Load("overlimit.zqfxb");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(CountOf("Shader compile failed"), 3);
    // Only parameters of the passes kept are needed.
    EXPECT_FALSE(effect->GetNeededParameters().Test(eEffectParameter_sDiffuseMap));
    EXPECT_TRUE(effect->GetNeededParameters().Test(eEffectParameter_sMaterialDiffuseColor));
    ZqAsmEffect_GL* outside = Load("outside.zqfxb");
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->mTechniques.size(), 1u);
    EXPECT_EQ(outside->mTechniqueIndex[0], 0);
    EXPECT_EQ(outside->mTechniqueIndex[1], -1);
}

// Each interface's register range on each side, against the generator's rule.
TEST_F(GLAsmEffect, RegisterRangesFollowTheRule)
{
    ZqAsmEffect_GL* effect = Load("ranges.zqfxb");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->InternalGetNumPasses(eTechniqueDefault), 1);
    const ZqAsmEffect_GL::Pass& pass = effect->mTechniques[0].mPasses[0];
    for (int k = 0; k < kEffectInterfaceCount; ++k) {
        const std::vector<double> v = zqtest::Doubles(mExpected.at("range_vertex_" + std::to_string(k)));
        const std::vector<double> f = zqtest::Doubles(mExpected.at("range_fragment_" + std::to_string(k)));
        EXPECT_EQ(pass.mVertexRange[k], (ZqAsmEffect_GL::RegisterRange{int(v[0]), int(v[1])})) << "vertex " << k;
        EXPECT_EQ(pass.mFragmentRange[k], (ZqAsmEffect_GL::RegisterRange{int(f[0]), int(f[1])})) << "fragment " << k;
    }
}

// The techniques 6, 0, 3 each draw their grey; a value the effect lacks draws the first (6).
TEST_F(GLAsmEffect, TechniqueIndexPicksThePasses)
{
    ZqAsmEffect_GL* effect = Load("techniques.zqfxb");
    ASSERT_NE(effect, nullptr);
    ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Identity()}});
    ZqRenderInst instance;
    instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
    MakeFullQuad();
    AddQuad(instance);
    const std::pair<int, const char*> cases[] = {
        {6, "order_grey_6"}, {0, "order_grey_0"}, {3, "order_grey_3"}, {1, "order_grey_6"}, {7, "order_grey_6"}};
    for (const auto& [technique, key] : cases) {
        ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(technique);
        Clear();
        Draw(*effect, instance);
        const int g = Grey(key);
        EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 2, kHeight / 2), Pixel{g, g, g, 255})) << technique;
    }
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// Values reach the programs through the interfaces: one range upload per side and interface, none
// for an empty range, none for a set equal to the one applied before.
TEST_F(GLAsmEffect, InterfacesUploadTheirRangesOnce)
{
    ZqAsmEffect_GL* effect = Load("project.zqfxb");
    ASSERT_NE(effect, nullptr);
    const std::vector<double> d = zqtest::Doubles(mExpected.at("echo_diffuse"));
    const std::vector<double> s = zqtest::Doubles(mExpected.at("echo_silhouette"));
    const std::vector<double> a = zqtest::Doubles(mExpected.at("echo_ambient"));
    auto v4 = [](const std::vector<double>& x) {
        return std::vector<float>{float(x[0]), float(x[1]), float(x[2]), float(x[3])};
    };
    ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Identity()}});
    ValueSet material(
        {{eEffectParameter_sMaterialDiffuseColor, v4(d)}, {eEffectParameter_sMaterialSilhouetteColor, v4(s)}});
    ValueSet lights({{eEffectParameter_sAmbientLightColor, v4(a)}});
    ValueSet skinning({{eEffectParameter_sSkinningMatrices, zqtest::Identity()}});
    ZqRenderInst instance;
    instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
    instance.mpParameters[eEffectInterfaceMaterial] = &material;
    instance.mpParameters[eEffectInterfaceLights] = &lights;
    instance.mpParameters[eEffectInterfaceSkinning] = &skinning;  // the effect needs none of it
    MakeFullQuad();
    AddQuad(instance);
    Clear();
    {
        zqtest::GLCallCounter counter;
        Draw(*effect, instance);
        const auto calls = counter.Calls();
        // Matrices on the vertex side, material and lights on the fragment side.
        EXPECT_EQ(calls.count("ProgramEnvParameters4fvEXT") ? calls.at("ProgramEnvParameters4fvEXT") : 0, 3);
        EXPECT_EQ(calls.count("ProgramEnvParameter4fvARB"), 0u);
    }
    EXPECT_EQ(skinning.mApplied, 0);
    EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 2, kHeight / 2), zqtest::PixelOf(mExpected.at("echo_expected"))));

    // Within one pass: an equal set is skipped; a changed material uploads its range alone.
    ValueSet sameMaterial(material.mValues);
    ValueSet otherMaterial({{eEffectParameter_sMaterialDiffuseColor, {0, 0, 0, 0}},
                            {eEffectParameter_sMaterialSilhouetteColor, {0, 0, 0, 0}}});
    ZqRenderInst second = instance, third = instance;
    second.mpParameters[eEffectInterfaceMaterial] = &sameMaterial;
    third.mpParameters[eEffectInterfaceMaterial] = &otherMaterial;
    ASSERT_EQ(effect->Begin(), 1);
    effect->BeginPass(0);
    effect->DrawPrimitives(instance, ZqRenderPasses::RenderPass(1));
    {
        zqtest::GLCallCounter counter;
        effect->DrawPrimitives(second, ZqRenderPasses::RenderPass(1));
        EXPECT_EQ(counter.Calls().count("ProgramEnvParameters4fvEXT"), 0u);
        effect->DrawPrimitives(third, ZqRenderPasses::RenderPass(1));
        EXPECT_EQ(counter.Calls()["ProgramEnvParameters4fvEXT"], 1);
    }
    effect->EndPass();
    effect->End();
    EXPECT_EQ(sameMaterial.mApplied, 0);
    EXPECT_EQ(otherMaterial.mApplied, 1);
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// The setters: where values land in the shadow buffers, what they answer, textures on their unit
// and the unit unbound again at the end of the pass.
TEST_F(GLAsmEffect, SettersWriteTheShadowBuffersAndBindUnits)
{
    ZqAsmEffect_GL* effect = Load("ranges.zqfxb");
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(effect->Begin(), 1);
    effect->BeginPass(0);
    sgVertexRegDirty = sgFragmentRegDirty = 0;
    // sAmbientLightColor is used by both sides: vertex 120, fragment 6.
    EXPECT_TRUE(effect->SetFXConst(eEffectParameter_sAmbientLightColor, Vector4(1, 2, 3, 4)));
    EXPECT_EQ(sgVertexRegBuffer[120][2], 3.0f);
    EXPECT_EQ(sgFragmentRegBuffer[6][3], 4.0f);
    EXPECT_TRUE(sgVertexRegDirty && sgFragmentRegDirty);
    // A scalar fills all four components; a matrix its rows as stored.
    EXPECT_TRUE(effect->SetFXConst(eEffectParameter_sMaterialSpecularExp, 7.5f));
    EXPECT_EQ(sgFragmentRegBuffer[9][0], 7.5f);
    EXPECT_EQ(sgFragmentRegBuffer[9][3], 7.5f);
    Matrix4 m;
    for (int i = 0; i < 16; ++i)
        (&m.m[0][0])[i] = float(i);
    EXPECT_TRUE(effect->SetFXConst(eEffectParameter_sWorldMatrix, m));
    EXPECT_EQ(sgVertexRegBuffer[8][0], 0.0f);
    EXPECT_EQ(sgVertexRegBuffer[10][1], 9.0f);
    EXPECT_EQ(sgVertexRegBuffer[11][3], 15.0f);
    Matrix4 bones[2] = {m, m};
    EXPECT_TRUE(effect->SetFXConstArray(eEffectParameter_sSkinningMatrices, 2, bones));
    EXPECT_EQ(sgVertexRegBuffer[27][3], 15.0f);
    // Unused parameters and vector arrays answer false.
    EXPECT_FALSE(effect->SetFXConst(eEffectParameter_sFogColor, Vector4(1, 1, 1, 1)));
    EXPECT_FALSE(effect->InternalSetFXConstVectorArray(eEffectParameter_sAmbientLightColor, 1, &m.m[0][0]));

    // sDiffuseMap: vertex unit 0 and fragment unit 1; a null texture changes nothing.
    mTexture = std::make_unique<ZqTexture>();
    ASSERT_TRUE(mTexture->CreateSolidTexture(Color(1, 0, 0, 1)));
    EXPECT_TRUE(effect->SetTexture(eEffectParameter_sDiffuseMap, nullptr));
    EXPECT_EQ(effect->mBoundTextureUnits, 0u);
    EXPECT_TRUE(effect->SetTexture(eEffectParameter_sDiffuseMap, mTexture.get()));
    EXPECT_EQ(effect->mBoundTextureUnits, 0x3u);
    GLint bound = 0;
    zqgl.ActiveTexture(GL_TEXTURE1);
    zqgl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), mTexture->GetGLTexture());
    {
        zqtest::GLCallCounter counter;
        effect->EndPass();
        const auto calls = counter.Calls();
        EXPECT_EQ(calls.at("BindTexture"), 2);
        // Streams 0 and 1 of the pass's declaration.
        EXPECT_EQ(calls.at("DisableVertexAttribArray"), 2);
    }
    zqgl.ActiveTexture(GL_TEXTURE1);
    zqgl.GetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    zqgl.ActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(bound, 0);
    effect->End();
    EXPECT_EQ(ZqAsmEffect_GL::smActiveEffect, nullptr);
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// A fragment program the library calls over its native limits (a faked answer) is dropped.
TEST_F(GLAsmEffect, FragmentProgramOverNativeLimitsIsDropped)
{
    zqtest::GLCallCounter counter;
    static PFNGLGETPROGRAMIVARBPROC sReal = nullptr;
    sReal = zqtest::GLCallCounter::sReal().GetProgramivARB;
    zqgl.GetProgramivARB = [](GLenum target, GLenum name, GLint* value) {
        sReal(target, name, value);
        if (name == GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB)
            *value = 0;
    };
    ZqAsmEffect_GL* effect = Load("project.zqfxb");
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(Saw("Fragment program not supported in hardware"));
    EXPECT_EQ(effect->InternalGetNumPasses(eTechniqueDefault), 0);
    EXPECT_FALSE(effect->InternalValidateTechnique(eTechniqueDefault));
    // Begin makes the empty technique active and draws nothing.
    EXPECT_EQ(effect->Begin(), 0);
    effect->End();
}

// With more environment parameters than the shadow buffers hold, the buffers are the limit.
TEST_F(GLAsmEffect, ShadowBuffersLimitLocationsPastLargeLibraries)
{
    zqtest::GLCallCounter counter;
    static PFNGLGETPROGRAMIVARBPROC sReal = nullptr;
    sReal = zqtest::GLCallCounter::sReal().GetProgramivARB;
    zqgl.GetProgramivARB = [](GLenum target, GLenum name, GLint* value) {
        sReal(target, name, value);
        if (name == GL_MAX_PROGRAM_ENV_PARAMETERS_ARB)
            *value = 1024;
    };
    ZqAsmEffect_GL* effect = Load("overlimit.zqfxb");
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(Saw("sWorldViewProjectionMatrix at vertex register 510 runs past the 512 parameter registers"));
    // Register 300 fits the buffers and the faked library: technique 0 stands.
    EXPECT_EQ(effect->InternalGetNumPasses(eTechniqueDefault), 1);
    EXPECT_EQ(effect->InternalGetNumPasses(eTechniqueMedium), 0);
}

// Depth follows the projections' 0..1 range: a quad before the near plane or past the far one is
// clipped, the others read back python's z / w.
TEST_F(GLAsmEffect, DepthIsClippedAndStoredInZeroToOne)
{
    ZqAsmEffect_GL* effect = Load("project.zqfxb");
    ASSERT_NE(effect, nullptr);
    Matrix4 perspective, ortho;
    MatrixPerspectiveFovRH(&perspective, 3.14159265f / 2.0f, 1.25f, 1.0f, 100.0f);
    MatrixOrthographicOffCenterRH(&ortho, -2.0f, 2.0f, -2.0f, 2.0f, 1.0f, 100.0f);
    ValueSet material({{eEffectParameter_sMaterialDiffuseColor, {1, 1, 1, 1}},
                       {eEffectParameter_sMaterialSilhouetteColor, {0, 0, 0, 0}}});
    ValueSet lights({{eEffectParameter_sAmbientLightColor, {1, 1, 1, 1}}});
    const char* const zs[] = {"-0.9", "-1.0", "-1.01", "-50.0", "-100.0", "-100.5"};
    for (const auto& [name, projection] : {std::pair{"perspective", perspective}, std::pair{"ortho", ortho}}) {
        ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Rows(projection)}});
        for (const char* zText : zs) {
            const float z = std::strtof(zText, nullptr);
            const std::vector<double> want = zqtest::Doubles(mExpected.at(std::string("depth_") + name + "_" + zText));
            // Far beyond the view's edges at that depth.
            const float e = 4.0f * std::fabs(z);
            const float corners[12] = {-e, -e, z, e, -e, z, -e, e, z, e, e, z};
            MakeQuad(corners);
            ZqRenderInst instance;
            instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
            instance.mpParameters[eEffectInterfaceMaterial] = &material;
            instance.mpParameters[eEffectInterfaceLights] = &lights;
            AddQuad(instance);
            Clear();
            Draw(*effect, instance);
            const bool drawn = ReadPixel(kWidth / 2, kHeight / 2)[0] == 255;
            EXPECT_EQ(drawn, want[0] != 0) << name << " z " << zText;
            if (drawn) {
                float depth = -1.0f;
                zqgl.ReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
                EXPECT_NEAR(depth, want[1], 1e-6) << name << " z " << zText;
            }
        }
    }
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// Two passes: the second pass's own blend states (under its mask) add green over the first's red.
TEST_F(GLAsmEffect, PassStatesMergeOverTheInstance)
{
    ZqAsmEffect_GL* effect = Load("twopass.zqfxb");
    ASSERT_NE(effect, nullptr);
    ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Identity()}});
    ZqRenderInst instance;
    instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
    MakeFullQuad();
    AddQuad(instance);
    Clear();
    Draw(*effect, instance);
    EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 2, kHeight / 2), zqtest::PixelOf(mExpected.at("two_pass_expected"))));
    // The instance's own states are what the device keeps outside the pass.
    EXPECT_EQ(RenderDevice::mCurrentRenderState.InternalGetRenderState(ZqRenderStateBlock::eRSBlendEnable), 0u);
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// A pass whose mask was left at the default block sets only some bits of several fields (the
// depth function's 4 of 8, the cull mode's 2 of 3); the instance keeps those whole. Mixed, an
// instance's depth function 8 became 12, which OpenGL refuses, and under a pass that culls
// nothing an instance's cull mode 2 became 0: culling off, so a quad drew with either winding.
TEST_F(GLAsmEffect, APassMaskLeftAtTheDefaultKeepsWholeStates)
{
    ZqAsmEffect_GL* effect = Load("twopass.zqfxb");
    ASSERT_NE(effect, nullptr);
    ASSERT_FALSE(effect->mTechniques.empty());
    for (auto& pass : effect->mTechniques[0].mPasses) {
        pass.mStateBlock.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
        pass.mStateMask = ZqRenderStateBlock::kDefault;
    }
    ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Identity()}});
    MakeFullQuad();
    for (int i = 0; i < 8 && zqgl.GetError() != GL_NO_ERROR; ++i) {
    }
    int drawn = 0;
    for (unsigned cullMode : {2u, 3u}) {
        ZqRenderInst instance;
        instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
        AddQuad(instance);
        instance.mRenderState.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, cullMode);
        Clear();
        const int passes = effect->Begin();
        ASSERT_GT(passes, 0);
        for (int pass = 0; pass < passes; ++pass) {
            effect->BeginPass(unsigned(pass));
            effect->DrawPrimitives(instance, ZqRenderPasses::RenderPass(1));
            EXPECT_EQ(RenderDevice::mCurrentRenderState.InternalGetRenderState(ZqRenderStateBlock::eRSZFunc), 8u);
            EXPECT_EQ(RenderDevice::mCurrentRenderState.InternalGetRenderState(ZqRenderStateBlock::eRSCullMode),
                      cullMode);
            effect->EndPass();
        }
        effect->End();
        RenderDevice::SetRenderStateBlock(OpenBlock());
        drawn += ReadPixel(kWidth / 2, kHeight / 2) != Pixel{0, 0, 0, 0} ? 1 : 0;
    }
    EXPECT_EQ(drawn, 1) << "the quad is wound one way: one of the two cull modes keeps it";
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// Streams newest first: of two streams that both give positions the one added last is drawn; a
// constant stream sets its value on every attribute the pass takes from it.
TEST_F(GLAsmEffect, NewestStreamWinsAndConstantsFeedAttributes)
{
    ZqAsmEffect_GL* effect = Load("techniques.zqfxb");
    ASSERT_NE(effect, nullptr);
    ZqEffectsManager::mCurrentTechnique = ZqEffectTechnique(0);
    ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Identity()}});
    MakeFullQuad();
    auto full = std::move(mQuad);
    const float left[12] = {-1, -1, 0.5f, 0, -1, 0.5f, -1, 1, 0.5f, 0, 1, 0.5f};
    MakeQuad(left);
    ZqRenderInst instance;
    instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
    instance.mRenderState = DepthBlock();
    ASSERT_TRUE(instance.AddStream(full.get()));
    ASSERT_TRUE(instance.AddStream(mQuad.get()));
    ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveTriangleStrip, 0, 2));
    Clear();
    Draw(*effect, instance);
    const int g = Grey("order_grey_0");
    EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 4, kHeight / 2), Pixel{g, g, g, 255}));
    EXPECT_TRUE(zqtest::Near(ReadPixel(3 * kWidth / 4, kHeight / 2), Pixel{0, 0, 0, 0}));

    // project.zqfxb reads streams 0 and 1: a constant stream 1 of two floats.
    ZqAsmEffect_GL* project = Load("project.zqfxb");
    ASSERT_NE(project, nullptr);
    ZqVertexBuffer constant;
    constant.CreateStream(1, 8, 3, ZqVertexBuffer::eVBUsageSystemMemory);
    constant.AddVertexComponent(eVertexStreamUV0, 0, 2, eVertexComponentFloat);
    const float uv[2] = {0.25f, 0.75f};
    constant.SetConstantValue(uv);
    ZqRenderInst withConstant;
    withConstant.mpParameters[eEffectInterfaceMatrices] = &matrices;
    withConstant.mRenderState = DepthBlock();
    ASSERT_TRUE(withConstant.AddStream(&constant));
    ASSERT_TRUE(withConstant.AddStream(full.get()));
    ASSERT_TRUE(withConstant.DrawPrimitive(ePrimitiveTriangleStrip, 0, 2));
    ASSERT_EQ(project->Begin(), 1);
    project->BeginPass(0);
    {
        zqtest::GLCallCounter counter;
        project->DrawPrimitives(withConstant, ZqRenderPasses::RenderPass(1));
        const auto calls = counter.Calls();
        EXPECT_EQ(calls.count("VertexAttrib2fv") ? calls.at("VertexAttrib2fv") : 0, 1);
        EXPECT_EQ(calls.at("EnableVertexAttribArray"), 1);
        EXPECT_EQ(calls.at("DrawArrays"), 1);
    }
    project->EndPass();
    project->End();
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

// Cut, flipped and mutated blocks and programs: each binary either fails with a line or builds an
// effect whose failing techniques are empty, never crashes, and leaves no OpenGL error.
TEST_F(GLAsmEffect, DamagedBlocksAndProgramsFailCleanly)
{
    int index = 0, built = 0, lines = 0;
    for (const char* fixture : {"project.zqfxb", "broken.zqfxb", "overlimit.zqfxb", "twopass.zqfxb"}) {
        const std::string bytes = zqtest::EffectFixture(fixture);
        for (const std::string& damaged : zqtest::Mutations(bytes, 60, 240, 27 + index)) {
            mMemory->mLines.mLines.clear();
            ZqAsmEffect_GL* effect = Load("damaged" + std::to_string(index++) + ".zqfxb", &damaged);
            if (effect) {
                ++built;
                // A technique either draws all its passes or has none.
                for (int t = 0; t < 8; ++t) {
                    if (!effect->InternalValidateTechnique(ZqEffectTechnique(t))) {
                        EXPECT_EQ(effect->InternalGetNumPasses(ZqEffectTechnique(t)), 0);
                    }
                }
            }
            lines += !mMemory->mLines.mLines.empty();
            ASSERT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR)) << fixture << " case " << index;
            mHandles.clear();
        }
    }
    EXPECT_GT(built, 0);
    EXPECT_GT(lines, 0);
}

}  // namespace
