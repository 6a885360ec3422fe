#pragma once
// ShaderParams: the material and lighting values of the geometry being drawn, as the effect
// parameter sets (material, lights, textures) read them. No data: every value is a virtual getter
// whose default here stands for "nothing authored". A mesh's triangle set answers almost all of
// them from its own stored members; the mesh object answers the light-group and lighting ones.
//
// The declaration order below is the slot order; keep it.

#include "core/math/Color.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"

class Matrix4;
class ZqTexture;

class ShaderParams {
public:
    virtual ~ShaderParams() = default;

    virtual float GetBumpDepth() const { return 0.0f; }
    virtual ZqTexture* GetBumpMap() const { return nullptr; }
    virtual ZqTexture* GetLightMap() const { return nullptr; }
    virtual ZqTexture* GetDiscontinuityMap() const { return nullptr; }
    virtual float GetEccentricity() const { return 0.0f; }
    virtual Color GetSpecularColor() const { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual Color GetAmbientColor() const { return Color(0.0f, 0.0f, 0.0f, 1.0f); }
    virtual bool GetSelfIlluminated() const { return false; }
    // Follows GetLightMap, whichever class answers that.
    virtual bool GetLightMapped() const { return GetLightMap() != nullptr; }
    virtual bool GetSimpleLighting() const { return false; }
    // A blend mode (eBlendMode).
    virtual int GetAlphaMode() const { return 0; }
    virtual ZqTexture* GetEnvMap() const { return nullptr; }
    virtual ZqTexture* GetSpecularColorMap() const { return nullptr; }
    virtual ZqTexture* GetAmbientMap() const { return nullptr; }
    virtual ZqTexture* GetDiffuseMap() const { return nullptr; }
    virtual float GetReflectivity() const { return 0.0f; }
    virtual Vector3 GetSize() const { return Vector3(1.0f, 1.0f, 1.0f); }
    virtual Vector3 GetOffset() const { return Vector3(0.0f, 0.0f, 0.0f); }
    virtual Color GetColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual Matrix4* GetProjectionMat() const { return nullptr; }
    virtual Matrix4* GetViewMat() const { return nullptr; }
    virtual Matrix4* GetWorldMat() const { return nullptr; }
    virtual bool GetEnvLightUseSphericalNormal() const { return false; }
    virtual String GetEnvLightUseSphericalNormalBoneName() const { return String(); }
    virtual Vector3 GetEnvLightSphericalNormalPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }
    virtual Vector3 GetLightGroupPosition() const { return Vector3(0.0f, 0.0f, 0.0f); }
    virtual float GetLightGroupRaius() const { return 0.0f; }
    virtual const Symbol& GetLightGroupName() const { return Symbol::EmptySymbol; }
    // -1.0 from a triangle set means "the mesh object's value".
    virtual float GetDynamicShadowsIntensity() const { return 1.0f; }
    virtual bool GetReceiveShadows() const { return true; }
    virtual ZqTexture* GetToonLightMap() const { return nullptr; }
    virtual Color GetToonOutlineColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual Color GetToonMaterialColor() const { return Color(1.0f, 1.0f, 1.0f, 1.0f); }
    virtual float GetToonOutlineSize() const { return 1.0f; }
    virtual Vector2 GetToonOutlineOffset() const { return Vector2(0.0f, 0.0f); }
    virtual float GetToonZConstMaxOutlineSize() const { return 0.0f; }
    virtual float GetToonZConstMinOutlineSize() const { return 0.0f; }
    virtual bool UseCartoonRendering() const { return false; }
    virtual bool GetSWSkinning() const { return false; }
    virtual bool GetComputeOutline() const { return false; }
    virtual bool GetRenderOutline() const { return false; }
    virtual float GetGlowIntensity() const { return 0.0f; }
    virtual bool GetBumpIsNormalMap() const { return false; }
    virtual float GetSpecularOnAlpha() const { return 0.0f; }
};
