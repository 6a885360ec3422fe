// Mesh files: the described members, then the stream blocks the mask in mFlags selects, in a fixed
// order that is not the order of the bits; each block is a buffer header and the buffer's raw or
// packed data (render/buffers/ZqVertexBufferFile.cpp, render/buffers/ZqIndexBufferFile.cpp). A triangle set is
// followed by one placeholder string, a second one when mbHasPixelShader_RemoveMe is set, and its
// octree when mbHasOctree is set.
//
// Reading checks what it is about to rely on before it relies on it (vertex sizes and counts
// before data, index ranges before predictions) and the whole mesh at the end; any fault, or a
// damaged stream, fails the load with a console line and frees the buffers.

#include "core/CoreValueTypesMeta.h"
#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/Octree_Triangles.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqMeshStreamHost.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/TempArray.h"
#include "render_resources/ZqVertexDecompress.h"
#include "resources/cache/ObjCacheMgr.h"

#include <cstring>

// The mesh as its streams see it while it is read.
class D3DMesh::StreamHost : public ZqMeshStreamHost {
public:
    // Keeps a reference to the mesh, so a host must not outlive it; SerializeBody makes one on its
    // stack for each body it reads or writes, and the buffer Serialize calls reach the mesh only
    // through it.
    explicit StreamHost(D3DMesh& mesh) : mMesh(mesh) {}
    int GetAnimatedVertexCount() const override { return mMesh.mAnimatedVertexCount; }
    // Copies only a stream of 12-byte vertices (three floats) that holds at least
    // mAnimatedVertexCount of them, since the mesh setter reads that many; for example, with 100
    // animated vertices a stream of 80 is ignored and the initial animated positions stay as they
    // were.
    void SetInitialAnimatedPositions(const void* vertices, int numVerts, int vertSize) override
    {
        if (numVerts >= mMesh.mAnimatedVertexCount && vertSize == 12)
            mMesh.SetInitialAnimatedPositions(vertices);
    }
    // Same rule as the positions: 12-byte vertices and at least mAnimatedVertexCount of them,
    // otherwise nothing is copied.
    void SetInitialAnimatedNormals(const void* vertices, int numVerts, int vertSize) override
    {
        if (numVerts >= mMesh.mAnimatedVertexCount && vertSize == 12)
            mMesh.SetInitialAnimatedNormals(vertices);
    }
    // Decoded scratch comes from the mesh's allocator, so it stays valid only until
    // MetaOperation_Serialize resets the temp buffer marker and empties the serialize heap.
    void* AllocateSerializeBuffer(int bytes) override { return D3DMesh::AllocateSerializeBuffer(bytes); }
    // Packed positions are coded as the first key of a position track.
    bool VertexDecompressPosition(void* vertices, int numVerts, int vertSize, BitBuffer& bits) override
    {
        // A position needs three floats, so a vertex smaller than 12 bytes fails before the
        // decompressor is called.
        return vertSize >= 12 && ::VertexDecompressPosition(bits, vertices, numVerts, vertSize);
    }

private:
    D3DMesh& mMesh;
};

