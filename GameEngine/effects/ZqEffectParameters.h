#pragma once
// The named parameters of effects and sets of them.
//
// An effect's programs take their values from 143 named parameters (EffectParameters, 0..142):
// lights, shadows, matrices, textures, material and after-effect values. ZqEffectParameters is a
// bit set over those indices (five 32-bit words, bit p of word p / 32; indices 143 to 159 name
// nothing). An effect keeps the set of parameters its programs need; each of the seven parameter
// interfaces of a render instance supplies a fixed set (smParametersForInterface), and an
// interface is asked to apply itself only when the effect needs something it supplies.
//
// The static tables give every parameter its name, its type and its array size. Initialize fills
// them at every start of the effect system; the named sets only ever gain bits, so running it
// again changes nothing. The names, types, sizes and interface sets enter the state hash stamped
// into written effect binaries (CalculateStateCrc), so they are a file format: index 51 repeats the
// name of index 50, and "sDepthtTargetMap", "sBackgroundStrenght" and "sContourStrenght" are
// spelt as the programs know them.

#include <cstdint>

enum EffectParameters : int {
    eEffectParameter_sLightMinDistance = 0,
    eEffectParameter_sLightInvDeltaDistance = 1,
    eEffectParameter_sLightIntensity = 2,
    eEffectParameter_sLightLightMapSpecularOnly = 3,
    eEffectParameter_sLight0Color = 4,
    eEffectParameter_sLight0Position = 5,
    eEffectParameter_sLight1Color = 6,
    eEffectParameter_sLight1Position = 7,
    eEffectParameter_sLight2Color = 8,
    eEffectParameter_sLight2Position = 9,
    eEffectParameter_sLightDirColor = 10,
    eEffectParameter_sLightDirDirection = 11,
    eEffectParameter_sAmbientLightColor = 12,
    eEffectParameter_sLightDirShadow0Intensity = 13,
    eEffectParameter_sLightDirShadow1Intensity = 14,
    eEffectParameter_sLightDirShadow2Intensity = 15,
    eEffectParameter_sLightDirShadow3Intensity = 16,
    eEffectParameter_sLightDirShadow4Intensity = 17,
    eEffectParameter_sLightDirShadow5Intensity = 18,
    eEffectParameter_sLightDirShadow6Intensity = 19,
    eEffectParameter_sLightDirShadow7Intensity = 20,
    eEffectParameter_sLightDirShadow0Direction = 21,
    eEffectParameter_sLightDirShadow1Direction = 22,
    eEffectParameter_sLightDirShadow2Direction = 23,
    eEffectParameter_sLightDirShadow3Direction = 24,
    eEffectParameter_sLightDirShadow4Direction = 25,
    eEffectParameter_sLightDirShadow5Direction = 26,
    eEffectParameter_sLightDirShadow6Direction = 27,
    eEffectParameter_sLightDirShadow7Direction = 28,
    eEffectParameter_sWorldMatrix = 29,
    eEffectParameter_sInvWorldMatrix = 30,
    eEffectParameter_sViewMatrix = 31,
    eEffectParameter_sInvViewMatrix = 32,
    eEffectParameter_sProjectionMatrix = 33,
    eEffectParameter_sWorldViewMatrix = 34,
    eEffectParameter_sWorldViewProjectionMatrix = 35,
    eEffectParameter_sLightDirShadow0Matrix = 36,
    eEffectParameter_sLightDirShadow1Matrix = 37,
    eEffectParameter_sLightDirShadow2Matrix = 38,
    eEffectParameter_sLightDirShadow3Matrix = 39,
    eEffectParameter_sLightDirShadow4Matrix = 40,
    eEffectParameter_sLightDirShadow5Matrix = 41,
    eEffectParameter_sLightDirShadow6Matrix = 42,
    eEffectParameter_sLightDirShadow7Matrix = 43,
    eEffectParameter_sLightDirShadow0ViewMatrix = 44,
    eEffectParameter_sLightDirShadow1ViewMatrix = 45,
    eEffectParameter_sLightDirShadow2ViewMatrix = 46,
    eEffectParameter_sLightDirShadow3ViewMatrix = 47,
    eEffectParameter_sLightDirShadow4ViewMatrix = 48,
    eEffectParameter_sLightDirShadow5ViewMatrix = 49,
    eEffectParameter_sLightDirShadow6ViewMatrix = 50,
    eEffectParameter_sLightDirShadow7ViewMatrix = 51,
    eEffectParameter_sScreenAspectRatio = 52,
    eEffectParameter_sEnvMapX = 53,
    eEffectParameter_sEnvMapY = 54,
    eEffectParameter_sTextureMatrix0 = 55,
    eEffectParameter_sTextureMatrix1 = 56,
    eEffectParameter_sScreenSpaceUVDepthScaling = 57,
    eEffectParameter_sScreenSpaceUVScaling = 58,
    eEffectParameter_sScreenSpaceUVTranslation = 59,
    eEffectParameter_sDiffuseMap = 60,
    eEffectParameter_sSpecularMap = 61,
    eEffectParameter_sNormalMap = 62,
    eEffectParameter_sReflectionMap = 63,
    eEffectParameter_sLightMap = 64,
    eEffectParameter_sAmbientTexTexture = 65,
    eEffectParameter_sBumpLightmapLookup = 66,
    eEffectParameter_sCartoonLightingMap = 67,
    eEffectParameter_sOutlineDiscontinuityMap = 68,
    eEffectParameter_sMovieTex0 = 69,
    eEffectParameter_sMovieTex1 = 70,
    eEffectParameter_sMovieTex2 = 71,
    eEffectParameter_sRenderTargetMap = 72,
    eEffectParameter_sGaussX1Map = 73,
    eEffectParameter_sGaussX2Map = 74,
    eEffectParameter_sGaussX3Map = 75,
    eEffectParameter_sGaussX4Map = 76,
    eEffectParameter_sDepthOfFieldMap = 77,
    eEffectParameter_sTempTextureMap = 78,
    eEffectParameter_sGlowMap = 79,
    eEffectParameter_s2DShadowTexture = 80,
    eEffectParameter_s2DShadowMaskTexture = 81,
    eEffectParameter_sShadowMap = 82,
    eEffectParameter_sShadowMap1 = 83,
    eEffectParameter_sShadowMap2 = 84,
    eEffectParameter_sShadowMap3 = 85,
    eEffectParameter_sShadowMap4 = 86,
    eEffectParameter_sShadowMap5 = 87,
    eEffectParameter_sShadowMap6 = 88,
    eEffectParameter_sShadowMap7 = 89,
    eEffectParameter_sShadowAccumulationBuffer = 90,
    eEffectParameter_sDepthtTargetMap = 91,
    eEffectParameter_sOutlineTargetMap = 92,
    eEffectParameter_sNormalTargetMap = 93,
    eEffectParameter_sLightMapHDR = 94,
    eEffectParameter_sShadowAccTexWidth = 95,
    eEffectParameter_sShadowAccTexHeight = 96,
    eEffectParameter_sMaterialSpecularExp = 97,
    eEffectParameter_sMaterialSpecularIntensity = 98,
    eEffectParameter_sMaterialSpecularColor = 99,
    eEffectParameter_sMaterialReflectivity = 100,
    eEffectParameter_sMaterialBumpDepth = 101,
    eEffectParameter_sMaterialDiffuseColor = 102,
    eEffectParameter_sMaterialShadowIntensity = 103,
    eEffectParameter_sMaterialSilhouetteColor = 104,
    eEffectParameter_sMaterialSilhouetteSize = 105,
    eEffectParameter_sFogColor = 106,
    eEffectParameter_sMinFogDistance = 107,
    eEffectParameter_sMaxFogDistance = 108,
    eEffectParameter_sMaterialSpecularOnAlpha = 109,
    eEffectParameter_sDepthOfFieldFar = 110,
    eEffectParameter_sDepthOfFieldNear = 111,
    eEffectParameter_sDepthOfFieldFarRamp = 112,
    eEffectParameter_sDepthOfFieldNearRamp = 113,
    eEffectParameter_sGlowIntensity = 114,
    eEffectParameter_s2DShadowNear = 115,
    eEffectParameter_s2DShadowFar = 116,
    eEffectParameter_colorPlaneColor = 117,
    eEffectParameter_colorPlaneOpacity = 118,
    eEffectParameter_levelsWhite = 119,
    eEffectParameter_levelsBlack = 120,
    eEffectParameter_levelsIntensity = 121,
    eEffectParameter_levelsSatR = 122,
    eEffectParameter_levelsSatG = 123,
    eEffectParameter_levelsSatB = 124,
    eEffectParameter_levelsSatRGB = 125,
    eEffectParameter_sDimSelectionIntensity = 126,
    eEffectParameter_sDeltaU = 127,
    eEffectParameter_sDeltaV = 128,
    eEffectParameter_sBackgroundStrenght = 129,
    eEffectParameter_sContourStrenght = 130,
    eEffectParameter_sCartoonNearZ = 131,
    eEffectParameter_sCartoonFarZ = 132,
    eEffectParameter_sOutlineDistFader = 133,
    eEffectParameter_sOutlineDistFaderColors = 134,
    eEffectParameter_sOutlineAlpha = 135,
    eEffectParameter_sSkinningMatrices = 136,
    eEffectParameter_sAlphaTestRef = 137,
    eEffectParameter_sAlphaTestDirection = 138,
    eEffectParameter_sEnvLightPivotPoint = 139,
    eEffectParameter_sEnvLightUseSphericalNormals = 140,
    eEffectParameter_sDebugSpecularLightIntensity = 141,
    eEffectParameter_sDebugDiffuseLightIntensity = 142,
    kEffectParameterCount = 143,
};

