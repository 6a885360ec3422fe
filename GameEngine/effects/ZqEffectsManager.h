#pragma once
// The static front of the effect system: the catalogue of effect types, the names of compiled
// effect binaries, the technique every effect draws with, and the state hash stamped into written
// binaries.
//
// An effect type indexes four parallel tables (name, shader source file, accepted feature bits,
// accepted variance bits) that ZqInitEffectsSystem fills. A compiled binary is named by the type's
// name, the suffix of every set feature bit and of every set variance bit (in the fixed order of
// GetShaderName, which is not the order of the bits), "." and "zqfxb". LoadEffect masks a request
// by what the type accepts, drops bump, specular-colour and specular features when there is no
// light at all, refuses combinations that cannot exist (ValidateFeatures) and asks the installed
// implementation object for the binary: on this platform ZqEffectManagerFXBImpl, which names the
// resource and hands out its handle.
//
// Feature bits: 0x01 "_SKN" skinned, 0x02 "_BMP" bump map, 0x04 "_SCM" specular colour map,
// 0x08 "_LGT" light map, 0x10 "_ENV" environment map, 0x20 "_AMB" ambient map, 0x40 "_SPC"
// specular. Variance bits: 0x1 "_VND", 0x2 "_2LGT", 0x4 "_1LGT", 0x8 "_0LGT", 0x10 "_VNTM",
// 0x20..0x800 "_7SL".."_1SL" (shadow-casting lights, seven down to one), 0x1000 "_HQ",
// 0x2000 "_MQ", 0x4000 "_LQ" (toon outline quality), 0x8000 "_LQ" (low-quality shadows),
// 0x20000 "_FOG", 0x40000 "_ATST", 0x80000 "_DL0", 0x100000 "_DL1", 0x200000 "_DL2".
//
// Main thread only.

#include <cstdint>

class String;
class ZqEffectBinary;
template <class T>
class Handle;

enum ZqEffectType : int {
    eEffectNormalMap3Lights = 0,
    eEffectNPRendering = 1,
    eEffectNPRenderingNoSilhouette = 2,
    eEffectNPRenderingEnv = 3,
    eEffectNPRenderingSmooth = 4,
    eEffectText = 5,
    eEffectMovie = 6,
    eEffectSceneGlowAlphaBlend = 7,
    eEffectSceneGlowAlphaTest = 8,
    eEffectSceneGlow = 9,
    eEffectSceneShadowBuffer = 10,
    eEffectSceneSoftShadowBuffer = 11,
    eEffectFXScreenSpaceUV = 12,
    eEffectSceneShadowMap = 13,
    eEffectSceneSoftShadowMap = 14,
    eEffectSceneSoftShadowMapClear = 15,
    eEffectScene2DShadow = 16,
    eEffectScenePreZ = 17,
    eEffectScenePreZAlphaTest = 18,
    eEffectSceneDepthOfField = 19,
    eEffectSimple = 20,
    eEffectFX_ShadowMap0Blur = 21,
    eEffectFX_ShadowMap1Blur = 22,
    eEffectFX_ShadowMap2Blur = 23,
    eEffectFX_ShadowMap3Blur = 24,
    eEffectFX_ShadowMap4Blur = 25,
    eEffectFX_ShadowMap5Blur = 26,
    eEffectFX_ShadowMap6Blur = 27,
    eEffectFX_ShadowMap7Blur = 28,
    eEffectFX_2DShadowDiffMask = 29,
    eEffectFX_2DShadowFinal = 30,
    eEffectFX_Glow = 31,
    eEffectFX_DepthOfField = 32,
    eEffectFX_DimSelection = 33,
    eEffectFX_GaussianBlurX1 = 34,
    eEffectFX_GaussianBlurX2 = 35,
    eEffectFX_GaussianBlurX3 = 36,
    eEffectFX_GaussianBlurX4 = 37,
    eEffectFX_Simple = 38,
    eEffectFX_SimpleAlpha = 39,
    eEffectFX_Color = 40,
    eEffectFX_Levels = 41,
    eEffectSceneNormal = 42,
    eEffectSceneDepth = 43,
    eEffectSceneDepthVisibility = 44,
    eEffectSceneFlatColor = 45,
    eEffectSceneEnvLighting = 46,
    eEffectFX_Outline = 47,
    eEffectFX_FinalOutline = 48,
    eEffectFX_OutlineBlur = 49,
    eEffectSceneFlatColorNoAlpha = 50,
    eEffectSceneFlatColorClearAlpha = 51,
    eEffectSceneShadowBufferAlpha = 52,
    eEffectSceneShadowBufferHQ = 53,
    kEffectTypeCount = 54,
};

