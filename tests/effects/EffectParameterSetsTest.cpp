// The parameter sets of render instances: what each writes into an effect, their hashes and
// variance bits, and the skin cache. Expected numbers come from tools/fixtures/effect_sets_model.py, an
// independent numpy model of the formulas (run it to see them).

#include <gtest/gtest.h>

#include "ParameterRecordingTestHelpers.h"
#include "core/debug/ConsoleBase.h"
#include "effects/EffectServices.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ShaderParams.h"
#include "effects/sets/ZqEffectLightingSets.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqRenderTarget.h"
#include "render/textures/ZqTexture.h"
#include "support/ConsoleCapture.h"
#include "support/ServiceScope.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace {

// A material answering, from plain fields, the getters the sets read.
class FieldMaterial : public ShaderParams {
public:
    ZqTexture* GetToonLightMap() const override { return mpToonLightMap; }
    bool UseCartoonRendering() const override { return mbCartoonRendering; }
    float GetEccentricity() const override { return mEccentricity; }
    Color GetSpecularColor() const override { return mSpecularColor; }
    float GetReflectivity() const override { return mReflectivity; }
    float GetBumpDepth() const override { return mBumpDepth; }
    float GetDynamicShadowsIntensity() const override { return mDynamicShadowsIntensity; }

    // The defaults are neutral values; each test changes only the fields it checks.
    ZqTexture* mpToonLightMap = nullptr;
    bool mbCartoonRendering = false;
    float mEccentricity = 1.0f;
    Color mSpecularColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mReflectivity = 0.0f;
    float mBumpDepth = 0.0f;
    float mDynamicShadowsIntensity = 1.0f;
};

using RecordingEffect = zqtest::ParameterRecordingEffect;

// Every parameter is marked needed, so Apply writes every value it can produce.
ZqEffectParameters All()
{
    ZqEffectParameters all;
    for (int p = 0; p < kEffectParameterCount; ++p)
        all.SetParameter(p);
    return all;
}

// The tolerance is relative. For w = 7.45705 and the default 2e-5, the allowed error is about
// 1.69e-4. Size is asserted first so a length mismatch stops before indexing.
void ExpectFloats(const std::vector<float>& got, std::initializer_list<float> want, float tolerance = 2e-5f)
{
    ASSERT_EQ(got.size(), want.size());
    int i = 0;
    for (float w : want) {
        EXPECT_NEAR(got[i], w, tolerance * (1.0f + std::fabs(w))) << "element " << i;
        ++i;
    }
}

// Values fill row by row: value i goes to m[i / 4][i % 4], so values 12 to 14 land in row 3, which
// holds the translation in these tests.
Matrix4 FromRows(std::initializer_list<float> values)
{
    Matrix4 m;
    int i = 0;
    for (float v : values) {
        m.m[i / 4][i % 4] = v;
        ++i;
    }
    return m;
}

// The model's camera: V a rigid transform, P a right-handed projection; fixed depth of field.
class ModelSceneServices : public EffectSceneServices {
public:
    void GetCameraMatrices(Camera*, Matrix4& view, Matrix4& projection) override
    {
        // The view matrix is a rotation of 0.3 rad about x with translation (0.5, -1, 4). The
        // projection has -1 at m[2][3].
        MatrixTransformation(&view, 1.0f, Quaternion(Vector3(1.0f, 0.0f, 0.0f), 0.3f), Vector3(0.5f, -1.0f, 4.0f));
        projection = FromRows({1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1.01f, -1, 0, 0, -0.101f, 0});
    }
    void GetCameraDOF(Camera*, float& far, float& near, float& farRamp, float& nearRamp) override
    {
        // Both ramps are at or below zero; the sets raise them to 0.000001.
        far = 9.0f;
        near = 3.0f;
        farRamp = 0.0f;    // floored
        nearRamp = -2.0f;  // floored
    }
    Transform GetAgentWorldTransform(Agent*) override
    {
        // The agent sits at (0, 0, 5), turned 0.4 rad about y; the light positions below are taken
        // in this frame.
        return Transform(Quaternion(Vector3(0.0f, 1.0f, 0.0f), 0.4f), Vector3(0.0f, 0.0f, 5.0f));
    }
};

