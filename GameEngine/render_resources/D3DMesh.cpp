// The mesh's members, copies, buffers, alpha stream, lookups and class descriptions.

#include "render_resources/D3DMesh.h"

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "core/math/Matrix4.h"
#include "effects/ZqEffectBinary.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "render/buffers/Octree_Triangles.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/HandleMetaOps.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cmath>
#include <cstring>

// Static, so one flag serves every mesh; it starts false.
bool D3DMesh::smbUseSoftShadows = false;
// One linear heap shared by all meshes, built at static initialization with kSerializeHeapPageSize
// pages and the eMeshAlloc tag.
LinearHeap D3DMesh::smSerializeHeap(D3DMesh::kSerializeHeapPageSize, 1, eMeshAlloc);

// --- TriangleSet ------------------------------------------------------------------------------

D3DMesh::TriangleSet::TriangleSet()
    : mEffectFeatures(0), mLightMapTextureIndex(-1), mDiffuseTextureIndex(-1), mBonePaletteIndex(-1),
      mBoneMatrixIndex(-1), mGeometryFormat(0), mMinVertIndex(0), mMaxVertIndex(0), mStartIndex(0), mNumPrimitives(0),
      mLightingGroup("default"), mBoundingBox(), mBoundingSphere(), mpOctree(nullptr), mbHasOctree(false),
      mbToonRendering(false), mToonMaterialColor(Color::Black), mToonOutlineColor(Color::Red), mToonOutlineSize(3.0f),
      mToonNumShades(kNumToonShades4), mToonOffset(0.0f, 0.0f), mToonEnvLighting(false), mToonNoNormalDeform(false),
      mToonMaxZConstOutlineSize(5.0f), mToonMinZConstOutlineSize(2.0f), mToonSphericalNormals(false),
      mEnvLightSphericalNormalPosition(0.0f, 0.0f, 0.0f), mNeedSWSkinning(false), mNeedComputeOutline(false),
      mNeedRenderOutline(false), mbVertexAnimation(false), mbHasPixelShader_RemoveMe(false), mNumTotalIndices(0),
      mbDoubleSided(false), mbBumpEffectsSpecular(true), mfBumpHeight(1.0f), mbBumpAsNormalMap(false),
      mfEccentricity(0.0f), mReceiveShadowIntensity(-1.0f), mReceiveShadows(true), mCastShadows(true),
      mGlowIntensity(0.0f), mSpecularColor(Color::Black), mAmbientColor(Color::Black), mbSelfIlluminated(false),
      mAlphaMode(3), mfReflectivity(0.0f), mSpecularOnAlpha(0.0f), mbVertexAlpha(false), mbCameraFacing(false),
      mCameraFacingType(0), mLocalTransform(), mUVScreenSpaceScaling(0.5f), mUVGenMode(eUVGENDefault),
      mUVScreenSpaceZoom(true), mpOctreeOwners(nullptr)
{
    // The bounds are zeroed after construction, so a new set starts with an empty box and a
    // zero-radius sphere at the origin. mAlphaMode starts at 3, which the class description below
    // names RenderDevice::kBlendAlphaTest.
    mBoundingBox.mMin = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingBox.mMax = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingSphere.mCenter = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingSphere.mRadius = 0.0f;
}

// The octree pointer and its counter must be null before operator= runs, because operator= calls
// ReleaseOctree on this object first. ShaderParams is value-initialized here, and operator= never
// assigns it, so a copy does not carry the source's shader params.
D3DMesh::TriangleSet::TriangleSet(const TriangleSet& other) : ShaderParams(), mpOctree(nullptr), mpOctreeOwners(nullptr)
{
    *this = other;
}

