// Index buffers in mesh files: count x size raw bytes, or packed as a uint16 first index, a
// uint32 byte count and that many bytes of delta runs (ZqPackedStreams.h). Indices are read into
// the mesh's scratch memory (handed back to it) and copied into the buffer. Damage marks the
// stream damaged with a console line and fails the read.

#include "core/CoreValueTypesMeta.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqMeshStreamHost.h"
#include "render/buffers/ZqPackedStreams.h"
#include "render/textures/ZqScratch.h"

#include <climits>
#include <cstring>

bool ZqIndexBuffer::Serialize(MetaStream& stream, void** decoded, ZqMeshStreamHost* mesh)
{
    if (decoded)
        *decoded = nullptr;
    const bool packed = mFlags.Test(1);
    if (stream.IsWrite()) {
        if (packed)
            return false;
        if (mNumIndicies <= 0)
            return true;
        const int64_t bytes = int64_t(mNumIndicies) * int64_t(mIndexSize);
        if (bytes > INT_MAX || !Lock(false))
            return false;
        const int done = stream.WriteData(static_cast<const char*>(GetData()), int(bytes));
        Unlock();
        return done == bytes;
    }

    // A buffer is never mapped while it is read, whatever the stored flag says.
    if (mbLocked && !mpData)
        mbLocked = false;
    const int indexSize = mFormat == kFormatIndex16 ? 2 : 4;
    const int64_t bytes = int64_t(mNumIndicies) * indexSize;
    if (mNumIndicies < 0 || bytes > INT_MAX) {
        stream.MarkBad("an index buffer of impossible size");
        return false;
    }
    if (!packed && bytes > stream.GetBytesLeft()) {
        stream.MarkBad("indices run past the end of their data");
        return false;
    }
    // A packed block is read first: it tells whether storage for the count is worth making.
    uint16_t first = 0;
    uint32_t blockBytes = 0;
    if (packed) {
        stream.serialize_uint16(first);
        stream.serialize_uint32(blockBytes);
        if (stream.IsBad())
            return false;
        if (blockBytes > uint32_t(stream.GetBytesLeft())) {
            stream.MarkBad("a packed index block runs past the end of its data");
            return false;
        }
    }
    ZqScratch block(blockBytes);
    char* bits = block.Get();
    if (packed && ((!bits && blockBytes > 0) || stream.ReadData(bits, int(blockBytes)) != int(blockBytes)))
        return false;
    // Each index after the first takes at least its sign bit.
    if (packed && mNumIndicies > 1 && uint64_t(mNumIndicies - 1) > uint64_t(blockBytes) * 8) {
        stream.MarkBad("packed bits that end before the last element");
        return false;
    }
    CreateIndexBuffer(mNumIndicies, mFormat, eIBUsageStatic);

    void* meshScratch = mesh && bytes > 0 ? mesh->AllocateSerializeBuffer(int(bytes)) : nullptr;
    ZqScratch ownScratch(meshScratch ? 0 : bytes);
    uint8_t* indices = static_cast<uint8_t*>(meshScratch ? meshScratch : ownScratch.Get());
    if (!indices && bytes > 0)
        return false;
    if (!packed) {
        if (stream.ReadData(reinterpret_cast<char*>(indices), int(bytes)) != int(bytes))
            return false;
    } else {
        const char* error = nullptr;
        if (!ZqPacked::DecodeIndices(first, reinterpret_cast<const uint8_t*>(bits), blockBytes, mNumIndicies, indices,
                                     indexSize, &error)) {
            stream.MarkBad(error);
            return false;
        }
    }
    if (bytes > 0) {
        if (!Lock(false)) {
            stream.MarkBad("an index buffer that cannot be filled");
            return false;
        }
        std::memcpy(mpData, indices, size_t(bytes));
        Unlock();
    }
    if (decoded && meshScratch)
        *decoded = meshScratch;
    return true;
}

void ZqIndexBuffer::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[4];
    ZQ_META_MEMBER(pDesc, sMembers[0], ZqIndexBuffer, mbLocked, 0);
    ZQ_META_MEMBER(pDesc, sMembers[1], ZqIndexBuffer, mFormat, 0);
    ZQ_META_MEMBER(pDesc, sMembers[2], ZqIndexBuffer, mNumIndicies, 0);
    ZQ_META_MEMBER(pDesc, sMembers[3], ZqIndexBuffer, mFlags, 0);
}
