// Effect binaries drawn through real OpenGL: an effect made from the assembly block compiles every
// program the block hands over (no error position), and quads drawn with values put where the
// block's parameter locations say read back the colours tools/fixtures/make_effect_fixtures.py computed:
// "Text" multiplies a texel, a tint and a constant of the pass; the full "NormalMap3Lights" draws a
// different grey for each technique, so the picture tells which technique the effect began with.

#include "EffectTestHelpers.h"

#include "render/GLDeviceTestHelpers.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/Handle.h"
#include "support/CacheServiceScopes.h"
#include "support/MemoryCacheScope.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <optional>
#include <sstream>

namespace {

// The ARB program entry points, from the context (they are extensions).
struct ArbFunctions {
    // Each pointer stays null when the context does not export the name; SetUp asserts Ready() so
    // no test calls through a null entry point.
    PFNGLGENPROGRAMSARBPROC mGen = nullptr;
    PFNGLDELETEPROGRAMSARBPROC mDelete = nullptr;
    PFNGLBINDPROGRAMARBPROC mBind = nullptr;
    PFNGLPROGRAMSTRINGARBPROC mString = nullptr;
    PFNGLPROGRAMENVPARAMETER4FVARBPROC mEnv = nullptr;

    static const ArbFunctions& Get()
    {
        // Resolved once, on the first call, from whatever context is current then; every ArbEffect
        // and later test reuses the same pointers.
        static ArbFunctions f = [] {
            ArbFunctions a;
            a.mGen = reinterpret_cast<PFNGLGENPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glGenProgramsARB"));
            a.mDelete = reinterpret_cast<PFNGLDELETEPROGRAMSARBPROC>(SDL_GL_GetProcAddress("glDeleteProgramsARB"));
            a.mBind = reinterpret_cast<PFNGLBINDPROGRAMARBPROC>(SDL_GL_GetProcAddress("glBindProgramARB"));
            a.mString = reinterpret_cast<PFNGLPROGRAMSTRINGARBPROC>(SDL_GL_GetProcAddress("glProgramStringARB"));
            a.mEnv = reinterpret_cast<PFNGLPROGRAMENVPARAMETER4FVARBPROC>(
                SDL_GL_GetProcAddress("glProgramEnvParameter4fvARB"));
            return a;
        }();
        return f;
    }
    bool Ready() const { return mGen && mDelete && mBind && mString && mEnv; }
};

// Compiles the block's programs and runs them: constants and vectors go to the environment
// parameters the block names, textures to its texture units.
class ArbEffect : public zqtest::TestEffect {
public:
    using TestEffect::TestEffect;

    // Deletes each program Compile generated, including ones that failed to compile; passes with
    // empty text never got an id, so nothing is deleted for them.
    ~ArbEffect() override
    {
        for (GLuint id : mPrograms)
            ArbFunctions::Get().mDelete(1, &id);
    }

    // Counts the creation and records the effect as the factory's last one; the fixture hands this
    // function to AsmEffectFactory so the manager builds ArbEffects.
    static ZqEffect* Make(ZqEffectBinaryDataAsm_GL& data, ZqEffectBinary* binary)
    {
        ++zqtest::TestEffectFactory::sCreated;
        auto* effect = new ArbEffect(ZqEffectType(binary->GetEffectType()), data);
        zqtest::TestEffectFactory::sLast = effect;
        return effect;
    }

    // Pushes one vertex/fragment pair per pass, technique by technique, which is the flat order
    // ProgramIndex counts in; an empty program text gives id 0.
    void InternalInitialize() override
    {
        for (const auto& technique : mTechniques) {
            for (const auto& pass : technique.mPasses) {
                mPassPrograms.push_back({Compile(GL_VERTEX_PROGRAM_ARB, pass.mVertexProgram),
                                         Compile(GL_FRAGMENT_PROGRAM_ARB, pass.mFragmentProgram)});
            }
        }
    }

