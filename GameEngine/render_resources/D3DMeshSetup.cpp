// What turns a read mesh into one that draws and skins: the effect binaries of every render pass,
// the cache's memory figures, the bone palettes bound to a skeleton, and the directions predicted
// for packed normals and tangents. The predictions must equal the encoder's float for float: each
// step below is single precision, in this order, with no reassociation.

#include "core/debug/ConsoleBase.h"
#include "effects/ZqEffectBinary.h"
#include "effects/ZqEffectsManager.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/TempArray.h"
#include "resources/cache/HandleObjectInfo.h"

#include <cstring>

// Picks the main effect from the set's toon and UV settings, builds one feature mask, then assigns
// an effect type to each render pass and fills set.mhEffects, loading each distinct type only
// once. It also writes mbToonRendering and mEffectFeatures back into the set.
void D3DMesh::SetupShaders(TriangleSet& set)
{
    typedef ZqEffectsManager EM;
    ZqEffectType mainEffect;
    // A quantized toon light map turns toon rendering on even when the flag was off. The else
    // branch clears the flag, so after this call it always matches the chosen effect.
    if (set.mhToonLightQuantized.HasObject() || set.mbToonRendering) {
        set.mbToonRendering = true;
        if (set.mToonNumShades == TriangleSet::kNumToonShadesUseTexture)
            mainEffect = eEffectNPRenderingEnv;
        else if (set.mToonOutlineSize == 0.0f)
            mainEffect = eEffectNPRenderingNoSilhouette;
        else
            mainEffect = eEffectNPRendering;
    } else {
        set.mbToonRendering = false;
        mainEffect =
            set.mUVGenMode == TriangleSet::eUVGENPositionCameraSpace ? eEffectFXScreenSpaceUV : eEffectNormalMap3Lights;
    }

    uint32_t features = 0;
    if (set.mhLightMap.HasObject())
        features |= EM::kFeatureLightMap;
    // Skinning is requested only for deformable meshes that are not one-bone-per-set. In that mode
    // ResolveBonePalette turns each set's mBoneMatrixIndex into a skeleton index instead.
    if (mbDeformable && !mFlags.Test(kMeshFlagOneBonePerTriangleSet))
        features |= EM::kFeatureSkinned;
    if (set.mhBumpMap.HasObject())
        features |= EM::kFeatureBump;
    if (set.mhAmbientMap.HasObject())
        features |= EM::kFeatureAmbientMap;
    // Env map and specular features need reflectivity above 0.01. A specular color map adds both
    // its own bit and the specular bit. Without one, specular needs a positive weighted sum of the
    // color: for example (0.5, 0, 0) gives 0.3 * 0.5 = 0.15 > 0, while black gives 0 and adds
    // nothing.
    if (set.mfReflectivity > 0.01f) {
        if (set.mhEnvMap.HasObject())
            features |= EM::kFeatureEnvMap;
        const Color& c = set.mSpecularColor;
        if (set.mhSpecularColorMap.HasObject())
            features |= EM::kFeatureSpecularColorMap | EM::kFeatureSpecular;
        else if (0.3f * c.r + 0.59f * c.g + 0.11f * c.b > 0.0f)
            features |= EM::kFeatureSpecular;
    }
    // This mask goes to every LoadEffect call below, including the shadow, depth and glow passes,
    // so one set's passes all share the same features.
    set.mEffectFeatures = features;

    const int alpha = set.mAlphaMode;
    ZqEffectType slots[ZqRenderPasses::eRenderPassCount];
    // Alpha modes 2, 3 and 4 use the alpha-test pre-Z effect. The glow choice further down is
    // narrower: only mode 1 blends and only mode 3 tests.
    const ZqEffectType preZ = alpha == 2 || alpha == 3 || alpha == 4 ? eEffectScenePreZAlphaTest : eEffectScenePreZ;
    slots[ZqRenderPasses::eRenderPassPreZ] = preZ;
    slots[ZqRenderPasses::eRenderPassPreZAlpha] = preZ;
    slots[ZqRenderPasses::eRenderPassMain] = mainEffect;
    slots[ZqRenderPasses::eRenderPassGlowMain] = mainEffect;
    slots[ZqRenderPasses::eRenderPassMainAlpha] = mainEffect;
    slots[ZqRenderPasses::eRenderPassGlowMainAlpha] = mainEffect;
    slots[ZqRenderPasses::eRenderPassDimSelection] = mainEffect;
    slots[ZqRenderPasses::eRenderPassDepthOfField] = eEffectSceneDepthOfField;
    slots[ZqRenderPasses::eRenderPassDepthOfFieldAlpha] = eEffectSceneDepthOfField;
    // smbUseSoftShadows picks the soft variants for the shadow map and shadow buffer passes only;
    // the HQ and alpha shadow buffer passes ignore it.
    slots[ZqRenderPasses::eRenderPassShadowMap] = smbUseSoftShadows ? eEffectSceneSoftShadowMap : eEffectSceneShadowMap;
    slots[ZqRenderPasses::eRenderPassShadowBuffer] =
        smbUseSoftShadows ? eEffectSceneSoftShadowBuffer : eEffectSceneShadowBuffer;
    slots[ZqRenderPasses::eRenderPassShadowBufferHQ] = eEffectSceneShadowBufferHQ;
    slots[ZqRenderPasses::eRenderPassShadowBufferAlpha] = eEffectSceneShadowBufferAlpha;
    slots[ZqRenderPasses::eRenderPassGlow] = alpha == 1   ? eEffectSceneGlowAlphaBlend
                                             : alpha == 3 ? eEffectSceneGlowAlphaTest
                                                          : eEffectSceneGlow;
    slots[ZqRenderPasses::eRenderPass2DShadow] = eEffectScene2DShadow;
    slots[ZqRenderPasses::eRenderPassNormal] = eEffectSceneNormal;
    slots[ZqRenderPasses::eRenderPassCartoonDepth] = eEffectSceneDepth;
    slots[ZqRenderPasses::eRenderPassCartoonVisibility] = eEffectSceneDepthVisibility;
    slots[ZqRenderPasses::eRenderPassCartoonFlatColor] = eEffectSceneFlatColor;
    slots[ZqRenderPasses::eRenderPassEnvLighting] = eEffectSceneEnvLighting;
    slots[ZqRenderPasses::eRenderPassCartoonFlatColorNoAlpha] = eEffectSceneFlatColorNoAlpha;
    slots[ZqRenderPasses::eRenderPassCartoonAlphaClear] = eEffectSceneFlatColorClearAlpha;

    // One load per binary, shared by every slot that uses it.
    for (int pass = 0; pass < ZqRenderPasses::eRenderPassCount; ++pass) {
        // Scans for the first earlier pass with the same effect type and reuses its handle. For
        // example, GlowMain copies Main's handle because both hold mainEffect. Every slot below
        // eRenderPassCount must be assigned above, or this compares unset values.
        int earlier = 0;
        while (earlier < pass && slots[earlier] != slots[pass])
            ++earlier;
        if (earlier < pass)
            set.mhEffects[pass] = set.mhEffects[earlier];
        else
            set.mhEffects[pass] = EM::LoadEffect(slots[pass], features, 0);
    }
}

