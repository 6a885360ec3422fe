/*
 * Fills the parameter tables and the named parameter sets, then derives byte sizes and the state
 * hash from them. Initialize copies each name from kNames, resets every type to eTypeNone and
 * every array size to 1, writes the types run by run from kTypeRuns, and ORs index ranges and
 * lists into the interface and named sets. GetParameterSize and CalculateStateCrc only read what
 * Initialize wrote. Before it runs the statics are zero, so every name is null, every size is 0
 * and every set is empty.
 */
#include "effects/ZqEffectParameters.h"

namespace {

// Multiplier of each hash step in CalculateStateCrc: the running value is multiplied by it with
// unsigned wraparound, then the next value is XORed in.
constexpr uint32_t kCrcPrime = 16777619u;

// Indexed by EffectParameters: entry p is the name of parameter p. An entry moved or inserted
// renames every later index and changes the state hash.
const char* const kNames[kEffectParameterCount] = {
    "sLightMinDistance",
    "sLightInvDeltaDistance",
    "sLightIntensity",
    "sLightLightMapSpecularOnly",
    "sLight0Color",
    "sLight0Position",
    "sLight1Color",
    "sLight1Position",
    "sLight2Color",
    "sLight2Position",
    "sLightDirColor",
    "sLightDirDirection",
    "sAmbientLightColor",
    "sLightDirShadow0Intensity",
    "sLightDirShadow1Intensity",
    "sLightDirShadow2Intensity",
    "sLightDirShadow3Intensity",
    "sLightDirShadow4Intensity",
    "sLightDirShadow5Intensity",
    "sLightDirShadow6Intensity",
    "sLightDirShadow7Intensity",
    "sLightDirShadow0Direction",
    "sLightDirShadow1Direction",
    "sLightDirShadow2Direction",
    "sLightDirShadow3Direction",
    "sLightDirShadow4Direction",
    "sLightDirShadow5Direction",
    "sLightDirShadow6Direction",
    "sLightDirShadow7Direction",
    "sWorldMatrix",
    "sInvWorldMatrix",
    "sViewMatrix",
    "sInvViewMatrix",
    "sProjectionMatrix",
    "sWorldViewMatrix",
    "sWorldViewProjectionMatrix",
    "sLightDirShadow0Matrix",
    "sLightDirShadow1Matrix",
    "sLightDirShadow2Matrix",
    "sLightDirShadow3Matrix",
    "sLightDirShadow4Matrix",
    "sLightDirShadow5Matrix",
    "sLightDirShadow6Matrix",
    "sLightDirShadow7Matrix",
    "sLightDirShadow0ViewMatrix",
    "sLightDirShadow1ViewMatrix",
    "sLightDirShadow2ViewMatrix",
    "sLightDirShadow3ViewMatrix",
    "sLightDirShadow4ViewMatrix",
    "sLightDirShadow5ViewMatrix",
    "sLightDirShadow6ViewMatrix",
    "sLightDirShadow6ViewMatrix",
    "sScreenAspectRatio",
    "sEnvMapX",
    "sEnvMapY",
    "sTextureMatrix0",
    "sTextureMatrix1",
    "sScreenSpaceUVDepthScaling",
    "sScreenSpaceUVScaling",
    "sScreenSpaceUVTranslation",
    "sDiffuseMap",
    "sSpecularMap",
    "sNormalMap",
    "sReflectionMap",
    "sLightMap",
    "sAmbientTexTexture",
    "sBumpLightmapLookup",
    "sCartoonLightingMap",
    "sOutlineDiscontinuityMap",
    "sMovieTex0",
    "sMovieTex1",
    "sMovieTex2",
    "sRenderTargetMap",
    "sGaussX1Map",
    "sGaussX2Map",
    "sGaussX3Map",
    "sGaussX4Map",
    "sDepthOfFieldMap",
    "sTempTextureMap",
    "sGlowMap",
    "s2DShadowTexture",
    "s2DShadowMaskTexture",
    "sShadowMap",
    "sShadowMap1",
    "sShadowMap2",
    "sShadowMap3",
    "sShadowMap4",
    "sShadowMap5",
    "sShadowMap6",
    "sShadowMap7",
    "sShadowAccumulationBuffer",
    "sDepthtTargetMap",
    "sOutlineTargetMap",
    "sNormalTargetMap",
    "sLightMapHDR",
    "sShadowAccTexWidth",
    "sShadowAccTexHeight",
    "sMaterialSpecularExp",
    "sMaterialSpecularIntensity",
    "sMaterialSpecularColor",
    "sMaterialReflectivity",
    "sMaterialBumpDepth",
    "sMaterialDiffuseColor",
    "sMaterialShadowIntensity",
    "sMaterialSilhouetteColor",
    "sMaterialSilhouetteSize",
    "sFogColor",
    "sMinFogDistance",
    "sMaxFogDistance",
    "sMaterialSpecularOnAlpha",
    "sDepthOfFieldFar",
    "sDepthOfFieldNear",
    "sDepthOfFieldFarRamp",
    "sDepthOfFieldNearRamp",
    "sGlowIntensity",
    "s2DShadowNear",
    "s2DShadowFar",
    "colorPlaneColor",
    "colorPlaneOpacity",
    "levelsWhite",
    "levelsBlack",
    "levelsIntensity",
    "levelsSatR",
    "levelsSatG",
    "levelsSatB",
    "levelsSatRGB",
    "sDimSelectionIntensity",
    "sDeltaU",
    "sDeltaV",
    "sBackgroundStrenght",
    "sContourStrenght",
    "sCartoonNearZ",
    "sCartoonFarZ",
    "sOutlineDistFader",
    "sOutlineDistFaderColors",
    "sOutlineAlpha",
    "sSkinningMatrices",
    "sAlphaTestRef",
    "sAlphaTestDirection",
    "sEnvLightPivotPoint",
    "sEnvLightUseSphericalNormals",
    "sDebugSpecularLightIntensity",
    "sDebugDiffuseLightIntensity",
};

// Runs of parameter indices [first, last] with one type.
struct TypeRun {
    // Both bounds are inclusive: {52, 52, ...} types the single index 52.
    int mFirst;
    int mLast;
    int mType;
};

// The runs ascend and cover 0..142 with no gap or overlap, so Initialize leaves no parameter at
// eTypeNone. A run dropped from here would leave its indices at eTypeNone, and GetParameterSize
// would return 0 for them.
const TypeRun kTypeRuns[] = {
    {0, 12, ZqEffectParameters::eTypeVector},    {13, 20, ZqEffectParameters::eTypeScalar},
    {21, 28, ZqEffectParameters::eTypeVector},   {29, 51, ZqEffectParameters::eTypeMatrix},
    {52, 52, ZqEffectParameters::eTypeScalar},   {53, 56, ZqEffectParameters::eTypeVector},
    {57, 58, ZqEffectParameters::eTypeScalar},   {59, 59, ZqEffectParameters::eTypeVector},
    {60, 93, ZqEffectParameters::eTypeTexture},  {94, 98, ZqEffectParameters::eTypeScalar},
    {99, 99, ZqEffectParameters::eTypeVector},   {100, 100, ZqEffectParameters::eTypeScalar},
    {101, 102, ZqEffectParameters::eTypeVector}, {103, 103, ZqEffectParameters::eTypeScalar},
    {104, 104, ZqEffectParameters::eTypeVector}, {105, 105, ZqEffectParameters::eTypeScalar},
    {106, 106, ZqEffectParameters::eTypeVector}, {107, 116, ZqEffectParameters::eTypeScalar},
    {117, 117, ZqEffectParameters::eTypeVector}, {118, 135, ZqEffectParameters::eTypeScalar},
    {136, 136, ZqEffectParameters::eTypeMatrix}, {137, 138, ZqEffectParameters::eTypeScalar},
    {139, 139, ZqEffectParameters::eTypeVector}, {140, 142, ZqEffectParameters::eTypeScalar},
};

// Adds the inclusive range [first, last]; first > last adds nothing. SetParameter drops indices
// outside 0..159.
void AddRange(ZqEffectParameters& set, int first, int last)
{
    for (int p = first; p <= last; ++p)
        set.SetParameter(p);
}

// Adds the first count entries of list; count 0 adds nothing.
void AddList(ZqEffectParameters& set, const int* list, int count)
{
    for (int i = 0; i < count; ++i)
        set.SetParameter(list[i]);
}

}  // namespace