    // Environment parameters are shared by every program of a target, so the pass's constants are
    // written again on each BeginPass in case another pass overwrote those slots.
    void InternalBeginPass(unsigned pass) override
    {
        TestEffect::InternalBeginPass(pass);
        const ZqEffectBinaryDataCg::Pass& p = mpActive->mPasses[int(pass)];
        const auto& programs = mPassPrograms[ProgramIndex(int(pass))];
        const ArbFunctions& arb = ArbFunctions::Get();
        zqgl.Enable(GL_VERTEX_PROGRAM_ARB);
        zqgl.Enable(GL_FRAGMENT_PROGRAM_ARB);
        arb.mBind(GL_VERTEX_PROGRAM_ARB, programs.first);
        arb.mBind(GL_FRAGMENT_PROGRAM_ARB, programs.second);
        for (const auto& c : p.mVertexConstants)
            arb.mEnv(GL_VERTEX_PROGRAM_ARB, GLuint(c.mLocation), c.mValue.mData);
        for (const auto& c : p.mFragmentConstants)
            arb.mEnv(GL_FRAGMENT_PROGRAM_ARB, GLuint(c.mLocation), c.mValue.mData);
    }

    // Disables both targets so drawing after the pass, such as the next test's clears, is not
    // shaded by the bound programs.
    void InternalEndPass() override
    {
        TestEffect::InternalEndPass();
        zqgl.Disable(GL_VERTEX_PROGRAM_ARB);
        zqgl.Disable(GL_FRAGMENT_PROGRAM_ARB);
    }

    // Only valid between BeginPass and EndPass, since it reads mActivePass; a parameter listed by
    // both stages is written to both, and false means neither stage of the active pass uses it.
    bool InternalSetFXConstVector(EffectParameters parameter, const float* values) override
    {
        const ZqEffectBinaryDataCg::Pass& p = mpActive->mPasses[mActivePass];
        bool set = false;
        for (const auto& location : p.mVertexParameters) {
            if (location.mParameter == parameter) {
                ArbFunctions::Get().mEnv(GL_VERTEX_PROGRAM_ARB, GLuint(location.mLocation), values);
                set = true;
            }
        }
        for (const auto& location : p.mFragmentParameters) {
            if (location.mParameter == parameter) {
                ArbFunctions::Get().mEnv(GL_FRAGMENT_PROGRAM_ARB, GLuint(location.mLocation), values);
                set = true;
            }
        }
        return set;
    }

    // Only fragment locations are searched and the location is a texture unit; unit 0 is made
    // active again afterwards so later binds elsewhere land on unit 0, and a null texture unbinds
    // the unit.
    bool InternalSetFXConstTexture(EffectParameters parameter, ZqTexture* texture) override
    {
        for (const auto& location : mpActive->mPasses[mActivePass].mFragmentParameters) {
            if (location.mParameter == parameter) {
                zqgl.ActiveTexture(GL_TEXTURE0 + GLenum(location.mLocation));
                zqgl.BindTexture(GL_TEXTURE_2D, texture ? texture->GetGLTexture() : 0);
                zqgl.ActiveTexture(GL_TEXTURE0);
                return true;
            }
        }
        return false;
    }

    // Every program's error position after loading (-1: it compiled).
    std::vector<GLint> mErrorPositions;

private:
    // Text of zero length returns 0 without recording a position, so mErrorPositions holds one
    // entry per program that had text, e.g. {-1, -1} for a single pass with both programs.
    GLuint Compile(GLenum target, const BinaryBuffer& text)
    {
        if (text.mDataSize <= 0)
            return 0;
        const ArbFunctions& arb = ArbFunctions::Get();
        GLuint id = 0;
        arb.mGen(1, &id);
        arb.mBind(target, id);
        // Mesa reads the text up to a terminating zero whatever length it is given.
        const std::string terminated(text.mpData, size_t(text.mDataSize));
        arb.mString(target, GL_PROGRAM_FORMAT_ASCII_ARB, text.mDataSize, terminated.c_str());
        // Starts at -2 so an unanswered query cannot be mistaken for -1 (compiled) or for a real
        // position of 0 or more.
        GLint position = -2;
        zqgl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
        mErrorPositions.push_back(position);
        // Unbinds so compiling leaves no program bound for whatever draws next.
        arb.mBind(target, 0);
        mPrograms.push_back(id);
        return id;
    }

