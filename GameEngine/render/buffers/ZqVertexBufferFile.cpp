// Vertex streams in mesh files: the raw form, the packed positions (decoded by the mesh's
// vertex-animation decoder) and the packed normals, blend weights and texture coordinates
// (ZqPackedStreams.h).
//
// A packed block starts with its header (none for positions): uint8 R, Bu, Bv, Bn; float
// minimum, maximum, first u, first v; then a uint32 byte count and that many bytes of bits.
// Damage (sizes beyond the stream's bytes, records too small for their values, bits that do not
// decode) marks the stream damaged with a console line and fails the read.

#include "core/CoreValueTypesMeta.h"
#include "core/containers/DCArray.h"
#include "core/io/BitBuffer.h"
#include "core/math/Vector.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/ZqMeshStreamHost.h"
#include "render/buffers/ZqPackedStreams.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/textures/ZqScratch.h"

#include <climits>
#include <cstring>

namespace {

// The largest record a packed stream is decoded into: no vertex layout (a position with five
// blend weights, normal, point size, two colours and eight sets of four texture coordinates)
// comes near it, and a damaged size must not make storage the block could never fill.
constexpr int kMaxPackedVertexSize = 256;

// Bytes of the stream's vertices, or -1 when the counts are negative or the product passes an int.
int64_t StreamBytes(int32_t numVerts, int32_t vertSize)
{
    if (numVerts < 0 || vertSize < 0)
        return -1;
    const int64_t bytes = int64_t(numVerts) * int64_t(vertSize);
    return bytes > INT_MAX ? -1 : bytes;
}

template <class V>
V MakeValue(const float* values);
template <>
Vector2 MakeValue<Vector2>(const float* values)
{
    return Vector2(values[0], values[1]);
}
template <>
Vector3 MakeValue<Vector3>(const float* values)
{
    return Vector3(values[0], values[1], values[2]);
}

}  // namespace

bool ZqVertexBuffer::Serialize(MetaStream& stream)
{
    if (mNumVerts == 0 || mVertSize == 0)
        return true;
    const int64_t bytes = StreamBytes(mNumVerts, mVertSize);
    if (bytes < 0) {
        stream.MarkBad("a vertex stream of impossible size");
        return false;
    }
    if (stream.IsRead()) {
        if (bytes > stream.GetBytesLeft()) {
            stream.MarkBad("vertices run past the end of their data");
            return false;
        }
        CreateStream(mNumVerts, mVertSize, mType, eVBUsageStatic);
    }
    if (!Lock(stream.IsWrite())) {
        if (stream.IsRead())
            stream.MarkBad("a vertex stream that cannot be filled");
        return false;
    }
    char* data = static_cast<char*>(GetData());
    const int done = stream.IsRead() ? stream.ReadData(data, int(bytes)) : stream.WriteData(data, int(bytes));
    Unlock();
    return done == bytes;
}

template <class V>
bool ZqVertexBuffer::AppendValues(DCArray<V>* out, int count)
{
    if (!out || mNumVerts <= 0 || mVertSize < int(sizeof(float)) * count)
        return true;
    if (!Lock(true))
        return false;
    const uint8_t* data = static_cast<const uint8_t*>(GetData());
    for (int i = 0; i < mNumVerts; ++i) {
        float values[3] = {};
        std::memcpy(values, data + size_t(i) * size_t(mVertSize), sizeof(float) * size_t(count));
        out->Push_Back(MakeValue<V>(values));
    }
    Unlock();
    return true;
}

bool ZqVertexBuffer::ReadPacked(MetaStream& stream, StreamKind kind, ZqMeshStreamHost* mesh, const Vector2* predictions,
                                bool handToMesh)
{
    ZqPackedHeader header;
    if (kind != eStreamPositions) {
        stream.serialize_uint8(header.mRangeBits);
        stream.serialize_uint8(header.mBitsU);
        stream.serialize_uint8(header.mBitsV);
        stream.serialize_uint8(header.mBitsRun);
        stream.serialize_float(header.mMin);
        stream.serialize_float(header.mMax);
        stream.serialize_float(header.mStartU);
        stream.serialize_float(header.mStartV);
    }
    uint32_t blockBytes = 0;
    stream.serialize_uint32(blockBytes);
    if (stream.IsBad())
        return false;
    if (blockBytes > uint32_t(stream.GetBytesLeft())) {
        stream.MarkBad("a packed vertex block runs past the end of its data");
        return false;
    }
    ZqScratch block(blockBytes);
    uint8_t* bits = block.Bytes();
    if ((!bits && blockBytes > 0) || stream.ReadData(reinterpret_cast<char*>(bits), int(blockBytes)) != int(blockBytes))
        return false;

    const int64_t bytes = StreamBytes(mNumVerts, mVertSize);
    const ZqPacked::Kind packedKind = kind == eStreamNormals   ? ZqPacked::eNormals
                                      : kind == eStreamWeights ? ZqPacked::eWeights
                                                               : ZqPacked::eUVs;
    const int valueBytes = kind == eStreamPositions ? 12 : ZqPacked::ValueBytes(packedKind);
    if (bytes < 0 || (mNumVerts > 0 && (mVertSize < valueBytes || mVertSize > kMaxPackedVertexSize))) {
        stream.MarkBad("packed vertices that do not fit their records");
        return false;
    }
    const char* error = nullptr;
    if (kind == eStreamPositions) {
        // Every position takes at least its repeat flag.
        if (mNumVerts > 1 && uint64_t(mNumVerts - 1) > uint64_t(blockBytes) * 8) {
            stream.MarkBad("packed positions that end before the last vertex");
            return false;
        }
    } else if (!ZqPacked::Plausible(packedKind, header, bits, blockBytes, mNumVerts, &error)) {
        stream.MarkBad(error);
        return false;
    }
    CreateStream(mNumVerts, mVertSize, mType, eVBUsageStatic);
    if (mNumVerts == 0)
        return true;

    // Decoded into scratch memory first when the mesh keeps a copy, else straight into the buffer.
    ZqScratch scratch(handToMesh ? bytes : 0);
    uint8_t* dest = nullptr;
    if (handToMesh) {
        dest = scratch.Bytes();
        if (dest)
            std::memset(dest, 0, size_t(bytes));
    } else if (Lock(false)) {
        dest = static_cast<uint8_t*>(GetData());
    }
    if (!dest) {
        stream.MarkBad("a vertex stream that cannot be filled");
        return false;
    }
    bool ok;
    if (kind == eStreamPositions) {
        BitBuffer bitBuffer;
        bitBuffer.SetBuffer(bits, blockBytes);
        ok = mesh && mesh->VertexDecompressPosition(dest, mNumVerts, mVertSize, bitBuffer);
        error = mesh ? "packed positions that do not decode" : "packed positions without a decoder";
    } else {
        ok = ZqPacked::DecodeVertices(packedKind, header, bits, blockBytes, mNumVerts, dest, mVertSize, predictions,
                                      &error);
    }
    if (handToMesh && ok) {
        if (kind == eStreamPositions)
            mesh->SetInitialAnimatedPositions(dest, mNumVerts, mVertSize);
        else
            mesh->SetInitialAnimatedNormals(dest, mNumVerts, mVertSize);
        ok = Lock(false);
        if (ok)
            std::memcpy(GetData(), dest, size_t(bytes));
        else
            error = "a vertex stream that cannot be filled";
    }
    if (IsLocked())
        Unlock();
    if (!ok)
        stream.MarkBad(error);
    return ok;
}