// Zero-initialised statics: until Initialize runs, every name is null, every type is eTypeNone and
// every array size is 0.
const char* ZqEffectParameters::smParameterNames[kEffectParameterCount];
int ZqEffectParameters::smParameterType[kEffectParameterCount];
int ZqEffectParameters::smParameterArraySize[kEffectParameterCount];
ZqEffectParameters ZqEffectParameters::smParametersForInterface[kEffectInterfaceCount];
ZqEffectParameters ZqEffectParameters::smLight0Params;
ZqEffectParameters ZqEffectParameters::smLight1Params;
ZqEffectParameters ZqEffectParameters::smLight2Params;
ZqEffectParameters ZqEffectParameters::smLight01Params;
ZqEffectParameters ZqEffectParameters::smLightDirParams;
ZqEffectParameters ZqEffectParameters::smDirShadowLightParams[8];
ZqEffectParameters ZqEffectParameters::smMaterialParams;
ZqEffectParameters ZqEffectParameters::smEnvMapParams;
ZqEffectParameters ZqEffectParameters::smDepthOfFieldParams;
ZqEffectParameters ZqEffectParameters::smAEScreenSpaceParams;
ZqEffectParameters ZqEffectParameters::smAEScreenSpaceTexturesParams;
ZqEffectParameters ZqEffectParameters::smAllParameters;
// All-zero from the constexpr constructor, so it is empty even before Initialize, and being const
// it is never filled.
const ZqEffectParameters ZqEffectParameters::smEmptyParameters;

