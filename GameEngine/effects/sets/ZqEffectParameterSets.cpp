/*
 * Fills, hashes and applies three per-instance effect parameter sets: world and camera matrices,
 * skinning matrices, and textures with their UV transform. Each set is filled by its Set methods.
 * Commit then hashes the fields through GetHashWords and zeroes the variance bits. Apply pushes
 * only the constants and textures the effect asks for, and ApplyFixed hands the set and the
 * previous one to the effect's InternalApplyInterface. Skinning sets with the same skeleton, mesh,
 * palette and near-equal scale share one set of matrices through the static smSkinCache. Its
 * entries and their matrices live in ZqRenderInstManager::smRenderHeap, so the cache has to be
 * emptied before that heap is.
 */
#include "effects/sets/ZqEffectParameterSets.h"

#include "core/debug/ConsoleBase.h"
#include "effects/EffectServices.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ShaderParams.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"

#include <new>

namespace {

// True when the effect needs any parameter of a group, so a group like the env-map axes or depth
// of field is fetched and sent together.
bool AnyNeeded(const ZqEffectParameters& needed, const ZqEffectParameters& set) { return needed.Intersects(set); }

// Hashes the three components in x, y, z order.
void AddVector3(ZqEffectHashWords& words, const Vector3& v)
{
    words.AddFloat(v.x);
    words.AddFloat(v.y);
    words.AddFloat(v.z);
}

}  // namespace

// --- ZqEffectMatricesInterface ----------------------------------------------------------------------

ZqEffectMatricesInterface::ZqEffectMatricesInterface() { mWorldMatrix.Identity(); }

// Overwrites the whole world matrix from scale, rotation and position; the camera, env-map axes
// and 2D-shadow range are left as they were.
void ZqEffectMatricesInterface::SetWorldTransform(const Vector3& position, const Quaternion& rotation,
                                                  const Vector3& scale)
{
    MatrixTransformation(&mWorldMatrix, scale, rotation, position);
}

// The camera's node and scene are the scene's: asked through EffectSceneServices.
void ZqEffectMatricesInterface::SetMatricesForAgent(const Transform& world, Camera* camera, const Vector3& scale,
                                                    bool cameraFacing, CameraFacingTypes type)
{
    // The camera is stored even when it has no node, because Apply and the hash still use it.
    mpCamera = camera;
    EffectSceneServices& sceneServices = EffectSceneServices::Get();
    Transform cameraNode;
    const bool hasCameraNode = camera && sceneServices.GetCameraNodeTransform(camera, cameraNode);
    // Without camera facing, or without a camera node to face, the agent's own rotation is used. A
    // type other than Facing or Upright leaves mWorldMatrix as it was.
    if (!cameraFacing || !hasCameraNode) {
        MatrixTransformation(&mWorldMatrix, scale, world.mRot, world.mTrans);
    } else if (type == eCameraFacing_Facing) {
        // Facing: the camera node's rotation turned by kBackward, so the object turns with the
        // camera.
        const Quaternion rotation = cameraNode.mRot * Quaternion::kBackward;
        MatrixTransformation(&mWorldMatrix, scale, rotation, world.mTrans);
    } else if (type == eCameraFacing_Upright) {
        // Upright: row 0 comes from the camera's up and forward axes. Row 2 is x turned a quarter
        // turn in the ground plane with its height dropped, and row 1 stays the identity's (0, 1,
        // 0), so the object never tilts. Example: x = (0.6, 0.8, 0) gives z = (0, 0, 0.6), which
        // normalizes to (0, 0, 1).
        Vector3 x = Cross(Vector3::Up * cameraNode.mRot, Vector3::Forward * cameraNode.mRot);
        x.Normalize();
        Vector3 z(-x.z, 0.0f, x.x);
        z.Normalize();
        Matrix4 rotation;
        rotation.Identity();
        rotation.m[0][0] = x.x;
        rotation.m[0][1] = x.y;
        rotation.m[0][2] = x.z;
        rotation.m[2][0] = z.x;
        rotation.m[2][1] = z.y;
        rotation.m[2][2] = z.z;
        rotation.m[3][0] = world.mTrans.x;
        rotation.m[3][1] = world.mTrans.y;
        rotation.m[3][2] = world.mTrans.z;
        Matrix4 scaling;
        MatrixScaling(&scaling, scale.x, scale.y, scale.z);
        // Scaling comes first, so with row vectors the scale acts in object space before the
        // billboard rotation and translation.
        mWorldMatrix = scaling * rotation;
    }
    // The env-map axes follow only world.mRot, whatever the facing choice or scale.
    mEnvMapX = Vector3(1.0f, 0.0f, 0.0f) / world.mRot;
    mEnvMapY = Vector3(0.0f, 1.0f, 0.0f) / world.mRot;
    // Both are zeroed first, so with no camera they stay 0 in the hash and in Apply.
    m2DShadowNear = m2DShadowFar = 0.0f;
    if (camera)
        sceneServices.GetCamera2DShadowRange(camera, m2DShadowNear, m2DShadowFar);
}