namespace {

// Which buffer Serialize variant a block uses; eNormal and eTangent share the packed-direction
// path with predictions.
enum DataRoutine { eRaw, ePosition, eNormal, eWeight, eUV, eTangent };

// One row of kBlocks. The table order is the file order after the indices: positions come before
// normals and tangents, and normals and UV set 0 before tangents, so a packed block can predict
// from streams already read.
struct StreamBlock {
    uint32_t mBit;
    int mSlot;  // D3DMesh buffer slot (1..11)
    // A gated block is skipped whatever its bit says, on read and on write alike.
    int mGate;  // 0 none, 1 mbVertexAlphaSupport, 2 mbMeshHasSmoothNormalsSupport
    DataRoutine mRoutine;
    int mType;  // buffer type set when read
    int mVertSize;
    // Blocks with -1 (UV sets 2 and 3) get no vertex component declared after a load.
    int mKind;  // vertex component declared when read, -1 none
    int mCount;
    int mComponentType;
    const char* mName;
};

// Slots: 1 positions, 2 normals, 3 weights, 4 bone indices, 5..8 UV sets, 9 tangents, 10 alpha,
// 11 smooth normals.
const StreamBlock kBlocks[] = {
    {D3DMesh::kStreamPositions, 1, 0, ePosition, 1, 12, eVertexStreamPosition, 3, eVertexComponentFloat, "positions"},
    {D3DMesh::kStreamNormals, 2, 0, eNormal, 2, 12, eVertexStreamNormal, 3, eVertexComponentFloat, "normals"},
    {D3DMesh::kStreamWeights, 3, 0, eWeight, 4, 12, eVertexStreamWeights, 3, eVertexComponentFloat, "bone weights"},
    {D3DMesh::kStreamBoneIndices, 4, 0, eRaw, 5, 4, eVertexStreamBoneIndices, 4, eVertexComponentUByte, "bone indices"},
    {D3DMesh::kStreamUV0, 5, 0, eUV, 3, 8, eVertexStreamUV0, 2, eVertexComponentFloat, "UV set 0"},
    {D3DMesh::kStreamUV1, 6, 0, eUV, 3, 8, eVertexStreamUV1, 2, eVertexComponentFloat, "UV set 1"},
    {D3DMesh::kStreamUV2, 7, 0, eUV, 3, 8, -1, 0, 0, "UV set 2"},
    {D3DMesh::kStreamUV3, 8, 0, eUV, 3, 8, -1, 0, 0, "UV set 3"},
    {D3DMesh::kStreamTangents, 9, 0, eTangent, 2, 12, eVertexStreamTangent, 3, eVertexComponentFloat, "tangents"},
    {D3DMesh::kStreamAlpha, 10, 1, eRaw, 6, 4, eVertexStreamAlpha, 1, eVertexComponentFloat, "per-vertex alpha"},
    {D3DMesh::kStreamSmoothNormals, 11, 2, eRaw, 2, 12, eVertexStreamExtra, 3, eVertexComponentFloat, "smooth normals"},
};

// Runs the generic described-member serialize on a buffer header. It fails when the operation
// fails or when the stream has gone bad during it.
bool SerializeHeader(MetaStream& stream, void* buffer, const MetaClassDescription* cls)
{
    return PerformMetaOperation(buffer, const_cast<MetaClassDescription*>(cls), nullptr, eMetaOpSerialize,
                                Meta::MetaOperation_Serialize, &stream) != eMetaOp_Fail &&
           !stream.IsBad();
}

// The index buffer's values, 16 or 32 bits each, through a read lock.
class IndexReader {
public:
    explicit IndexReader(ZqIndexBuffer* buffer) : mpBuffer(buffer)
    {
        // Locks only a buffer that exists and has indices, so Ok() is false and Count() is 0 for
        // an empty or missing buffer.
        mbLocked = buffer && buffer->mNumIndicies > 0 && buffer->Lock(true);
    }
    ~IndexReader()
    {
        if (mbLocked)
            mpBuffer->Unlock();
    }
    bool Ok() const { return mbLocked; }
    int Count() const { return mbLocked ? mpBuffer->mNumIndicies : 0; }
    // Checks neither the lock nor the range; callers test Ok() first and keep i below Count(), as
    // CheckIndices does.
    uint32_t operator[](int i) const
    {
        if (mpBuffer->GetIndexSize() == 2)
            return static_cast<const uint16_t*>(mpBuffer->GetData())[i];
        return static_cast<const uint32_t*>(mpBuffer->GetData())[i];
    }
    // Null for 32-bit indices or an unlocked buffer; SerializeBody uses this to refuse packed
    // directions over 32-bit indices.
    const uint16_t* Data16() const
    {
        return mbLocked && mpBuffer->GetIndexSize() == 2 ? static_cast<const uint16_t*>(mpBuffer->GetData()) : nullptr;
    }

private:
    ZqIndexBuffer* mpBuffer;
    bool mbLocked;
};

class VertexReader {
public:
    explicit VertexReader(ZqVertexBuffer* buffer) : mpBuffer(buffer)
    {
        // Same pattern as IndexReader: no lock for a missing or empty buffer, and Data() is then
        // null.
        mbLocked = buffer && buffer->mNumVerts > 0 && buffer->Lock(true);
    }
    ~VertexReader()
    {
        if (mbLocked)
            mpBuffer->Unlock();
    }
    const float* Data() const { return mbLocked ? static_cast<const float*>(mpBuffer->GetData()) : nullptr; }

private:
    ZqVertexBuffer* mpBuffer;
    bool mbLocked;
};

// Returns false so a caller can write "return Fail(...)". The console line reads, for a mesh named
// box: "box": mesh not loaded: followed by the reason.
bool Fail(const D3DMesh& mesh, const char* what)
{
    ConsoleBase::Log(0) << "\"" << mesh.mName << "\": mesh not loaded: " << what << "\n";
    return false;
}

}  // namespace