// Records an estimate of a mesh's memory in the cache record. VRAM is what its buffers report.
// Heap is the mesh object, one object size per present buffer, and the triangle set and vertex
// animation arrays counted by element size.
MetaOpResult D3DMesh::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                               void* pUserData)
{
    D3DMesh* mesh = static_cast<D3DMesh*>(pObj);
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pUserData);
    if (!mesh)
        return eMetaOp_Succeed;
    uint32_t vram = 0;
    uint32_t heap = uint32_t(sizeof(D3DMesh));
    if (mesh->mpIndexBuffer) {
        vram += mesh->mpIndexBuffer->GetEstimatedVramUsage();
        heap += uint32_t(sizeof(ZqIndexBuffer));
    }
    // Vertex slots 1 through kBufferSlots - 1 are counted; slot 0 is not read here.
    for (int slot = 1; slot < kBufferSlots; ++slot) {
        if (ZqVertexBuffer* buffer = *mesh->VertexSlot(slot)) {
            vram += buffer->GetEstimatedVramUsage();
            heap += uint32_t(sizeof(ZqVertexBuffer));
        }
    }
    heap += uint32_t(sizeof(TriangleSet)) * uint32_t(mesh->mTriangleSets.mSize);
    heap += uint32_t(sizeof(VertexAnimation)) * uint32_t(mesh->mVertexAnimations.mSize);
    // Both figures are written only when some buffer reported VRAM, so a mesh without buffers
    // leaves the record as it was.
    if (vram != 0 && record) {
        record->SetVramUsage(vram);
        record->SetHeapUsage(heap);
    }
    return eMetaOp_Succeed;
}

