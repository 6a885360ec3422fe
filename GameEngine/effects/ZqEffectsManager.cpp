/*
 * Fills the effect catalogue from a fixed table, starts and stops the single implementation
 * object, and turns a request for an effect type plus feature and variance bits into a named
 * compiled binary. ZqInitEffectsSystem must run before LoadEffect. LoadEffect masks the bits by
 * the type's catalogue row, checks them with ValidateFeatures and passes them to the
 * implementation, whose LoadEffect builds the resource name with GetShaderName. Technique
 * selection probes one fixed binary for each candidate technique, and SetEffectQuaility maps a
 * quality level onto a technique and a toon outline quality. A state hash over the effect file
 * names, followed by the parameter and render-state hashes, is computed at every start.
 */
#include "effects/ZqEffectsManager.h"

#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "effects/ZqEffect.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectParameters.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "render/device/ZqRenderStateBlock.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"

#include <new>

namespace {

// Multiplier of the state hash in _CalculateStateCrc: each character is mixed in by multiplying
// the running value by it and then xoring in the character.
constexpr uint32_t kStateHashPrime = 16777619u;
constexpr uint32_t kStateCrcStart = 0x050C5D1Du;

// One catalogue entry, copied into the four parallel kEffect arrays at start; a null file, as for
// NPRenderingSmooth, adds nothing to the state hash.
struct CatalogueRow {
    const char* mpName;
    const char* mpFile;
    uint32_t mFeatures;
    uint32_t mVariance;
};

// Indexed by ZqEffectType: row i becomes entry i of the catalogue, so a row added or moved here
// must follow the enum. Features and variance are the bits LoadEffect lets through for the type;
// with 0 and 0, as for Text, every request is reduced to the plain name "Text".
const CatalogueRow kCatalogue[kEffectTypeCount] = {
    {"NormalMap3Lights", "NormalMap3Lights.fx", 0x7F, 0x3E001F},
    {"NPRendering", "NPRendering.fx", 0x01, 0},
    {"NPRenderingNoSilhouette", "NPRenderingNoSilhouette.fx", 0x01, 0},
    {"NPRenderingEnv", "NPRenderingEnv.fx", 0x01, 0},
    {"NPRenderingSmooth", nullptr, 0x01, 0},
    {"Text", "Text.fx", 0, 0},
    {"Movie", "Movie.fx", 0x01, 0},
    {"SceneGlowAlphaBlend", "SceneGlowAlphaBlend.fx", 0x01, 0},
    {"SceneGlowAlphaTest", "SceneGlowAlphaTest.fx", 0x01, 0},
    {"SceneGlow", "SceneGlow.fx", 0x01, 0},
    {"SceneShadowBuffer", "SceneShadowBuffer.fx", 0x01, 0x8FE0},
    {"SceneSoftShadowBuffer", "SceneSoftShadowBuffer.fx", 0x01, 0x8FE0},
    {"FXScreenSpaceUV", "FX_ScreenSpaceUV.fx", 0x01, 0},
    {"SceneShadowMap", "SceneShadowMap.fx", 0x01, 0},
    {"SceneSoftShadowMap", "SceneSoftShadowMap.fx", 0x01, 0},
    {"SceneSoftShadowMapClear", "SceneSoftShadowMapClear.fx", 0, 0},
    {"Scene2DShadow", "Scene2DShadow.fx", 0x01, 0},
    {"ScenePreZ", "ScenePreZ.fx", 0x01, 0},
    {"ScenePreZAlphaTest", "ScenePreZAlphaTest.fx", 0x01, 0},
    {"SceneDepthOfField", "SceneDepthOfField.fx", 0x01, 0},
    {"Simple", "Simple.fx", 0, 0},
    {"FX_ShadowMap0Blur", "ScreenSpaceFX\\FullScreenShadowMap0Blur.fx", 0, 0},
    {"FX_ShadowMap1Blur", "ScreenSpaceFX\\FullScreenShadowMap1Blur.fx", 0, 0},
    {"FX_ShadowMap2Blur", "ScreenSpaceFX\\FullScreenShadowMap2Blur.fx", 0, 0},
    {"FX_ShadowMap3Blur", "ScreenSpaceFX\\FullScreenShadowMap3Blur.fx", 0, 0},
    {"FX_ShadowMap4Blur", "ScreenSpaceFX\\FullScreenShadowMap4Blur.fx", 0, 0},
    {"FX_ShadowMap5Blur", "ScreenSpaceFX\\FullScreenShadowMap5Blur.fx", 0, 0},
    {"FX_ShadowMap6Blur", "ScreenSpaceFX\\FullScreenShadowMap6Blur.fx", 0, 0},
    {"FX_ShadowMap7Blur", "ScreenSpaceFX\\FullScreenShadowMap7Blur.fx", 0, 0},
    {"FX_2DShadowDiffMask", "ScreenSpaceFX\\FullScreen2DShadowDiffMask.fx", 0, 0},
    {"FX_2DShadowFinal", "ScreenSpaceFX\\FullScreen2DShadowFinal.fx", 0, 0},
    {"FX_Glow", "ScreenSpaceFX\\FullScreenGlow.fx", 0, 0},
    {"FX_DepthOfField", "ScreenSpaceFX\\FullScreenDepthOfField.fx", 0, 0},
    {"FX_DimSelection", "ScreenSpaceFX\\FullScreenDimSelection.fx", 0, 0},
    {"FX_GaussianBlurX1", "ScreenSpaceFX\\FullScreenGaussianBlur.fx", 0, 0},
    {"FX_GaussianBlurX2", "ScreenSpaceFX\\FullScreenGaussianBlurX2.fx", 0, 0},
    {"FX_GaussianBlurX3", "ScreenSpaceFX\\FullScreenGaussianBlurX3.fx", 0, 0},
    {"FX_GaussianBlurX4", "ScreenSpaceFX\\FullScreenGaussianBlurX4.fx", 0, 0},
    {"FX_Simple", "ScreenSpaceFX\\FullScreenSimple.fx", 0, 0},
    {"FX_SimpleAlpha", "ScreenSpaceFX\\FullScreenSimpleAlphaBlend.fx", 0, 0},
    {"FX_Color", "ScreenSpaceFX\\FullScreenColor.fx", 0, 0},
    {"FX_Levels", "ScreenSpaceFX\\FullScreenLevels.fx", 0, 0},
    {"SceneNormal", "SceneNormal.fx", 0x01, 0},
    {"SceneDepth", "SceneDepth.fx", 0x01, 0},
    {"SceneDepthVisibility", "SceneDepthVisibility.fx", 0x01, 0},
    {"SceneFlatColor", "SceneFlatColor.fx", 0x01, 0},
    {"SceneEnvLighting", "SceneEnvLighting.fx", 0x01, 0},
    {"FX_Outline", "ScreenSpaceFX\\FullScreenOutline.fx", 0, 0x7000},
    {"FX_FinalOutline", "ScreenSpaceFX\\FullScreenFinalOutline.fx", 0, 0},
    {"FX_OutlineBlur", "ScreenSpaceFX\\FullScreenOutlineBlur.fx", 0, 0},
    {"SceneFlatColorNoAlpha", "SceneFlatColorNoAlpha.fx", 0x01, 0},
    {"SceneFlatColorClearAlpha", "SceneFlatColorClearAlpha.fx", 0x01, 0},
    {"SceneShadowBufferAlpha", "SceneShadowBufferAlpha.fx", 0x01, 0x8FE0},
    {"SceneShadowBufferHQ", "SceneShadowBufferHQ.fx", 0x01, 0x8FE0},
};

// A bit mask and the text GetShaderName appends when any bit of the mask is set.
struct Suffix {
    uint32_t mMask;
    const char* mpText;
};

// In naming order, which is not the order of the bits.
const Suffix kFeatureSuffixes[] = {
    {0x01, "_SKN"}, {0x02, "_BMP"}, {0x10, "_ENV"}, {0x04, "_SCM"}, {0x08, "_LGT"}, {0x20, "_AMB"}, {0x40, "_SPC"},
};

// Variance suffixes, also in naming order: the DL suffixes come before the shadow-light counts
// even though their bits are higher.
const Suffix kVarianceSuffixes[] = {
    {0x1, "_VND"},      {0x2, "_2LGT"},     {0x4, "_1LGT"},     {0x8, "_0LGT"},  {0x10, "_VNTM"},   {0x80000, "_DL0"},
    {0x100000, "_DL1"}, {0x200000, "_DL2"}, {0x20, "_7SL"},     {0x40, "_6SL"},  {0x80, "_5SL"},    {0x100, "_4SL"},
    {0x200, "_3SL"},    {0x400, "_2SL"},    {0x800, "_1SL"},    {0x8000, "_LQ"}, {0x20000, "_FOG"}, {0x1000, "_HQ"},
    {0x2000, "_MQ"},    {0x4000, "_LQ"},    {0x40000, "_ATST"},
};

// Indexed by ZqEffectTechnique and read only through GetTechniqueName.
const char* const kTechniqueNames[kTechniqueCount] = {
    "DefaultTechnique",     "DefaultTechnique_MEDIUM",          "DefaultTechnique_SLOW",
    "DefaultTechnique_2_0", "DefaultTechnique_2_0_MEDIUM",      "DefaultTechnique_2_0_SLOW",
    "DefaultTechnique_1_0", "DefaultTechnique_iPhoneEmulation",
};

// Quality level -> technique requested and toon outline quality; any other level: 6 and 3.
struct QualityRow {
    int mQuality;
    int mTechnique;
    int mToonQuality;
};

// Levels 9 down to 4. Level 3, 10 or -1, for example, finds no row and falls to technique 6 with
// toon quality 3, which PrepareActiveEffectsList treats as no outline.
const QualityRow kQualities[] = {
    {9, 0, 0}, {8, 1, 1}, {7, 2, 1}, {6, 3, 0}, {5, 4, 0}, {4, 5, 2},
};

// Clearing the lowest set bit leaves zero only for 0 or a single bit: 0x4 & 0x3 = 0 passes, while
// 0x6 & 0x5 = 0x4 fails.
bool HasAtMostOneBit(uint32_t bits) { return (bits & (bits - 1)) == 0; }

}  // namespace