void ZqEffectParameters::Initialize()
{
    // Every entry is reset first, so a rerun starts from the same defaults before the runs
    // overwrite the types.
    for (int p = 0; p < kEffectParameterCount; ++p) {
        smParameterNames[p] = kNames[p];
        smParameterType[p] = eTypeNone;
        smParameterArraySize[p] = 1;
    }
    for (const TypeRun& run : kTypeRuns) {
        for (int p = run.mFirst; p <= run.mLast; ++p)
            smParameterType[p] = run.mType;
    }
    // Set after the type runs, and the only array size other than 1: as a matrix it gives 18 x 64
    // = 1152 bytes from GetParameterSize.
    smParameterArraySize[eEffectParameter_sSkinningMatrices] = 18;

    // Interface sets. Checked range by range, they do not overlap, and indices 95, 96, 137, 138,
    // 141 and 142 fall in none of the seven.
    ZqEffectParameters* interfaces = smParametersForInterface;
    AddRange(interfaces[eEffectInterfaceMatrices], 29, 35);
    AddRange(interfaces[eEffectInterfaceMatrices], 53, 54);
    AddRange(interfaces[eEffectInterfaceMatrices], 110, 113);
    AddRange(interfaces[eEffectInterfaceMatrices], 115, 116);
    interfaces[eEffectInterfaceSkinning].SetParameter(eEffectParameter_sSkinningMatrices);
    AddRange(interfaces[eEffectInterfaceMaterial], 97, 109);
    interfaces[eEffectInterfaceMaterial].SetParameter(114);
    AddRange(interfaces[eEffectInterfaceMaterial], 139, 140);
    interfaces[eEffectInterfaceTextures].SetParameter(52);
    AddRange(interfaces[eEffectInterfaceTextures], 55, 71);
    interfaces[eEffectInterfaceTextures].SetParameter(90);
    interfaces[eEffectInterfaceTextures].SetParameter(94);
    AddRange(interfaces[eEffectInterfaceLights], 0, 12);
    AddRange(interfaces[eEffectInterfaceShadows], 13, 28);
    AddRange(interfaces[eEffectInterfaceShadows], 36, 51);
    AddRange(interfaces[eEffectInterfaceShadows], 82, 89);
    AddRange(interfaces[eEffectInterfaceAEScreenSpace], 72, 81);
    AddRange(interfaces[eEffectInterfaceAEScreenSpace], 91, 93);
    AddRange(interfaces[eEffectInterfaceAEScreenSpace], 117, 135);

    // smLight01Params (4..7) is exactly smLight0Params plus smLight1Params.
    AddRange(smLight0Params, 4, 5);
    AddRange(smLight1Params, 6, 7);
    AddRange(smLight2Params, 8, 9);
    AddRange(smLight01Params, 4, 7);
    AddRange(smLightDirParams, 10, 11);
    for (int n = 0; n < 8; ++n) {
        // The five parameters of shadow light n sit at fixed strides. For n = 2 they are 15, 23,
        // 38, 46 and 84: intensity, direction, matrix, view matrix and shadow map.
        const int shadow[5] = {13 + n, 21 + n, 36 + n, 44 + n, 82 + n};
        AddList(smDirShadowLightParams[n], shadow, 5);
    }
    // A subset of the material interface set: 97..99, the fog values 106..108 and 139..140,
    // leaving out 100..105, 109 and 114.
    const int material[8] = {97, 98, 99, 106, 107, 108, 139, 140};
    AddList(smMaterialParams, material, 8);
    AddRange(smEnvMapParams, 53, 54);
    AddRange(smDepthOfFieldParams, 110, 113);
    // Only 126..135 of the after-effect interface's scalar range (117..125 are left out); the
    // after-effect textures form their own set below.
    AddRange(smAEScreenSpaceParams, 126, 135);
    AddRange(smAEScreenSpaceTexturesParams, 72, 81);
    AddRange(smAEScreenSpaceTexturesParams, 91, 93);
    // Sets all 160 bits, including 143..159, which name nothing, so Test is true for those too.
    for (uint32_t& word : smAllParameters.mParameters)
        word = 0xFFFFFFFFu;
}