// Copies every described field but shares the octree: both sets point at one Octree_Triangles and
// one heap counter of holders. For example, copying a set whose counter is 1 leaves both sets at
// 2; the tree is freed only when the last holder releases it.
D3DMesh::TriangleSet& D3DMesh::TriangleSet::operator=(const TriangleSet& other)
{
    if (this == &other)
        return *this;
    // The source's count is raised before this set lets go of its own tree. This order keeps the
    // count above zero even when this set and the source already hold the same tree.
    if (other.mpOctreeOwners)
        ++*other.mpOctreeOwners;
    ReleaseOctree();
    // The source's octree pointers are kept in locals and stored only at the very end, after every
    // other member is copied.
    Octree_Triangles* octree = other.mpOctree;
    int* owners = other.mpOctreeOwners;
    // Copies each render pass's effect handle, eRenderPassCount of them.
    for (int i = 0; i < ZqRenderPasses::eRenderPassCount; ++i)
        mhEffects[i] = other.mhEffects[i];
    mEffectFeatures = other.mEffectFeatures;
    mLightMapTextureIndex = other.mLightMapTextureIndex;
    mDiffuseTextureIndex = other.mDiffuseTextureIndex;
    mVertexShaderName = other.mVertexShaderName;
    mPixelShaderName = other.mPixelShaderName;
    mBonePaletteIndex = other.mBonePaletteIndex;
    mBoneMatrixIndex = other.mBoneMatrixIndex;
    mGeometryFormat = other.mGeometryFormat;
    mMinVertIndex = other.mMinVertIndex;
    mMaxVertIndex = other.mMaxVertIndex;
    mStartIndex = other.mStartIndex;
    mNumPrimitives = other.mNumPrimitives;
    mLightingGroup = other.mLightingGroup;
    mBoundingBox = other.mBoundingBox;
    mBoundingSphere = other.mBoundingSphere;
    // Only the flag is copied here; the tree itself comes from the saved pointers below.
    mbHasOctree = other.mbHasOctree;
    mhDiffuseMap = other.mhDiffuseMap;
    mhDetailMap = other.mhDetailMap;
    mhLightMap = other.mhLightMap;
    mhBumpMap = other.mhBumpMap;
    mhEnvMap = other.mhEnvMap;
    mhSpecularColorMap = other.mhSpecularColorMap;
    mhAmbientMap = other.mhAmbientMap;
    mhOutlineDiscontinuityMap = other.mhOutlineDiscontinuityMap;
    mbToonRendering = other.mbToonRendering;
    mhToonLightQuantized = other.mhToonLightQuantized;
    mToonMaterialColor = other.mToonMaterialColor;
    mToonOutlineColor = other.mToonOutlineColor;
    mToonOutlineSize = other.mToonOutlineSize;
    mToonNumShades = other.mToonNumShades;
    mToonOffset = other.mToonOffset;
    mToonEnvLighting = other.mToonEnvLighting;
    mToonNoNormalDeform = other.mToonNoNormalDeform;
    mToonMaxZConstOutlineSize = other.mToonMaxZConstOutlineSize;
    mToonMinZConstOutlineSize = other.mToonMinZConstOutlineSize;
    mToonSphericalNormals = other.mToonSphericalNormals;
    mToonSphericalNormalBoneName = other.mToonSphericalNormalBoneName;
    mEnvLightSphericalNormalPosition = other.mEnvLightSphericalNormalPosition;
    mNeedSWSkinning = other.mNeedSWSkinning;
    mNeedComputeOutline = other.mNeedComputeOutline;
    mNeedRenderOutline = other.mNeedRenderOutline;
    mbVertexAnimation = other.mbVertexAnimation;
    mbHasPixelShader_RemoveMe = other.mbHasPixelShader_RemoveMe;
    mTriStrips = other.mTriStrips;
    mNumTotalIndices = other.mNumTotalIndices;
    mbDoubleSided = other.mbDoubleSided;
    mbBumpEffectsSpecular = other.mbBumpEffectsSpecular;
    mfBumpHeight = other.mfBumpHeight;
    mbBumpAsNormalMap = other.mbBumpAsNormalMap;
    mfEccentricity = other.mfEccentricity;
    mReceiveShadowIntensity = other.mReceiveShadowIntensity;
    mReceiveShadows = other.mReceiveShadows;
    mCastShadows = other.mCastShadows;
    mGlowIntensity = other.mGlowIntensity;
    mSpecularColor = other.mSpecularColor;
    mAmbientColor = other.mAmbientColor;
    mbSelfIlluminated = other.mbSelfIlluminated;
    mAlphaMode = other.mAlphaMode;
    mfReflectivity = other.mfReflectivity;
    mSpecularOnAlpha = other.mSpecularOnAlpha;
    mbVertexAlpha = other.mbVertexAlpha;
    mbCameraFacing = other.mbCameraFacing;
    mCameraFacingType = other.mCameraFacingType;
    mLocalTransform = other.mLocalTransform;
    mUVScreenSpaceScaling = other.mUVScreenSpaceScaling;
    mUVGenMode = other.mUVGenMode;
    mUVScreenSpaceZoom = other.mUVScreenSpaceZoom;
    // This set now holds the source's tree; its counter was already raised above to count this
    // set.
    mpOctree = octree;
    mpOctreeOwners = owners;
    return *this;
}

// Destruction drops this set's share of the octree.
D3DMesh::TriangleSet::~TriangleSet() { ReleaseOctree(); }

// The holder whose decrement brings the counter to zero deletes both the tree and the counter. A
// tree with no counter is not owned: it is only forgotten, never deleted.
void D3DMesh::TriangleSet::ReleaseOctree()
{
    if (mpOctreeOwners && --*mpOctreeOwners == 0) {
        delete mpOctree;
        delete mpOctreeOwners;
    }
    // Both pointers are cleared in every case, so a second release does nothing.
    mpOctree = nullptr;
    mpOctreeOwners = nullptr;
}

// Lets go of the current tree, then takes ownership of octree with a fresh count of 1. A null
// octree just leaves the set with no tree.
void D3DMesh::TriangleSet::SetOctree(Octree_Triangles* octree)
{
    ReleaseOctree();
    if (octree) {
        mpOctree = octree;
        mpOctreeOwners = new int(1);
    }
}

namespace {

// The record of a handle stamped for this frame, its object loaded when the record allows; the
// record when the object is there, else null.
HandleObjectInfo* UsableRecord(const HandleBase& handle)
{
    // A handle with no record yields null.
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record)
        return nullptr;
    // The record is stamped as used this frame before any load, so even a record whose object
    // cannot be loaded counts as used.
    record->mFrameLastUsed = HandleObjectInfo::smCurrentFrame;
    if (!record->mpHandleObject) {
        // A record with no object name has nothing to load.
        if (record->mObjectName.empty())
            return nullptr;
        // Loads only when IsLoadable allows it, passing an empty String.
        if (record->IsLoadable())
            record->Load(String());
    }
    // Success is judged by the object pointer after the attempt, so a skipped or failed load
    // yields null.
    return record->mpHandleObject ? record : nullptr;
}

}  // namespace