// The upper limit keeps the rounding from overflowing int. Sizes round up to a multiple of 4 (10
// becomes 12), and the temp buffer is tried before the serialize heap.
void* D3DMesh::AllocateSerializeBuffer(int bytes)
{
    if (bytes < 0 || bytes > 0x7FFFFFF0)
        return nullptr;
    const int rounded = (bytes + 3) & ~3;
    if (void* block = GameEngine::AllocTempBuffer(rounded))
        return block;
    return smSerializeHeap.Alloc(rounded, 4);
}

MetaOpResult D3DMesh::TriangleSet::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                           const MetaMemberDescription* pContextDescription,
                                                           void* pUserData)
{
    // The stream arrives through pUserData, as PerformMetaOperation passes it.
    TriangleSet* set = static_cast<TriangleSet*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!set || !stream)
        return eMetaOp_Fail;
    // The described members come first, so mbHasPixelShader_RemoveMe and mbHasOctree are already
    // known when the trailing data is handled.
    if (Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) == eMetaOp_Fail)
        return eMetaOp_Fail;
    // Written as an empty string; on read the string is taken from the stream and its contents are
    // discarded.
    String placeholder;
    stream->serialize_String(placeholder);
    if (set->mbHasPixelShader_RemoveMe) {
        // Empties the string before the optional second read or write.
        placeholder.clear();
        stream->serialize_String(placeholder);
    }
    if (stream->IsRead()) {
        // Any octree from before is dropped first, so a set whose file has no octree does not keep
        // an old one.
        set->SetOctree(nullptr);
        // A new octree is made only when the flag asks for one and the stream is still good.
        if (set->mbHasOctree && !stream->IsBad()) {
            set->SetOctree(new Octree_Triangles());
            if (!set->mpOctree)
                return eMetaOp_Fail;
        }
    }
    if (set->mbHasOctree) {
        // On write the flag promises an octree in the file; without one the set fails instead of
        // writing a file that a reader would misparse.
        if (!set->mpOctree)
            return eMetaOp_Fail;  // nothing to write: the flag promises an octree
        if (PerformMetaOperation(set->mpOctree, MetaClassDescription_Typed<Octree_Triangles>::GetMetaClassDescription(),
                                 nullptr, eMetaOpSerialize, &Octree_Triangles::MetaOperation_Serialize,
                                 stream) == eMetaOp_Fail)
            return eMetaOp_Fail;
    }
    // The result also fails when the stream went bad during the placeholder strings.
    return stream->IsBad() ? eMetaOp_Fail : eMetaOp_Succeed;
}

