/*
 * Works out byte offsets and sizes in Direct3D flexible vertex format layouts, and reads and
 * writes texture coordinates through them. HeadBytes adds up the position, normal, point size and
 * colour fields. The texture coordinate sets come after those fields, each sized by two format
 * bits, and TexCoordOffset adds the sizes of the sets before the one asked for. SetTexture and
 * GetUV both go through TexCoordOffset, so a set the format lacks, or a null data pointer, is
 * skipped.
 */
#include "render/buffers/D3DVertex.h"

#include <cstring>

namespace {

// Bytes before the texture coordinates.
int HeadBytes(uint32_t format)
{
    int bytes = 0;
    switch (format & D3DVertex::kPositionMask) {
    case D3DVertex::kXYZ:
        bytes = 12;
        break;
    case D3DVertex::kXYZRHW:
    case D3DVertex::kXYZW:
        bytes = 16;
        break;
    case D3DVertex::kXYZB1:
    case D3DVertex::kXYZB2:
    case D3DVertex::kXYZB3:
    case D3DVertex::kXYZB4:
    case D3DVertex::kXYZB5:
        // Example: kXYZB3 is 0x00A, (10 - 4) / 2 = 3 weights, so 12 + 12 = 24 bytes; kXYZB1 gives
        // 16 and kXYZB5 gives 32.
        bytes = 12 + 4 * int(((format & D3DVertex::kPositionMask) - 4) / 2);  // 1 to 5 blend weights
        break;
    default:
        break;
    }
    if (format & D3DVertex::kNormal)
        bytes += 12;
    if (format & D3DVertex::kPointSize)
        bytes += 4;
    if (format & D3DVertex::kDiffuse)
        bytes += 4;
    if (format & D3DVertex::kSpecular)
        bytes += 4;
    return bytes;
}

int TexCoordBytes(uint32_t format, int set)
{
    // Each two-bit size code indexes this table. For example, code 1 in bits 18 and 19 makes set 1
    // three floats, which is 12 bytes.
    static const int kFloats[4] = {2, 3, 4, 1};
    return 4 * kFloats[(format >> (16 + 2 * set)) & 3];
}

int TexCoordCount(uint32_t format)
{
    const int count = int((format & D3DVertex::kTexCountMask) >> D3DVertex::kTexCountShift);
    // The four-bit count field can hold up to 15, but at most eight sets are counted.
    return count < 8 ? count : 8;
}

}  // namespace

int D3DVertex::TexCoordOffset(uint32_t format, int set)
{
    if (set < 0 || set >= TexCoordCount(format))
        return -1;
    int offset = HeadBytes(format);
    for (int i = 0; i < set; ++i)
        offset += TexCoordBytes(format, i);
    return offset;
}

int D3DVertex::VertexSize(uint32_t format)
{
    int bytes = HeadBytes(format);
    for (int i = 0; i < TexCoordCount(format); ++i)
        bytes += TexCoordBytes(format, i);
    return bytes;
}

void D3DVertex::SetTexture(int set, const Vector2& uv)
{
    const int offset = TexCoordOffset(mFormat, set);
    if (offset < 0 || !mpData)
        return;
    // A one-float set takes only the first coordinate.
    const float values[2] = {uv.x, uv.y};
    std::memcpy(mpData + offset, values, size_t(TexCoordBytes(mFormat, set) >= 8 ? 8 : 4));
}

Vector2 D3DVertex::GetUV(int set) const
{
    const int offset = TexCoordOffset(mFormat, set);
    if (offset < 0 || !mpData)
        return Vector2(0.0f, 0.0f);
    float values[2] = {0.0f, 0.0f};
    std::memcpy(values, mpData + offset, size_t(TexCoordBytes(mFormat, set) >= 8 ? 8 : 4));
    return Vector2(values[0], values[1]);
}