// Written by SetEffectQuaility and read by PrepareActiveEffectsList.
int ZqAfterEffectManager::mToonShaderQuality = 0;

// Empty until ZqInitEffectsSystem copies kCatalogue in.
const char* ZqEffectsManager::kEffectName[kEffectTypeCount];
const char* ZqEffectsManager::kEffectFile[kEffectTypeCount];
uint32_t ZqEffectsManager::kEffectFeatures[kEffectTypeCount];
uint32_t ZqEffectsManager::kEffectVariance[kEffectTypeCount];
// Hash of the effect file names and of the parameter and render-state tables, recomputed at each
// start.
uint32_t ZqEffectsManager::mStateCrc = 0;
// Non-null exactly while the system runs; the entry points that use it check it first.
ZqEffectManagerImpl* ZqEffectsManager::mpImpl = nullptr;
ZqEffectTechnique ZqEffectsManager::mCurrentTechnique = eTechniqueDefault;
// Starts at 9, matching the initial technique 0 and toon quality 0, which are the row for level 9.
int ZqEffectsManager::mEffectQuality = 9;

// A running system is left untouched and the catalogue is not refilled. The catalogue and the
// state hash are filled before the implementation object exists, so they stay filled even when
// that object fails.
bool ZqEffectsManager::ZqInitEffectsSystem()
{
    if (mpImpl)
        return true;
    for (int type = 0; type < kEffectTypeCount; ++type) {
        kEffectName[type] = kCatalogue[type].mpName;
        kEffectFile[type] = kCatalogue[type].mpFile;
        kEffectFeatures[type] = kCatalogue[type].mFeatures;
        kEffectVariance[type] = kCatalogue[type].mVariance;
    }
    ZqRenderPasses::Initialize();
    ZqEffectParameters::Initialize();
    _CalculateStateCrc();

    // The implementation lives in MacHeap memory and is built with placement new, so it is torn
    // down by an explicit destructor call and MacHeap::Free, both here on failure and in
    // ZqReleaseEffectsSystem.
    void* block = MacHeap::Alloc(int(sizeof(ZqEffectManagerFXBImpl)));
    ZqEffectManagerImpl* impl = block ? new (block) ZqEffectManagerFXBImpl() : nullptr;
    // mpImpl is already set while Initialize runs, and is cleared again on failure.
    mpImpl = impl;
    if (!impl || !impl->Initialize()) {
        ConsoleBase::Log(0, "Render") << "Failed to initialize ZqEffectManagerImpl\n";
        if (impl) {
            impl->~ZqEffectManagerImpl();
            MacHeap::Free(block);
        }
        mpImpl = nullptr;
        return false;
    }
    return true;
}