// Resolves the pass's effect handle, loading it when allowed. For a nonzero variance, it then
// resolves the handle that GetVariance returns in the same way. An out-of-range pass, or any step
// that does not resolve, gives null.
ZqEffect* D3DMesh::TriangleSet::GetEffect(int pass, uint32_t variance) const
{
    if (pass < 0 || pass >= ZqRenderPasses::eRenderPassCount)
        return nullptr;
    // A local copy, so replacing it with the variance handle leaves mhEffects untouched.
    Handle<ZqEffectBinary> handle = mhEffects[pass];
    HandleObjectInfo* record = UsableRecord(handle);
    if (!record)
        return nullptr;
    // A variance of 0 means the base binary itself, with no GetVariance call.
    if (variance != 0) {
        handle = static_cast<ZqEffectBinary*>(record->mpHandleObject)->GetVariance(variance);
        record = UsableRecord(handle);
        if (!record)
            return nullptr;
    }
    // Only the record actually used gets the lock-frame stamp: the variance's record when one was
    // asked for. In that case the base binary is stamped as used but not as locked.
    record->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;
    return static_cast<ZqEffectBinary*>(record->mpHandleObject)->GetEffect();
}

// Stamps the lock frame on the six handles listed; the diffuse map, light map and outline
// discontinuity map are not stamped here. Unlike UsableRecord, this neither loads anything nor
// sets mFrameLastUsed, and it skips handles with no record.
void D3DMesh::TriangleSet::LockTexturesForRendering() const
{
    const Handle<ZqTexture>* stamped[] = {&mhDetailMap,        &mhBumpMap,    &mhEnvMap,
                                          &mhSpecularColorMap, &mhAmbientMap, &mhToonLightQuantized};
    for (const Handle<ZqTexture>* handle : stamped) {
        if (HandleObjectInfo* record = handle->GetHandleObjectInfo())
            record->mFrameLastLocked = HandleObjectInfo::smCurrentLockFrame;
    }
}

// The material getters.

float D3DMesh::TriangleSet::GetBumpDepth() const { return mfBumpHeight; }
// The texture getters go straight to the handle's ObjectPointer and stamp no frames themselves.
ZqTexture* D3DMesh::TriangleSet::GetBumpMap() const { return mhBumpMap.ObjectPointer(); }
ZqTexture* D3DMesh::TriangleSet::GetLightMap() const { return mhLightMap.ObjectPointer(); }
ZqTexture* D3DMesh::TriangleSet::GetDiscontinuityMap() const { return mhOutlineDiscontinuityMap.ObjectPointer(); }
float D3DMesh::TriangleSet::GetEccentricity() const { return mfEccentricity; }
Color D3DMesh::TriangleSet::GetSpecularColor() const { return mSpecularColor; }
Color D3DMesh::TriangleSet::GetAmbientColor() const { return mAmbientColor; }
bool D3DMesh::TriangleSet::GetSelfIlluminated() const { return mbSelfIlluminated; }
// Light mapping is judged by whether mhLightMap has an object, not by mLightMapTextureIndex.
bool D3DMesh::TriangleSet::GetLightMapped() const { return mhLightMap.HasObject(); }
int D3DMesh::TriangleSet::GetAlphaMode() const { return mAlphaMode; }
ZqTexture* D3DMesh::TriangleSet::GetEnvMap() const { return mhEnvMap.ObjectPointer(); }
ZqTexture* D3DMesh::TriangleSet::GetSpecularColorMap() const { return mhSpecularColorMap.ObjectPointer(); }
ZqTexture* D3DMesh::TriangleSet::GetAmbientMap() const { return mhAmbientMap.ObjectPointer(); }
ZqTexture* D3DMesh::TriangleSet::GetDiffuseMap() const { return mhDiffuseMap.ObjectPointer(); }
float D3DMesh::TriangleSet::GetReflectivity() const { return mfReflectivity; }
// The three matrix getters return the RenderDevice's static transforms, the same for every set, so
// writing through them changes the device's matrices.
Matrix4* D3DMesh::TriangleSet::GetProjectionMat() const { return &RenderDevice::mProjTransform; }
Matrix4* D3DMesh::TriangleSet::GetViewMat() const { return &RenderDevice::mViewTransform; }
Matrix4* D3DMesh::TriangleSet::GetWorldMat() const { return &RenderDevice::mWorldTransform; }
bool D3DMesh::TriangleSet::GetEnvLightUseSphericalNormal() const { return mToonSphericalNormals; }
String D3DMesh::TriangleSet::GetEnvLightUseSphericalNormalBoneName() const { return mToonSphericalNormalBoneName; }
Vector3 D3DMesh::TriangleSet::GetEnvLightSphericalNormalPosition() const { return mEnvLightSphericalNormalPosition; }
// The light group's position and radius are the set's bounding sphere.
Vector3 D3DMesh::TriangleSet::GetLightGroupPosition() const { return mBoundingSphere.mCenter; }
float D3DMesh::TriangleSet::GetLightGroupRaius() const { return mBoundingSphere.mRadius; }
const Symbol& D3DMesh::TriangleSet::GetLightGroupName() const { return mLightingGroup; }
float D3DMesh::TriangleSet::GetDynamicShadowsIntensity() const { return mReceiveShadowIntensity; }
bool D3DMesh::TriangleSet::GetReceiveShadows() const { return mReceiveShadows; }
ZqTexture* D3DMesh::TriangleSet::GetToonLightMap() const { return mhToonLightQuantized.ObjectPointer(); }
Color D3DMesh::TriangleSet::GetToonOutlineColor() const { return mToonOutlineColor; }
Color D3DMesh::TriangleSet::GetToonMaterialColor() const { return mToonMaterialColor; }
// The stored outline size is twice the value handed out: the default 3.0 yields 1.5. The
// mesh-level toon sizes are not halved anywhere in this file.
float D3DMesh::TriangleSet::GetToonOutlineSize() const { return 0.5f * mToonOutlineSize; }
Vector2 D3DMesh::TriangleSet::GetToonOutlineOffset() const { return mToonOffset; }
float D3DMesh::TriangleSet::GetToonZConstMaxOutlineSize() const { return mToonMaxZConstOutlineSize; }
float D3DMesh::TriangleSet::GetToonZConstMinOutlineSize() const { return mToonMinZConstOutlineSize; }
// Follows the set's own toon flag, not the mesh-level mbToonRendering.
bool D3DMesh::TriangleSet::UseCartoonRendering() const { return mbToonRendering; }
bool D3DMesh::TriangleSet::GetSWSkinning() const { return mNeedSWSkinning; }
bool D3DMesh::TriangleSet::GetComputeOutline() const { return mNeedComputeOutline; }
bool D3DMesh::TriangleSet::GetRenderOutline() const { return mNeedRenderOutline; }
float D3DMesh::TriangleSet::GetGlowIntensity() const { return mGlowIntensity; }
bool D3DMesh::TriangleSet::GetBumpIsNormalMap() const { return mbBumpAsNormalMap; }
float D3DMesh::TriangleSet::GetSpecularOnAlpha() const { return mSpecularOnAlpha; }

