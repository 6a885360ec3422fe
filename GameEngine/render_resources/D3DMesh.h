#pragma once
// D3DMesh: the mesh resource ("d3dmesh"). One model's geometry (a 16-bit index buffer and up to
// twelve vertex streams), its material ranges (TriangleSet, one per material), the bone palettes
// and skinning tables, the vertex-animation tables, the texture name lists and the toon outline
// settings.
//
// Files (D3DMeshFile.cpp): the described members, then up to twelve stream blocks chosen by the
// low twelve bits of mFlags, each a buffer header and its raw or packed data; packed normals and
// tangents are decoded against directions predicted from the geometry (D3DMeshSetup.cpp). A read
// is checked against the mesh's invariants (index ranges, vertex counts, palette and texture
// indexes, vertex-animation ranges); a mesh that breaks one fails to load with a console line.
// After every read or write each triangle set picks its effect binaries (SetupShaders).
//
// Ownership: the mesh owns its buffers and each triangle set its octree. Copies of a mesh or of a
// triangle set refer to the same buffers or octree; an owner count shared by the copies lets the
// last one delete them. Main thread only, with the game window's context current for the buffers.

#include "core/Flags.h"
#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/containers/Map.h"
#include "core/containers/SArray.h"
#include "core/math/BoundingBox.h"
#include "core/math/Color.h"
#include "core/math/Sphere.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "core/memory/LinearHeap.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "effects/sets/ShaderParams.h"
#include "meta/description/MetaClassNames.h"
#include "meta/ops/MetaOperation.h"
#include "render/device/ZqRenderStateBlock.h"
#include "render_resources/ZqVertexBufferSample.h"
#include "resources/cache/Handle.h"

#include <cstdint>

class Matrix4;
class MetaClassDescription;
class MetaMemberDescription;
class MetaStream;
class Octree_Triangles;
class ZqEffect;
class ZqEffectBinary;
class ZqIndexBuffer;
class ZqTexture;
class ZqVertexBuffer;
template <class T>
class TempArray;

// What the mesh asks of a skeleton when it binds its bone palettes: the index of the first entry
// whose joint name is the symbol, or -1. The skeleton resource fills it.
class ZqBonePaletteSkeleton {
public:
    virtual ~ZqBonePaletteSkeleton() = default;
    virtual int FindEntryIndex(const Symbol& boneName) const = 0;
};

class D3DMesh {
public:
    // mFlags: the stream mask (bit set: the buffer exists and its block is in the file) and the
    // mesh flags.
    enum : uint32_t {
        kStreamIndices = 0x1,
        kStreamPositions = 0x2,
        kStreamNormals = 0x4,
        kStreamSmoothNormals = 0x8,
        kStreamWeights = 0x10,
        kStreamBoneIndices = 0x20,
        kStreamUV0 = 0x40,
        kStreamUV1 = 0x80,
        kStreamUV2 = 0x100,
        kStreamUV3 = 0x200,
        kStreamTangents = 0x400,
        kStreamAlpha = 0x800,
        kStreamMask = 0xFFF,
        kMeshFlagOneBonePerTriangleSet = 0x20000,
    };
    // Pages of the load scratch heap.
    static constexpr int kSerializeHeapPageSize = 0x80000;
    // The format version the writer stores.
    static constexpr int kWrittenVersion = 1;

    // One material range of the mesh. It answers the material getters from its stored members.
    class TriangleSet : public ShaderParams {
    public:
        enum ToonShades {
            kNumToonShades7 = 0,
            kNumToonShades6 = 1,
            kNumToonShades5 = 2,
            kNumToonShades4 = 3,
            kNumToonShades3 = 4,
            kNumToonShades2 = 5,
            kNumToonShadesUseTexture = 6,
        };
        enum UVGenMode { eUVGENDefault = 0, eUVGENPositionCameraSpace = 1 };

        TriangleSet();
        // Copies every member; the octree is shared with the source.
        TriangleSet(const TriangleSet& other);
        TriangleSet& operator=(const TriangleSet& other);
        // Deletes the octree when no copy holds it.
        ~TriangleSet() override;

