#pragma once
// The matrices, skinning and textures parameter sets of a render instance, and the per-frame skin
// cache that shares skinning matrices between instances.
//
// A renderer fills a set, commits it (fixing its hash and variance bits) and the effect applies it
// when it needs its parameters (ZqEffect.h). Sets are short-lived: most come from
// ZqRenderInstManager::smRenderHeap for one frame. Members that take an Agent or read a camera's
// node are defined with the scene (scene/render/EffectSetsScene.cpp).

#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "effects/ZqEffect.h"

#include <boost/intrusive/set.hpp>

class Agent;
class Camera;
class ShaderParams;
class ZqMovieTextureSource;
class ZqSkinningMesh;
class ZqSkinningSkeleton;
class ZqTexture;

enum CameraFacingTypes : int {
    eCameraFacing_Facing = 0,   // turned with the camera
    eCameraFacing_Upright = 1,  // upright billboard
};

// Interface type 0.
class ZqEffectMatricesInterface : public ZqEffectParameterInterface {
public:
    ZqEffectMatricesInterface();

    // World matrix, camera, env-map axes and 2D-shadow distances (the camera's node and scene
    // through EffectSceneServices).
    void SetMatricesForAgent(const Transform& world, Camera* camera, const Vector3& scale, bool cameraFacing,
                             CameraFacingTypes type);
    void SetWorldTransform(const Vector3& position, const Quaternion& rotation, const Vector3& scale);
    // world := m x world.
    void PreMultiplyWorldMatrix(const Matrix4& m);
    void GetPositionMatrix(Matrix4& out) const;

    void Commit() override;
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    void GetHashWords(ZqEffectHashWords& words) const override;

    Matrix4 mWorldMatrix;
    float mPositionScale = 1.0f;
    float mPositionOffset = 0.0f;
    Camera* mpCamera = nullptr;
    Vector3 mEnvMapX{1.0f, 0.0f, 0.0f};
    Vector3 mEnvMapY{0.0f, 1.0f, 0.0f};
    float m2DShadowNear = 0.0f;
    float m2DShadowFar = 0.0f;
};

// One skin-cache entry: the matrices of one skeleton instance, mesh, palette and scale for the
// frame. Allocated from the render-instance heap and never destroyed one by one.
class ZqSkinCacheEntry : public boost::intrusive::set_base_hook<> {
public:
    Matrix4* mpMatrices = nullptr;
    int mMatrixCount = 0;
    ZqSkinningSkeleton* mpSkeleton = nullptr;
    ZqSkinningMesh* mpMesh = nullptr;
    int mBonePalette = 0;
    Vector3 mScale;
};

struct ZqSkinCacheOrder {
    bool operator()(const ZqSkinCacheEntry& a, const ZqSkinCacheEntry& b) const
    {
        return std::less<const void*>()(a.mpSkeleton, b.mpSkeleton);
    }
};

// Interface type 1.
class ZqEffectSkinningInterface : public ZqEffectParameterInterface {
public:
    // Matrices of "sSkinningMatrices": without a skeleton this many copies of the scale matrix, and
    // no palette ever sends more.
    static constexpr int kMaxSkinningMatrices = 18;
    // Scales closer than this (squared distance) share a cache entry.
    static constexpr float kScaleEpsilonSquared = 1e-8f;

    typedef boost::intrusive::multiset<ZqSkinCacheEntry, boost::intrusive::compare<ZqSkinCacheOrder>> SkinCache;

    void SetParameters(ZqSkinningSkeleton* skeleton, ZqSkinningMesh* mesh, int bonePalette, const Vector3& scale);

    // The entry for the set's values, computed on first use in a frame; null only when the heap
    // has no memory.
    ZqSkinCacheEntry* GetSkinCacheEntry() const;

    // Unlinks every entry (once a frame, after drawing and before the heap is emptied).
    static void ResetSkinCache();
    // The same, when the effect system stops.
    static void ClearSkinCache();

    void Commit() override;
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    void GetHashWords(ZqEffectHashWords& words) const override;

    ZqSkinningSkeleton* mpSkeleton = nullptr;
    ZqSkinningMesh* mpMesh = nullptr;
    int mBonePalette = 0;
    Vector3 mScale{1.0f, 1.0f, 1.0f};

    static SkinCache smSkinCache;
};

// Interface type 3.
class ZqEffectTexturesInterface : public ZqEffectParameterInterface {
public:
    enum UVMode : int { eUVMode_TextureMatrix = 0, eUVMode_ScreenSpace = 1 };

    // The texture, or the device's black texture when it is null or has no image yet; clears the
    // movie player.
    void SetDiffuseTexture(ZqTexture* texture);
    void SetMoviePlayer(ZqMovieTextureSource* movie);
    void SetLightmapTexture(ZqTexture* texture);
    // The material's textures. The toon shade setting is the drawn triangle set's (its
    // mToonNumShades): 0 to 5 pick the device's ramp of 7 down to 2 shades, 6 the material's own
    // toon light map, any other value 4 shades.
    void SetParameters(const ShaderParams& material, int toonNumShades);
    void SetTextureMatrix(const Vector2& offset, const Vector2& scale, const Vector2& shear, const Vector2& shearPivot,
                          float rotationDegrees, const Vector2& rotationCentre, const Vector2& lightmapScale);
    void SetScreenSpaceUVMode(Camera* camera, Agent* agent, float aspectRatio, float scaling, const Vector3& pivot,
                              bool depth);
    // In screen-space mode out is left as it is.
    void GetTextureMatrix(Matrix4& out, float scale) const;
    void GetLightmapMatrix(Matrix4& out, float scale) const;

    void Commit() override;
    void Apply(ZqEffect* effect, const ZqEffectParameters& needed, const ZqEffectParameterInterface* previous) override;
    void ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous) override;
    void GetHashWords(ZqEffectHashWords& words) const override;

    ZqTexture* mpDiffuseTexture = nullptr;
    ZqTexture* mpNormalMap = nullptr;
    ZqTexture* mpSpecularColorMap = nullptr;
    ZqTexture* mpReflectionMap = nullptr;
    ZqTexture* mpLightMap = nullptr;
    ZqTexture* mpAmbientMap = nullptr;
    ZqTexture* mpShadowAccumulationBuffer = nullptr;
    ZqTexture* mpToonLightingTexture = nullptr;
    ZqTexture* mpDiscontinuityMap = nullptr;
    ZqMovieTextureSource* mpMoviePlayer = nullptr;
    float mHDRLightmapIntensity = 0.0f;
    int mUVMode = eUVMode_TextureMatrix;
    float mM00 = 1.0f, mM01 = 0.0f, mM10 = 0.0f, mM11 = 1.0f;
    Vector2 mUVOffset{0.0f, 0.0f};
    Vector2 mLightmapUVScale{1.0f, 1.0f};
    Camera* mpScreenSpaceCamera = nullptr;
    Agent* mpScreenSpaceAgent = nullptr;
    float mScreenAspectRatio = 1.0f;
    float mUVScaling = 1.0f;
    bool mbScreenSpaceDepth = false;
    Vector4 mPivot{0.0f, 0.0f, 0.0f, 1.0f};
};