int ZqEffectParameters::GetParameterSize(int parameter)
{
    // Rejects indices outside 0..142 before the table lookups, so 143..159 give 0 even though a
    // set can hold their bits.
    if (parameter < 0 || parameter >= kEffectParameterCount)
        return 0;
    const int count = smParameterArraySize[parameter];
    // Textures count 4 bytes each, like scalars; sLightIntensity, a scalar of array size 1, gives
    // 4. eTypeNone, the type of every entry before Initialize, gives 0.
    switch (smParameterType[parameter]) {
    case eTypeScalar:
    case eTypeTexture:
        return count * 4;
    case eTypeVector:
        return count * 16;
    case eTypeMatrix:
        return count * 64;
    default:
        return 0;
    }
}

void ZqEffectParameters::CalculateStateCrc(uint32_t& crc)
{
    // Continues from the caller's value, so this fold can follow other state. Only the interface
    // sets enter the hash; smLight0Params and the other named sets do not.
    uint32_t h = crc;
    for (int p = 0; p < kEffectParameterCount; ++p) {
        // A null name, as before Initialize, adds no characters. Each byte is sign-extended first:
        // 0x80 folds in as 0xFFFFFF80.
        for (const char* c = smParameterNames[p]; c && *c; ++c)
            h = (h * kCrcPrime) ^ uint32_t(int32_t(static_cast<signed char>(*c)));
        // Type then array size follow each name, so swapping two types or changing the skinning
        // size 18 changes the result.
        h = (h * kCrcPrime) ^ uint32_t(smParameterType[p]);
        h = (h * kCrcPrime) ^ uint32_t(smParameterArraySize[p]);
    }
    // Then the 7 interface sets, five words each in word order: 35 more steps.
    for (const ZqEffectParameters& set : smParametersForInterface) {
        for (uint32_t word : set.mParameters)
            h = (h * kCrcPrime) ^ word;
    }
    crc = h;
}