// Binaries are unloaded from the object cache while mpImpl still points at the implementation.
// mpImpl is cleared before the destructor runs, so IsRunning reads false from then on.
void ZqEffectsManager::ZqReleaseEffectsSystem()
{
    if (!mpImpl)
        return;
    // The skin cache of the skinning parameter sets is emptied here once those sets exist.
    if (ObjCacheMgr::spGlobalObjCache)
        ObjCacheMgr::spGlobalObjCache->UnloadAllOfType(
            MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription());
    ZqEffectManagerImpl* impl = mpImpl;
    mpImpl = nullptr;
    impl->~ZqEffectManagerImpl();
    MacHeap::Free(impl);
}

// Masking happens before validation, so bits a type does not accept are dropped rather than
// rejected. Example: NormalMap3Lights with features 0x7F and variance 0x8 keeps 0x7F, loses bump,
// specular colour map and specular to give 0x39, passes validation, and is named
// NormalMap3Lights_SKN_ENV_LGT_AMB_0LGT.
Handle<ZqEffectBinary> ZqEffectsManager::LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance)
{
    if (!mpImpl || type < 0 || type >= kEffectTypeCount)
        return Handle<ZqEffectBinary>();
    features &= kEffectFeatures[type];
    variance &= kEffectVariance[type];
    // Without this step, every 0-light request carrying these bits would fail the 0-light check in
    // ValidateFeatures.
    if (variance & kVariance0Lights)
        features &= ~uint32_t(kFeatureBump | kFeatureSpecularColorMap | kFeatureSpecular);
    if (!ValidateFeatures(features, variance))
        return Handle<ZqEffectBinary>();
    return mpImpl->LoadEffect(type, features, variance);
}