bool ZqVertexBuffer::ReadThroughMesh(MetaStream& stream, StreamKind kind, ZqMeshStreamHost* mesh,
                                     const Vector2* predictions)
{
    if (StoreCompressed())
        return ReadPacked(stream, kind, mesh, predictions, true);
    const int64_t bytes = StreamBytes(mNumVerts, mVertSize);
    if (bytes < 0 || bytes > stream.GetBytesLeft()) {
        stream.MarkBad("vertices run past the end of their data");
        return false;
    }
    CreateStream(mNumVerts, mVertSize, mType, eVBUsageStatic);
    if (bytes == 0)
        return true;
    ZqScratch scratch(bytes);
    char* data = scratch.Get();
    if (!data || stream.ReadData(data, int(bytes)) != int(bytes))
        return false;
    if (kind == eStreamPositions)
        mesh->SetInitialAnimatedPositions(data, mNumVerts, mVertSize);
    else
        mesh->SetInitialAnimatedNormals(data, mNumVerts, mVertSize);
    if (!Lock(false)) {
        stream.MarkBad("a vertex stream that cannot be filled");
        return false;
    }
    std::memcpy(GetData(), data, size_t(bytes));
    Unlock();
    return true;
}

bool ZqVertexBuffer::SerializePosition(MetaStream& stream, ZqMeshStreamHost* mesh, DCArray<Vector3>* written)
{
    if (stream.IsWrite()) {
        if (StoreCompressed())
            return false;
        return AppendValues(written, 3) && Serialize(stream);
    }
    if (mesh && mesh->GetAnimatedVertexCount() > 0)
        return ReadThroughMesh(stream, eStreamPositions, mesh, nullptr);
    return StoreCompressed() ? ReadPacked(stream, eStreamPositions, mesh, nullptr, false) : Serialize(stream);
}

bool ZqVertexBuffer::SerializeNormal(MetaStream& stream, ZqMeshStreamHost* mesh, const Vector2* predictions,
                                     DCArray<Vector3>* written)
{
    if (stream.IsWrite()) {
        if (StoreCompressed())
            return false;
        return AppendValues(written, 3) && Serialize(stream);
    }
    // Only normals (the caller gives an array for them, never for tangents) go to the mesh.
    if (mesh && written && mesh->GetAnimatedVertexCount() > 0)
        return ReadThroughMesh(stream, eStreamNormals, mesh, predictions);
    return StoreCompressed() ? ReadPacked(stream, eStreamNormals, mesh, predictions, false) : Serialize(stream);
}

bool ZqVertexBuffer::SerializeWeight(MetaStream& stream, ZqMeshStreamHost* mesh)
{
    if (stream.IsWrite())
        return !StoreCompressed() && Serialize(stream);
    return StoreCompressed() ? ReadPacked(stream, eStreamWeights, mesh, nullptr, false) : Serialize(stream);
}

bool ZqVertexBuffer::SerializeUV(MetaStream& stream, ZqMeshStreamHost* mesh, bool, DCArray<Vector2>* written)
{
    if (stream.IsWrite()) {
        if (StoreCompressed())
            return false;
        return AppendValues(written, 2) && Serialize(stream);
    }
    return StoreCompressed() ? ReadPacked(stream, eStreamUVs, mesh, nullptr, false) : Serialize(stream);
}

void ZqVertexBuffer::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[4];
    ZQ_META_MEMBER(pDesc, sMembers[0], ZqVertexBuffer, mNumVerts, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], ZqVertexBuffer, mVertSize, 0);
    ZQ_META_MEMBER(pDesc, sMembers[2], ZqVertexBuffer, mType, 0);
    ZQ_META_MEMBER(pDesc, sMembers[3], ZqVertexBuffer, mFlags, 0);
}