class EffectSetsTest : public ::testing::Test {
protected:
    // Parameter tables are initialized before each test. The skin cache and the render heap are
    // cleared after it, so cached skins and allocations do not carry into the next test.
    void SetUp() override { ZqEffectParameters::Initialize(); }
    void TearDown() override
    {
        ZqEffectSkinningInterface::ResetSkinCache();
        ZqRenderInstManager::smRenderHeap.FreeAll();
    }

    ModelSceneServices mServices;
    // Declared after mServices, so the scope is destroyed before the services it installed.
    zqtest::ServiceScope<EffectSceneServices> mServicesScope{&mServices};
    RecordingEffect mEffect;
};

TEST_F(EffectSetsTest, MatricesApplyProductsInversesAndFlooredRamps)
{
    ZqEffectMatricesInterface set;
    // Position (1, 2, 3), a turn of 0.5 rad about y and a uniform scale of 2; Commit must run
    // before Apply.
    set.SetWorldTransform(Vector3(1, 2, 3), Quaternion(Vector3(0, 1, 0), 0.5f), Vector3(2, 2, 2));
    set.m2DShadowNear = 1.5f;
    set.m2DShadowFar = 7.0f;
    set.Commit();
    set.Apply(&mEffect, All(), nullptr);
    // The expected matrices come from the independent model, laid out row by row.
    ExpectFloats(mEffect.mValues[eEffectParameter_sWorldViewMatrix],
                 {1.755165f, 0.2833599f, -0.9160254f, 0, 0, 1.910673f, 0.5910404f, 0, 0.9588511f, -0.5186868f,
                  1.676773f, 0, 1.5f, 0.02411236f, 7.45705f, 1});
    ExpectFloats(mEffect.mValues[eEffectParameter_sWorldViewProjectionMatrix],
                 {2.632748f, 0.5667197f, 0.9251857f, 0.9160254f, 0, 3.821346f, -0.5969508f, -0.5910404f, 1.438277f,
                  -1.037374f, -1.693541f, -1.676773f, 2.25f, 0.04822472f, -7.63262f, -7.45705f});
    ExpectFloats(
        mEffect.mValues[eEffectParameter_sInvWorldMatrix],
        {0.4387913f, 0, 0.2397128f, 0, 0, 0.5f, 0, 0, -0.2397128f, 0, 0.4387913f, 0, 0.280347f, -1, -1.556087f, 1});
    ExpectFloats(
        mEffect.mValues[eEffectParameter_sInvViewMatrix],
        {1, 0, 0, 0, 0, 0.9553365f, -0.2955202f, 0, 0, 0.2955202f, 0.9553365f, 0, -0.5f, -0.2267443f, -4.116866f, 1});
    // The camera's ramps of 0 and -2 both come out as the floor, 0.000001.
    ExpectFloats(mEffect.mValues[eEffectParameter_sDepthOfFieldFarRamp], {0.000001f});
    ExpectFloats(mEffect.mValues[eEffectParameter_sDepthOfFieldNearRamp], {0.000001f});
    ExpectFloats(mEffect.mValues[eEffectParameter_sEnvMapX], {1, 0, 0, 0});
    ExpectFloats(mEffect.mValues[eEffectParameter_s2DShadowFar], {7.0f});

    // Nothing needed: only the 2D-shadow distances, which are always set.
    mEffect.Clear();
    set.Apply(&mEffect, ZqEffectParameters(), nullptr);
    // With no parameter needed, exactly two values are written: the 2D-shadow near and far
    // distances.
    EXPECT_EQ(mEffect.mValues.size(), 2u);
    EXPECT_TRUE(mEffect.Has(eEffectParameter_s2DShadowNear));

    Matrix4 position;
    set.mPositionScale = 3.0f;
    set.mPositionOffset = -1.0f;
    set.GetPositionMatrix(position);
    // Scale 3 goes on the diagonal and offset -1 into each translation component.
    EXPECT_EQ(position, FromRows({3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, -1, -1, -1, 1}));
}