// The parameter interfaces of a render instance, in the order of its parameter slots.
enum EffectInterfaceType : int {
    eEffectInterfaceMatrices = 0,
    eEffectInterfaceSkinning = 1,
    eEffectInterfaceMaterial = 2,
    eEffectInterfaceTextures = 3,
    eEffectInterfaceLights = 4,
    eEffectInterfaceShadows = 5,
    eEffectInterfaceAEScreenSpace = 6,
    kEffectInterfaceCount = 7,
};

class ZqEffectParameters {
public:
    enum ParameterType : int {
        eTypeNone = 0,
        eTypeScalar = 1,  // one float
        eTypeVector = 2,  // four floats
        eTypeMatrix = 3,  // sixteen floats
        eTypeTexture = 4,
    };
    static constexpr int kNumWords = 5;

    constexpr ZqEffectParameters() : mParameters{0, 0, 0, 0, 0} {}

    // Indices outside 0..159 are ignored (and test false).
    void SetParameter(int parameter)
    {
        if (parameter >= 0 && parameter < 32 * kNumWords)
            mParameters[parameter >> 5] |= 1u << (parameter & 31);
    }
    void SetParameters(const ZqEffectParameters& other)
    {
        for (int i = 0; i < kNumWords; ++i)
            mParameters[i] |= other.mParameters[i];
    }
    bool Test(int parameter) const
    {
        return parameter >= 0 && parameter < 32 * kNumWords && (mParameters[parameter >> 5] >> (parameter & 31)) & 1u;
    }
    bool Intersects(const ZqEffectParameters& other) const
    {
        for (int i = 0; i < kNumWords; ++i) {
            if (mParameters[i] & other.mParameters[i])
                return true;
        }
        return false;
    }
    bool IsEmpty() const
    {
        for (int i = 0; i < kNumWords; ++i) {
            if (mParameters[i])
                return false;
        }
        return true;
    }
    bool operator==(const ZqEffectParameters& other) const
    {
        for (int i = 0; i < kNumWords; ++i) {
            if (mParameters[i] != other.mParameters[i])
                return false;
        }
        return true;
    }