// Resolves palette entries once: after success, later calls return at once. Without a skeleton it
// logs a single time (mbReportedNoSkeleton) and stays unresolved, so a later call that passes a
// skeleton can still resolve it.
void D3DMesh::ResolveBonePalette(const ZqBonePaletteSkeleton* skeleton)
{
    if (mbBonePaletteResolved)
        return;
    if (!skeleton) {
        if (!mbReportedNoSkeleton)
            ConsoleBase::Log(0) << "\"" << mName << "\": bone palettes need a skeleton\n";
        mbReportedNoSkeleton = true;
        return;
    }
    for (int p = 0; p < mBonePalettes.mSize; ++p) {
        DCArray<PaletteEntry>& palette = mBonePalettes[p];
        for (int e = 0; e < palette.mSize; ++e)
            palette[e].mSkeletonIndex = skeleton->FindEntryIndex(palette[e].mBoneName);
    }
    // In one-bone-per-set mode, mBoneMatrixIndex is rewritten in place from a palette position to
    // a skeleton index. If entry 2 maps to skeleton index 17, the value 2 becomes 17. Doing this
    // twice would misread 17 as a palette position, which is why mbBonePaletteResolved guards the
    // whole method. Indexes out of range are left as they are.
    if (mFlags.Test(kMeshFlagOneBonePerTriangleSet)) {
        for (int s = 0; s < mTriangleSets.mSize; ++s) {
            TriangleSet& set = mTriangleSets[s];
            // Indexes were checked when the mesh loaded; a set made in code may still break them.
            if (set.mBonePaletteIndex < 0 || set.mBonePaletteIndex >= mBonePalettes.mSize)
                continue;
            DCArray<PaletteEntry>& palette = mBonePalettes[set.mBonePaletteIndex];
            if (set.mBoneMatrixIndex >= 0 && set.mBoneMatrixIndex < palette.mSize)
                set.mBoneMatrixIndex = palette[set.mBoneMatrixIndex].mSkeletonIndex;
        }
    }
    mbBonePaletteResolved = true;
}

namespace {

// Reads three floats at byte offset index * stride, so the stride is in bytes and the data need
// not be float-aligned. The size_t multiply keeps a large offset from overflowing int.
Vector3 Load3(const float* base, int stride, int index)
{
    float v[3];
    std::memcpy(v, reinterpret_cast<const char*>(base) + size_t(index) * size_t(stride), sizeof(v));
    return Vector3(v[0], v[1], v[2]);
}

// Same as Load3, but reads two floats, such as a UV pair.
Vector2 Load2(const float* base, int stride, int index)
{
    float v[2];
    std::memcpy(v, reinterpret_cast<const char*>(base) + size_t(index) * size_t(stride), sizeof(v));
    return Vector2(v[0], v[1]);
}

}  // namespace

// Predicts each vertex normal as the normalized mean of the unit face normals of the triangles
// that use it, then stores NormalToSpherical of it. indices must cover mStartIndex + 3 *
// mNumPrimitives for every set, and each index must be below numVerts.
void D3DMesh::PredictNormals(const float* positions, int positionStride, int numVerts, const uint16_t* indices,
                             Vector2* out) const
{
    if (numVerts <= 0 || !out)
        return;
    TempArray<Vector3> sums(numVerts);
    TempArray<int> counts(numVerts);
    // If either scratch array fails to allocate, out is left untouched.
    if (!sums.Data() || !counts.Data())
        return;
    for (int s = 0; s < mTriangleSets.mSize; ++s) {
        const TriangleSet& set = mTriangleSets[s];
        for (int k = 0; k < set.mNumPrimitives; ++k) {
            const int i0 = indices[set.mStartIndex + 3 * k];
            const int i1 = indices[set.mStartIndex + 3 * k + 1];
            const int i2 = indices[set.mStartIndex + 3 * k + 2];
            const Vector3 p0 = Load3(positions, positionStride, i0);
            const Vector3 p1 = Load3(positions, positionStride, i1);
            const Vector3 p2 = Load3(positions, positionStride, i2);
            // Edges run from p1 and p2 toward p0, and the cross product a × b sets which way the
            // face points. For p0 = (0,0,0), p1 = (1,0,0), p2 = (0,1,0): a = (-1,0,0), b =
            // (0,-1,0), f = (0,0,1).
            const Vector3 a(p0.x - p1.x, p0.y - p1.y, p0.z - p1.z);
            const Vector3 b(p0.x - p2.x, p0.y - p2.y, p0.z - p2.z);
            Vector3 f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
            f.Normalize();
            // A vertex repeated within one triangle gets that face normal, and its count, once per
            // appearance.
            for (int i : {i0, i1, i2}) {
                sums[i].x += f.x;
                sums[i].y += f.y;
                sums[i].z += f.z;
                ++counts[i];
            }
        }
    }
    for (int v = 0; v < numVerts; ++v) {
        if (counts[v] > 0) {
            // The mean is taken by multiplying with a reciprocal, then normalized. Scaling does
            // not change the direction in exact math, but each float step must stay in place for
            // the results to match the encoder.
            const float k = 1.0f / float(counts[v]);
            Vector3 n(sums[v].x * k, sums[v].y * k, sums[v].z * k);
            n.Normalize();
            out[v] = NormalToSpherical(n);
        } else {
            // A vertex that no triangle uses copies the previous vertex's result, or (0, 0) for
            // vertex 0.
            out[v] = v > 0 ? out[v - 1] : Vector2(0.0f, 0.0f);
        }
    }
}