// Serializes the index block first, then each kBlocks row in table order. On read it checks the
// streams against each other as it goes; on write a block is written for each held buffer.
bool D3DMesh::SerializeBody(MetaStream& stream)
{
    const bool reading = stream.IsRead();
    const uint32_t mask = uint32_t(mFlags.mFlags) & kStreamMask;
    StreamHost host(*this);

    if (reading) {
        // What the blocks below need of each other.
        if ((mask & (kStreamNormals | kStreamTangents | kStreamSmoothNormals)) && !(mask & kStreamPositions))
            return Fail(*this, "normals or tangents without positions");
        // Rejected before the position block compares the count with its vertex count.
        if (mAnimatedVertexCount < 0)
            return Fail(*this, "a negative animated vertex count");
    }

    // 1: indices.
    if ((mask & kStreamIndices) || mpIndexBuffer) {
        if (!mpIndexBuffer) {
            mpIndexBuffer = new ZqIndexBuffer();
            // Gives the new buffer an owner count, so FreeResources and copies of the mesh can
            // later let go of it.
            AdoptSlot(0);
        }
        if (!reading)
            mpIndexBuffer->mFlags.Clear(1);  // held decoded: written raw
        if (!SerializeHeader(stream, mpIndexBuffer,
                             MetaClassDescription_Typed<ZqIndexBuffer>::GetMetaClassDescription()))
            return reading ? Fail(*this, "a damaged index header") : false;
        // The decoded output is not used here.
        void* decoded = nullptr;
        if (!mpIndexBuffer->Serialize(stream, &decoded, &host))
            return reading ? Fail(*this, "damaged indices") : false;
    }

    // Stays -1 until the first vertex stream is read; each later stream must have the same count,
    // so positions of 500 with normals of 480 fail.
    int vertexCount = -1;
    for (const StreamBlock& block : kBlocks) {
        ZqVertexBuffer*& buffer = *VertexSlot(block.mSlot);
        const bool gate = block.mGate == 0 || (block.mGate == 1 ? mbVertexAlphaSupport : mbMeshHasSmoothNormalsSupport);
        if (!gate || (!(mask & block.mBit) && !buffer))
            continue;
        if (!buffer) {
            buffer = new ZqVertexBuffer();
            AdoptSlot(block.mSlot);
        }
        if (!reading)
            buffer->mFlags.Clear(1);  // held decoded: written raw
        if (!SerializeHeader(stream, buffer, MetaClassDescription_Typed<ZqVertexBuffer>::GetMetaClassDescription()))
            return reading ? Fail(*this, "a damaged vertex header") : false;
        if (reading) {
            // The buffer type comes from the table, not from the file.
            buffer->mType = block.mType;
            // The header's vertex size must match the row, for example 8 bytes for a UV set and 4
            // for bone indices.
            if (buffer->mVertSize != block.mVertSize || buffer->mNumVerts < 0)
                return Fail(*this, "a vertex stream of the wrong vertex size");
            if (vertexCount < 0)
                vertexCount = buffer->mNumVerts;
            else if (buffer->mNumVerts != vertexCount)
                return Fail(*this, "vertex streams of different lengths");
            // SetInitialAnimatedPositions copies mAnimatedVertexCount vertices from this stream,
            // so the count must fit inside it.
            if (block.mRoutine == ePosition && mAnimatedVertexCount > buffer->mNumVerts)
                return Fail(*this, "more animated vertices than vertices");
        }
        bool ok = true;
        switch (block.mRoutine) {
        case eRaw:
            ok = buffer->Serialize(stream);
            break;
        case ePosition:
            ok = buffer->SerializePosition(stream, &host, nullptr);
            break;
        case eWeight:
            ok = buffer->SerializeWeight(stream, &host);
            break;
        case eUV:
            ok = buffer->SerializeUV(stream, &host, false, nullptr);
            break;
        case eNormal:
        case eTangent: {
            // Only a read of a buffer flagged as stored compressed decodes against predictions; a
            // write gets an empty TempArray and, with flag 1 cleared above, writes raw.
            const bool packed = reading && buffer->StoreCompressed();
            TempArray<Vector2> predictions(reading ? GetVertCount() : 0);
            if (packed) {
                if (!predictions.Data() && GetVertCount() > 0)
                    return Fail(*this, "no memory for predictions");
                if (!mpIndexBuffer)
                    return Fail(*this, "packed normals or tangents without indices");
                if (block.mRoutine == eTangent && (!mpNormalBuffer || !mpUVBuffer0))
                    return Fail(*this, "packed tangents without normals or UV set 0");
                // Indices are checked before predicting, so the predictors never index past the
                // positions.
                if (!CheckIndices())
                    return false;
                IndexReader indices(mpIndexBuffer);
                VertexReader positions(mpPositionBuffer);
                // The predictors take 16-bit indices only; Data16 is null for a 32-bit buffer with
                // indices, and this fails the load.
                if (GetVertCount() > 0 && (!indices.Data16() && indices.Count() > 0))
                    return Fail(*this, "packed directions need 16-bit indices");
                if (block.mRoutine == eNormal) {
                    PredictNormals(positions.Data(), 12, GetVertCount(), indices.Data16(), predictions.Data());
                } else {
                    // By table order the normals are already read and decoded here, so the tangent
                    // prediction sees final normals.
                    VertexReader normals(mpNormalBuffer);
                    VertexReader uvs(mpUVBuffer0);
                    PredictTangents(positions.Data(), 12, normals.Data(), 12, uvs.Data(), 8, GetVertCount(),
                                    indices.Data16(), predictions.Data());
                }
            }
            // Collected only when normals are read, and dropped when this case ends.
            DCArray<Vector3> handed;
            ok = buffer->SerializeNormal(stream, &host, predictions.Data(),
                                         reading && block.mRoutine == eNormal ? &handed : nullptr);
            break;
        }
        }
        if (!ok)
            return reading ? Fail(*this, "a damaged vertex stream") : false;
    }
    // A stream that went bad during the last block still fails the body.
    return !stream.IsBad();
}

