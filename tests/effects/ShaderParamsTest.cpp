// The material getters' base answers: what a class that overrides nothing reads as, and the light
// map flag following whichever light map a class gives. Values are the interface's documented
// defaults, written out by hand.

#include <gtest/gtest.h>

#include "effects/ShaderParamsTestHelpers.h"
#include "render/textures/ZqTexture.h"

namespace {

using zqtest::Rb;
using zqtest::Rc;
using zqtest::Reading;
using zqtest::Rf;
using zqtest::Rp;
using zqtest::Rv;

// Reads every material getter of a ShaderParams that overrides nothing and compares each against
// the value written beside its name, so a change to any base answer fails here under that getter's
// name.
TEST(ShaderParamsTest, BaseDefaults)
{
    // A plain ShaderParams with no overrides, so every reading below is the base class's own
    // answer.
    const ShaderParams params;
    // The colours are read as four floats each, so white here means all four components at 1,
    // alpha included.
    const Color black(0.0f, 0.0f, 0.0f, 1.0f), white(1.0f, 1.0f, 1.0f, 1.0f);
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    // The table must name every getter in the helper's list exactly once; a pointer reads as 1
    // when set and 0 when null, and a flag reads as 1 or 0.
    zqtest::ExpectReadings(params, {
                                       {"GetBumpDepth", Rf(0.0f)},
                                       {"GetBumpMap", Rp(nullptr)},
                                       {"GetLightMap", Rp(nullptr)},
                                       {"GetDiscontinuityMap", Rp(nullptr)},
                                       {"GetEccentricity", Rf(0.0f)},
                                       {"GetSpecularColor", Rc(black)},
                                       {"GetAmbientColor", Rc(black)},
                                       {"GetSelfIlluminated", Rb(false)},
                                       {"GetLightMapped", Rb(false)},
                                       {"GetSimpleLighting", Rb(false)},
                                       {"GetAlphaMode", Rf(0.0f)},
                                       {"GetEnvMap", Rp(nullptr)},
                                       {"GetSpecularColorMap", Rp(nullptr)},
                                       {"GetAmbientMap", Rp(nullptr)},
                                       {"GetDiffuseMap", Rp(nullptr)},
                                       {"GetReflectivity", Rf(0.0f)},
                                       {"GetSize", Rv(Vector3(1.0f, 1.0f, 1.0f))},
                                       {"GetOffset", Rv(zero)},
                                       {"GetColor", Rc(white)},
                                       {"GetProjectionMat", Rp(nullptr)},
                                       {"GetViewMat", Rp(nullptr)},
                                       {"GetWorldMat", Rp(nullptr)},
                                       {"GetEnvLightUseSphericalNormal", Rb(false)},
                                       {"GetEnvLightSphericalNormalPosition", Rv(zero)},
                                       {"GetLightGroupPosition", Rv(zero)},
                                       {"GetLightGroupRaius", Rf(0.0f)},
                                       {"GetDynamicShadowsIntensity", Rf(1.0f)},
                                       {"GetReceiveShadows", Rb(true)},
                                       {"GetToonLightMap", Rp(nullptr)},
                                       {"GetToonOutlineColor", Rc(white)},
                                       {"GetToonMaterialColor", Rc(white)},
                                       {"GetToonOutlineSize", Rf(1.0f)},
                                       {"GetToonOutlineOffset", Rv(Vector2(0.0f, 0.0f))},
                                       {"GetToonZConstMaxOutlineSize", Rf(0.0f)},
                                       {"GetToonZConstMinOutlineSize", Rf(0.0f)},
                                       {"UseCartoonRendering", Rb(false)},
                                       {"GetSWSkinning", Rb(false)},
                                       {"GetComputeOutline", Rb(false)},
                                       {"GetRenderOutline", Rb(false)},
                                       {"GetGlowIntensity", Rf(0.0f)},
                                       {"GetBumpIsNormalMap", Rb(false)},
                                       {"GetSpecularOnAlpha", Rf(0.0f)},
                                   });
    // These two return a String and a Symbol, which the float table cannot hold, so they are
    // compared directly.
    EXPECT_EQ(params.GetEnvLightUseSphericalNormalBoneName(), String(""));
    EXPECT_EQ(params.GetLightGroupName(), Symbol::EmptySymbol);
}

// A class giving only a light map is light-mapped through the base answer.
TEST(ShaderParamsTest, LightMappedFollowsTheLightMapOverride)
{
    // A local subclass overriding only GetLightMap, so any change in GetLightMapped can only come
    // from the base class reading the virtual GetLightMap.
    class WithLightMap : public ShaderParams {
    public:
        // Returns whatever the test stored, so the test controls the light map from outside the
        // class.
        ZqTexture* GetLightMap() const override { return mpLightMap; }
        ZqTexture* mpLightMap = nullptr;
    } params;
    // With the stored pointer still null, the base GetLightMapped answers false.
    EXPECT_FALSE(params.GetLightMapped());
    ZqTexture texture;
    params.mpLightMap = &texture;
    // Storing any non-null texture pointer turns the base answer to true, with no override of
    // GetLightMapped itself.
    EXPECT_TRUE(params.GetLightMapped());
}

}  // namespace