// With row vectors (v * M), m acts on the vertex before the existing world matrix.
void ZqEffectMatricesInterface::PreMultiplyWorldMatrix(const Matrix4& m) { mWorldMatrix = m * mWorldMatrix; }

// A uniform scale and the same offset on all three axes. Example: scale 2 and offset -1 map (0,
// 0.5, 1) to (-1, 0, 1).
void ZqEffectMatricesInterface::GetPositionMatrix(Matrix4& out) const
{
    out = Matrix4();
    out.m[0][0] = out.m[1][1] = out.m[2][2] = mPositionScale;
    out.m[3][0] = out.m[3][1] = out.m[3][2] = mPositionOffset;
    out.m[3][3] = 1.0f;
}

// The camera counts by pointer. Its view, projection and depth-of-field values are read only at
// Apply time and are not hashed.
void ZqEffectMatricesInterface::GetHashWords(ZqEffectHashWords& words) const
{
    words.AddFloats(&mWorldMatrix.m[0][0], 16);
    words.AddFloat(mPositionScale);
    words.AddFloat(mPositionOffset);
    words.AddPointer(mpCamera);
    AddVector3(words, mEnvMapX);
    AddVector3(words, mEnvMapY);
    words.AddFloat(m2DShadowNear);
    words.AddFloat(m2DShadowFar);
}

// Matrices select no shader variant, so the variance bits are always 0.
void ZqEffectMatricesInterface::Commit()
{
    ComputeHash();
    mVariance = 0;
}

void ZqEffectMatricesInterface::Apply(ZqEffect* effect, const ZqEffectParameters& needed,
                                      const ZqEffectParameterInterface*)
{
    EffectSceneServices& services = EffectSceneServices::Get();
    Matrix4 view, projection;
    // View and projection are fetched once and multiplied in row-vector order, world * view *
    // projection.
    services.GetCameraMatrices(mpCamera, view, projection);
    const Matrix4& world = mWorldMatrix;
    if (needed.Test(eEffectParameter_sWorldViewMatrix))
        effect->SetFXConst(eEffectParameter_sWorldViewMatrix, world * view);
    if (needed.Test(eEffectParameter_sWorldViewProjectionMatrix))
        effect->SetFXConst(eEffectParameter_sWorldViewProjectionMatrix, world * view * projection);
    if (needed.Test(eEffectParameter_sWorldMatrix))
        effect->SetFXConst(eEffectParameter_sWorldMatrix, world);
    if (needed.Test(eEffectParameter_sInvWorldMatrix))
        effect->SetFXConst(eEffectParameter_sInvWorldMatrix, world.GetInverse());
    if (needed.Test(eEffectParameter_sViewMatrix))
        effect->SetFXConst(eEffectParameter_sViewMatrix, view);
    if (needed.Test(eEffectParameter_sInvViewMatrix))
        effect->SetFXConst(eEffectParameter_sInvViewMatrix, view.GetInverse());
    if (needed.Test(eEffectParameter_sProjectionMatrix))
        effect->SetFXConst(eEffectParameter_sProjectionMatrix, projection);
    if (AnyNeeded(needed, ZqEffectParameters::smEnvMapParams)) {
        // Axes are sent as 4-vectors with w = 0.
        effect->SetFXConst(eEffectParameter_sEnvMapX, mEnvMapX, 0.0f);
        effect->SetFXConst(eEffectParameter_sEnvMapY, mEnvMapY, 0.0f);
    }
    if (AnyNeeded(needed, ZqEffectParameters::smDepthOfFieldParams)) {
        float farDistance = 0.0f, nearDistance = 0.0f, farRamp = 0.0f, nearRamp = 0.0f;
        services.GetCameraDOF(mpCamera, farDistance, nearDistance, farRamp, nearRamp);
        effect->SetFXConst(eEffectParameter_sDepthOfFieldFar, farDistance);
        effect->SetFXConst(eEffectParameter_sDepthOfFieldNear, nearDistance);
        // Ramps are clamped to at least 0.000001. A zero or negative ramp from the camera is sent
        // as 0.000001, never 0.
        effect->SetFXConst(eEffectParameter_sDepthOfFieldFarRamp, farRamp > 0.000001f ? farRamp : 0.000001f);
        effect->SetFXConst(eEffectParameter_sDepthOfFieldNearRamp, nearRamp > 0.000001f ? nearRamp : 0.000001f);
    }
    // The 2D-shadow range is sent whether or not the effect asked for it.
    effect->SetFXConst(eEffectParameter_s2DShadowNear, m2DShadowNear);
    effect->SetFXConst(eEffectParameter_s2DShadowFar, m2DShadowFar);
}

void ZqEffectMatricesInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    effect->InternalApplyInterface(this, previous);
}

// --- ZqEffectSkinningInterface ----------------------------------------------------------------------

ZqEffectSkinningInterface::SkinCache ZqEffectSkinningInterface::smSkinCache;

// Only stores the cache key. The matrices are built later, in GetSkinCacheEntry.
void ZqEffectSkinningInterface::SetParameters(ZqSkinningSkeleton* skeleton, ZqSkinningMesh* mesh, int bonePalette,
                                              const Vector3& scale)
{
    mpSkeleton = skeleton;
    mpMesh = mesh;
    mBonePalette = bonePalette;
    mScale = scale;
}

void ZqEffectSkinningInterface::ResetSkinCache() { smSkinCache.clear(); }

void ZqEffectSkinningInterface::ClearSkinCache() { smSkinCache.clear(); }

// The multiset is ordered by skeleton pointer alone. lower_bound lands on the first entry of this
// skeleton, and the loop scans only that run for a matching mesh, palette and scale. Example:
// scales (1, 1, 1) and (1.00005, 1, 1) differ by 2.5e-9 squared, below 1e-8, so they share an
// entry.
ZqSkinCacheEntry* ZqEffectSkinningInterface::GetSkinCacheEntry() const
{
    ZqSkinCacheEntry probe;
    probe.mpSkeleton = mpSkeleton;
    for (auto it = smSkinCache.lower_bound(probe); it != smSkinCache.end() && it->mpSkeleton == mpSkeleton; ++it) {
        if (it->mpMesh == mpMesh && it->mBonePalette == mBonePalette &&
            (it->mScale - mScale).LengthSquared() < kScaleEpsilonSquared)
            return &*it;
    }

    // On a miss the entry is placement-built on the render heap and never destructed.
    LinearHeap& heap = ZqRenderInstManager::smRenderHeap;
    void* memory = heap.Alloc(int(sizeof(ZqSkinCacheEntry)), int(alignof(ZqSkinCacheEntry)));
    if (!memory)
        return nullptr;
    ZqSkinCacheEntry* entry = new (memory) ZqSkinCacheEntry;
    entry->mpSkeleton = mpSkeleton;
    entry->mpMesh = mpMesh;
    entry->mBonePalette = mBonePalette;
    entry->mScale = mScale;
    // The entry is inserted before its matrices exist. An entry left without matrices, from a bad
    // palette or a failed allocation, is returned by later lookups without another try.
    smSkinCache.insert(*entry);

    Matrix4 scaling;
    MatrixScaling(&scaling, mScale.x, mScale.y, mScale.z);
    // Without a skeleton every one of the 18 matrices is the plain scale matrix. If that array
    // cannot be allocated, the count stays 0.
    if (!mpSkeleton) {
        entry->mpMatrices = heap.NewArrayNoDestruct<Matrix4>(kMaxSkinningMatrices, 16);
        if (entry->mpMatrices) {
            entry->mMatrixCount = kMaxSkinningMatrices;
            for (int i = 0; i < kMaxSkinningMatrices; ++i)
                entry->mpMatrices[i] = scaling;
        }
        return entry;
    }
    // Without a mesh the entry has no matrices, so Apply sends nothing for it.
    if (!mpMesh)
        return entry;  // nothing to skin: no matrices
    // The agent transform is read before the skeleton's animation update, and the mesh palette is
    // resolved against the skeleton before any palette size or bone index is read.
    const Transform agent = mpSkeleton->GetAgentTransform();
    mpSkeleton->UpdateAnimation();
    mpMesh->ResolveBonePalette(mpSkeleton);
    // A missing palette is logged and left empty. Because the empty entry stays cached, the
    // message appears once per key until the cache is reset.
    if (mBonePalette < 0 || mBonePalette >= mpMesh->GetBonePaletteCount()) {
        ConsoleBase::Log(0) << "Skinning: bone palette " << mBonePalette << " does not exist\n";
        return entry;
    }
    int count = mpMesh->GetBonePaletteSize(mBonePalette);
    // Example: a 25-bone palette logs a warning and fills only the first 18 matrices.
    if (count > kMaxSkinningMatrices) {
        ConsoleBase::Log(0) << "Skinning: bone palette " << mBonePalette << " has " << count
                            << " bones, only the first " << kMaxSkinningMatrices << " are used\n";
        count = kMaxSkinningMatrices;
    }
    if (count <= 0)
        return entry;
    entry->mpMatrices = heap.NewArrayNoDestruct<Matrix4>(count, 16);
    if (!entry->mpMatrices)
        return entry;
    entry->mMatrixCount = count;
    const int boneCount = mpSkeleton->GetBoneCount();
    for (int i = 0; i < count; ++i) {
        const int bone = mpMesh->GetBonePaletteBoneIndex(mBonePalette, i);
        if (bone >= 0 && bone < boneCount) {
            // Skin matrix: the bone's global transform relative to the agent, times the inverse
            // rest transform, with the set's scale applied. Bone indices outside the skeleton get
            // the plain scale matrix instead.
            const Transform relative = mpSkeleton->GetBoneGlobalTransform(bone) / agent;
            const Transform skin = relative * ~mpSkeleton->GetBoneRestTransform(bone);
            MatrixTransformation(&entry->mpMatrices[i], mScale, skin.mRot, skin.mTrans);
        } else {
            entry->mpMatrices[i] = scaling;
        }
    }
    return entry;
}

