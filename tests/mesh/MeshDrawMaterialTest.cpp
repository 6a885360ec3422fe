// The material block a mesh object's triangle set hands its effect: the set's material, the
// scene's specular multipliers while enabled, the object's shadow intensity for a set's -1, and the
// object's fog while it overrides the scene's. Expected values by hand from the block rules:
// exponent 1 / e^2, bump depth x 2.6 limited to 2.0.

#include "mesh/MeshDrawTestHelpers.h"

namespace {

typedef ZqRenderPasses P;
using zqtest::MeshDrawTest;

class MeshDrawMaterialTest : public MeshDrawTest {
protected:
    // The values the main copy of a one-set mesh gives its effect.
    std::map<int, std::vector<float>> Draw(const D3DMesh::TriangleSet& set)
    {
        D3DMesh* mesh = zqtest::CacheNew<D3DMesh>();
        mesh->mTriangleSets.Push_Back(set);
        RenderObject_Mesh& object = Bind(mesh, ("m" + std::to_string(++mMeshes) + ".d3dmesh").c_str());
        object.mRecShadowsIntensity = mObjectShadow;
        object.mbFogOverride = mFogOverride;
        object.mbFogEnabled = mObjectFog;
        object.mFogColor = Color(0.0f, 0.0f, 1.0f, 1.0f);
        object.mFogMinDistance = 1.0f;
        object.mFogMaxDistance = 2.0f;
        Queue(Passes({P::eRenderPassMain}));
        return Applied(P::eRenderPassMain);
    }
    bool FogOn() const { return mpObject->mTriangleSetInstances[0].mMaterialParameters.mbFogEnabled; }

    int mMeshes = 0;
    float mObjectShadow = 1.0f;
    bool mFogOverride = false;
    bool mObjectFog = false;
};

TEST_F(MeshDrawMaterialTest, SpecularBumpAndShadowIntensity)
{
    struct Case {
        const char* mpWhat;
        bool mMultipliers;
        float mEccentricity, mBump, mSetShadow, mObjectShadow;
        float mExponent, mBumpDepth, mShadow, mSpecularRed, mIntensity;
    };
    // Multipliers: exponent 2, colour 0.5, intensity 3 (applied only while enabled).
    const Case kCases[] = {
        {"plain", false, 0.5f, 0.5f, -1.0f, 1.0f, 4.0f, 1.3f, 1.0f, 0.8f, 0.25f},
        {"multipliers on", true, 0.5f, 1.0f, -1.0f, 0.25f, 8.0f, 2.0f, 0.25f, 0.4f, 0.75f},
        {"-0.999 is the set's own", false, 0.5f, 0.0f, -0.999f, 0.25f, 4.0f, 0.0f, -0.999f, 0.8f, 0.25f},
    };
    for (const Case& c : kCases) {
        mpScene->mbSpecMultEnabled = c.mMultipliers;
        mpScene->mSpecMultExponent = 2.0f;
        mpScene->mSpecMultColor = 0.5f;
        mpScene->mSpecMultIntensity = 3.0f;
        mObjectShadow = c.mObjectShadow;
        D3DMesh::TriangleSet set = NewSet();
        set.mfEccentricity = c.mEccentricity;
        set.mfBumpHeight = c.mBump;
        set.mReceiveShadowIntensity = c.mSetShadow;
        set.mSpecularColor = Color(0.8f, 0.4f, 0.2f, 1.0f);
        set.mfReflectivity = 0.25f;
        std::map<int, std::vector<float>> values = Draw(set);
        ASSERT_FALSE(values.empty()) << c.mpWhat;
        EXPECT_FLOAT_EQ(values[eEffectParameter_sMaterialSpecularExp].at(0), c.mExponent) << c.mpWhat;
        EXPECT_FLOAT_EQ(values[eEffectParameter_sMaterialBumpDepth].at(0), c.mBumpDepth) << c.mpWhat;
        EXPECT_FLOAT_EQ(values[eEffectParameter_sMaterialShadowIntensity].at(0), c.mShadow) << c.mpWhat;
        EXPECT_FLOAT_EQ(values[eEffectParameter_sMaterialSpecularColor].at(0), c.mSpecularRed) << c.mpWhat;
        EXPECT_FLOAT_EQ(values[eEffectParameter_sMaterialSpecularIntensity].at(0), c.mIntensity) << c.mpWhat;
        // Reflectivity is never multiplied.
        EXPECT_FLOAT_EQ(values[eEffectParameter_sMaterialReflectivity].at(0), 0.25f) << c.mpWhat;
    }
}

TEST_F(MeshDrawMaterialTest, FogComesFromTheSceneUnlessTheObjectOverridesIt)
{
    mpScene->mbFogEnabled = true;
    mpScene->mFogColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
    mpScene->mFogMinDistance = 5.0f;
    mpScene->mFogMaxDistance = 50.0f;
    std::map<int, std::vector<float>> values = Draw(NewSet());
    EXPECT_TRUE(FogOn());
    EXPECT_EQ(values[eEffectParameter_sFogColor], (std::vector<float>{1, 0, 0, 1}));
    EXPECT_EQ(values[eEffectParameter_sMaxFogDistance], std::vector<float>{50.0f});

    mFogOverride = true;  // "Fog Mesh Enabled" false: no fog in a fogged scene
    Draw(NewSet());
    EXPECT_FALSE(FogOn());
    mObjectFog = true;
    values = Draw(NewSet());
    EXPECT_TRUE(FogOn());
    EXPECT_EQ(values[eEffectParameter_sFogColor], (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(values[eEffectParameter_sMinFogDistance], std::vector<float>{1.0f});
}

// Blocks are rebuilt only when dirty: a changed set shows after InvalidateShaderParamters.
TEST_F(MeshDrawMaterialTest, BlocksRebuildOnlyWhenDirty)
{
    D3DMesh::TriangleSet set = NewSet();
    set.mfBumpHeight = 0.5f;
    Draw(set);
    RenderObject_Mesh& object = *mpObject;
    EXPECT_FALSE(object.mbEffectParametersDirty);
    mhMesh.ObjectPointer()->mTriangleSets[0].mfBumpHeight = 0.0f;
    Queue(Passes({P::eRenderPassMain}));
    EXPECT_FLOAT_EQ(Applied(P::eRenderPassMain)[eEffectParameter_sMaterialBumpDepth].at(0), 1.3f);
    object.InvalidateShaderParamters();
    Queue(Passes({P::eRenderPassMain}));
    EXPECT_FLOAT_EQ(Applied(P::eRenderPassMain)[eEffectParameter_sMaterialBumpDepth].at(0), 0.0f);
}

}  // namespace
