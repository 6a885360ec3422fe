// Texture coordinates of vertices in Direct3D flexible vertex formats. The offsets are worked out
// by hand from the published layout: position (12 bytes, 16 with RHW or W, 4 more per blend
// weight), normal 12, point size 4, diffuse 4, specular 4, then the sets of 2, 3, 4 or 1 floats.

#include <gtest/gtest.h>

#include "render/buffers/D3DVertex.h"

#include <vector>

namespace {

TEST(D3DVertexTest, TexCoordOffsetsFollowThePublishedLayout)
{
    typedef D3DVertex V;
    const struct {
        uint32_t mFormat;
        std::vector<int> mOffsets;  // of sets 0 to 8
        int mSize;
    } cases[] = {
        {V::kXYZ | V::kNormal | 0x200, {24, 32, -1, -1, -1, -1, -1, -1, -1}, 40},
        {V::kXYZB3 | V::kDiffuse | 0x100 | V::TexCoordSize(0, 1), {28, -1, -1, -1, -1, -1, -1, -1, -1}, 40},
        {V::kXYZRHW | V::kDiffuse | V::kSpecular | 0x300 | V::TexCoordSize(1, 2) | V::TexCoordSize(2, 3),
         {24, 32, 48, -1, -1, -1, -1, -1, -1},
         52},
        {V::kXYZB5 | V::kNormal | V::kPointSize | 0x800, {48, 56, 64, 72, 80, 88, 96, 104, -1}, 112},
        {V::kXYZW | 0x100, {16, -1, -1, -1, -1, -1, -1, -1, -1}, 24},
        {V::kXYZB1, {-1, -1, -1, -1, -1, -1, -1, -1, -1}, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mFormat);
        for (int set = 0; set < 9; ++set)
            EXPECT_EQ(V::TexCoordOffset(c.mFormat, set), c.mOffsets[size_t(set)]) << "set " << set;
        EXPECT_EQ(V::TexCoordOffset(c.mFormat, -1), -1);
        EXPECT_EQ(V::VertexSize(c.mFormat), c.mSize);
    }
}

TEST(D3DVertexTest, SetTextureWritesOnlyItsSet)
{
    const uint32_t format = D3DVertex::kXYZ | 0x200 | D3DVertex::TexCoordSize(1, 3);  // set 1: one float
    std::vector<float> vertex(6, -1.0f);
    D3DVertex view(vertex.data(), format);
    view.SetTexture(0, Vector2(0.25f, 0.5f));
    view.SetTexture(1, Vector2(0.75f, 0.125f));
    view.SetTexture(2, Vector2(9.0f, 9.0f));  // no such set
    EXPECT_EQ(vertex, (std::vector<float>{-1.0f, -1.0f, -1.0f, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(view.GetUV(0).x, 0.25f);
    EXPECT_EQ(view.GetUV(0).y, 0.5f);
    EXPECT_EQ(view.GetUV(1).x, 0.75f);
    EXPECT_EQ(view.GetUV(1).y, 0.0f);
    EXPECT_EQ(view.GetUV(7).x, 0.0f);
}

}  // namespace