// The scale is hashed exactly, while the cache lookup accepts scales within kScaleEpsilonSquared.
void ZqEffectSkinningInterface::GetHashWords(ZqEffectHashWords& words) const
{
    words.AddPointer(mpSkeleton);
    words.AddPointer(mpMesh);
    words.AddInt(mBonePalette);
    AddVector3(words, mScale);
}

void ZqEffectSkinningInterface::Commit()
{
    ComputeHash();
    mVariance = 0;
}

// needed is ignored. The matrices are sent only when the entry exists and has some; otherwise the
// effect keeps whatever it held.
void ZqEffectSkinningInterface::Apply(ZqEffect* effect, const ZqEffectParameters&, const ZqEffectParameterInterface*)
{
    ZqSkinCacheEntry* entry = GetSkinCacheEntry();
    if (entry && entry->mMatrixCount > 0)
        effect->SetFXConstArray(eEffectParameter_sSkinningMatrices, entry->mMatrixCount, entry->mpMatrices);
}

void ZqEffectSkinningInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    effect->InternalApplyInterface(this, previous);
}

// --- ZqEffectTexturesInterface ----------------------------------------------------------------------

void ZqEffectTexturesInterface::SetDiffuseTexture(ZqTexture* texture)
{
    mpDiffuseTexture = texture && texture->IsCreated() ? texture : RenderDevice::mpBlackTx;
    mpMoviePlayer = nullptr;
}

// The diffuse texture is set to null, so Apply's discontinuity fallback to the diffuse texture
// then finds nothing.
void ZqEffectTexturesInterface::SetMoviePlayer(ZqMovieTextureSource* movie)
{
    mpMoviePlayer = movie;
    mpDiffuseTexture = nullptr;
}

// A usable lightmap gets PrepareLightmapAlphaHDR on every call. A null or uncreated one is
// replaced by the device's black texture.
void ZqEffectTexturesInterface::SetLightmapTexture(ZqTexture* texture)
{
    if (texture && texture->IsCreated()) {
        texture->PrepareLightmapAlphaHDR();
        mpLightMap = texture;
    } else {
        mpLightMap = RenderDevice::mpBlackTx;
    }
}

