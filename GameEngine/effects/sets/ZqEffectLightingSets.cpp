/*
 * Three effect parameter sets: the lights set holds up to three point lights and one directional
 * light for an agent, the material set turns a ShaderParams and its object's context into
 * specular, bump, shadow and fog values, and the screen-space set copies the after-effect
 * managers' static settings and buffer textures. Each set is filled first, then Commit hashes its
 * values through GetHashWords and picks a variance bit mask, and Apply writes constants and
 * textures to the effect. The lights set skips constants that the previous set of its kind already
 * sent.
 */
#include "effects/sets/ZqEffectLightingSets.h"

#include "effects/EffectServices.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ShaderParams.h"
#include "render/device/ZqRenderTarget.h"

namespace {

// Adds the four channels in r, g, b, a order, so a change in any channel, alpha included, changes
// the hashed words.
void AddColor(ZqEffectHashWords& words, const Color& c)
{
    words.AddFloat(c.r);
    words.AddFloat(c.g);
    words.AddFloat(c.b);
    words.AddFloat(c.a);
}

// Below lo gives lo, above hi gives hi, else v; for example Clamp(12, 0.1, 10) is 10.
float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The colour a light gives: its colour times its dimmer and intensity, alpha 0.
Color LightColor(ZqEffectLight* light)
{
    const Color c = light->GetColor();
    const float k = light->GetDimmer() * light->GetIntensity();
    return Color(c.r * k, c.g * k, c.b * k, 0.0f);
}

Vector3 TransformPoint(const Vector3& p, const Matrix4& m)
{
    // Row vector times matrix with w = 1, so the matrix's translation moves the point.
    const Vector4 r = Vector4(p, 1.0f) * m;
    return Vector3(r.x, r.y, r.z);
}

Vector3 TransformNormal(const Vector3& v, const Matrix4& m)
{
    // w = 0 drops the translation, so only rotation and scale reach a direction.
    const Vector4 r = Vector4(v, 0.0f) * m;
    return Vector3(r.x, r.y, r.z);
}

}  // namespace

// --- ZqEffectLightsInterface ------------------------------------------------------------------------

void ZqEffectLightsInterface::GetHashWords(ZqEffectHashWords& words) const
{
    // The hash covers who is lit, the group, the ambient colour, the three chosen point lights and
    // the custom matrix; the 16 matrix floats go in even when the flag is off, so a stale matrix
    // still changes the hash.
    words.AddPointer(mData.mpAgent);
    words.AddPointer(mData.mpLightGroup);
    AddColor(words, mData.mAmbientColor);
    for (ZqEffectLight* light : mData.mpHashLights)
        words.AddPointer(light);
    words.AddFlag(mData.mbUseCustomMatrix);
    words.AddFloats(&mData.mCustomMatrix.m[0][0], 16);
}

void ZqEffectLightsInterface::SetLightsForAgent(Agent* agent, const ShaderParams& material, float ambientAlpha,
                                                const Symbol& lightGroupName, bool useCustomMatrix,
                                                const Matrix4* customMatrix)
{
    // The agent and both material flags are stored before the scene services are asked, so they
    // hold even when no lights are chosen.
    mData.mpAgent = agent;
    mbLightMapped = material.GetLightMapped();
    mbSimpleLighting = material.GetSimpleLighting();
    // The services fill this set's lights; on failure the ambient alpha, hashed lights and matrix
    // keep their earlier values.
    if (!EffectSceneServices::Get().ChooseLightsForAgent(*this, agent, material, lightGroupName))
        return;
    mData.mAmbientColor.a = ambientAlpha;
    // The hash reads this copy of the point-light pointers rather than mpPointLights itself.
    for (int i = 0; i < 3; ++i)
        mData.mpHashLights[i] = mpPointLights[i];
    mData.mbUseCustomMatrix = useCustomMatrix;
    // A missing matrix with the flag on leaves the earlier matrix in place while Apply still
    // inverts it.
    if (useCustomMatrix && customMatrix)
        mData.mCustomMatrix = *customMatrix;
}

