#pragma once
// The lights, material and after-effect screen-space parameter sets of a render instance.
//
// The lights and material sets belong to the mesh renderer, one of each per triangle set, and are
// refilled every frame; the lights set's choice of lights (SetLightsForAgent) comes from the
// scene's light groups. The after-effect set is filled from the after-effect managers' statics whenever it is used.

#include "core/math/Color.h"
#include "core/math/Matrix4.h"
#include "effects/ZqEffect.h"

class Agent;
class Camera;
class LightGroup;
class RenderObject_Mesh;
class ShaderParams;
class Symbol;
class ZqEffectLight;
struct ZqMaterialContext;

// Interface type 4.
class ZqEffectLightsInterface : public ZqEffectParameterInterface {
public:
    // Copied as one piece by the copy constructor and assignment; what the hash covers.
    struct Data {
        Agent* mpAgent = nullptr;
        LightGroup* mpLightGroup = nullptr;
        Color mAmbientColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
        ZqEffectLight* mpHashLights[3] = {};
        bool mbUseCustomMatrix = false;
        Matrix4 mCustomMatrix;
    };

    enum Variance : uint32_t {
        eVariance_VND = 0x1,
        eVariance_2LGT = 0x2,
        eVariance_1LGT = 0x4,
        eVariance_0LGT = 0x8,
    };

    ZqEffectLightsInterface() { mData.mCustomMatrix.Identity(); }

    // Chooses the lights that fall on the agent from its scene's light group of that name: again
    // only when the group counted a change or the material's light-group position moved (the
    // scene's light groups choose: EffectSceneServices). A name the scene lacks leaves the set as
    // it was.
    void SetLightsForAgent(Agent* agent, const ShaderParams& material, float ambientAlpha, const Symbol& lightGroupName,
                           bool useCustomMatrix, const Matrix4* customMatrix);

    void Commit() override;
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    void GetHashWords(ZqEffectHashWords& words) const override;

    Data mData;
    ZqEffectLight* mpPointLights[3] = {};
    ZqEffectLight* mpDirectionalLight = nullptr;
    bool mbLightMapped = false;
    bool mbSimpleLighting = false;
    Vector3 mLightPosition;
    float mLightGroupRadius = 0.0f;
    int mLightGroupChangeCount = 0;
};

// Interface type 2.
class ZqEffectMaterialInterface : public ZqEffectParameterInterface {
public:
    static constexpr uint32_t kVarianceFog = 0x20000;  // "_FOG"

    // The material values, with the mesh object's scene and overrides (EffectMeshServices).
    void SetParameters(const ShaderParams& material, RenderObject_Mesh* mesh);
    void SetParameters(const ShaderParams& material, const ZqMaterialContext& context);
    void SetCartoonOutlineSize(const ShaderParams& material, const Vector3& worldPosition, Camera* camera);

    void Commit() override;
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    void GetHashWords(ZqEffectHashWords& words) const override;

    float mSpecularExponent = 0.0f;
    float mSpecularIntensity = 0.0f;
    Color mSpecularColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    Color mDiffuseColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mReflectivity = 0.0f;
    float mBumpDepth = 0.0f;
    float mShadowIntensity = 0.0f;
    float mGlowIntensity = 0.0f;
    Color mSilhouetteColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mSilhouetteSize = 0.0f;
    bool mbFogEnabled = false;
    Color mFogColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mFogNear = 0.0f;
    float mFogFar = 0.0f;
    float mSpecularOnAlpha = 0.0f;
    float mEnvLightUseSphericalNormals = 1.0f;
    Vector3 mEnvLightPivotPoint;
};

// Interface type 6.
class ZqEffectAEScreenSpaceInterface : public ZqEffectParameterInterface {
public:
    enum Variance : uint32_t { eVarianceHQ = 0x1000, eVarianceMQ = 0x2000, eVarianceLQ = 0x4000 };
    // Buffer numbers, in the order of mpBuffers.
    static constexpr int kBufferOrder[8] = {1, 2, 3, 4, 0, 6, 7, 8};
    // Outline buffers, in the order of mpOutlineBuffers.
    static constexpr int kOutlineBufferOrder[3] = {21, 19, 20};

    void SetParameters();

    void Commit() override;
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    void GetHashWords(ZqEffectHashWords& words) const override;

    float mDimSelectionIntensity = 0.0f;
    float mDeltaU = 0.0f;
    float mDeltaV = 0.0f;
    float m2DShadowBackgroundStrength = 0.0f;
    float m2DShadowContourStrength = 0.0f;
    ZqTexture* mpBuffers[8] = {};
    ZqTexture* mpOutlineBuffers[3] = {};
    ZqTexture* mpCurrentRenderTarget = nullptr;
    Color mColorTint;
    float mColorOpacity = 0.0f;
    float mLevelsBlack = 0.0f;
    float mLevelsWhite = 0.0f;
    float mLevelsIntensity = 0.0f;
    float mSaturationR = 0.0f, mSaturationG = 0.0f, mSaturationB = 0.0f, mSaturationRGB = 0.0f;
    float mOutlineFarDepth = 0.0f;
    float mOutlineNearDepth = 0.0f;
    float mOutlineDistanceFader = 0.0f;
    float mOutlineDistanceFaderColor = 0.0f;
    float mOutlineAlpha = 0.0f;
};