// --- D3DMesh ----------------------------------------------------------------------------------

D3DMesh::D3DMesh()
    : mVersion(0), mFlags(), mTriangleStripState(1), mAnimatedVertexCount(0), mBoundingBox(), mBoundingSphere(),
      mToonOutlineSize(0.0f), mToonMaxZConstOutlineSize(0.0f), mToonMinZConstOutlineSize(0.0f), mpIndexBuffer(nullptr),
      mpPositionBuffer(nullptr), mpNormalBuffer(nullptr), mpSmoothNormalBuffer(nullptr), mpWeightBuffer(nullptr),
      mpBoneIndexBuffer(nullptr), mpUVBuffer0(nullptr), mpUVBuffer1(nullptr), mpUVBuffer2(nullptr),
      mpUVBuffer3(nullptr), mpTangentBuffer(nullptr), mpAlphaBuffer(nullptr), mbDeformable(false), mbLightmaps(false),
      mbToonRendering(false), mbToonLighting(false), mbLowQualityRender(false), mbVertexAlphaSupport(false),
      mbMeshHasVertexAlpha(false), mbMeshHasSmoothNormalsSupport(false), mbBonePaletteResolved(false),
      mRenderID(NextRenderID()), mpOwners(), mbReportedNoSkeleton(false)
{
    // Bounds are zeroed as in TriangleSet. Every buffer pointer starts null with no counter, and
    // each mesh draws a fresh ID from NextRenderID.
    mBoundingBox.mMin = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingBox.mMax = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingSphere.mCenter = Vector3(0.0f, 0.0f, 0.0f);
    mBoundingSphere.mRadius = 0.0f;
}

// Delegating to the default constructor makes every buffer pointer and counter null before
// operator= releases them. A copy therefore draws two render IDs: one here, and the one operator=
// stores.
D3DMesh::D3DMesh(const D3DMesh& other) : D3DMesh() { *this = other; }

// Hands out 1, 2, 3 and so on; after INT32_MAX it wraps back to 1, so 0 and negative IDs never
// appear.
int32_t D3DMesh::NextRenderID()
{
    static int32_t sLastID = 0;
    sLastID = sLastID == INT32_MAX ? 1 : sLastID + 1;
    return sLastID;
}