void ZqEffectLightsInterface::Commit()
{
    ComputeHash();
    int pointLights = 0;
    for (ZqEffectLight* light : mpPointLights)
        pointLights += light ? 1 : 0;
    // Variance is rebuilt from zero each commit. With no point lights only the directional light
    // decides: 1LGT with it, 0LGT without, and no VND bit.
    mVariance = 0;
    if (pointLights == 0) {
        mVariance = mpDirectionalLight ? eVariance_1LGT : eVariance_0LGT;
        return;
    }
    // VND is set only for light-mapped materials where neither the directional light nor any point
    // light is dynamic on light maps.
    if (mbLightMapped) {
        bool anyDynamic = mpDirectionalLight && mpDirectionalLight->IsDynamicOnLightMaps();
        for (ZqEffectLight* light : mpPointLights)
            anyDynamic = anyDynamic || (light && light->IsDynamicOnLightMaps());
        if (!anyDynamic)
            mVariance |= eVariance_VND;
    }
    // One point light adds 1LGT and two add 2LGT; three add neither bit.
    if (pointLights == 2)
        mVariance |= eVariance_2LGT;
    else if (pointLights == 1)
        mVariance |= eVariance_1LGT;
}

void ZqEffectLightsInterface::Apply(ZqEffect* effect, const ZqEffectParameters&,
                                    const ZqEffectParameterInterface* previousSet)
{
    static const EffectParameters kPosition[3] = {eEffectParameter_sLight0Position, eEffectParameter_sLight1Position,
                                                  eEffectParameter_sLight2Position};
    static const EffectParameters kColor[3] = {eEffectParameter_sLight0Color, eEffectParameter_sLight1Color,
                                               eEffectParameter_sLight2Color};
    // previousSet is taken to be another lights set; null means nothing was sent before, so every
    // constant is written.
    const ZqEffectLightsInterface* p = static_cast<const ZqEffectLightsInterface*>(previousSet);
    // Slots 0 to 2 are the point lights and slot 3 the directional light. Empty slots keep these
    // defaults: distance 0, inverse range 1, intensity 0, not dynamic.
    float minDistance[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float invRange[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float intensity[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float dynamic[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const Transform node = EffectSceneServices::Get().GetAgentWorldTransform(mData.mpAgent);
    // Light positions and directions are brought into the space of the custom matrix when it is in
    // use, otherwise divided by the agent's world transform.
    const Matrix4 invCustom = mData.mbUseCustomMatrix ? mData.mCustomMatrix.GetInverse() : Matrix4();

    for (int i = 0; i < 3; ++i) {
        ZqEffectLight* light = mpPointLights[i];
        if (light) {
            dynamic[i] = light->IsDynamicOnLightMaps() ? 1.0f : 0.0f;
            const Vector3 world = light->GetWorldPosition();
            const Vector3 position = mData.mbUseCustomMatrix ? TransformPoint(world, invCustom) : world / node;
            // The position goes out for every present light whatever the previous set held,
            // because it depends on this agent's transform.
            effect->SetFXConst(kPosition[i], position, 1.0f);
            minDistance[i] = light->GetMinDistance();
            const float range = light->GetMaxDistance() - light->GetMinDistance();
            // Inverse of the falloff span, floored at 0.001: min 2 and max 10 give 1/8 = 0.125,
            // while min equal to max gives 1/0.001 = 1000.
            invRange[i] = 1.0f / (range > 0.001f ? range : 0.001f);
            intensity[i] = light->GetIntensity();
            // The colour is resent only when this slot holds a different light than the previous
            // set's, relying on the effect still holding the earlier value.
            if (!p || p->mpPointLights[i] != light)
                effect->SetFXConst(kColor[i], LightColor(light));
        } else if (!p || p->mpPointLights[i]) {
            effect->SetFXConst(kColor[i], Color(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }

    if (ZqEffectLight* light = mpDirectionalLight) {
        const Vector3 world = light->GetWorldDirection();
        // Only the rotation applies to a direction on the agent path, matching TransformNormal on
        // the custom path.
        const Vector3 direction = mData.mbUseCustomMatrix ? TransformNormal(world, invCustom) : world / node.mRot;
        // The direction is negated before it is sent.
        effect->SetFXConst(eEffectParameter_sLightDirDirection, -direction, 1.0f);
        intensity[3] = light->GetIntensity();
        dynamic[3] = light->IsDynamicOnLightMaps() ? 1.0f : 0.0f;
        if (!p || p->mpDirectionalLight != light)
            effect->SetFXConst(eEffectParameter_sLightDirColor, LightColor(light));
    } else if (!(p && !p->mpDirectionalLight)) {
        effect->SetFXConst(eEffectParameter_sLightDirDirection, Vector3::Up, 1.0f);
        effect->SetFXConst(eEffectParameter_sLightDirColor, Color(0.0f, 0.0f, 0.0f, 0.0f));
    }

    // The four per-slot arrays are always sent, so empty slots are reset every time.
    effect->SetFXConst(eEffectParameter_sLightMinDistance,
                       Vector4(minDistance[0], minDistance[1], minDistance[2], minDistance[3]));
    effect->SetFXConst(eEffectParameter_sLightInvDeltaDistance,
                       Vector4(invRange[0], invRange[1], invRange[2], invRange[3]));
    effect->SetFXConst(eEffectParameter_sLightIntensity,
                       Vector4(intensity[0], intensity[1], intensity[2], intensity[3]));
    effect->SetFXConst(eEffectParameter_sLightLightMapSpecularOnly,
                       Vector4(dynamic[0], dynamic[1], dynamic[2], dynamic[3]));
    const Color& ambient = mData.mAmbientColor;
    // Ambient is sent unless a previous set holds exactly the same four channels.
    if (!(p && p->mData.mAmbientColor.r == ambient.r && p->mData.mAmbientColor.g == ambient.g &&
          p->mData.mAmbientColor.b == ambient.b && p->mData.mAmbientColor.a == ambient.a))
        effect->SetFXConst(eEffectParameter_sAmbientLightColor, ambient);
}

void ZqEffectLightsInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    effect->InternalApplyInterface(this, previous);
}

// --- ZqEffectMaterialInterface ----------------------------------------------------------------------

void ZqEffectMaterialInterface::SetParameters(const ShaderParams& material, RenderObject_Mesh* mesh)
{
    // Defaults from ZqMaterialContext apply for whatever the mesh services leave unset.
    ZqMaterialContext context;
    EffectMeshServices::Get().GetMeshMaterialContext(mesh, context);
    SetParameters(material, context);
}

void ZqEffectMaterialInterface::SetParameters(const ShaderParams& material, const ZqMaterialContext& context)
{
    const float eccentricity = material.GetEccentricity();
    // Exponent is the inverse square of the eccentricity: 0.5 gives 4, 0.25 gives 16.
    mSpecularExponent = 1.0f / (eccentricity * eccentricity);
    mSpecularColor = material.GetSpecularColor();
    // Both specular intensity and reflectivity come from GetReflectivity; only the specular one is
    // scaled by the scene multiplier below.
    mSpecularIntensity = material.GetReflectivity();
    // The scene's specular multiplier applies only when the object has a scene and the multiplier
    // is on.
    if (context.mbHasScene && context.mbSpecMultEnabled) {
        mSpecularExponent *= context.mSpecMultExponent;
        mSpecularColor = mSpecularColor * context.mSpecMultColor;
        mSpecularIntensity *= context.mSpecMultIntensity;
    }
    mReflectivity = material.GetReflectivity();
    mSilhouetteColor = material.GetToonOutlineColor();
    // Bump depth is scaled by 2.6 and capped at 2: depth 0.5 gives 1.3, depth 1 gives 2.6 and so
    // 2.
    const float bump = material.GetBumpDepth() * 2.6f;
    mBumpDepth = bump < 2.0f ? bump : 2.0f;
    mGlowIntensity = material.GetGlowIntensity();
    const float shadow = material.GetDynamicShadowsIntensity();
    // A material value of exactly -1 takes the mesh object's own shadow intensity instead.
    mShadowIntensity = shadow == -1.0f ? context.mObjectShadowIntensity : shadow;
    mEnvLightUseSphericalNormals = material.GetEnvLightUseSphericalNormal() ? 1.0f : 0.0f;
    mEnvLightPivotPoint = material.GetEnvLightSphericalNormalPosition();
    mSpecularOnAlpha = material.GetSpecularOnAlpha();
    // Without a scene fog is off and the fog colour and distances keep earlier values; with one,
    // the object's override beats the scene's fog.
    if (!context.mbHasScene) {
        mbFogEnabled = false;
    } else if (context.mbObjectOverridesFog) {
        mbFogEnabled = context.mbObjectFogEnabled;
        mFogColor = context.mObjectFogColor;
        mFogNear = context.mObjectFogMin;
        mFogFar = context.mObjectFogMax;
    } else {
        mbFogEnabled = context.mbSceneFogEnabled;
        mFogColor = context.mSceneFogColor;
        mFogNear = context.mSceneFogMin;
        mFogFar = context.mSceneFogMax;
    }
}

void ZqEffectMaterialInterface::SetCartoonOutlineSize(const ShaderParams& material, const Vector3& worldPosition,
                                                      Camera* camera)
{
    const float maxDepth = material.GetToonZConstMaxOutlineSize();
    const float minDepth = material.GetToonZConstMinOutlineSize();
    // Without either depth the clamped scale is the plain one.
    const float s = EffectSceneServices::Get().GetCameraPixelScale(camera, worldPosition, maxDepth, minDepth);
    // Size is 1 minus 0.03 times the pixel scale times the authored outline size: scale 2 and size
    // 1 give 1 - 0.06 = 0.94.
    mSilhouetteSize = 1.0f - s * 5.0f * 0.006f * material.GetToonOutlineSize();
}

void ZqEffectMaterialInterface::GetHashWords(ZqEffectHashWords& words) const
{
    // Every value Apply can send is hashed here, diffuse colour included, so any change to a sent
    // value changes the hash.
    words.AddFloat(mSpecularExponent);
    words.AddFloat(mSpecularIntensity);
    AddColor(words, mSpecularColor);
    AddColor(words, mDiffuseColor);
    words.AddFloat(mReflectivity);
    words.AddFloat(mBumpDepth);
    words.AddFloat(mShadowIntensity);
    words.AddFloat(mGlowIntensity);
    AddColor(words, mSilhouetteColor);
    words.AddFloat(mSilhouetteSize);
    words.AddFlag(mbFogEnabled);
    AddColor(words, mFogColor);
    words.AddFloat(mFogNear);
    words.AddFloat(mFogFar);
    words.AddFloat(mSpecularOnAlpha);
    words.AddFloat(mEnvLightUseSphericalNormals);
    words.AddFloat(mEnvLightPivotPoint.x);
    words.AddFloat(mEnvLightPivotPoint.y);
    words.AddFloat(mEnvLightPivotPoint.z);
}

void ZqEffectMaterialInterface::Commit()
{
    ComputeHash();
    // Fog alone picks the material variance.
    mVariance = mbFogEnabled ? kVarianceFog : 0;
}

void ZqEffectMaterialInterface::Apply(ZqEffect* effect, const ZqEffectParameters& needed,
                                      const ZqEffectParameterInterface*)
{
    // The three specular constants go out together when any material parameter is needed.
    if (needed.Intersects(ZqEffectParameters::smMaterialParams)) {
        effect->SetFXConst(eEffectParameter_sMaterialSpecularExp, mSpecularExponent);
        effect->SetFXConst(eEffectParameter_sMaterialSpecularIntensity, mSpecularIntensity);
        effect->SetFXConst(eEffectParameter_sMaterialSpecularColor, mSpecularColor);
    }
    if (needed.Test(eEffectParameter_sMaterialSilhouetteColor))
        effect->SetFXConst(eEffectParameter_sMaterialSilhouetteColor, mSilhouetteColor);
    if (needed.Test(eEffectParameter_sMaterialSilhouetteSize))
        effect->SetFXConst(eEffectParameter_sMaterialSilhouetteSize, mSilhouetteSize);
    // These six go out whatever the effect needs; the rest depend on the needed set.
    effect->SetFXConst(eEffectParameter_sMaterialShadowIntensity, mShadowIntensity);
    effect->SetFXConst(eEffectParameter_sGlowIntensity, mGlowIntensity);
    effect->SetFXConst(eEffectParameter_sMaterialReflectivity, mReflectivity);
    effect->SetFXConst(eEffectParameter_sMaterialDiffuseColor, mDiffuseColor);
    effect->SetFXConst(eEffectParameter_sMaterialSpecularOnAlpha, mSpecularOnAlpha);
    // Bump is packed as (depth, depth, 1, 0).
    effect->SetFXConst(eEffectParameter_sMaterialBumpDepth, Vector4(mBumpDepth, mBumpDepth, 1.0f, 0.0f));
    if (needed.Test(eEffectParameter_sFogColor))
        effect->SetFXConst(eEffectParameter_sFogColor, mFogColor);
    if (needed.Test(eEffectParameter_sMinFogDistance))
        effect->SetFXConst(eEffectParameter_sMinFogDistance, mFogNear);
    if (needed.Test(eEffectParameter_sMaxFogDistance))
        effect->SetFXConst(eEffectParameter_sMaxFogDistance, mFogFar);
    if (needed.Test(eEffectParameter_sEnvLightUseSphericalNormals))
        effect->SetFXConst(eEffectParameter_sEnvLightUseSphericalNormals, mEnvLightUseSphericalNormals);
    if (needed.Test(eEffectParameter_sEnvLightPivotPoint))
        effect->SetFXConst(eEffectParameter_sEnvLightPivotPoint, mEnvLightPivotPoint, 1.0f);
}

void ZqEffectMaterialInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    effect->InternalApplyInterface(this, previous);
}

// --- ZqEffectAEScreenSpaceInterface -----------------------------------------------------------------

void ZqEffectAEScreenSpaceInterface::SetParameters()
{
    *this = ZqEffectAEScreenSpaceInterface();
    mDimSelectionIntensity = ZqAfterEffectManager::mDimSelectionAmount;
    mDeltaU = ZqAfterEffectBufferManager::mDeltaU;
    mDeltaV = ZqAfterEffectBufferManager::mDeltaV;
    m2DShadowBackgroundStrength = ZqAfterEffectManager::m2DShadowIntensityB;
    m2DShadowContourStrength = ZqAfterEffectManager::m2DShadowIntensityC;
    mColorTint = ZqAfterEffectManager::mFXColorTint;
    mColorOpacity = ZqAfterEffectManager::mFXColorOpacity;
    // Levels and saturation are clamped to 0..1 and the intensity to 0.1..10 before use.
    mLevelsBlack = Clamp(ZqAfterEffectManager::mFXLevelsBlackPoint, 0.0f, 1.0f);
    mLevelsWhite = Clamp(ZqAfterEffectManager::mFXLevelsWhitePoint, 0.0f, 1.0f);
    mLevelsIntensity = Clamp(ZqAfterEffectManager::mFXIntensity, 0.1f, 10.0f);
    mSaturationR = Clamp(ZqAfterEffectManager::mFXSaturationR, 0.0f, 1.0f);
    mSaturationG = Clamp(ZqAfterEffectManager::mFXSaturationG, 0.0f, 1.0f);
    mSaturationB = Clamp(ZqAfterEffectManager::mFXSaturationB, 0.0f, 1.0f);
    mSaturationRGB = Clamp(ZqAfterEffectManager::mFXSaturationRGB, 0.0f, 1.0f);
    // White is kept at least 0.1 above black: black 0.5 with white 0.55 gives white 0.6; black
    // 0.95 gives white 1.05, above the clamp.
    if (mLevelsWhite - mLevelsBlack < 0.1f)
        mLevelsWhite = mLevelsBlack + 0.1f;

    // Entry i takes buffer kBufferOrder[i] and Apply binds it to kBufferParameters[i], so both
    // tables must list the same order. A missing target leaves a null texture.
    for (int i = 0; i < 8; ++i) {
        ZqRenderTarget* target = ZqAfterEffectBufferManager::GetBufferAsInputTarget(kBufferOrder[i]);
        mpBuffers[i] = target ? &target->mTexture : nullptr;
    }
    ZqRenderTarget* current =
        ZqAfterEffectBufferManager::GetBufferAsInputTarget(ZqAfterEffectBufferManager::mCurrentRenderTarget);
    mpCurrentRenderTarget = current ? &current->mTexture : nullptr;

    // Outline depths, fader and buffers are copied only when cartoon rendering is on and the toon
    // quality is not 3.
    if (ZqAfterEffectManager::mFXCartoonEnabled && ZqAfterEffectManager::mToonShaderQuality != 3) {
        mOutlineFarDepth = ZqAfterEffectManager::mOutineMaxZ;
        mOutlineNearDepth = ZqAfterEffectManager::mOutineMinZ;
        mOutlineDistanceFader = ZqAfterEffectManager::mOutlineDistanceFader;
        mOutlineDistanceFaderColor = ZqAfterEffectManager::mOutlineDistanceFaderColor;
        mOutlineAlpha = ZqAfterEffectManager::mOutlineAlpha;
        for (int i = 0; i < 3; ++i) {
            ZqRenderTarget* target = ZqAfterEffectBufferManager::GetBufferAsInputTarget(kOutlineBufferOrder[i]);
            mpOutlineBuffers[i] = target ? &target->mTexture : nullptr;
        }
    }
}

void ZqEffectAEScreenSpaceInterface::GetHashWords(ZqEffectHashWords& words) const
{
    words.AddFloat(mDimSelectionIntensity);
    words.AddFloat(mDeltaU);
    words.AddFloat(mDeltaV);
    words.AddFloat(m2DShadowBackgroundStrength);
    words.AddFloat(m2DShadowContourStrength);
    for (ZqTexture* texture : mpBuffers)
        words.AddPointer(texture);
    for (ZqTexture* texture : mpOutlineBuffers)
        words.AddPointer(texture);
    // Texture pointers are hashed by address, so a different target for the same buffer changes
    // the hash.
    words.AddPointer(mpCurrentRenderTarget);
    AddColor(words, mColorTint);
    words.AddFloat(mColorOpacity);
    words.AddFloat(mLevelsBlack);
    words.AddFloat(mLevelsWhite);
    words.AddFloat(mLevelsIntensity);
    words.AddFloat(mSaturationR);
    words.AddFloat(mSaturationG);
    words.AddFloat(mSaturationB);
    words.AddFloat(mSaturationRGB);
    words.AddFloat(mOutlineFarDepth);
    words.AddFloat(mOutlineNearDepth);
    words.AddFloat(mOutlineDistanceFader);
    words.AddFloat(mOutlineDistanceFaderColor);
    words.AddFloat(mOutlineAlpha);
}

void ZqEffectAEScreenSpaceInterface::Commit()
{
    ComputeHash();
    // Toon quality 0, 1 and 2 select HQ, MQ and LQ; any other value, 3 included, selects no
    // variance bit.
    switch (ZqAfterEffectManager::mToonShaderQuality) {
    case 0:
        mVariance = eVarianceHQ;
        break;
    case 1:
        mVariance = eVarianceMQ;
        break;
    case 2:
        mVariance = eVarianceLQ;
        break;
    default:
        mVariance = 0;
        break;
    }
}

void ZqEffectAEScreenSpaceInterface::Apply(ZqEffect* effect, const ZqEffectParameters& needed,
                                           const ZqEffectParameterInterface*)
{
    // These five constants go out on every apply; the rest only when the effect needs them.
    effect->SetFXConst(eEffectParameter_sDimSelectionIntensity, mDimSelectionIntensity);
    effect->SetFXConst(eEffectParameter_sDeltaU, mDeltaU);
    effect->SetFXConst(eEffectParameter_sDeltaV, mDeltaV);
    effect->SetFXConst(eEffectParameter_sBackgroundStrenght, m2DShadowBackgroundStrength);
    effect->SetFXConst(eEffectParameter_sContourStrenght, m2DShadowContourStrength);
    if (needed.Test(eEffectParameter_sOutlineDistFader))
        effect->SetFXConst(eEffectParameter_sOutlineDistFader, mOutlineDistanceFader);
    if (needed.Test(eEffectParameter_sOutlineDistFaderColors))
        effect->SetFXConst(eEffectParameter_sOutlineDistFaderColors, mOutlineDistanceFaderColor);
    if (needed.Test(eEffectParameter_sOutlineAlpha))
        effect->SetFXConst(eEffectParameter_sOutlineAlpha, mOutlineAlpha);
    if (needed.Test(eEffectParameter_sCartoonNearZ))
        effect->SetFXConst(eEffectParameter_sCartoonNearZ, mOutlineNearDepth);
    if (needed.Test(eEffectParameter_sCartoonFarZ))
        effect->SetFXConst(eEffectParameter_sCartoonFarZ, mOutlineFarDepth);

    static const EffectParameters kBufferParameters[8] = {
        eEffectParameter_sGaussX1Map,      eEffectParameter_sGaussX2Map,         eEffectParameter_sGaussX3Map,
        eEffectParameter_sGaussX4Map,      eEffectParameter_sRenderTargetMap,    eEffectParameter_sGlowMap,
        eEffectParameter_s2DShadowTexture, eEffectParameter_s2DShadowMaskTexture};
    for (int i = 0; i < 8; ++i) {
        // A null buffer is skipped, leaving whatever texture the effect already had at that
        // parameter.
        if (mpBuffers[i] && needed.Test(kBufferParameters[i]))
            effect->SetTexture(kBufferParameters[i], mpBuffers[i]);
    }
    if (mpCurrentRenderTarget && needed.Test(eEffectParameter_sTempTextureMap))
        effect->SetTexture(eEffectParameter_sTempTextureMap, mpCurrentRenderTarget);

    if (needed.Test(eEffectParameter_colorPlaneColor))
        effect->SetFXConst(eEffectParameter_colorPlaneColor, mColorTint);
    if (needed.Test(eEffectParameter_colorPlaneOpacity))
        effect->SetFXConst(eEffectParameter_colorPlaneOpacity, mColorOpacity);
    if (needed.Test(eEffectParameter_levelsWhite))
        effect->SetFXConst(eEffectParameter_levelsWhite, mLevelsWhite);
    if (needed.Test(eEffectParameter_levelsBlack))
        effect->SetFXConst(eEffectParameter_levelsBlack, mLevelsBlack);
    if (needed.Test(eEffectParameter_levelsIntensity))
        effect->SetFXConst(eEffectParameter_levelsIntensity, mLevelsIntensity);

    static const EffectParameters kOutlineParameters[3] = {
        eEffectParameter_sDepthtTargetMap, eEffectParameter_sNormalTargetMap, eEffectParameter_sOutlineTargetMap};
    // Outline textures are null unless SetParameters copied them, and null ones are not bound.
    for (int i = 0; i < 3; ++i) {
        if (mpOutlineBuffers[i] && needed.Test(kOutlineParameters[i]))
            effect->SetTexture(kOutlineParameters[i], mpOutlineBuffers[i]);
    }
}

void ZqEffectAEScreenSpaceInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    // Forwards to the effect's own application with this set and the previous one.
    effect->InternalApplyInterface(this, previous);
}