void ZqEffectTexturesInterface::SetParameters(const ShaderParams& material, int toonNumShades)
{
    // These are cleared first mainly for the toon texture, which the code below sets only for
    // cartoon materials, so other materials leave it null and Apply skips it.
    mpNormalMap = nullptr;
    mpSpecularColorMap = nullptr;
    mpReflectionMap = nullptr;
    mpAmbientMap = nullptr;
    mpToonLightingTexture = nullptr;
    mpDiscontinuityMap = nullptr;
    // The HDR lightmap intensity is 0 whenever the after-effect manager's HDR lightmap flag is
    // off.
    mHDRLightmapIntensity = ZqAfterEffectManager::mHRDLightmaps ? ZqAfterEffectManager::mHDRLightmapsIntensity : 0.0f;

    ZqTexture* bump = material.GetBumpMap();
    // With no bump map the normal map falls back to black. A bump map is converted with
    // GetAsNormalMap(1.0f).
    mpNormalMap = bump ? bump->GetAsNormalMap(1.0f) : RenderDevice::mpBlackTx;
    mpSpecularColorMap = material.GetSpecularColorMap();
    if (material.UseCartoonRendering()) {
        switch (toonNumShades) {
        case 0:
            mpToonLightingTexture = RenderDevice::GetToonTexture(7);
            break;
        case 1:
            mpToonLightingTexture = RenderDevice::GetToonTexture(6);
            break;
        case 2:
            mpToonLightingTexture = RenderDevice::GetToonTexture(5);
            break;
        case 4:
            mpToonLightingTexture = RenderDevice::GetToonTexture(3);
            break;
        case 5:
            mpToonLightingTexture = RenderDevice::GetToonTexture(2);
            break;
        case 6:
            mpToonLightingTexture = material.GetToonLightMap();
            break;
        default:
            mpToonLightingTexture = RenderDevice::GetToonTexture(4);
            break;
        }
        // A null ramp, or a null material toon map, falls back to the device's white texture.
        if (!mpToonLightingTexture)
            mpToonLightingTexture = RenderDevice::mpWhiteTx;
    }
    mpAmbientMap = material.GetAmbientMap();
    // Only the reflection map falls back to black. The specular, ambient and discontinuity maps
    // may stay null.
    mpReflectionMap = material.GetEnvMap() ? material.GetEnvMap() : RenderDevice::mpBlackTx;
    mpDiscontinuityMap = material.GetDiscontinuityMap();
}

// Row-vector order means scale first, then shear about the pivot, then rotation about the centre.
// The shear row gives u' = u + shear.x * (v - pivot.y). Example: shear.x 0.5, pivot.y 0.5 and v =
// 1 shift u by 0.25.
void ZqEffectTexturesInterface::SetTextureMatrix(const Vector2& offset, const Vector2& scale, const Vector2& shear,
                                                 const Vector2& shearPivot, float rotationDegrees,
                                                 const Vector2& rotationCentre, const Vector2& lightmapScale)
{
    Matrix4 s, h, toCentre, rotation, back;
    MatrixScaling(&s, scale.x, scale.y, 1.0f);
    h.Identity();
    h.m[0][1] = shear.y;
    h.m[1][0] = shear.x;
    h.m[3][0] = -shearPivot.y * shear.x;
    h.m[3][1] = -shearPivot.x * shear.y;
    MatrixTranslation(&toCentre, Vector3(-rotationCentre.x, -rotationCentre.y, 0.0f));
    // Degrees are turned into radians (pi / 180), about the Forward axis.
    MatrixRotation(&rotation, Quaternion(Vector3::Forward, rotationDegrees * 0.017453292f));
    MatrixTranslation(&back, Vector3(rotationCentre.x, rotationCentre.y, 0.0f));
    const Matrix4 f = s * h * toCentre * rotation * back;
    mM00 = f.m[0][0];
    mM01 = f.m[0][1];
    mM10 = f.m[1][0];
    mM11 = f.m[1][1];
    // Only the 2x2 part and the translation are kept, and offset is added after the composed
    // translation.
    mUVOffset = Vector2(f.m[3][0] + offset.x, f.m[3][1] + offset.y);
    mLightmapUVScale = lightmapScale;
    mUVMode = eUVMode_TextureMatrix;
}

