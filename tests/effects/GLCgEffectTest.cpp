// The GLSL effect through real OpenGL: a GLSL block of tools/fixtures/effect_programs/ builds its program,
// finds the "p%x" uniforms and "a<n>" attributes, gives its texture a unit and draws the texel
// times the tint; shaders that do not compile or link write their lines and leave the pass
// without a program.

#include "AsmEffectTestHelpers.h"

#include "effects/gl/ZqCgEffect_GL.h"
#include "effects/instances/ZqRenderInstManager.h"

#include <fstream>
#include <sstream>

namespace {

std::string ProgramText(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/../../tools/fixtures/effect_programs/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class GLCgEffect : public zqtest::GLAsmEffectTest {
protected:
    void TearDown() override
    {
        mpEffect.reset();
        ZqRenderInstManager::smRenderHeap.FreeAll();
        zqtest::GLAsmEffectTest::TearDown();
    }

    // A block of one technique (value 0) with one pass per pair of texts.
    static void Block(ZqEffectBinaryDataCg_GL& block, const std::vector<std::pair<std::string, std::string>>& passes)
    {
        ZqEffectBinaryDataCg::Technique technique;
        for (const auto& [vertex, fragment] : passes) {
            ZqEffectBinaryDataCg::Pass pass;
            pass.mVertexProgram.SetData(int(vertex.size()), vertex.data());
            pass.mFragmentProgram.SetData(int(fragment.size()), fragment.data());
            pass.mStateMask = ZqRenderStateBlock::kEmpty;  // the instance's states stand
            technique.mPasses.Push_Back(pass);
        }
        block.mTechniques.Push_Back(technique);
    }

    std::unique_ptr<ZqEffect> mpEffect;
};

TEST_F(GLCgEffect, BuildsUniformsAndAttributesAndDraws)
{
    ZqEffectBinaryDataCg_GL block;
    Block(block, {{ProgramText("glsl.vert"), ProgramText("glsl.frag")}});
    mpEffect.reset(block.CreateEffect(nullptr));
    auto* effect = dynamic_cast<ZqCgEffect_GL*>(mpEffect.get());
    ASSERT_NE(effect, nullptr);
    effect->Initialize();
    EXPECT_FALSE(Saw("Shader"));
    ASSERT_EQ(effect->InternalGetNumPasses(eTechnique2_0), 1);
    EXPECT_TRUE(effect->InternalValidateTechnique(eTechniqueDefault));
    const ZqCgEffect_GL::Pass& pass = effect->mTechniques[0].mPasses[0];
    for (int p = 0; p < kEffectParameterCount; ++p) {
        const bool used = p == 0x23 || p == 0x3c || p == 0x66;
        EXPECT_EQ(pass.mUniform[p] >= 0, used) << p;
        EXPECT_EQ(effect->GetNeededParameters().Test(p), used) << p;
    }
    EXPECT_EQ(pass.mUniform[eEffectParameter_sDiffuseMap], 0);  // its texture unit
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ(pass.mAttribute[s] >= 0, s == 0 || s == 1) << s;

    const auto texel = zqtest::Doubles(mExpected.at("text_texel"));
    const auto tint = zqtest::Doubles(mExpected.at("text_tint"));
    mTexture = std::make_unique<ZqTexture>();
    ASSERT_TRUE(mTexture->CreateSolidTexture(
        Color(float(texel[0] / 255), float(texel[1] / 255), float(texel[2] / 255), float(texel[3] / 255))));
    zqtest::ValueSet matrices({{eEffectParameter_sWorldViewProjectionMatrix, zqtest::Identity()}});
    zqtest::ValueSet material(
        {{eEffectParameter_sMaterialDiffuseColor, {float(tint[0]), float(tint[1]), float(tint[2]), float(tint[3])}}});
    MakeFullQuad();
    ZqRenderInst instance;
    instance.mpParameters[eEffectInterfaceMatrices] = &matrices;
    instance.mpParameters[eEffectInterfaceMaterial] = &material;
    instance.mRenderState = OpenBlock();
    ASSERT_TRUE(instance.AddStream(mUVs.get()));
    ASSERT_TRUE(instance.AddStream(mQuad.get()));
    ASSERT_TRUE(instance.DrawPrimitive(ePrimitiveTriangleStrip, 0, 2));
    const uint8_t black[4] = {0, 0, 0, 0};
    ClearTo(black);
    ASSERT_EQ(effect->Begin(), 1);
    effect->BeginPass(0);
    // The texture setter binds and answers false; the others answer whether the uniform exists.
    EXPECT_FALSE(effect->SetTexture(eEffectParameter_sDiffuseMap, mTexture.get()));
    EXPECT_FALSE(effect->SetFXConst(eEffectParameter_sFogColor, Vector4(1, 1, 1, 1)));
    effect->DrawPrimitives(instance, ZqRenderPasses::RenderPass(1));
    effect->EndPass();
    effect->End();
    // The product of the texel's bytes and the tint, rounded.
    zqtest::Pixel want;
    for (int i = 0; i < 4; ++i)
        want[i] = int(texel[i] * tint[i] + 0.5);
    EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 2, kHeight / 2), want));
    EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLCgEffect, FailingShadersLeaveThePassWithoutAProgram)
{
    const std::string vertex = ProgramText("glsl.vert"), fragment = ProgramText("glsl.frag");
    // The fragment shader reads a varying the vertex shader does not write: linking fails.
    const std::string unwritten = "#version 120\nvarying vec4 other;\nvoid main() { gl_FragColor = other; }\n";
    struct Case {
        std::string mVertex, mFragment;
        const char* mpLine;
    };
    const Case cases[] = {
        {"#version 120\nvoid main() { gl_Position = nonsense; }\n", fragment, "Shader compile failed"},
        {vertex, "not a shader", "Shader compile failed"},
        {vertex, unwritten, "Shader link failed"},
    };
    for (const Case& c : cases) {
        mMemory->mLines.mLines.clear();
        ZqEffectBinaryDataCg_GL block;
        Block(block, {{vertex, fragment}, {c.mVertex, c.mFragment}});
        std::unique_ptr<ZqEffect> effect(block.CreateEffect(nullptr));
        ASSERT_NE(effect, nullptr);
        effect->Initialize();
        EXPECT_TRUE(Saw(c.mpLine)) << c.mpLine;
        auto* cg = static_cast<ZqCgEffect_GL*>(effect.get());
        // The failed pass stays, so the technique does not validate.
        EXPECT_EQ(cg->InternalGetNumPasses(eTechniqueDefault), 2);
        EXPECT_NE(cg->mTechniques[0].mPasses[0].mProgram, 0u);
        EXPECT_EQ(cg->mTechniques[0].mPasses[1].mProgram, 0u);
        EXPECT_FALSE(cg->InternalValidateTechnique(eTechniqueDefault));
        EXPECT_EQ(zqgl.GetError(), GLenum(GL_NO_ERROR));
    }
}

}  // namespace