// Rejects combinations for which no binary is built. The checks run in order, and the first
// failure decides.
bool ZqEffectsManager::ValidateFeatures(uint32_t features, uint32_t variance)
{
    if ((features & kFeatureSpecularColorMap) && !(features & kFeatureSpecular))
        return false;
    if ((variance & kVarianceNoDynamicLights) && !(features & kFeatureLightMap))
        return false;
    // 0x380001 is the three directional-light bits plus no-dynamic-lights; a 0-light variant may
    // carry none of them.
    if ((variance & kVariance0Lights) &&
        ((variance & 0x380001u) || (features & (kFeatureBump | kFeatureSpecularColorMap | kFeatureSpecular))))
        return false;
    const uint32_t lightBits = variance & (kVariance2Lights | kVariance1Light | kVariance0Lights);
    if (!HasAtMostOneBit(lightBits))
        return false;
    // No light-count bit means 3 lights. Example: variance 0x4 | 0x100000 (one light and DL1)
    // gives lights 1 and fails below, while 0x300000 alone gives 3 and passes.
    const int lights = (lightBits & kVariance2Lights) ? 2 : (lightBits & kVariance1Light) ? 1 : lightBits ? 0 : 3;
    if ((variance & kVarianceDirLight1) && lights < 2)
        return false;
    // DL2 needs the full three lights and DL1 as well.
    if ((variance & kVarianceDirLight2) && (lights != 3 || !(variance & kVarianceDirLight1)))
        return false;
    if (!HasAtMostOneBit(variance & kVarianceShadowLights))
        return false;
    return HasAtMostOneBit(variance & (kVarianceOutlineHQ | kVarianceOutlineMQ | kVarianceOutlineLQ));
}