// Only stores values and switches the mode. The pivot is projected in Apply, each time the set is
// applied.
void ZqEffectTexturesInterface::SetScreenSpaceUVMode(Camera* camera, Agent* agent, float aspectRatio, float scaling,
                                                     const Vector3& pivot, bool depth)
{
    mpScreenSpaceCamera = camera;
    mpScreenSpaceAgent = agent;
    mScreenAspectRatio = aspectRatio;
    mUVScaling = scaling;
    mPivot = Vector4(pivot, 1.0f);
    mbScreenSpaceDepth = depth;
    mUVMode = eUVMode_ScreenSpace;
}

void ZqEffectTexturesInterface::GetTextureMatrix(Matrix4& out, float scale) const
{
    if (mUVMode == eUVMode_ScreenSpace)
        return;
    // With row vectors, the s * out product below scales the UVs before the stored matrix acts.
    out.Identity();
    out.m[0][0] = mM00;
    out.m[0][1] = mM01;
    out.m[1][0] = mM10;
    out.m[1][1] = mM11;
    out.m[3][0] = mUVOffset.x;
    out.m[3][1] = mUVOffset.y;
    if (scale != 1.0f) {
        Matrix4 s;
        MatrixScaling(&s, scale);
        out = s * out;
    }
}

void ZqEffectTexturesInterface::GetLightmapMatrix(Matrix4& out, float scale) const
{
    // The lightmap gets only scaling, never the texture matrix's rotation or offset.
    MatrixScaling(&out, scale * mLightmapUVScale.x, scale * mLightmapUVScale.y, 1.0f);
}

void ZqEffectTexturesInterface::GetHashWords(ZqEffectHashWords& words) const
{
    words.AddPointer(mpDiffuseTexture);
    words.AddPointer(mpNormalMap);
    words.AddPointer(mpSpecularColorMap);
    words.AddPointer(mpReflectionMap);
    words.AddPointer(mpLightMap);
    words.AddPointer(mpAmbientMap);
    words.AddPointer(mpShadowAccumulationBuffer);
    words.AddPointer(mpMoviePlayer);
    words.AddInt(mUVMode);
    words.AddPointer(mpToonLightingTexture);
    words.AddPointer(mpDiscontinuityMap);
    words.AddFloat(mHDRLightmapIntensity);
    // Only the active mode's fields are hashed, so stale values from the other mode do not split
    // otherwise equal sets.
    if (mUVMode == eUVMode_ScreenSpace) {
        words.AddPointer(mpScreenSpaceCamera);
        words.AddPointer(mpScreenSpaceAgent);
        words.AddFloat(mScreenAspectRatio);
        words.AddFloat(mUVScaling);
        words.AddFlag(mbScreenSpaceDepth);
        words.AddFloat(mPivot.x);
        words.AddFloat(mPivot.y);
        words.AddFloat(mPivot.z);
        words.AddFloat(mPivot.w);
    } else {
        words.AddFloat(mM00);
        words.AddFloat(mM01);
        words.AddFloat(mM10);
        words.AddFloat(mM11);
        words.AddFloat(mUVOffset.x);
        words.AddFloat(mUVOffset.y);
        words.AddFloat(mLightmapUVScale.x);
        words.AddFloat(mLightmapUVScale.y);
    }
}

void ZqEffectTexturesInterface::Commit()
{
    ComputeHash();
    mVariance = 0;
}

