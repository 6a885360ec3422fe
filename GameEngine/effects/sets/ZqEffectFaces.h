#pragma once
// The faces of things the parameter sets read that other subsystems own: a light (ZqEffectLight),
// a skeleton instance and a mesh's bone palettes (ZqSkinningSkeleton, ZqSkinningMesh) and a movie
// player's planes (ZqMovieTextureSource). Each owner implements its face. What the sets ask of
// cameras, agents and mesh objects goes through the services of effects/EffectServices.h.

#include "core/math/Color.h"
#include "core/math/Transform.h"

class ZqTexture;

// What the material set takes from its mesh object and the object's scene.
struct ZqMaterialContext {
    bool mbHasScene = false;
    bool mbSpecMultEnabled = false;
    float mSpecMultColor = 1.0f;
    float mSpecMultIntensity = 1.0f;
    float mSpecMultExponent = 1.0f;
    bool mbSceneFogEnabled = false;
    Color mSceneFogColor;
    float mSceneFogMin = 0.0f;
    float mSceneFogMax = 0.0f;
    // The mesh object's own shadow intensity (taken when the material's is -1) and fog override.
    float mObjectShadowIntensity = 0.0f;
    bool mbObjectOverridesFog = false;
    bool mbObjectFogEnabled = false;
    Color mObjectFogColor;
    float mObjectFogMin = 0.0f;
    float mObjectFogMax = 0.0f;
};

// A light as the lights set reads it.
class ZqEffectLight {
public:
    virtual Vector3 GetWorldPosition() = 0;
    virtual Vector3 GetWorldDirection() = 0;
    virtual float GetMinDistance() = 0;
    virtual float GetMaxDistance() = 0;
    virtual float GetIntensity() = 0;
    virtual float GetDimmer() = 0;
    virtual Color GetColor() = 0;
    virtual bool IsDynamicOnLightMaps() = 0;

protected:
    ~ZqEffectLight() = default;
};

// A posed skeleton instance as the skin cache reads it.
class ZqSkinningSkeleton {
public:
    // The world transform of the agent's node, brought up to date.
    virtual Transform GetAgentTransform() = 0;
    // Poses the skeleton for this frame (at most once a frame).
    virtual void UpdateAnimation() = 0;
    virtual int GetBoneCount() = 0;
    // The world transform of bone k's node, brought up to date.
    virtual Transform GetBoneGlobalTransform(int bone) = 0;
    virtual Transform GetBoneRestTransform(int bone) = 0;

protected:
    ~ZqSkinningSkeleton() = default;
};

// A mesh's bone palettes as the skin cache reads them.
class ZqSkinningMesh {
public:
    // Fills each palette entry's skeleton bone index from the skeleton.
    virtual void ResolveBonePalette(ZqSkinningSkeleton* skeleton) = 0;
    virtual int GetBonePaletteCount() = 0;
    virtual int GetBonePaletteSize(int palette) = 0;
    virtual int GetBonePaletteBoneIndex(int palette, int entry) = 0;

protected:
    ~ZqSkinningMesh() = default;
};

// A movie player's three image planes: 0 Y, 1 Cr, 2 Cb.
class ZqMovieTextureSource {
public:
    virtual ZqTexture* GetMovieTexture(int plane) = 0;

protected:
    ~ZqMovieTextureSource() = default;
};