// Shares buffers between meshes instead of duplicating them. Each slot (0 for the index buffer, 1
// and up for vertex buffers) has a heap counter in mpOwners that counts the meshes holding that
// buffer. For example, assigning from a mesh whose position buffer has no counter first gives the
// source a counter of 1, then raises it to 2 for this mesh.
D3DMesh& D3DMesh::operator=(const D3DMesh& other)
{
    if (this == &other)
        return *this;
    // A buffer set straight into a member has no count yet: the source is its one owner.
    D3DMesh& source = const_cast<D3DMesh&>(other);
    for (int slot = 0; slot < kBufferSlots; ++slot) {
        // Slot 0 is checked directly because VertexSlot maps it to null.
        const bool held = slot == 0 ? other.mpIndexBuffer != nullptr : *source.VertexSlot(slot) != nullptr;
        if (held && !other.mpOwners[slot])
            source.mpOwners[slot] = new int(1);
        // Counts are raised before FreeResources, so a buffer that this mesh and the source
        // already share keeps a count above zero during the release.
        if (other.mpOwners[slot])
            ++*other.mpOwners[slot];
    }
    // Drops this mesh's share of its old buffers before taking the source's.
    FreeResources();
    mpIndexBuffer = other.mpIndexBuffer;
    for (int slot = 0; slot < kBufferSlots; ++slot) {
        // VertexSlot maps each slot number to the same member on both meshes.
        if (slot > 0)
            *VertexSlot(slot) = *source.VertexSlot(slot);
        mpOwners[slot] = other.mpOwners[slot];
    }
    // The animated rest samples share data through their own reference count; the first
    // GetWritableData or SetNumVerts on either mesh gives that mesh its own copy.
    mInitialAnimatedPositions = other.mInitialAnimatedPositions;
    mInitialAnimatedNormals = other.mInitialAnimatedNormals;
    mName = other.mName;
    mVersion = other.mVersion;
    mFlags = other.mFlags;
    mTriangleStripState = other.mTriangleStripState;
    mAnimatedVertexCount = other.mAnimatedVertexCount;
    mBoundingBox = other.mBoundingBox;
    mBoundingSphere = other.mBoundingSphere;
    mToonOutlineSize = other.mToonOutlineSize;
    mToonMaxZConstOutlineSize = other.mToonMaxZConstOutlineSize;
    mToonMinZConstOutlineSize = other.mToonMinZConstOutlineSize;
    // Triangle sets copy through TriangleSet::operator=, so their octrees are shared too.
    mTriangleSets = other.mTriangleSets;
    mVertexAnimations = other.mVertexAnimations;
    mBonePalettes = other.mBonePalettes;
    mSkinningData = other.mSkinningData;
    mBoneData = other.mBoneData;
    mDiffuseTextureNames = other.mDiffuseTextureNames;
    mDetailTextureNames = other.mDetailTextureNames;
    mLightmapTextureNames = other.mLightmapTextureNames;
    mBumpmapTextureNames = other.mBumpmapTextureNames;
    mEnvironmentTextureNames = other.mEnvironmentTextureNames;
    mbDeformable = other.mbDeformable;
    mbLightmaps = other.mbLightmaps;
    mbToonRendering = other.mbToonRendering;
    mbToonLighting = other.mbToonLighting;
    mbLowQualityRender = other.mbLowQualityRender;
    mbVertexAlphaSupport = other.mbVertexAlphaSupport;
    mbMeshHasVertexAlpha = other.mbMeshHasVertexAlpha;
    mbMeshHasSmoothNormalsSupport = other.mbMeshHasSmoothNormalsSupport;
    mbBonePaletteResolved = other.mbBonePaletteResolved;
    // Takes a new render ID rather than the source's, so assignment never makes two meshes share
    // one.
    mRenderID = NextRenderID();
    mToolAnimatedVertexEntries = other.mToolAnimatedVertexEntries;
    mToolAnimatedVertexGroupEntries = other.mToolAnimatedVertexGroupEntries;
    return *this;
}

// Releases every buffer slot; the shared counters decide which buffers are actually deleted.
D3DMesh::~D3DMesh() { FreeResources(); }

// Maps a slot number to the member that holds that vertex buffer. Slot 0 is the index buffer, a
// different type, so it maps to null and callers handle it themselves. There is no range check.
// From the table: 1 is positions, 2 normals, 3 weights, 4 bone indices, 5 to 8 the UV sets, 9
// tangents, 10 alpha and 11 smooth normals.
ZqVertexBuffer** D3DMesh::VertexSlot(int slot)
{
    ZqVertexBuffer** slots[kBufferSlots] = {
        nullptr,      &mpPositionBuffer, &mpNormalBuffer, &mpWeightBuffer,  &mpBoneIndexBuffer, &mpUVBuffer0,
        &mpUVBuffer1, &mpUVBuffer2,      &mpUVBuffer3,    &mpTangentBuffer, &mpAlphaBuffer,     &mpSmoothNormalBuffer};
    return slots[slot];
}

void D3DMesh::ReleaseSlot(int slot)
{
    // With no counter, the mesh counts as the only holder and deletes the buffer. With a counter,
    // it deletes only when its decrement reaches zero; for example, 2 drops to 1 and the buffer
    // stays for the other mesh.
    const bool last = !mpOwners[slot] || --*mpOwners[slot] == 0;
    if (last) {
        if (slot == 0)
            delete mpIndexBuffer;
        else
            delete *VertexSlot(slot);
        delete mpOwners[slot];
    }
    // The pointer and counter are cleared in every case, so a released slot can be released again
    // with no effect.
    mpOwners[slot] = nullptr;
    if (slot == 0)
        mpIndexBuffer = nullptr;
    else
        *VertexSlot(slot) = nullptr;
}

// Gives a buffer just stored in the slot a counter of 1, unless it already has one; operator= can
// then share it.
void D3DMesh::AdoptSlot(int slot)
{
    if (!mpOwners[slot])
        mpOwners[slot] = new int(1);
}

void D3DMesh::FreeResources()
{
    // In this order: the index buffer, then positions, normals, weights, bone indices, UV sets 0
    // to 3, tangents, alpha and smooth normals.
    for (int slot = 0; slot < kBufferSlots; ++slot)
        ReleaseSlot(slot);
}

// The vertex count comes from the position buffer: 0 when there is none.
int D3DMesh::GetVertCount() const { return mpPositionBuffer ? mpPositionBuffer->mNumVerts : 0; }