    // Builds the tables and the named sets; called at every start of the effect system.
    static void Initialize();
    // Bytes of one parameter: array size x 4 for scalars and textures, x 16 for vectors, x 64 for
    // matrices; 0 for an index that names nothing.
    static int GetParameterSize(int parameter);
    // Continues the effect system's state hash (multiplier 16777619) over the names, types, array
    // sizes and the interface sets.
    static void CalculateStateCrc(uint32_t& crc);

    uint32_t mParameters[kNumWords];

    static const char* smParameterNames[kEffectParameterCount];
    static int smParameterType[kEffectParameterCount];
    static int smParameterArraySize[kEffectParameterCount];

    static ZqEffectParameters smParametersForInterface[kEffectInterfaceCount];
    static ZqEffectParameters smLight0Params;
    static ZqEffectParameters smLight1Params;
    static ZqEffectParameters smLight2Params;
    static ZqEffectParameters smLight01Params;
    static ZqEffectParameters smLightDirParams;
    static ZqEffectParameters smDirShadowLightParams[8];  // smDirShadowLight0Params .. 7
    static ZqEffectParameters smMaterialParams;
    static ZqEffectParameters smEnvMapParams;
    static ZqEffectParameters smDepthOfFieldParams;
    static ZqEffectParameters smAEScreenSpaceParams;
    static ZqEffectParameters smAEScreenSpaceTexturesParams;
    static ZqEffectParameters smAllParameters;
    static const ZqEffectParameters smEmptyParameters;
};