TEST_F(EffectSetsTest, TextureMatrixWithShearPivotAndRotation)
{
    ZqEffectTexturesInterface set;
    set.SetTextureMatrix(Vector2(0.1f, 0.2f), Vector2(2, 3), Vector2(0.5f, 0.25f), Vector2(0.4f, 0.6f), 30.0f,
                         Vector2(0.5f, 0.5f), Vector2(2, 4));
    set.Apply(&mEffect, ZqEffectParameters(), nullptr);  // set whether needed or not
    // The transform is split into two four-float parameters: the first holds four matrix terms,
    // the second two more plus (2, 4).
    ExpectFloats(mEffect.mValues[eEffectParameter_sTextureMatrix0], {1.482051f, 1.433013f, -0.2009619f, 3.348076f});
    ExpectFloats(mEffect.mValues[eEffectParameter_sTextureMatrix1], {0.2071797f, -0.2196152f, 2, 4});

    Matrix4 out;
    // The scale factor multiplies the first row (2 × 1.482051 here), while the translation term in
    // m[3][1] stays as it was.
    set.GetTextureMatrix(out, 2.0f);
    EXPECT_NEAR(out.m[0][0], 2 * 1.482051f, 1e-4f);
    EXPECT_NEAR(out.m[3][1], -0.2196152f, 1e-5f);  // the scale row leaves the translation alone
    set.GetLightmapMatrix(out, 0.5f);
    // With 0.5 the only entry that differs from identity is m[1][1] = 2.
    EXPECT_EQ(out, FromRows({1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    // Screen-space mode: GetTextureMatrix leaves its output alone; Apply sets the translation.
    set.SetScreenSpaceUVMode(nullptr, nullptr, 1.5f, 0.25f, Vector3(0.5f, 1.0f, 0.0f), true);
    // Filling with 7s shows any write to the output.
    Matrix4 untouched = FromRows({7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7});
    set.GetTextureMatrix(untouched, 1.0f);
    EXPECT_EQ(untouched.m[0][0], 7.0f);
    mEffect.Clear();
    set.Apply(&mEffect, ZqEffectParameters(), nullptr);
    ExpectFloats(mEffect.mValues[eEffectParameter_sScreenSpaceUVDepthScaling], {8.88619f});
    ExpectFloats(mEffect.mValues[eEffectParameter_sScreenSpaceUVTranslation], {-1.080597f, 1.464724f, 0, 0});
    // In screen-space mode, texture matrix 0 comes out as all ones.
    ExpectFloats(mEffect.mValues[eEffectParameter_sTextureMatrix0], {1, 1, 1, 1});
}

TEST_F(EffectSetsTest, TextureFallbacksAndToonShades)
{
    ZqTexture black, white, noImage, toon[6], own;
    ZqTexture* savedToon[6];
    // Device-wide textures are saved and replaced. Only EXPECT checks run before the restore at
    // the end, so the restore is always reached.
    std::copy(RenderDevice::mpToonTexture, RenderDevice::mpToonTexture + 6, savedToon);
    ZqTexture* savedBlack = RenderDevice::mpBlackTx;
    ZqTexture* savedWhite = RenderDevice::mpWhiteTx;
    RenderDevice::mpBlackTx = &black;
    RenderDevice::mpWhiteTx = &white;
    for (int i = 0; i < 6; ++i)
        RenderDevice::mpToonTexture[i] = &toon[i];

    ZqEffectTexturesInterface set;
    set.SetDiffuseTexture(nullptr);
    EXPECT_EQ(set.mpDiffuseTexture, &black);
    // A texture with no image falls back to black, just like a null one.
    set.SetDiffuseTexture(&noImage);  // no image yet
    EXPECT_EQ(set.mpDiffuseTexture, &black);
    set.SetLightmapTexture(&noImage);
    EXPECT_EQ(set.mpLightMap, &black);

    FieldMaterial material;
    material.mbCartoonRendering = true;
    material.mpToonLightMap = &own;
    // Shade setting -> texture of that many shades (toon[shades - 2]), or the material's own.
    const struct {
        int setting;
        ZqTexture* want;
    } cases[] = {{0, &toon[5]}, {1, &toon[4]}, {2, &toon[3]}, {3, &toon[2]},
                 {4, &toon[1]}, {5, &toon[0]}, {6, &own},     {9, &toon[2]}};
    for (const auto& c : cases) {
        set.SetParameters(material, c.setting);
        EXPECT_EQ(set.mpToonLightingTexture, c.want) << "setting " << c.setting;
    }
    material.mpToonLightMap = nullptr;
    set.SetParameters(material, 6);
    // Setting 6 with no own map falls back to white.
    EXPECT_EQ(set.mpToonLightingTexture, &white);
    EXPECT_EQ(set.mpNormalMap, &black);  // no bump map
    EXPECT_EQ(set.mpReflectionMap, &black);

    std::copy(savedToon, savedToon + 6, RenderDevice::mpToonTexture);
    RenderDevice::mpBlackTx = savedBlack;
    RenderDevice::mpWhiteTx = savedWhite;
}

// --- skinning -------------------------------------------------------------------------------------

class FakeSkeleton : public ZqSkinningSkeleton {
public:
    // Every bone reports the same global and rest transforms. UpdateAnimation calls are counted so
    // the cache test can tell reuse from recomputation.
    Transform GetAgentTransform() override { return Transform(Quaternion(Vector3(0, 0, 1), 0.2f), Vector3(1, 0, 0)); }
    void UpdateAnimation() override { ++mUpdates; }
    int GetBoneCount() override { return 2; }
    Transform GetBoneGlobalTransform(int) override
    {
        return Transform(Quaternion(Vector3(1, 1, 0), 0.7f), Vector3(2, 3, 1));
    }
    Transform GetBoneRestTransform(int) override
    {
        return Transform(Quaternion(Vector3(0, 1, 1), -0.3f), Vector3(0, 1, 0));
    }
    int mUpdates = 0;
};

class FakeMesh : public ZqSkinningMesh {
public:
    void ResolveBonePalette(ZqSkinningSkeleton*) override {}
    int GetBonePaletteCount() override { return 1; }
    // One palette whose entries are exactly mBones.
    int GetBonePaletteSize(int) override { return int(mBones.size()); }
    int GetBonePaletteBoneIndex(int, int entry) override { return mBones[entry]; }
    std::vector<int> mBones;
};

TEST_F(EffectSetsTest, SkinningMatricesAndTheirFallbacks)
{
    FakeSkeleton skeleton;
    FakeMesh mesh;
    mesh.mBones = {0, 5};  // bone 5 is beyond the skeleton's 2
    ZqEffectSkinningInterface set;
    // Scale (1.5, 2, 0.5) with palette entries 0 and 5.
    set.SetParameters(&skeleton, &mesh, 0, Vector3(1.5f, 2.0f, 0.5f));
    set.Apply(&mEffect, All(), nullptr);
    const std::vector<float>& m = mEffect.mValues[eEffectParameter_sSkinningMatrices];
    // 32 floats: one 16-float matrix per palette entry.
    ASSERT_EQ(m.size(), 32u);
    ExpectFloats(std::vector<float>(m.begin(), m.begin() + 16),
                 {1.25228f, 0.3459742f, -0.7497303f, 0, 0.2128112f, 1.646486f, 1.115256f, 0, 0.270045f, -0.2593606f,
                  0.3313725f, 0, 1.469669f, 1.918287f, 0.4423722f, 1},
                 1e-4f);
    // The out-of-range bone gets the plain scale matrix: diagonal 1.5, 2, 0.5 and 1.
    ExpectFloats(std::vector<float>(m.begin() + 16, m.end()), {1.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1});

    // Without a skeleton: 18 copies of the scale matrix.
    ZqEffectSkinningInterface plain;
    // With no skeleton, the output is 18 matrices regardless of the two-entry palette.
    plain.SetParameters(nullptr, &mesh, 0, Vector3(2, 2, 2));
    mEffect.Clear();
    plain.Apply(&mEffect, All(), nullptr);
    const std::vector<float>& p = mEffect.mValues[eEffectParameter_sSkinningMatrices];
    ASSERT_EQ(p.size(), 18u * 16u);
    // Matrix 17 is the last of the 18: element 0 holds the scale 2, and element 15 holds 1.
    EXPECT_EQ(p[17 * 16 + 0], 2.0f);
    EXPECT_EQ(p[17 * 16 + 15], 1.0f);

    // A palette longer than the 18 matrices is cut to 18, with a console line.
    ConsoleBase console;
    zqtest::LineRecorder lines;
    // Console output is routed to a recorder. It is unhooked before the local console goes out of
    // scope, and no ASSERT runs between, so the unhooking always happens.
    ConsoleBase::pgCon = &console;
    console.AddCallback(&lines);
    FakeMesh big;
    big.mBones.assign(25, 0);
    ZqEffectSkinningInterface large;
    large.SetParameters(&skeleton, &big, 0, Vector3(1, 1, 1));
    mEffect.Clear();
    large.Apply(&mEffect, All(), nullptr);
    console.RemoveCallback(&lines);
    ConsoleBase::pgCon = nullptr;
    // 25 palette entries are cut to 18 × 16 = 288 floats.
    EXPECT_EQ(mEffect.mValues[eEffectParameter_sSkinningMatrices].size(), 18u * 16u);
    EXPECT_TRUE(lines.Saw("has 25 bones"));
}

TEST_F(EffectSetsTest, SkinCacheSharesCloseScalesUntilReset)
{
    FakeSkeleton skeleton;
    FakeMesh mesh;
    mesh.mBones = {0, 1};
    const struct {
        Vector3 scale;
        // Sharing holds within 0.00009 on a component and stops by 0.0002.
        bool shared;
    } cases[] = {
        {Vector3(1.00005f, 1, 1), true},  // 0.00005 away
        {Vector3(1, 1.00009f, 1), true},
        {Vector3(1.0002f, 1, 1), false},  // 0.0002 away
        {Vector3(1, 1, 1.001f), false},
    };
    ZqEffectSkinningInterface first;
    first.SetParameters(&skeleton, &mesh, 0, Vector3(1, 1, 1));
    // The first lookup creates the entry the other sets are compared against.
    ZqSkinCacheEntry* base = first.GetSkinCacheEntry();
    ASSERT_NE(base, nullptr);
    for (const auto& c : cases) {
        ZqEffectSkinningInterface other;
        other.SetParameters(&skeleton, &mesh, 0, c.scale);
        EXPECT_EQ(other.GetSkinCacheEntry() == base, c.shared) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }
    const int poses = skeleton.mUpdates;
    EXPECT_EQ(first.GetSkinCacheEntry(), base);
    // The repeated lookup finds the cached entry without another animation update.
    EXPECT_EQ(skeleton.mUpdates, poses);  // found, not recomputed
    ZqEffectSkinningInterface::ResetSkinCache();
    EXPECT_TRUE(ZqEffectSkinningInterface::smSkinCache.empty());
    first.GetSkinCacheEntry();
    // After the reset the cache is empty, so the same set computes its pose again: one more
    // update.
    EXPECT_EQ(skeleton.mUpdates, poses + 1);  // the next frame computes again
}

// --- material, after effects, lights ------------------------------------------------------------

TEST_F(EffectSetsTest, MaterialValuesWithSceneMultipliersAndOverrides)
{
    FieldMaterial material;
    material.mEccentricity = 0.5f;
    material.mSpecularColor = Color(0.2f, 0.4f, 0.6f, 1.0f);
    material.mReflectivity = 0.3f;
    material.mBumpDepth = 0.5f;
    // -1 means "no value of its own", so the intensity is taken from the context's object value of
    // 0.7.
    material.mDynamicShadowsIntensity = -1.0f;
    ZqMaterialContext context;
    context.mbHasScene = true;
    context.mbSpecMultEnabled = true;
    context.mSpecMultExponent = 2.0f;
    context.mSpecMultColor = 1.5f;
    context.mSpecMultIntensity = 3.0f;
    context.mObjectShadowIntensity = 0.7f;
    context.mbSceneFogEnabled = true;
    ZqEffectMaterialInterface set;
    set.SetParameters(material, context);
    // These are the model's results with the multipliers on. Exponent 8 comes from eccentricity
    // 0.5; green 0.4 comes out 0.6; alpha 1.5; intensity 0.9; bump 0.5 gives 1.3.
    EXPECT_FLOAT_EQ(set.mSpecularExponent, 8.0f);
    EXPECT_FLOAT_EQ(set.mSpecularColor.g, 0.6f);
    EXPECT_FLOAT_EQ(set.mSpecularColor.a, 1.5f);
    EXPECT_FLOAT_EQ(set.mSpecularIntensity, 0.9f);
    EXPECT_FLOAT_EQ(set.mReflectivity, 0.3f);  // untuned
    EXPECT_FLOAT_EQ(set.mBumpDepth, 1.3f);
    EXPECT_FLOAT_EQ(set.mShadowIntensity, 0.7f);  // -1 takes the mesh object's
    set.Commit();
    // Scene fog on, with no object override, gives the fog variance bit.
    EXPECT_EQ(set.mVariance, ZqEffectMaterialInterface::kVarianceFog);

    material.mBumpDepth = 1.0f;
    // The object's override wins, and its fog is off, so the variance drops to 0.
    context.mbObjectOverridesFog = true;  // the object's fog, off
    set.SetParameters(material, context);
    // Bump depth 1 maps to 2.
    EXPECT_FLOAT_EQ(set.mBumpDepth, 2.0f);
    set.Commit();
    EXPECT_EQ(set.mVariance, 0u);
    context.mbHasScene = false;
    context.mbObjectFogEnabled = true;
    set.SetParameters(material, context);
    // Without a scene, fog stays off even though the object enables it.
    EXPECT_FALSE(set.mbFogEnabled);  // no scene, no fog

    set.Apply(&mEffect, ZqEffectParameters(), nullptr);
    // Bump depth is written with nothing needed; the specular exponent is written only when
    // needed.
    ExpectFloats(mEffect.mValues[eEffectParameter_sMaterialBumpDepth], {2, 2, 1, 0});
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sMaterialSpecularExp));
}

TEST_F(EffectSetsTest, AfterEffectClampsOutlinesAndVariance)
{
    // Out-of-range settings: black above white, intensity 50, negative saturation. They come out
    // as black 0.95, white 1.05, intensity 10 and saturation 0.
    ZqAfterEffectManager::mFXLevelsBlackPoint = 0.95f;
    ZqAfterEffectManager::mFXLevelsWhitePoint = 0.9f;
    ZqAfterEffectManager::mFXIntensity = 50.0f;
    ZqAfterEffectManager::mFXSaturationR = -1.0f;
    ZqAfterEffectManager::mFXCartoonEnabled = true;
    ZqAfterEffectManager::mOutlineAlpha = 0.5f;
    ZqRenderTarget outline;
    // A render target in slot 21 is what mpOutlineBuffers[0] picks up at qualities 0 to 2.
    ZqAfterEffectBufferManager::smpBuffers[21] = &outline;
    const int savedQuality = ZqAfterEffectManager::mToonShaderQuality;

    const struct {
        int quality;
        uint32_t variance;
        bool outlines;
    } cases[] = {{0, 0x1000, true}, {1, 0x2000, true}, {2, 0x4000, true}, {3, 0, false}};
    for (const auto& c : cases) {
        ZqAfterEffectManager::mToonShaderQuality = c.quality;
        ZqEffectAEScreenSpaceInterface set;
        set.SetParameters();
        set.Commit();
        EXPECT_EQ(set.mVariance, c.variance);
        EXPECT_EQ(set.mpOutlineBuffers[0] != nullptr, c.outlines);
        EXPECT_EQ(set.mOutlineAlpha, c.outlines ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(set.mLevelsBlack, 0.95f);
        EXPECT_FLOAT_EQ(set.mLevelsWhite, 1.05f);
        EXPECT_FLOAT_EQ(set.mLevelsIntensity, 10.0f);
        EXPECT_EQ(set.mSaturationR, 0.0f);
    }
    ZqEffectAEScreenSpaceInterface set;
    set.SetParameters();
    mEffect.Clear();
    set.Apply(&mEffect, All(), nullptr);
    EXPECT_FALSE(mEffect.Has(eEffectParameter_levelsSatR));   // hashed, never applied
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sGaussX1Map));  // no such buffer
    EXPECT_TRUE(mEffect.Has(eEffectParameter_sDeltaU));

    // The globals are reset to fixed values; only the shader quality was saved beforehand.
    ZqAfterEffectBufferManager::smpBuffers[21] = nullptr;
    ZqAfterEffectManager::mToonShaderQuality = savedQuality;
    ZqAfterEffectManager::mFXLevelsBlackPoint = 0.0f;
    ZqAfterEffectManager::mFXLevelsWhitePoint = 1.0f;
    ZqAfterEffectManager::mFXIntensity = 1.0f;
    ZqAfterEffectManager::mFXSaturationR = 1.0f;
    ZqAfterEffectManager::mFXCartoonEnabled = false;
}