// Resizes the sample to mAnimatedVertexCount and copies that many 12-byte vertices, so 100
// vertices copy 1200 bytes. mAnimatedVertexCount must be set first. SetNumVerts builds new data,
// so any sharing with a copied mesh ends here, and null vertices leave every value zero.
void D3DMesh::SetInitialAnimatedPositions(const void* vertices)
{
    mInitialAnimatedPositions.SetNumVerts(mAnimatedVertexCount);
    mInitialAnimatedPositions.SetData(vertices, mAnimatedVertexCount * 12);
}

// Works like SetInitialAnimatedPositions, on the normals sample.
void D3DMesh::SetInitialAnimatedNormals(const void* vertices)
{
    mInitialAnimatedNormals.SetNumVerts(mAnimatedVertexCount);
    mInitialAnimatedNormals.SetData(vertices, mAnimatedVertexCount * 12);
}

// Matches by mCrc64 alone and returns the first match, or null when none matches.
D3DMesh::VertexAnimation* D3DMesh::GetVertexAnimationByName(const Symbol& name)
{
    for (int i = 0; i < mVertexAnimations.mSize; ++i) {
        if (mVertexAnimations[i].mName.mCrc64 == name.mCrc64)
            return &mVertexAnimations[i];
    }
    return nullptr;
}

// Replaces slot 10 with a new static stream of one 4-byte value per position vertex, filling each
// value with 1.0. ReleaseSlot drops only this mesh's share of any old alpha buffer; other meshes
// sharing it keep it. With no vertices, or when the lock fails, the stream is left unfilled.
void D3DMesh::CreateAlphaValueStream()
{
    mbVertexAlphaSupport = true;
    ReleaseSlot(10);
    const int count = GetVertCount();
    ZqVertexBuffer* alpha = new ZqVertexBuffer();
    alpha->CreateStream(count, 4, 6, ZqVertexBuffer::eVBUsageStatic);
    if (count > 0 && alpha->Lock(false)) {
        float* values = static_cast<float*>(alpha->GetData());
        for (int i = 0; i < count; ++i)
            values[i] = 1.0f;
        alpha->Unlock();
    }
    mpAlphaBuffer = alpha;
    // Gives the new buffer a counter of 1, so later copies share it.
    AdoptSlot(10);
}

// Averages the alpha values. The stream is created first when missing, so the first call on a mesh
// with vertices returns 1.0. For example, values 1.0, 0.5 and 0.0 average to 0.5. The values are
// read as packed floats, as CreateAlphaValueStream lays them out.
float D3DMesh::GetAverageAlphaStreamValue()
{
    if (!mpAlphaBuffer)
        CreateAlphaValueStream();
    const int count = mpAlphaBuffer->mNumVerts;
    // No vertices: nothing to average, and nothing dimmed.
    if (count <= 0 || !mpAlphaBuffer->Lock(true))
        return 1.0f;
    const float* values = static_cast<const float*>(mpAlphaBuffer->GetData());
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    mpAlphaBuffer->Unlock();
    return sum / float(count);
}

// Adds amount × falloff² to the alpha of each vertex strictly inside radius, where falloff = 1 −
// distance / radius, then clamps to [0, 1]. For example, with radius 2, a vertex at distance 1 and
// amount −0.8, falloff is 0.5, so alpha 1.0 becomes 0.8. A radius of 0 or less changes nothing and
// never divides. Unlike GetAverageAlphaStreamValue, a missing stream is not created.
void D3DMesh::AdjustAlphaStream(const Vector3& center, float radius, float amount)
{
    if (!mpAlphaBuffer || !mpPositionBuffer)
        return;
    // Walks only as many vertices as the shorter of the two streams holds.
    const int count =
        mpAlphaBuffer->mNumVerts < mpPositionBuffer->mNumVerts ? mpAlphaBuffer->mNumVerts : mpPositionBuffer->mNumVerts;
    // Each position stride must hold three floats, and each alpha stride one float.
    if (count <= 0 || mpPositionBuffer->mVertSize < 12 || mpAlphaBuffer->mVertSize < 4)
        return;
    // Positions are locked read-only and alpha writable; if the alpha lock fails, the position
    // buffer is unlocked before returning.
    if (!mpPositionBuffer->Lock(true))
        return;
    if (!mpAlphaBuffer->Lock(false)) {
        mpPositionBuffer->Unlock();
        return;
    }
    const uint8_t* positions = static_cast<const uint8_t*>(mpPositionBuffer->GetData());
    uint8_t* alphas = static_cast<uint8_t*>(mpAlphaBuffer->GetData());
    for (int i = 0; i < count; ++i) {
        float p[3];
        // Copying through memcpy reads each vertex at its byte stride without relying on float
        // alignment.
        std::memcpy(p, positions + size_t(i) * size_t(mpPositionBuffer->mVertSize), sizeof(p));
        const Vector3 d(p[0] - center.x, p[1] - center.y, p[2] - center.z);
        const float distance = d.Length();
        if (radius > distance) {
            float alpha;
            uint8_t* slot = alphas + size_t(i) * size_t(mpAlphaBuffer->mVertSize);
            std::memcpy(&alpha, slot, sizeof(alpha));
            const float falloff = 1.0f - distance / radius;
            alpha += amount * falloff * falloff;
            alpha = alpha < 0.0f ? 0.0f : alpha > 1.0f ? 1.0f : alpha;
            std::memcpy(slot, &alpha, sizeof(alpha));
        }
    }
    // Unlocks in the reverse order of the locks.
    mpAlphaBuffer->Unlock();
    mpPositionBuffer->Unlock();
}