// Sizes are widened to 64 bits so start + 3 x primitives cannot overflow; a set starting at 30
// with 10 primitives ends at 60 and needs at least 60 indices. With no vertices any index fails.
bool D3DMesh::CheckIndices() const
{
    const int vertices = GetVertCount();
    const int count = mpIndexBuffer ? mpIndexBuffer->mNumIndicies : 0;
    for (int s = 0; s < mTriangleSets.mSize; ++s) {
        const TriangleSet& set = mTriangleSets[s];
        const int64_t end = int64_t(set.mStartIndex) + 3 * int64_t(set.mNumPrimitives);
        if (set.mStartIndex < 0 || set.mNumPrimitives < 0 || end > count)
            return Fail(*this, "a triangle set outside the index buffer");
    }
    if (count > 0) {
        IndexReader indices(mpIndexBuffer);
        if (!indices.Ok())
            return Fail(*this, "an index buffer that cannot be read");
        for (int i = 0; i < count; ++i) {
            if (indices[i] >= uint32_t(vertices))
                return Fail(*this, "an index past the last vertex");
        }
    }
    return true;
}

bool D3DMesh::CheckInvariants() const
{
    if (!CheckIndices())
        return false;
    for (int s = 0; s < mTriangleSets.mSize; ++s) {
        const TriangleSet& set = mTriangleSets[s];
        // -1 means the set uses no bone palette; any other value must name a palette and an entry
        // inside it.
        if (set.mBonePaletteIndex != -1) {
            if (set.mBonePaletteIndex < 0 || set.mBonePaletteIndex >= mBonePalettes.mSize)
                return Fail(*this, "a triangle set names a missing bone palette");
            if (set.mBoneMatrixIndex < 0 || set.mBoneMatrixIndex >= mBonePalettes[set.mBonePaletteIndex].mSize)
                return Fail(*this, "a triangle set names a missing palette entry");
        }
        // -1 means no texture; the index must otherwise fall within the name list.
        if (set.mDiffuseTextureIndex < -1 || set.mDiffuseTextureIndex >= mDiffuseTextureNames.mSize)
            return Fail(*this, "a triangle set names a missing diffuse texture");
        if (set.mLightMapTextureIndex < -1 || set.mLightMapTextureIndex >= mLightmapTextureNames.mSize)
            return Fail(*this, "a triangle set names a missing light map");
    }
    // Checked again against the final vertex count, which the body compared only with the position
    // stream.
    if (mAnimatedVertexCount < 0 || mAnimatedVertexCount > GetVertCount())
        return Fail(*this, "more animated vertices than vertices");
    for (int a = 0; a < mVertexAnimations.mSize; ++a) {
        const VertexAnimation& anim = mVertexAnimations[a];
        // Widened to 64 bits so start + count cannot overflow before the comparison.
        if (anim.mStartIndex < 0 || anim.mNumVertices < 0 ||
            int64_t(anim.mStartIndex) + anim.mNumVertices > mAnimatedVertexCount)
            return Fail(*this, "a vertex animation outside the animated vertices");
    }
    return true;
}