class FakeLight : public ZqEffectLight {
public:
    explicit FakeLight(bool dynamic) : mbDynamic(dynamic) {}
    Vector3 GetWorldPosition() override { return Vector3(1, 5, 0); }
    Vector3 GetWorldDirection() override { return Vector3(0, -1, 0); }
    float GetMinDistance() override { return 1.0f; }
    float GetMaxDistance() override { return 1.0005f; }  // range floored at 0.001
    float GetIntensity() override { return 2.0f; }
    float GetDimmer() override { return 0.5f; }
    Color GetColor() override { return Color(1.0f, 0.5f, 0.25f, 1.0f); }
    // Decides whether a light-mapped set counts this light as moving, which changes the variance.
    bool IsDynamicOnLightMaps() override { return mbDynamic; }
    bool mbDynamic;
};

TEST_F(EffectSetsTest, LightsVarianceAndApplyAgainstThePrevious)
{
    FakeLight still(false), moving(true);
    const struct {
        int points;
        bool directional, lightMapped, dynamic;
        uint32_t variance;
    } cases[] = {
        {0, false, false, false, 0x8}, {0, true, true, false, 0x4},        {1, false, false, false, 0x4},
        {2, true, false, false, 0x2},  {3, false, false, false, 0},        {3, false, true, false, 0x1},
        {3, false, true, true, 0},     {2, false, true, false, 0x1 | 0x2},
    };
    for (const auto& c : cases) {
        ZqEffectLightsInterface set;
        // Every point slot up to the count holds the same light.
        for (int i = 0; i < c.points; ++i)
            set.mpPointLights[i] = c.dynamic ? &moving : &still;
        set.mpDirectionalLight = c.directional ? &still : nullptr;
        set.mbLightMapped = c.lightMapped;
        set.Commit();
        EXPECT_EQ(set.mVariance, c.variance) << c.points << " lights";
    }

    ZqEffectLightsInterface set;
    set.mpPointLights[0] = &still;
    set.mData.mAmbientColor = Color(0.1f, 0.2f, 0.3f, 1.0f);
    set.Apply(&mEffect, All(), nullptr);
    // Colour channels match the light's colour, but alpha comes out 0.
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight0Color], {1.0f, 0.5f, 0.25f, 0.0f});
    // The agent stands at (0, 0, 5) turned 0.4 rad about y: the light in its frame.
    const Vector3 local = Vector3(1, 5, 0) / Transform(Quaternion(Vector3(0, 1, 0), 0.4f), Vector3(0, 0, 5));
    ExpectFloats(mEffect.mValues[eEffectParameter_sLight0Position], {local.x, local.y, local.z, 1.0f});
    // The range 1.0005 - 1 = 0.0005 is floored to 0.001, giving 1 / 0.001 = 1000.
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightInvDeltaDistance], {1000.0f, 1, 1, 1}, 1e-3f);
    // The light direction (0, -1, 0) is written negated, with w set to 1.
    ExpectFloats(mEffect.mValues[eEffectParameter_sLightDirDirection], {0, 1, 0, 1});
    EXPECT_TRUE(mEffect.Has(eEffectParameter_sLight1Color));  // black: no previous

    ZqEffectLightsInterface next = set;
    mEffect.Clear();
    // Applied against an identical previous set, the colours are skipped as unchanged, but
    // positions are still written.
    next.Apply(&mEffect, All(), &set);
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sLight0Color));
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sLight1Color));
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sLightDirColor));
    EXPECT_FALSE(mEffect.Has(eEffectParameter_sAmbientLightColor));
    EXPECT_TRUE(mEffect.Has(eEffectParameter_sLight0Position));
}