// --- class descriptions ------------------------------------------------------------------------

namespace {

// Reports success and ignores every argument; the resource lock and unlock operations below return
// through it.
MetaOpResult Done(void*, const MetaClassDescription*, const MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

}  // namespace

// Each description fills a static member array sized to its member count, so the descriptions
// outlive the call. Members are described in call order, and mSkeletonIndex is flagged as not
// serialized.
void D3DMesh::PaletteEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], PaletteEntry, mBoneName, 0);
    ZQ_META_MEMBER(pDesc, m[1], PaletteEntry, mSkeletonIndex, kMetaMember_NotSerialized);
}

// Three members, all serialized, in this order.
void D3DMesh::SkinningEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], SkinningEntry, mNumVerts, 0);
    ZQ_META_MEMBER(pDesc, m[1], SkinningEntry, mBoneCount, 0);
    ZQ_META_MEMBER(pDesc, m[2], SkinningEntry, mBoneIndex, 0);
}

// mSkeletonIndex is flagged as not serialized, as in PaletteEntry.
void D3DMesh::BoneEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Described in file order: the texture index before the (unstored) skeleton index.
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], BoneEntry, mBoneName, 0);
    ZQ_META_MEMBER(pDesc, m[1], BoneEntry, mTextureIndex, 0);
    ZQ_META_MEMBER(pDesc, m[2], BoneEntry, mSkeletonIndex, kMetaMember_NotSerialized);
}

// Four members, all serialized, in this order.
void D3DMesh::VertexAnimation::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    ZQ_META_MEMBER(pDesc, m[0], VertexAnimation, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], VertexAnimation, mResourceGroupMembership, 0);
    ZQ_META_MEMBER(pDesc, m[2], VertexAnimation, mStartIndex, 0);
    ZQ_META_MEMBER(pDesc, m[3], VertexAnimation, mNumVertices, 0);
}

// Five members, all serialized, in this order.
void D3DMesh::AnimatedVertexEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    ZQ_META_MEMBER(pDesc, m[0], AnimatedVertexEntry, mGroupName, 0);
    ZQ_META_MEMBER(pDesc, m[1], AnimatedVertexEntry, mSubGroupName, 0);
    ZQ_META_MEMBER(pDesc, m[2], AnimatedVertexEntry, mBufferIndices, 0);
    ZQ_META_MEMBER(pDesc, m[3], AnimatedVertexEntry, mResourceGroupMembership, 0);
    ZQ_META_MEMBER(pDesc, m[4], AnimatedVertexEntry, mBufferOffset, 0);
}

void D3DMesh::AnimatedVertexSubGroupEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[5];
    ZQ_META_MEMBER(pDesc, m[0], AnimatedVertexSubGroupEntry, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], AnimatedVertexSubGroupEntry, mResourceGroupMembership, 0);
    ZQ_META_MEMBER(pDesc, m[2], AnimatedVertexSubGroupEntry, mVertexIndices, 0);
    ZQ_META_MEMBER(pDesc, m[3], AnimatedVertexSubGroupEntry, mVertexOffset, 0);
    ZQ_META_MEMBER(pDesc, m[4], AnimatedVertexSubGroupEntry, mNumVertices, 0);
}

void D3DMesh::AnimatedVertexGroupEntry::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], AnimatedVertexGroupEntry, mName, 0);
    ZQ_META_MEMBER(pDesc, m[1], AnimatedVertexGroupEntry, mSubEntries, 0);
    ZQ_META_MEMBER(pDesc, m[2], AnimatedVertexGroupEntry, mVertexOffset, 0);
}

