// The fixed-function effect manager: which effect each type builds, its passes, streams and
// states, the parameters it needs by features and variance, the cache of binaries, and the
// warning for types without a fixed-function form.

#include "EffectTestHelpers.h"

#include "effects/gl/ZqEffectManagerFFImpl_GL.h"
#include "effects/gl/ZqFFEffect_GL.h"

#include <typeinfo>

namespace {

class FFEffectManager : public zqtest::EffectSystemTest {
protected:
    // Loads through the fixture's manager and returns the binary's effect as a ZqFFEffect_GL. It
    // gives nullptr when the manager refuses the type or the effect has another dynamic type. The
    // pointer belongs to the manager's binary, so it is only usable while mManager lives.
    ZqFFEffect_GL* Effect(ZqEffectType type, uint32_t features = 0, uint32_t variance = 0)
    {
        Handle<ZqEffectBinary> handle = mManager.LoadEffect(type, features, variance);
        ZqEffectBinary* binary = handle.ObjectPointer();
        return binary ? dynamic_cast<ZqFFEffect_GL*>(binary->mpEffect) : nullptr;
    }

    // Turns the needed-parameter bit set into the indices of its set bits, in ascending order, so
    // the expected lists below must also be ascending.
    static std::vector<int> Needed(const ZqEffect& effect)
    {
        std::vector<int> out;
        for (int p = 0; p < kEffectParameterCount; ++p) {
            if (effect.GetNeededParameters().Test(p))
                out.push_back(p);
        }
        return out;
    }