    // Passes are numbered through all techniques in block order.
    int ProgramIndex(int pass) const
    {
        // With two techniques of two passes each, pass 1 of the second technique maps to 2 + 1 =
        // 3; an active technique not found in mTechniques falls back to index 0.
        int index = 0;
        for (const auto& technique : mTechniques) {
            if (&technique == mpActive)
                return index + pass;
            index += technique.mPasses.mSize;
        }
        return 0;
    }

    std::vector<GLuint> mPrograms;
    std::vector<std::pair<GLuint, GLuint>> mPassPrograms;
};

class GLEffectTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        // The main thread is registered before the device is brought up.
        Thread::InitMainThread();
        zqtest::GLDeviceTest::SetUp();
        ASSERT_TRUE(ArbFunctions::Get().Ready());
        mMemory.emplace();
        // The device started the effect system.
        ASSERT_TRUE(ZqEffectsManager::IsRunning());
        // Keys are lower-cased copies of these names, so "Text.zqfxb" is added as "text.zqfxb".
        const char* const files[] = {"Text.zqfxb", "NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC.zqfxb"};
        for (const char* file : files) {
            std::string key = file;
            for (char& c : key)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            mMemory->AddFile(key, zqtest::EffectFixture(file));
        }
    }

    // The texture goes before the effect system and device; the current technique is reset because
    // EachTechniqueDrawsItsOwnPasses changes it globally.
    void TearDown() override
    {
        mTexture.reset();
        ZqEffectsManager::ZqReleaseEffectsSystem();
        mMemory.reset();
        zqtest::GLDeviceTest::TearDown();
        ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
    }

    // A quad over the viewport with texture coordinates 0..1, drawn through the device's streams.
    void DrawQuadWith(ZqEffect& effect)
    {
        // Four corners at depth 0.5 in triangle-strip order: bottom left, bottom right, top left,
        // top right.
        const float corners[12] = {-1, -1, 0.5f, 1, -1, 0.5f, -1, 1, 0.5f, 1, 1, 0.5f};
        const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        mQuad = std::make_unique<ZqVertexBuffer>();
        mQuad->CreateStream(4, 12, 1, ZqVertexBuffer::eVBUsageStatic);
        mUVs = std::make_unique<ZqVertexBuffer>();
        mUVs->CreateStream(4, 8, 3, ZqVertexBuffer::eVBUsageStatic);
        ASSERT_TRUE(mQuad->Lock(false) && mUVs->Lock(false));
        for (int i = 0; i < 4; ++i) {
            mQuad->SetData(i, corners + 3 * i);
            mUVs->SetData(i, uvs + 2 * i);
        }
        ASSERT_TRUE(mQuad->Unlock() && mUVs->Unlock());
        RenderDevice::SetRenderStateBlock(OpenBlock());
        RenderDevice::SetStreamSource(eVertexStreamPosition, mQuad.get());
        RenderDevice::SetStreamSource(eVertexStreamUV0, mUVs.get());
        // Every technique drawn here must report exactly one pass.
        const int passes = effect.Begin();
        ASSERT_EQ(passes, 1);
        effect.BeginPass(0);
        // Values are set after BeginPass because the setters write to the active pass's locations.
        mSetValues(effect);
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        effect.EndPass();
        effect.End();
        // Only the UV stream is detached; the position stream stays set until the next call
        // replaces it.
        RenderDevice::SetStreamSource(eVertexStreamUV0, nullptr);
    }

    // Reads whitespace-separated integers until the first non-number, e.g. "10 20 30 255" gives
    // four values.
    static std::vector<int> Numbers(const std::string& text)
    {
        std::istringstream in(text);
        std::vector<int> values;
        for (int v; in >> v;)
            values.push_back(v);
        return values;
    }

    zqtest::CacheDefaultsScope mCacheDefaults;
    std::optional<zqtest::MemoryCacheScope> mMemory;
    zqtest::AsmEffectFactory<&ArbEffect::Make> mFactory;
    // Makes mFactory the effect factory service for the fixture's lifetime; it is declared after
    // mFactory so it is destroyed first.
    zqtest::ServiceScope<ZqEffectFactory> mFactoryScope{&mFactory};
    std::unique_ptr<ZqTexture> mTexture;
    // Does nothing unless a test replaces it.
    std::function<void(ZqEffect&)> mSetValues = [](ZqEffect&) {};
};