void ZqEffectTexturesInterface::Apply(ZqEffect* effect, const ZqEffectParameters& needed,
                                      const ZqEffectParameterInterface*)
{
    // Screen-space UVs: the pivot goes through the agent's transform and the view to give its
    // view-space depth (1 when depth is off), then through projection. The translation is the
    // pivot's projected x/w and y/w times b = (1 - scaling) * depth, with y also divided by the
    // aspect ratio. Example: scaling 0.5, depth 1 and x/w 0.4 give an x translation of 0.2.
    if (mUVMode == eUVMode_ScreenSpace) {
        EffectSceneServices& services = EffectSceneServices::Get();
        Matrix4 view, projection, object;
        services.GetCameraMatrices(mpScreenSpaceCamera, view, projection);
        const Transform agent = services.GetAgentWorldTransform(mpScreenSpaceAgent);
        MatrixTransformation(&object, 1.0f, agent.mRot, agent.mTrans);
        Matrix4 m = object * view;
        const Vector4 q = mPivot * m;
        const float depth = mbScreenSpaceDepth ? q.z : 1.0f;
        m = m * projection;
        const Vector4 c = mPivot * m;
        const float b = (1.0f - mUVScaling) * depth;
        effect->SetFXConst(eEffectParameter_sScreenSpaceUVDepthScaling, depth);
        effect->SetFXConst(eEffectParameter_sScreenSpaceUVScaling, mUVScaling);
        effect->SetFXConst(eEffectParameter_sScreenSpaceUVTranslation,
                           Vector4(c.x / c.w * b, b * c.y / c.w / mScreenAspectRatio, 0.0f, 0.0f));
        effect->SetFXConst(eEffectParameter_sScreenAspectRatio, mScreenAspectRatio);
        // Both texture-matrix constants are all ones in this mode.
        effect->SetFXConst(eEffectParameter_sTextureMatrix0, Vector4(1.0f, 1.0f, 1.0f, 1.0f));
        effect->SetFXConst(eEffectParameter_sTextureMatrix1, Vector4(1.0f, 1.0f, 1.0f, 1.0f));
    } else {
        effect->SetFXConst(eEffectParameter_sTextureMatrix0, Vector4(mM00, mM01, mM10, mM11));
        effect->SetFXConst(eEffectParameter_sTextureMatrix1,
                           Vector4(mUVOffset.x, mUVOffset.y, mLightmapUVScale.x, mLightmapUVScale.y));
    }
    // Movie textures are sent whenever a player is set, without checking needed.
    if (mpMoviePlayer) {
        effect->SetTexture(eEffectParameter_sMovieTex0, mpMoviePlayer->GetMovieTexture(0));
        effect->SetTexture(eEffectParameter_sMovieTex1, mpMoviePlayer->GetMovieTexture(1));
        effect->SetTexture(eEffectParameter_sMovieTex2, mpMoviePlayer->GetMovieTexture(2));
    }
    // The buffer's size is sent as floats, only when a buffer is set and the effect needs it.
    if (mpShadowAccumulationBuffer && needed.Test(eEffectParameter_sShadowAccumulationBuffer)) {
        effect->SetTexture(eEffectParameter_sShadowAccumulationBuffer, mpShadowAccumulationBuffer);
        effect->SetFXConst(eEffectParameter_sShadowAccTexWidth, float(mpShadowAccumulationBuffer->mWidth));
        effect->SetFXConst(eEffectParameter_sShadowAccTexHeight, float(mpShadowAccumulationBuffer->mHeight));
    }
    if (needed.Test(eEffectParameter_sDiffuseMap))
        effect->SetTexture(eEffectParameter_sDiffuseMap, mpDiffuseTexture);
    if (mpToonLightingTexture && needed.Test(eEffectParameter_sCartoonLightingMap))
        effect->SetTexture(eEffectParameter_sCartoonLightingMap, mpToonLightingTexture);
    if (needed.Test(eEffectParameter_sSpecularMap))
        effect->SetTexture(eEffectParameter_sSpecularMap, mpSpecularColorMap);
    if (needed.Test(eEffectParameter_sReflectionMap))
        effect->SetTexture(eEffectParameter_sReflectionMap, mpReflectionMap);
    if (needed.Test(eEffectParameter_sLightMap))
        effect->SetTexture(eEffectParameter_sLightMap, mpLightMap);
    if (needed.Test(eEffectParameter_sBumpLightmapLookup))
        effect->SetTexture(eEffectParameter_sBumpLightmapLookup, RenderDevice::mpBumpLightMapTexture);
    if (needed.Test(eEffectParameter_sAmbientTexTexture))
        effect->SetTexture(eEffectParameter_sAmbientTexTexture, mpAmbientMap);
    if (needed.Test(eEffectParameter_sNormalMap))
        effect->SetTexture(eEffectParameter_sNormalMap, mpNormalMap);
    if (needed.Test(eEffectParameter_sOutlineDiscontinuityMap)) {
        // The diffuse texture stands in for a missing discontinuity map. If both are null, nothing
        // is bound.
        ZqTexture* discontinuity = mpDiscontinuityMap ? mpDiscontinuityMap : mpDiffuseTexture;
        if (discontinuity)
            effect->SetTexture(eEffectParameter_sOutlineDiscontinuityMap, discontinuity);
    }
    if (needed.Test(eEffectParameter_sLightMapHDR))
        effect->SetFXConst(eEffectParameter_sLightMapHDR, mHDRLightmapIntensity);
}

void ZqEffectTexturesInterface::ApplyFixed(ZqEffect* effect, const ZqEffectParameterInterface* previous)
{
    effect->InternalApplyInterface(this, previous);
}