        // The material getters. The texture ones resolve their handle (stamping the record's frame
        // and loading a loadable resource on the spot); null for an empty handle or no texture.
        float GetBumpDepth() const override;
        ZqTexture* GetBumpMap() const override;
        ZqTexture* GetLightMap() const override;
        ZqTexture* GetDiscontinuityMap() const override;
        float GetEccentricity() const override;
        Color GetSpecularColor() const override;
        Color GetAmbientColor() const override;
        bool GetSelfIlluminated() const override;
        // Whether the light map's resource is there; never loads it.
        bool GetLightMapped() const override;
        int GetAlphaMode() const override;
        ZqTexture* GetEnvMap() const override;
        ZqTexture* GetSpecularColorMap() const override;
        ZqTexture* GetAmbientMap() const override;
        ZqTexture* GetDiffuseMap() const override;
        float GetReflectivity() const override;
        // The render device's current matrices.
        Matrix4* GetProjectionMat() const override;
        Matrix4* GetViewMat() const override;
        Matrix4* GetWorldMat() const override;
        bool GetEnvLightUseSphericalNormal() const override;
        String GetEnvLightUseSphericalNormalBoneName() const override;
        Vector3 GetEnvLightSphericalNormalPosition() const override;
        // The bounding sphere's centre and radius.
        Vector3 GetLightGroupPosition() const override;
        float GetLightGroupRaius() const override;
        const Symbol& GetLightGroupName() const override;
        float GetDynamicShadowsIntensity() const override;
        bool GetReceiveShadows() const override;
        ZqTexture* GetToonLightMap() const override;
        Color GetToonOutlineColor() const override;
        Color GetToonMaterialColor() const override;
        // Half the stored outline size.
        float GetToonOutlineSize() const override;
        Vector2 GetToonOutlineOffset() const override;
        float GetToonZConstMaxOutlineSize() const override;
        float GetToonZConstMinOutlineSize() const override;
        bool UseCartoonRendering() const override;
        bool GetSWSkinning() const override;
        bool GetComputeOutline() const override;
        bool GetRenderOutline() const override;
        float GetGlowIntensity() const override;
        bool GetBumpIsNormalMap() const override;
        float GetSpecularOnAlpha() const override;

        // The effect of the pass's binary (or of its variant for a non-zero variance mask), its
        // record stamped for this frame; null when the slot is empty or the binary cannot load.
        ZqEffect* GetEffect(int pass, uint32_t variance) const;
        // Stamps the lock frame of the detail, bump, environment, specular-colour, ambient and
        // toon-ramp textures' records.
        void LockTexturesForRendering() const;

        Octree_Triangles* GetOctree() const { return mpOctree; }
        // Takes ownership of a new octree (or none), letting go of the old one.
        void SetOctree(Octree_Triangles* octree);

        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
        static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData);

        Handle<ZqEffectBinary> mhEffects[ZqRenderPasses::eRenderPassCount];
        uint32_t mEffectFeatures;
        int32_t mLightMapTextureIndex;
        int32_t mDiffuseTextureIndex;
        Symbol mVertexShaderName;
        Symbol mPixelShaderName;
        int32_t mBonePaletteIndex;
        int32_t mBoneMatrixIndex;
        int32_t mGeometryFormat;
        int32_t mMinVertIndex;
        int32_t mMaxVertIndex;
        int32_t mStartIndex;
        int32_t mNumPrimitives;
        Symbol mLightingGroup;
        BoundingBox mBoundingBox;
        Sphere mBoundingSphere;
        Octree_Triangles* mpOctree;
        bool mbHasOctree;
        Handle<ZqTexture> mhDiffuseMap;
        Handle<ZqTexture> mhDetailMap;
        Handle<ZqTexture> mhLightMap;
        Handle<ZqTexture> mhBumpMap;
        Handle<ZqTexture> mhEnvMap;
        Handle<ZqTexture> mhSpecularColorMap;
        Handle<ZqTexture> mhAmbientMap;
        Handle<ZqTexture> mhOutlineDiscontinuityMap;
        bool mbToonRendering;
        Handle<ZqTexture> mhToonLightQuantized;
        Color mToonMaterialColor;
        Color mToonOutlineColor;
        float mToonOutlineSize;
        int32_t mToonNumShades;
        Vector2 mToonOffset;
        bool mToonEnvLighting;
        bool mToonNoNormalDeform;
        float mToonMaxZConstOutlineSize;
        float mToonMinZConstOutlineSize;
        bool mToonSphericalNormals;
        String mToonSphericalNormalBoneName;
        Vector3 mEnvLightSphericalNormalPosition;
        bool mNeedSWSkinning;
        bool mNeedComputeOutline;
        bool mNeedRenderOutline;
        bool mbVertexAnimation;
        bool mbHasPixelShader_RemoveMe;
        DCArray<unsigned short> mTriStrips;
        int32_t mNumTotalIndices;
        bool mbDoubleSided;
        bool mbBumpEffectsSpecular;
        float mfBumpHeight;
        bool mbBumpAsNormalMap;
        float mfEccentricity;
        float mReceiveShadowIntensity;
        bool mReceiveShadows;
        bool mCastShadows;
        float mGlowIntensity;
        Color mSpecularColor;
        Color mAmbientColor;
        bool mbSelfIlluminated;
        int32_t mAlphaMode;
        float mfReflectivity;
        float mSpecularOnAlpha;
        bool mbVertexAlpha;
        bool mbCameraFacing;
        int32_t mCameraFacingType;
        Transform mLocalTransform;
        float mUVScreenSpaceScaling;
        int32_t mUVGenMode;
        bool mUVScreenSpaceZoom;