// On read the old buffers are freed; on write the version and the stream bits are set from what
// the mesh holds. Then come the members, the body, release of the scratch, the checks and
// component declarations (read only), and shader set-up for each triangle set.
MetaOpResult D3DMesh::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                              const MetaMemberDescription* pContextDescription, void* pUserData)
{
    D3DMesh* mesh = static_cast<D3DMesh*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!mesh || !stream)
        return eMetaOp_Fail;
    const bool reading = stream->IsRead();
    if (reading) {
        mesh->FreeResources();
    } else {
        mesh->mVersion = kWrittenVersion;
        // kBits follows the VertexSlot order, slot 0 the indices and 1 to 11 the table's slots, so
        // each bit matches the buffer it stands for.
        for (int slot = 0; slot < kBufferSlots; ++slot) {
            static const uint32_t kBits[kBufferSlots] = {kStreamIndices,  kStreamPositions,   kStreamNormals,
                                                         kStreamWeights,  kStreamBoneIndices, kStreamUV0,
                                                         kStreamUV1,      kStreamUV2,         kStreamUV3,
                                                         kStreamTangents, kStreamAlpha,       kStreamSmoothNormals};
            const bool held = slot == 0 ? mesh->mpIndexBuffer != nullptr : *mesh->VertexSlot(slot) != nullptr;
            if (held)
                mesh->mFlags.Set(kBits[slot]);
            else
                mesh->mFlags.Clear(kBits[slot]);
        }
    }

    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData) != eMetaOp_Fail &&
              !stream->IsBad();
    if (!ok && reading)
        Fail(*mesh, "damaged members");
    // A mesh with bone weights is marked deformable whatever the stored flag said.
    if (ok && mesh->mFlags.Test(kStreamWeights))
        mesh->mbDeformable = true;

    // Taken before the body so every scratch block it asks for, in the temp buffer or the
    // serialize heap, is released afterwards on success and on failure alike.
    const int marker = GameEngine::GetTempBufferMarker();
    if (ok)
        ok = mesh->SerializeBody(*stream);
    GameEngine::SetTempBufferMarker(marker);
    smSerializeHeap.ReleaseAll();

    if (reading) {
        if (ok && stream->IsBad())
            ok = Fail(*mesh, "a damaged stream");
        if (ok)
            ok = mesh->CheckInvariants();
        if (!ok) {
            // The loader judges a load by its stream.
            if (!stream->IsBad())
                stream->MarkBad("a mesh that breaks its rules");
            // Buffers and octrees read so far are let go of, so a failed mesh holds none of them.
            mesh->FreeResources();
            for (int s = 0; s < mesh->mTriangleSets.mSize; ++s)
                mesh->mTriangleSets[s].SetOctree(nullptr);
            return eMetaOp_Fail;
        }
        // Components are declared only after a load passes every check; rows with kind -1 are
        // skipped.
        for (const StreamBlock& block : kBlocks) {
            ZqVertexBuffer* buffer = *mesh->VertexSlot(block.mSlot);
            if (buffer && block.mKind >= 0)
                buffer->AddVertexComponent(block.mKind, 0, uint32_t(block.mCount), block.mComponentType);
        }
        ObjCacheMgr::ShowProgress();
    }
    // A forced low-quality device setting takes precedence over the device's current one.
    mesh->mbLowQualityRender = RenderDevice::mbForceLowQualityRender ? true : RenderDevice::mbLowQualityRender;
    // Runs after reads and writes alike, including a write that failed; a failed read has returned
    // above.
    for (int s = 0; s < mesh->mTriangleSets.mSize; ++s)
        mesh->SetupShaders(mesh->mTriangleSets[s]);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}