// Quality tiers of an effect's passes; 0 is the fullest.
enum ZqEffectTechnique : int {
    eTechniqueDefault = 0,
    eTechniqueMedium = 1,
    eTechniqueSlow = 2,
    eTechnique2_0 = 3,
    eTechnique2_0_Medium = 4,
    eTechnique2_0_Slow = 5,
    eTechnique1_0 = 6,
    eTechniqueIPhoneEmulation = 7,
    kTechniqueCount = 8,
};

// What the catalogue asks of the object that finds effect binaries.
class ZqEffectManagerImpl {
public:
    virtual ~ZqEffectManagerImpl() = default;
    virtual bool Initialize() = 0;
    virtual Handle<ZqEffectBinary> LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance) = 0;
    // Once a frame before the scenes are drawn.
    virtual void PrepareToRender() {}
};

// Finds compiled effect binaries ("zqfxb") by name through the object cache. Keeps nothing.
class ZqEffectManagerFXBImpl : public ZqEffectManagerImpl {
public:
    bool Initialize() override { return true; }
    // The handle of the binary named for the combination; when the resource does not exist,
    // "Failed to load effect <name>" on the console and the handle all the same.
    Handle<ZqEffectBinary> LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance) override;
};

class ZqEffectsManager {
public:
    enum : uint32_t {
        kFeatureSkinned = 0x01,
        kFeatureBump = 0x02,
        kFeatureSpecularColorMap = 0x04,
        kFeatureLightMap = 0x08,
        kFeatureEnvMap = 0x10,
        kFeatureAmbientMap = 0x20,
        kFeatureSpecular = 0x40,

        kVarianceNoDynamicLights = 0x1,
        kVariance2Lights = 0x2,
        kVariance1Light = 0x4,
        kVariance0Lights = 0x8,
        kVarianceVNTM = 0x10,
        kVarianceShadowLights = 0xFE0,  // 0x20 seven lights .. 0x800 one light
        kVarianceOutlineHQ = 0x1000,
        kVarianceOutlineMQ = 0x2000,
        kVarianceOutlineLQ = 0x4000,
        kVarianceShadowLQ = 0x8000,
        kVarianceFog = 0x20000,
        kVarianceAlphaTest = 0x40000,
        kVarianceDirLight0 = 0x80000,
        kVarianceDirLight1 = 0x100000,
        kVarianceDirLight2 = 0x200000,
    };

    // Starts the effect system: the catalogue, the render-pass masks, the parameter tables, the
    // state hash and the implementation object. True at once when it is running already.
    static bool ZqInitEffectsSystem();
    // Unloads every effect binary from the object cache and drops the implementation object.
    static void ZqReleaseEffectsSystem();
    static bool IsRunning() { return mpImpl != nullptr; }

    // The binary for the masked and validated combination; an empty handle for a combination
    // that cannot exist, for a type outside the catalogue, or while the system is stopped.
    static Handle<ZqEffectBinary> LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance);
    static bool ValidateFeatures(uint32_t features, uint32_t variance);
    static String GetShaderName(const String& name, uint32_t features, uint32_t variance);
    // "Unknown" for a value outside 0..7.
    static const char* GetTechniqueName(int technique);
    // 7 only when it validates; any other request degrades towards 6 until one validates. The
    // technique now current.
    static ZqEffectTechnique SetEffectTechnique(int technique);
    // The technique and the toon outline quality of a quality level (9 the best).
    static void SetEffectQuaility(int quality);
    static void PrepareToRender();

    // The catalogue, filled at every start (null entries while the system never ran).
    static const char* kEffectName[kEffectTypeCount];
    static const char* kEffectFile[kEffectTypeCount];
    static uint32_t kEffectFeatures[kEffectTypeCount];
    static uint32_t kEffectVariance[kEffectTypeCount];

    static uint32_t mStateCrc;
    static ZqEffectManagerImpl* mpImpl;
    static ZqEffectTechnique mCurrentTechnique;
    static int mEffectQuality;

private:
    static bool _ValidateTechnique(int technique);
    static void _CalculateStateCrc();
};