    private:
        void ReleaseOctree();
        int* mpOctreeOwners;  // shared by the copies holding mpOctree; null when none holds one
    };

    struct PaletteEntry {
        Symbol mBoneName;
        int32_t mSkeletonIndex = -1;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };
    struct SkinningEntry {
        uint32_t mNumVerts = 0;
        uint32_t mBoneCount = 0;
        SArray<unsigned short, 3> mBoneIndex;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };
    struct BoneEntry {
        Symbol mBoneName;
        uint32_t mSkeletonIndex = 0;
        uint32_t mTextureIndex = 0;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };
    struct VertexAnimation {
        Symbol mName;
        Map<Symbol, float> mResourceGroupMembership;
        int32_t mStartIndex = 0;
        int32_t mNumVertices = 0;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };
    struct AnimatedVertexEntry {
        Symbol mGroupName;
        Symbol mSubGroupName;
        DArray<int> mBufferIndices;
        Map<Symbol, float> mResourceGroupMembership;
        int32_t mBufferOffset = -1;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };
    struct AnimatedVertexSubGroupEntry {
        Symbol mName;
        Map<Symbol, float> mResourceGroupMembership;
        DArray<int> mVertexIndices;
        int32_t mVertexOffset = -1;
        int32_t mNumVertices = -1;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };
    struct AnimatedVertexGroupEntry {
        Symbol mName;
        Map<Symbol, AnimatedVertexSubGroupEntry> mSubEntries;
        int32_t mVertexOffset = -1;
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    };

    D3DMesh();
    // Copies every member; the buffers are shared with the source (see the head of this file).
    D3DMesh(const D3DMesh& other);
    D3DMesh& operator=(const D3DMesh& other);
    // FreeResources, then the members.
    virtual ~D3DMesh();

    // Lets go of the index buffer and every vertex buffer (deleted when no copy holds them) and
    // sets their members to null.
    void FreeResources();
    int GetVertCount() const;
    Sphere GetBoundingSphere() const { return mBoundingSphere; }
    ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>& GetInitialAnimatedPositions()
    {
        return mInitialAnimatedPositions;
    }
    ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>& GetInitialAnimatedNormals()
    {
        return mInitialAnimatedNormals;
    }
    // mAnimatedVertexCount vertices of 3 floats from the start of the data.
    void SetInitialAnimatedPositions(const void* vertices);
    void SetInitialAnimatedNormals(const void* vertices);
    // The first record whose name is the symbol, or null.
    VertexAnimation* GetVertexAnimationByName(const Symbol& name);

    // --- per-vertex alpha ---
    // A new alpha stream of the vertex count, every vertex 1.0.
    void CreateAlphaValueStream();
    // The mean alpha (the stream is made first when there is none); 1.0 for a mesh of no vertices.
    float GetAverageAlphaStreamValue();
    // Raises (or lowers) the alpha of vertices within the radius of the centre by
    // amount x (1 - d / radius)^2, clamped to 0..1. Without an alpha stream nothing changes.
    void AdjustAlphaStream(const Vector3& center, float radius, float amount);

    // --- set-up after loading (D3DMeshSetup.cpp) ---
    // Chooses the effect binary of every render pass for the set and its feature mask.
    void SetupShaders(TriangleSet& set);
    // Binds the palettes to the skeleton the first time; later calls change nothing. Without a
    // skeleton: one console line for the mesh, nothing bound.
    void ResolveBonePalette(const ZqBonePaletteSkeleton* skeleton);
    // Predicted spherical directions of every vertex, the base of packed normals and tangents.
    // numVerts vertices; indices of every triangle set (their ranges checked by the caller).
    void PredictNormals(const float* positions, int positionStride, int numVerts, const uint16_t* indices,
                        Vector2* out) const;
    void PredictTangents(const float* positions, int positionStride, const float* normals, int normalStride,
                         const float* uvs, int uvStride, int numVerts, const uint16_t* indices, Vector2* out) const;

    // --- files (D3DMeshFile.cpp) ---
    // 4-byte-aligned scratch valid until the current serialization ends: the temporary buffer,
    // else the serialize heap. Null for a negative size or without memory.
    static void* AllocateSerializeBuffer(int bytes);
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    // Reads or writes the mesh. Fails (console line, buffers freed) on a damaged or inconsistent
    // file, and on a write whose stream fails.
    static MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_AddToCache(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_ResourceLock(void* pObj, const MetaClassDescription* pClassDescription,
                                                   const MetaMemberDescription* pContextDescription, void* pUserData);
    static MetaOpResult MetaOperation_ResourceUnlock(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData);

    // A fresh render id: one counter over all mesh objects, never 0 or negative.
    static int32_t NextRenderID();

    // Whether the shadow-map passes use the soft-shadow effects; the shadow-light manager sets it.
    static bool smbUseSoftShadows;
    static LinearHeap smSerializeHeap;

    ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> mInitialAnimatedPositions;
    ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator> mInitialAnimatedNormals;
    String mName;
    int32_t mVersion;
    Flags mFlags;
    int32_t mTriangleStripState;
    int32_t mAnimatedVertexCount;
    BoundingBox mBoundingBox;
    Sphere mBoundingSphere;
    float mToonOutlineSize;
    float mToonMaxZConstOutlineSize;
    float mToonMinZConstOutlineSize;
    ZqIndexBuffer* mpIndexBuffer;
    ZqVertexBuffer* mpPositionBuffer;
    ZqVertexBuffer* mpNormalBuffer;
    ZqVertexBuffer* mpSmoothNormalBuffer;
    ZqVertexBuffer* mpWeightBuffer;
    ZqVertexBuffer* mpBoneIndexBuffer;
    ZqVertexBuffer* mpUVBuffer0;
    ZqVertexBuffer* mpUVBuffer1;
    ZqVertexBuffer* mpUVBuffer2;
    ZqVertexBuffer* mpUVBuffer3;
    ZqVertexBuffer* mpTangentBuffer;
    ZqVertexBuffer* mpAlphaBuffer;
    DCArray<TriangleSet> mTriangleSets;
    DCArray<VertexAnimation> mVertexAnimations;
    DCArray<DCArray<PaletteEntry>> mBonePalettes;
    DCArray<SkinningEntry> mSkinningData;
    DCArray<BoneEntry> mBoneData;
    DCArray<String> mDiffuseTextureNames;
    DCArray<String> mDetailTextureNames;
    DCArray<String> mLightmapTextureNames;
    DCArray<String> mBumpmapTextureNames;
    DCArray<String> mEnvironmentTextureNames;
    bool mbDeformable;
    bool mbLightmaps;
    bool mbToonRendering;
    bool mbToonLighting;
    bool mbLowQualityRender;
    bool mbVertexAlphaSupport;
    bool mbMeshHasVertexAlpha;
    bool mbMeshHasSmoothNormalsSupport;
    bool mbBonePaletteResolved;
    // Tells this mesh object apart from any other made before or after it (a reload makes a new
    // object); assigning another mesh's contents gives a new id too. Not stored in files.
    int32_t mRenderID;
    DCArray<AnimatedVertexEntry> mToolAnimatedVertexEntries;
    Map<Symbol, AnimatedVertexGroupEntry> mToolAnimatedVertexGroupEntries;

private:
    class StreamHost;
    friend class StreamHost;
    // The stream blocks after the members (D3DMeshFile.cpp).
    bool SerializeBody(MetaStream& stream);
    // The loaded mesh against its invariants; false with a console line naming the fault.
    bool CheckInvariants() const;
    // Every triangle set inside the index buffer and every index below the vertex count.
    bool CheckIndices() const;
    enum { kBufferSlots = 12 };
    // Slot 0 the index buffer, 1 to 11 the vertex buffers in FreeResources order.
    ZqVertexBuffer** VertexSlot(int slot);
    // Lets go of one slot's buffer (deleted when no copy holds it).
    void ReleaseSlot(int slot);
    // Owns a buffer just made for a slot.
    void AdoptSlot(int slot);
    int* mpOwners[kBufferSlots];  // per buffer, shared by the copies holding it; null when none
    bool mbReportedNoSkeleton;
};

ZQ_META_CLASS_NAME(D3DMesh);
ZQ_META_CLASS_NAME_AS(D3DMesh::TriangleSet, "D3DMesh::TriangleSet");
ZQ_META_CLASS_NAME_AS(D3DMesh::PaletteEntry, "D3DMesh::PaletteEntry");
ZQ_META_CLASS_NAME_AS(D3DMesh::SkinningEntry, "D3DMesh::SkinningEntry");
ZQ_META_CLASS_NAME_AS(D3DMesh::BoneEntry, "D3DMesh::BoneEntry");
ZQ_META_CLASS_NAME_AS(D3DMesh::VertexAnimation, "D3DMesh::VertexAnimation");
ZQ_META_CLASS_NAME_AS(D3DMesh::AnimatedVertexEntry, "D3DMesh::AnimatedVertexEntry");
ZQ_META_CLASS_NAME_AS(D3DMesh::AnimatedVertexGroupEntry, "D3DMesh::AnimatedVertexGroupEntry");
ZQ_META_CLASS_NAME_AS(D3DMesh::AnimatedVertexSubGroupEntry, "D3DMesh::AnimatedVertexSubGroupEntry");
