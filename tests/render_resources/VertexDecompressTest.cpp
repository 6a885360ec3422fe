// The four vertex key decoders against the float32 model of tools/fixtures/anm_vertex.py
// (tests/data/anm_vertex/vertex_cases.txt): quantised and raw bounds, repeats, runs of length 0,
// zero widths, a bound field of width 0, a run cut at the vertex count, coincident base vertices
// that read nothing, a relative normal of zero length. Then every prefix and every flipped bit
// of each key: the decoders stay inside the stream and the vertices (ASan) and refuse a key whose
// fields run past the end.

#include "core/io/BitBuffer.h"
#include "render_resources/VertexCasesFile.h"
#include "render_resources/ZqVertexDecompress.h"

#include <gtest/gtest.h>

#include <memory>

namespace zqtest {
namespace {

bool Decode(const VertexKeyCase& c, BitBuffer& bits, float* out, int stride)
{
    const float* base = c.mBase.empty() ? nullptr : c.mBase.data();
    if (c.mForm == "position")
        return VertexDecompressPosition(bits, out, c.mCount, stride);
    if (c.mForm == "position_rel")
        return VertexDecompressPositionRelative(bits, base, out, c.mCount, stride);
    if (c.mForm == "normal")
        return VertexDecompressNormal(bits, out, c.mCount, stride);
    return VertexDecompressNormalRelative(bits, base, out, c.mCount, stride);
}

TEST(VertexDecompress, KeysDecodeAsTheModel)
{
    const VertexCases cases = ReadVertexCases();
    ASSERT_GE(cases.mKeys.size(), 6u);
    for (const VertexKeyCase& c : cases.mKeys) {
        SCOPED_TRACE(c.mName);
        ASSERT_EQ(c.mExpect.size(), size_t(c.mCount) * 3);
        std::vector<uint8_t> bytes = c.mStream;
        BitBuffer bits;
        bits.SetBuffer(bytes.data(), unsigned(bytes.size()));
        // Records of four floats: the decoder writes the first three of each.
        std::vector<float> out(size_t(c.mCount) * 4, 99.0f);
        ASSERT_TRUE(Decode(c, bits, out.data(), 16));
        for (int i = 0; i < c.mCount; ++i) {
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(out[i * 4 + k], c.mExpect[i * 3 + k]) << "vertex " << i << " component " << k;
            EXPECT_EQ(out[i * 4 + 3], 99.0f) << "vertex " << i;
        }
        EXPECT_EQ(bits.GetPosition(), c.mBitsAfter);
    }
}

TEST(VertexDecompress, DamagedKeysStayInsideStreamAndVertices)
{
    const VertexCases cases = ReadVertexCases();
    for (const VertexKeyCase& c : cases.mKeys) {
        SCOPED_TRACE(c.mName);
        const size_t size = c.mStream.size();
        for (size_t length = 0; length < size; ++length) {
            // Exactly sized, so that a read past the end is the sanitizer's to see.
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[length + 1]);
            std::memcpy(bytes.get(), c.mStream.data(), length);
            BitBuffer bits;
            bits.SetBuffer(bytes.get(), unsigned(length));
            std::unique_ptr<float[]> out(new float[size_t(c.mCount) * 3]);
            EXPECT_EQ(Decode(c, bits, out.get(), 12), length * 8 >= c.mBitsAfter) << length << " bytes";
            EXPECT_LE(bits.GetPosition(), length * 8);
        }
        for (size_t bit = 0; bit < size * 8; ++bit) {
            std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
            std::memcpy(bytes.get(), c.mStream.data(), size);
            bytes[bit / 8] ^= uint8_t(1u << (bit % 8));
            BitBuffer bits;
            bits.SetBuffer(bytes.get(), unsigned(size));
            std::unique_ptr<float[]> out(new float[size_t(c.mCount) * 3]);
            Decode(c, bits, out.get(), 12);
            EXPECT_LE(bits.GetPosition(), size * 8) << "bit " << bit;
        }
    }
}

}  // namespace
}  // namespace zqtest
