// The packed vertex and index decoders on plain memory (the buffers they fill in the engine are
// OpenGL's). Input: one byte choosing the block (0 normals, 1 weights, 2 texture coordinates,
// 3 indices), a 16-bit little-endian element count, then the block as a mesh stream holds it
// after the buffer's members: for vertices the header (four widths, four floats), for indices
// the first index; then a uint32 byte count and the bits.
#include "FuzzSupport.h"

#include "core/math/Vector.h"
#include "render/buffers/ZqPackedStreams.h"

#include <algorithm>
#include <cstring>
#include <vector>

ZQ_FUZZ_TARGET(PackedStreams, const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int kind = data[0] & 3;
    const int count = data[1] | data[2] << 8;
    data += 3;
    size -= 3;
    const char* error = nullptr;
    if (kind == 3) {
        if (size < 6)
            return 0;
        uint16_t first;
        std::memcpy(&first, data, 2);
        const uint32_t bytes =
            uint32_t(std::min<size_t>(size - 6, data[2] | data[3] << 8 | data[4] << 16 | uint32_t(data[5]) << 24));
        std::vector<uint8_t> out(size_t(count) * 4 + 1);
        ZqPacked::DecodeIndices(first, data + 6, bytes, count, out.data(), (data[0] & 1) ? 4 : 2, &error);
        return 0;
    }
    if (size < 24)
        return 0;
    ZqPackedHeader header;
    header.mRangeBits = data[0];
    header.mBitsU = data[1];
    header.mBitsV = data[2];
    header.mBitsRun = data[3];
    std::memcpy(&header.mMin, data + 4, 4);
    std::memcpy(&header.mMax, data + 8, 4);
    std::memcpy(&header.mStartU, data + 12, 4);
    std::memcpy(&header.mStartV, data + 16, 4);
    const uint32_t bytes =
        uint32_t(std::min<size_t>(size - 24, data[20] | data[21] << 8 | data[22] << 16 | uint32_t(data[23]) << 24));
    const ZqPacked::Kind packed = ZqPacked::Kind(kind);
    if (!ZqPacked::Plausible(packed, header, data + 24, bytes, count, &error))
        return 0;
    const int stride = ZqPacked::ValueBytes(packed);
    std::vector<uint8_t> out(size_t(count) * size_t(stride) + 1);
    std::vector<Vector2> predictions(size_t(count) + 1, Vector2(0.25f, 0.5f));
    ZqPacked::DecodeVertices(packed, header, data + 24, bytes, count, out.data(), stride, predictions.data(), &error);
    return 0;
}