// Suffixes are appended in table order, not bit order: features 0x14 give name + "_ENV_SCM",
// although 0x04 is the lower bit.
String ZqEffectsManager::GetShaderName(const String& name, uint32_t features, uint32_t variance)
{
    String result = name;
    for (const Suffix& suffix : kFeatureSuffixes) {
        if (features & suffix.mMask)
            result += suffix.mpText;
    }
    if (variance != 0) {
        for (const Suffix& suffix : kVarianceSuffixes) {
            if (variance & suffix.mMask)
                result += suffix.mpText;
        }
    }
    return result;
}

const char* ZqEffectsManager::GetTechniqueName(int technique)
{
    return technique >= 0 && technique < kTechniqueCount ? kTechniqueNames[technique] : "Unknown";
}

// Judges a technique on the one binary NormalMap3Lights_SKN_BMP_ENV_SCM_LGT_AMB_SPC. False when
// the system is stopped or when that binary or its effect is missing.
bool ZqEffectsManager::_ValidateTechnique(int technique)
{
    Handle<ZqEffectBinary> binary = LoadEffect(eEffectNormalMap3Lights, 0x7F, 0);
    ZqEffectBinary* object = binary.ObjectPointer();
    ZqEffect* effect = object ? object->GetEffect() : nullptr;
    return effect && effect->ValidateTechnique(ZqEffectTechnique(technique));
}

// Requests other than 7 walk upward, towards lesser tiers, until one validates: a request of 3 on
// hardware that validates only 5 and 6 ends at 5. If nothing validates, or the request is above 7,
// the current technique is kept.
ZqEffectTechnique ZqEffectsManager::SetEffectTechnique(int technique)
{
    if (technique == eTechniqueIPhoneEmulation) {
        if (_ValidateTechnique(technique))
            mCurrentTechnique = eTechniqueIPhoneEmulation;
        return mCurrentTechnique;
    }
    for (int t = technique; t <= eTechnique1_0; ++t) {
        if (_ValidateTechnique(t)) {
            mCurrentTechnique = ZqEffectTechnique(t);
            break;
        }
    }
    return mCurrentTechnique;
}

// The quality is stored as given even when no row matches. The technique actually set may be
// lesser than the row asks if the row's technique does not validate.
void ZqEffectsManager::SetEffectQuaility(int quality)
{
    int technique = eTechnique1_0, toon = 3;
    for (const QualityRow& row : kQualities) {
        if (row.mQuality == quality) {
            technique = row.mTechnique;
            toon = row.mToonQuality;
            break;
        }
    }
    SetEffectTechnique(technique);
    ZqAfterEffectManager::mToonShaderQuality = toon;
    mEffectQuality = quality;
}

// Does nothing while the system is stopped.
void ZqEffectsManager::PrepareToRender()
{
    if (mpImpl)
        mpImpl->PrepareToRender();
}

// Null file entries are skipped. Each char is sign-extended, so a byte 0xE9 mixes in 0xFFFFFFE9.
// The value is then handed to the parameter and render-state hashes before being stored.
void ZqEffectsManager::_CalculateStateCrc()
{
    uint32_t h = kStateCrcStart;
    for (const char* file : kEffectFile) {
        for (const char* c = file; c && *c; ++c)
            h = (h * kStateHashPrime) ^ uint32_t(int32_t(static_cast<signed char>(*c)));
    }
    ZqEffectParameters::CalculateStateCrc(h);
    ZqRenderStateBlock::CalculateStateCrc(h);
    mStateCrc = h;
}

// --- ZqEffectManagerFXBImpl ----------------------------------------------------------------------

Handle<ZqEffectBinary> ZqEffectManagerFXBImpl::LoadEffect(ZqEffectType type, uint32_t features, uint32_t variance)
{
    // An out-of-range type yields a name built from the empty string. The handle is returned even
    // when its object is absent, so callers must test it.
    const char* effectName = type >= 0 && type < kEffectTypeCount ? ZqEffectsManager::kEffectName[type] : nullptr;
    String name = ZqEffectsManager::GetShaderName(String(effectName ? effectName : ""), features, variance);
    name += ".";
    name += MetaClassDescription_Typed<ZqEffectBinary>::GetMetaClassDescription()->mExtension;
    Handle<ZqEffectBinary> handle(name);
    if (!handle.HasObject())
        ConsoleBase::Log(0) << "Failed to load effect " << name << "\n";
    return handle;
}