// Equal values hash equal; any hashed value changed changes the hash (and the hashed words).
TEST_F(EffectSetsTest, HashesFollowTheHashedValues)
{
    FakeLight light(false);
    ZqTexture texture;
    struct Case {
        const char* name;
        std::function<ZqEffectParameterInterface*()> make;
        std::function<void(ZqEffectParameterInterface*)> change;
    };
    std::vector<std::unique_ptr<ZqEffectParameterInterface>> keep;
    const Case cases[] = {
        {"matrices", [] { return new ZqEffectMatricesInterface; },
         [](ZqEffectParameterInterface* s) { static_cast<ZqEffectMatricesInterface*>(s)->m2DShadowFar = 1; }},
        {"skinning", [] { return new ZqEffectSkinningInterface; },
         [](ZqEffectParameterInterface* s) { static_cast<ZqEffectSkinningInterface*>(s)->mBonePalette = 1; }},
        {"textures", [] { return new ZqEffectTexturesInterface; },
         [&](ZqEffectParameterInterface* s) { static_cast<ZqEffectTexturesInterface*>(s)->mpAmbientMap = &texture; }},
        {"lights", [] { return new ZqEffectLightsInterface; },
         [&](ZqEffectParameterInterface* s) {
             static_cast<ZqEffectLightsInterface*>(s)->mData.mpHashLights[2] = &light;
         }},
        {"material", [] { return new ZqEffectMaterialInterface; },
         [](ZqEffectParameterInterface* s) { static_cast<ZqEffectMaterialInterface*>(s)->mbFogEnabled = true; }},
        {"after effects", [] { return new ZqEffectAEScreenSpaceInterface; },
         [](ZqEffectParameterInterface* s) { static_cast<ZqEffectAEScreenSpaceInterface*>(s)->mSaturationB = 0.5f; }},
    };
    for (const Case& c : cases) {
        // Two untouched sets and one with a single hashed field changed, all from the same factory
        // and committed alike.
        std::unique_ptr<ZqEffectParameterInterface> a(c.make()), b(c.make()), d(c.make());
        c.change(d.get());
        a->Commit();
        b->Commit();
        d->Commit();
        // A committed default set never hashes to 0, so 0 can't be mistaken for a real hash here.
        EXPECT_NE(a->mHash, 0u) << c.name;
        EXPECT_EQ(a->mHash, b->mHash) << c.name;
        EXPECT_TRUE(a->HashedWordsEqual(*b)) << c.name;
        EXPECT_NE(a->mHash, d->mHash) << c.name;
        EXPECT_FALSE(a->HashedWordsEqual(*d)) << c.name;
    }
}

}  // namespace