// Exactly 65 members are described, filling every slot of m, so adding one means enlarging the
// array. mhEffects, mEffectFeatures, mpOctree, mEnvLightSphericalNormalPosition and the octree
// counter are not described.
void D3DMesh::TriangleSet::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[65];
    static MetaEnumValue sAlphaModes[10], sShades[7], sUVGen[2];
    static MetaOperationDescription sSerialize;
    int i = 0;
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mVertexShaderName, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mPixelShaderName, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mBonePaletteIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mBoneMatrixIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mGeometryFormat, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mMinVertIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mMaxVertIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mStartIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mNumPrimitives, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mLightingGroup, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mBoundingBox, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mBoundingSphere, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mDiffuseTextureIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mLightMapTextureIndex, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhDiffuseMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhSpecularColorMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhDetailMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhLightMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhBumpMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhAmbientMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhOutlineDiscontinuityMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhToonLightQuantized, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbHasPixelShader_RemoveMe, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mTriStrips, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mNumTotalIndices, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbDoubleSided, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbBumpEffectsSpecular, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mfBumpHeight, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbBumpAsNormalMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mhEnvMap, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mfEccentricity, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mSpecularColor, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mAmbientColor, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbSelfIlluminated, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonMaterialColor, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonOutlineColor, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonOutlineSize, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonOffset, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonEnvLighting, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonNoNormalDeform, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mNeedSWSkinning, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mNeedComputeOutline, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mNeedRenderOutline, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonMaxZConstOutlineSize, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonMinZConstOutlineSize, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mGlowIntensity, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mReceiveShadowIntensity, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mReceiveShadows, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mCastShadows, 0);
    MetaMemberDescription& alphaMode = m[i++];
    // Ten names, each given its list position as its value, so in the description mAlphaMode 3
    // shows as RenderDevice::kBlendAlphaTest.
    ZQ_META_MEMBER(pDesc, alphaMode, TriangleSet, mAlphaMode, kMetaMember_EnumInt);
    static const char* const kAlphaNames[10] = {
        "RenderDevice::kBlendNormal",       "RenderDevice::kBlendAlpha",        "RenderDevice::kBlendAlphaAlphaTest",
        "RenderDevice::kBlendAlphaTest",    "RenderDevice::kBlendInvAlphaTest", "RenderDevice::kBlendAdd",
        "RenderDevice::kBlendMultiply",     "RenderDevice::kBlendInvMultiply",  "RenderDevice::kBlendAlphaAdd",
        "RenderDevice::kBlendAlphaSubtract"};
    for (int v = 0; v < 10; ++v)
        alphaMode.AddEnumValue(&sAlphaModes[v], kAlphaNames[v], v);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mfReflectivity, 0);
    MetaMemberDescription& shades = m[i++];
    // Seven names, each valued by list position, so in the description kNumToonShades7 is 0 and
    // kNumToonShadesUseTexture is 6.
    ZQ_META_MEMBER(pDesc, shades, TriangleSet, mToonNumShades, kMetaMember_EnumInt);
    static const char* const kShadeNames[7] = {"TriangleSet::kNumToonShades7",         "TriangleSet::kNumToonShades6",
                                               "TriangleSet::kNumToonShades5",         "TriangleSet::kNumToonShades4",
                                               "TriangleSet::kNumToonShades3",         "TriangleSet::kNumToonShades2",
                                               "TriangleSet::kNumToonShadesUseTexture"};
    for (int v = 0; v < 7; ++v)
        shades.AddEnumValue(&sShades[v], kShadeNames[v], v);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbToonRendering, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbVertexAnimation, 0);
    MetaMemberDescription& uvGen = m[i++];
    ZQ_META_MEMBER(pDesc, uvGen, TriangleSet, mUVGenMode, kMetaMember_EnumInt);
    // Unlike the two lists above, these values come from the enum constants themselves.
    uvGen.AddEnumValue(&sUVGen[0], "TriangleSet::eUVGENDefault", eUVGENDefault);
    uvGen.AddEnumValue(&sUVGen[1], "TriangleSet::eUVGENPositionCameraSpace", eUVGENPositionCameraSpace);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mUVScreenSpaceScaling, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mUVScreenSpaceZoom, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbHasOctree, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mSpecularOnAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonSphericalNormals, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mToonSphericalNormalBoneName, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbVertexAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mbCameraFacing, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mCameraFacingType, 0);
    ZQ_META_MEMBER(pDesc, m[i++], TriangleSet, mLocalTransform, 0);
    // The only operation installed for triangle sets is serialization.
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
}

// Registers the "d3dmesh" extension and exactly 30 members, filling m. The buffers, animated rest
// samples, render ID and owner counters are not described. Four operations are installed.
void D3DMesh::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[30];
    static MetaOperationDescription sSerialize, sAddToCache, sLock, sUnlock;
    pDesc->mExtension = "d3dmesh";
    int i = 0;
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mName, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mVersion, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbDeformable, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mBoundingBox, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mBoundingSphere, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mTriangleSets, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mVertexAnimations, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mBonePalettes, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mSkinningData, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mBoneData, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbLightmaps, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbLowQualityRender, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbVertexAlphaSupport, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbMeshHasVertexAlpha, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mTriangleStripState, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbMeshHasSmoothNormalsSupport, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mAnimatedVertexCount, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mFlags, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mDiffuseTextureNames, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mDetailTextureNames, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mLightmapTextureNames, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mBumpmapTextureNames, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mEnvironmentTextureNames, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbToonRendering, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mbToonLighting, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mToonOutlineSize, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mToonMaxZConstOutlineSize, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mToonMinZConstOutlineSize, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mToolAnimatedVertexEntries, 0);
    ZQ_META_MEMBER(pDesc, m[i++], D3DMesh, mToolAnimatedVertexGroupEntries, 0);
    InstallMetaOperation(pDesc, sSerialize, eMetaOpSerialize, &MetaOperation_Serialize);
    InstallMetaOperation(pDesc, sAddToCache, eMetaOpAddToCache, &MetaOperation_AddToCache);
    InstallMetaOperation(pDesc, sLock, eMetaOpResourceLock, &MetaOperation_ResourceLock);
    InstallMetaOperation(pDesc, sUnlock, eMetaOpResourceUnlock, &MetaOperation_ResourceUnlock);
}

// Resource locking does no work and reports success; unlocking below does the same.
MetaOpResult D3DMesh::MetaOperation_ResourceLock(void* pObj, const MetaClassDescription* c,
                                                 const MetaMemberDescription* m, void* u)
{
    return Done(pObj, c, m, u);
}

MetaOpResult D3DMesh::MetaOperation_ResourceUnlock(void* pObj, const MetaClassDescription* c,
                                                   const MetaMemberDescription* m, void* u)
{
    return Done(pObj, c, m, u);
}
