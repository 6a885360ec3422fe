/*
 * Holds a material's shading values as public fields with defaults. Each field is read through a
 * getter named after it. The class computes nothing; a new instance describes a material with no
 * maps, no lighting switches on and black colours.
 */
#pragma once
// A material's values as the parameter sets read them. The mesh's materials fill the fields; the
// parameter sets read only through the getters, which the material code keeps when it replaces
// the plain fields with its own.

#include "core/Color.h"
#include "core/Vector.h"

class ZqTexture;

class ShaderParams {
public:
    // Getters return copies, so a texture pointer or colour read earlier does not follow later
    // changes to the fields.
    ZqTexture* GetBumpMap() const { return mpBumpMap; }
    ZqTexture* GetSpecularColorMap() const { return mpSpecularColorMap; }
    ZqTexture* GetAmbientMap() const { return mpAmbientMap; }
    ZqTexture* GetEnvMap() const { return mpEnvMap; }
    ZqTexture* GetDiscontinuityMap() const { return mpDiscontinuityMap; }
    ZqTexture* GetToonLightMap() const { return mpToonLightMap; }
    bool UseCartoonRendering() const { return mbCartoonRendering; }
    float GetEccentricity() const { return mEccentricity; }
    Color GetSpecularColor() const { return mSpecularColor; }
    float GetReflectivity() const { return mReflectivity; }
    Color GetToonOutlineColor() const { return mToonOutlineColor; }
    float GetBumpDepth() const { return mBumpDepth; }
    float GetGlowIntensity() const { return mGlowIntensity; }
    float GetDynamicShadowsIntensity() const { return mDynamicShadowsIntensity; }
    bool GetEnvLightUseSphericalNormal() const { return mbEnvLightUseSphericalNormal; }
    Vector3 GetEnvLightSphericalNormalPosition() const { return mEnvLightSphericalNormalPosition; }
    float GetSpecularOnAlpha() const { return mSpecularOnAlpha; }
    bool GetLightMapped() const { return mbLightMapped; }
    bool GetSimpleLighting() const { return mbSimpleLighting; }
    bool GetSelfIlluminated() const { return mbSelfIlluminated; }
    Vector3 GetLightGroupPosition() const { return mLightGroupPosition; }
    // Returns mLightGroupRadius under this spelling, which callers must use.
    float GetLightGroupRaius() const { return mLightGroupRadius; }
    Color GetAmbientColor() const { return mAmbientColor; }
    float GetToonOutlineSize() const { return mToonOutlineSize; }
    float GetToonZConstMaxOutlineSize() const { return mToonZConstMaxOutlineSize; }
    float GetToonZConstMinOutlineSize() const { return mToonZConstMinOutlineSize; }

    // All six maps start null; nothing in this class allocates or frees them.
    ZqTexture* mpBumpMap = nullptr;
    ZqTexture* mpSpecularColorMap = nullptr;
    ZqTexture* mpAmbientMap = nullptr;
    ZqTexture* mpEnvMap = nullptr;
    ZqTexture* mpDiscontinuityMap = nullptr;
    ZqTexture* mpToonLightMap = nullptr;
    bool mbCartoonRendering = false;
    // Eccentricity is the only float that starts non-zero, at 1; every other float, including the
    // toon outline sizes, starts at 0.
    float mEccentricity = 1.0f;
    // Colours start as opaque black, with the colour channels at 0 and alpha at 1.
    Color mSpecularColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mReflectivity = 0.0f;
    Color mToonOutlineColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mBumpDepth = 0.0f;
    float mGlowIntensity = 0.0f;
    float mDynamicShadowsIntensity = 0.0f;
    bool mbEnvLightUseSphericalNormal = false;
    // The vectors are left to Vector3's default constructor; no value is set here.
    Vector3 mEnvLightSphericalNormalPosition;
    float mSpecularOnAlpha = 0.0f;
    // All three lighting switches start false, so a fresh instance asks for neither light-mapped,
    // simple nor self-illuminated lighting.
    bool mbLightMapped = false;
    bool mbSimpleLighting = false;
    bool mbSelfIlluminated = false;
    Vector3 mLightGroupPosition;
    float mLightGroupRadius = 0.0f;
    Color mAmbientColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    float mToonOutlineSize = 0.0f;
    float mToonZConstMaxOutlineSize = 0.0f;
    float mToonZConstMinOutlineSize = 0.0f;
    // Of the triangle set the material draws.
    int mToonNumShades = 3;
};