    // A new fixture, and so an empty manager cache, is built for each test; the count checks in
    // the caching test rely on this.
    ZqEffectManagerFFImpl_GL mManager;
};

TEST_F(FFEffectManager, EachTypeBuildsItsEffect)
{
    struct Case {
        ZqEffectType mType;
        const std::type_info& mClass;
        // The size of mDecls is also the expected pass count, which the technique loop checks.
        std::vector<uint32_t> mDecls;  // per pass
        std::vector<int> mNeeded;
    };
    const Case cases[] = {
        {eEffectText, typeid(ZqFFEffectText_GL), {0x3}, {35, 60, 102}},
        {eEffectScenePreZ, typeid(ZqFFEffectPreZ_GL), {0x1}, {35}},
        {eEffectScenePreZAlphaTest, typeid(ZqFFEffectPreZAlphaTest_GL), {0x1}, {35}},
        {eEffectNPRendering, typeid(ZqFFEffectCartoon_GL), {0x1, 0xC02}, {35, 60, 67, 104}},
        {eEffectNPRenderingEnv, typeid(ZqFFEffectCartoonEnv_GL), {0x1, 0x406}, {35, 60, 67, 104}},
        {eEffectNPRenderingNoSilhouette, typeid(ZqFFEffectCartoonNoOutline_GL), {0x3}, {35, 60, 102}},
        {eEffectNPRenderingSmooth, typeid(ZqFFEffectCartoonSmooth_GL), {0x803}, {12, 35, 60}},
    };
    for (const Case& c : cases) {
        ZqFFEffect_GL* effect = Effect(c.mType);
        ASSERT_NE(effect, nullptr) << c.mType;
        EXPECT_EQ(typeid(*effect), c.mClass) << c.mType;
        // This is an ASSERT rather than an EXPECT, so a short pass list stops the test before the
        // index loop reads past mPasses.
        ASSERT_EQ(effect->mPasses.size(), c.mDecls.size()) << c.mType;
        for (size_t i = 0; i < c.mDecls.size(); ++i)
            EXPECT_EQ(effect->mPasses[i].mVertexDecl, c.mDecls[i]) << c.mType << " pass " << i;
        EXPECT_EQ(Needed(*effect), c.mNeeded) << c.mType;
        // Every technique answers the passes; only technique 6 validates.
        for (int t = 0; t < 8; ++t) {
            EXPECT_EQ(effect->InternalGetNumPasses(ZqEffectTechnique(t)), int(c.mDecls.size()));
            // The cast turns the bool into 6 for t == 6 and 0 otherwise, matching the comparison.
            EXPECT_EQ(effect->InternalValidateTechnique(ZqEffectTechnique(t)), t == 6);
        }
    }
    // The pass states set through the typed tags, and only those bits in the masks.
    ZqRenderStateBlock colourMask = ZqRenderStateBlock::kEmpty, cullMask = ZqRenderStateBlock::kEmpty;
    colourMask.SetStateMask(ZqRenderStateBlock::eRSColorWriteEnable);
    cullMask.SetStateMask(ZqRenderStateBlock::eRSInvertCullMode);
    // The pre-Z pass masks only the colour-write bit and stores 0 there.
    const ZqFFEffect_GL* preZ = Effect(eEffectScenePreZ);
    EXPECT_EQ(preZ->mPasses[0].mStateMask, colourMask);
    EXPECT_EQ(preZ->mPasses[0].mStateBlock.InternalGetRenderState(ZqRenderStateBlock::eRSColorWriteEnable), 0u);
    const ZqFFEffect_GL* cartoon = Effect(eEffectNPRendering);
    EXPECT_EQ(cartoon->mPasses[0].mStateMask, cullMask);
    // The cartoon effect's first pass sets the inverted cull bit to 1. Its second pass has an
    // empty mask, so it overrides no instance state.
    EXPECT_EQ(cartoon->mPasses[0].mStateBlock.InternalGetRenderState(ZqRenderStateBlock::eRSInvertCullMode), 1u);
    EXPECT_EQ(cartoon->mPasses[1].mStateMask, ZqRenderStateBlock::kEmpty);
}

// The mesh effect's streams and parameters follow the light-count variance, the lightmap and the
// specular feature.
TEST_F(FFEffectManager, MeshFollowsFeaturesAndVariance)
{
    // Intersects is true when the mesh needs any parameter of that light's group; the number of
    // groups needed must match the point-light count.
    const ZqEffectParameters& l0 = ZqEffectParameters::smLight0Params;
    const ZqEffectParameters& l1 = ZqEffectParameters::smLight1Params;
    const ZqEffectParameters& l2 = ZqEffectParameters::smLight2Params;
    struct Case {
        uint32_t mFeatures, mVariance, mDecl;
        int mPointLights;
        bool mDirectional, mMaterial, mLightMap;
    };
    // In the table, variance 0, 0x2 and 0x4 give 3, 2 and 1 point lights. Variance 0x8 drops every
    // point light and the directional light, and the declaration goes from 0x27 to 0x23. Feature
    // 0x40 adds the specular exponent only while lights remain. Feature 0x8 adds the lightmap and
    // declaration bit 0x200, as in 0x227.
    const Case cases[] = {
        {0, 0, 0x27, 3, true, false, false},     {0, 0x2, 0x27, 2, true, false, false},
        {0, 0x4, 0x27, 1, true, false, false},   {0, 0x8, 0x23, 0, false, false, false},
        {0x40, 0, 0x27, 3, true, true, false},   {0x40, 0x8, 0x23, 0, false, false, false},
        {0x8, 0x4, 0x227, 1, true, false, true}, {0x48, 0x8, 0x223, 0, false, false, true},
    };
    for (const Case& c : cases) {
        auto* mesh = dynamic_cast<ZqFFEffectMesh_GL*>(Effect(eEffectNormalMap3Lights, c.mFeatures, c.mVariance));
        ASSERT_NE(mesh, nullptr);
        const ZqEffectParameters& needed = mesh->GetNeededParameters();
        // The label prints decimal values; features 0x48 with variance 0x8 prints "72/8".
        const std::string what = std::to_string(c.mFeatures) + "/" + std::to_string(c.mVariance);
        EXPECT_EQ(mesh->mPasses[0].mVertexDecl, c.mDecl) << what;
        EXPECT_EQ(mesh->PointLightCount(), c.mPointLights) << what;
        EXPECT_EQ(needed.Intersects(l0), c.mPointLights >= 1) << what;
        EXPECT_EQ(needed.Intersects(l1), c.mPointLights >= 2) << what;
        EXPECT_EQ(needed.Intersects(l2), c.mPointLights >= 3) << what;
        EXPECT_EQ(needed.Test(eEffectParameter_sLightDirDirection), c.mDirectional) << what;
        EXPECT_EQ(needed.Test(eEffectParameter_sMaterialSpecularExp), c.mMaterial) << what;
        EXPECT_EQ(needed.Test(eEffectParameter_sLightMap), c.mLightMap) << what;
        // Every combination needs the ambient colour and the first texture matrix.
        EXPECT_TRUE(needed.Test(eEffectParameter_sAmbientLightColor) && needed.Test(eEffectParameter_sTextureMatrix1));
    }
}

// One binary per combination, kept by the manager; other types are refused with the warning.
TEST_F(FFEffectManager, CachesBinariesAndWarnsForOtherTypes)
{
    Handle<ZqEffectBinary> a = mManager.LoadEffect(eEffectText, 0, 0);
    Handle<ZqEffectBinary> b = mManager.LoadEffect(eEffectText, 0, 0);
    // Only the variance differs from a and b, and that is enough to make a separate binary.
    Handle<ZqEffectBinary> c = mManager.LoadEffect(eEffectText, 0, 0x8);
    ASSERT_NE(a.ObjectPointer(), nullptr);
    EXPECT_EQ(a.ObjectPointer(), b.ObjectPointer());
    EXPECT_NE(a.ObjectPointer(), c.ObjectPointer());
    // Two entries, one per distinct (type, features, variance) combination; the repeated load of a
    // added none.
    EXPECT_EQ(mManager.mEffects.mCount, 2);
    EXPECT_EQ(mManager._GetEffectEntry(eEffectText, 0, 0x8)->mhBinary.ObjectPointer(), c.ObjectPointer());
    EXPECT_EQ(a->GetEffect()->GetEffectType(), eEffectText);

    // The warning prints features and variance in decimal, so 0x20 appears as 32. A refused type
    // adds no cache entry.
    Handle<ZqEffectBinary> movie = mManager.LoadEffect(eEffectMovie, 1, 0x20);
    EXPECT_EQ(movie.ObjectPointer(), nullptr);
    EXPECT_TRUE(Saw("WARNING! Failed to load effect Movie with features = 1, variance = 32"));
    EXPECT_EQ(mManager.mEffects.mCount, 2);

    // A handle kept past the manager finds no object.
    Handle<ZqEffectBinary> kept;
    {
        ZqEffectManagerFFImpl_GL scoped;
        kept = scoped.LoadEffect(eEffectScenePreZ, 0, 0);
        ASSERT_NE(kept.ObjectPointer(), nullptr);
    }
    // The handle does not keep the binary alive; once the scoped manager is destroyed, the handle
    // resolves to null.
    EXPECT_EQ(kept.ObjectPointer(), nullptr);
}

}  // namespace
