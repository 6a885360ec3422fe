#pragma once
// D3DVertex: a view of one vertex laid out in a Direct3D flexible vertex format: the position
// (three floats, four with RHW or W, then up to five blend weights), the normal (three floats),
// the point size (one float), the diffuse and specular colours (four bytes each), then texture
// coordinate sets 0 to the format's count, each of the one to four floats its size bits give.
// Texture coordinates of sets the format does not have are neither read nor written.

#include "core/math/Vector.h"

#include <cstdint>

class D3DVertex {
public:
    // The published format bits the layout depends on.
    enum : uint32_t {
        kPositionMask = 0x400E,
        kXYZ = 0x002,
        kXYZRHW = 0x004,
        kXYZB1 = 0x006,
        kXYZB2 = 0x008,
        kXYZB3 = 0x00A,
        kXYZB4 = 0x00C,
        kXYZB5 = 0x00E,
        kXYZW = 0x4002,
        kNormal = 0x010,
        kPointSize = 0x020,
        kDiffuse = 0x040,
        kSpecular = 0x080,
        kTexCountMask = 0xF00,
        kTexCountShift = 8,
    };
    // Texture coordinate size codes (two bits per set from bit 16): 0 two floats, 1 three, 2
    // four, 3 one.
    static uint32_t TexCoordSize(int set, int code) { return uint32_t(code & 3) << (16 + 2 * set); }

    D3DVertex(void* data, uint32_t format) : mpData(static_cast<uint8_t*>(data)), mFormat(format) {}

    // Byte offset of texture coordinate set 0..7 in a vertex of the format, or -1 when it has
    // no such set.
    static int TexCoordOffset(uint32_t format, int set);
    // Bytes of one vertex of the format.
    static int VertexSize(uint32_t format);

    // The first two floats of a texture coordinate set.
    void SetTexture(int set, const Vector2& uv);
    Vector2 GetUV(int set) const;

    uint8_t* mpData;
    uint32_t mFormat;
};