TEST_F(GLEffectTest, TextDrawsTexelTimesTintTimesConstant)
{
    const auto expected = zqtest::EffectExpectations();
    const std::vector<int> texel = Numbers(expected.at("text_texel"));
    const std::vector<int> want = Numbers(expected.at("text_expected"));
    ASSERT_EQ(texel.size(), 4u);
    ASSERT_EQ(want.size(), 4u);
    std::istringstream tintText(expected.at("text_tint"));
    float tint[4] = {};
    for (float& t : tint)
        tintText >> t;

    Handle<ZqEffectBinary> handle = ZqEffectsManager::LoadEffect(eEffectText, 0, 0);
    ZqEffectBinary* binary = handle.ObjectPointer();
    ASSERT_NE(binary, nullptr);
    auto* effect = static_cast<ArbEffect*>(binary->GetEffect());
    ASSERT_NE(effect, nullptr);
    // The Text effect's single pass yields two programs, and -1 for both means each compiled.
    EXPECT_EQ(effect->mErrorPositions, (std::vector<GLint>{-1, -1}));

    mTexture = std::make_unique<ZqTexture>();
    ASSERT_TRUE(mTexture->CreateSolidTexture(
        Color(texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f)));
    // Both setters must find their parameter in the active pass.
    mSetValues = [&](ZqEffect& e) {
        EXPECT_TRUE(e.SetFXConst(eEffectParameter_sMaterialDiffuseColor, Color(tint[0], tint[1], tint[2], tint[3])));
        EXPECT_TRUE(e.SetTexture(eEffectParameter_sDiffuseMap, mTexture.get()));
    };
    const uint8_t black[4] = {0, 0, 0, 0};
    ClearTo(black);
    DrawQuadWith(*effect);
    EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 2, kHeight / 2), zqtest::Pixel{want[0], want[1], want[2], want[3]}));
}

TEST_F(GLEffectTest, EachTechniqueDrawsItsOwnPasses)
{
    const auto expected = zqtest::EffectExpectations();
    Handle<ZqEffectBinary> handle = ZqEffectsManager::LoadEffect(eEffectNormalMap3Lights, 0x7F, 0);
    ASSERT_NE(handle.ObjectPointer(), nullptr);
    auto* effect = static_cast<ArbEffect*>(handle->GetEffect());
    ASSERT_NE(effect, nullptr);
    // Fourteen programs, two per pass, since each of the seven techniques drawn below must begin
    // with one pass.
    EXPECT_EQ(effect->mErrorPositions, std::vector<GLint>(14, -1));
    for (int t = 0; t < 7; ++t) {
        // Returns the technique actually set, so a mismatch means the technique was not accepted.
        ASSERT_EQ(ZqEffectsManager::SetEffectTechnique(t), t);
        const int grey = std::atoi(expected.at("technique_grey_" + std::to_string(t)).c_str());
        const uint8_t black[4] = {0, 0, 0, 0};
        ClearTo(black);
        DrawQuadWith(*effect);
        // A point a third of the way in is still inside the full quad, and each technique's grey
        // comes from the fixture's expectations with full alpha.
        EXPECT_TRUE(zqtest::Near(ReadPixel(kWidth / 3, kHeight / 3), zqtest::Pixel{grey, grey, grey, 255}))
            << "technique " << t;
    }
}

}  // namespace