// Sums each triangle's UV-derived tangent into its three vertices, with no averaging or per-face
// normalizing. It then removes the part along each stored normal, normalizes, and stores the
// spherical encoding. normals must hold numVerts entries.
void D3DMesh::PredictTangents(const float* positions, int positionStride, const float* normals, int normalStride,
                              const float* uvs, int uvStride, int numVerts, const uint16_t* indices, Vector2* out) const
{
    if (numVerts <= 0 || !out)
        return;
    TempArray<Vector3> sums(numVerts);
    if (!sums.Data())
        return;
    for (int s = 0; s < mTriangleSets.mSize; ++s) {
        const TriangleSet& set = mTriangleSets[s];
        for (int k = 0; k < set.mNumPrimitives; ++k) {
            const int i0 = indices[set.mStartIndex + 3 * k];
            const int i1 = indices[set.mStartIndex + 3 * k + 1];
            const int i2 = indices[set.mStartIndex + 3 * k + 2];
            const Vector3 p0 = Load3(positions, positionStride, i0);
            const Vector3 p1 = Load3(positions, positionStride, i1);
            const Vector3 p2 = Load3(positions, positionStride, i2);
            const Vector2 w0 = Load2(uvs, uvStride, i0);
            const Vector2 w1 = Load2(uvs, uvStride, i1);
            const Vector2 w2 = Load2(uvs, uvStride, i2);
            // d is twice the signed UV area. When it is zero, r = 1 avoids a divide by zero and
            // the triangle adds its unscaled vector. For w0 = (0,0), w1 = (1,0), w2 = (0,1): d =
            // 1, t1 = 0, t2 = 1, so t = p1 - p0, the edge along which u grows.
            const float d = (w1.x - w0.x) * (w2.y - w0.y) - (w2.x - w0.x) * (w1.y - w0.y);
            const float r = d == 0.0f ? 1.0f : 1.0f / d;
            const float t1 = w1.y - w0.y;
            const float t2 = w2.y - w0.y;
            const Vector3 t(((p1.x - p0.x) * t2 - (p2.x - p0.x) * t1) * r,
                            ((p1.y - p0.y) * t2 - (p2.y - p0.y) * t1) * r,
                            ((p1.z - p0.z) * t2 - (p2.z - p0.z) * t1) * r);
            for (int i : {i0, i1, i2}) {
                sums[i].x += t.x;
                sums[i].y += t.y;
                sums[i].z += t.z;
            }
        }
    }
    for (int v = 0; v < numVerts; ++v) {
        const Vector3 n = Load3(normals, normalStride, v);
        const Vector3& sum = sums[v];
        // The sum is grouped (x + y) + z on purpose, to keep the float order. The next line
        // removes the normal's part: t = sum - (n · sum) n. The stored normal is used as read, not
        // normalized.
        const float dot = (n.x * sum.x + n.y * sum.y) + n.z * sum.z;
        Vector3 t(sum.x - dot * n.x, sum.y - dot * n.y, sum.z - dot * n.z);
        t.Normalize();
        out[v] = NormalToSpherical(t);
    }
}
