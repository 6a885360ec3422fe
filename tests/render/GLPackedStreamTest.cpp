// Vertex and index streams as mesh files hold them, read into OpenGL buffers: packed normals,
// weights, texture coordinates and indices against a single-precision model of the decoding
// (tools/fixtures/make_packed_fixtures.py, which also encodes the blocks bit by bit), packed positions
// through the mesh's decoder, the mesh's copies of animated vertices and its scratch memory,
// damaged blocks, and the raw forms written and read back.

#include "core/containers/DCArray.h"
#include "core/io/BitBuffer.h"
#include "core/math/Vector.h"
#include "core/thread/Thread.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/buffers/ZqMeshStreamHost.h"
#include "support/MemoryFileSysScope.h"

namespace {

using zqtest::MemoryFileSysScope;

// A mesh that keeps what the streams hand it. Packed positions are plain floats to its decoder.
class TestMesh : public ZqMeshStreamHost {
public:
    int GetAnimatedVertexCount() const override { return mAnimated; }
    void SetInitialAnimatedPositions(const void* vertices, int numVerts, int vertSize) override
    {
        mPositions.assign(static_cast<const uint8_t*>(vertices),
                          static_cast<const uint8_t*>(vertices) + size_t(numVerts) * size_t(vertSize));
    }
    void SetInitialAnimatedNormals(const void* vertices, int numVerts, int vertSize) override
    {
        mNormals.assign(static_cast<const uint8_t*>(vertices),
                        static_cast<const uint8_t*>(vertices) + size_t(numVerts) * size_t(vertSize));
    }
    void* AllocateSerializeBuffer(int bytes) override
    {
        mScratch.push_back(std::make_unique<uint8_t[]>(size_t(bytes)));
        return mScratch.back().get();
    }
    bool VertexDecompressPosition(void* vertices, int numVerts, int vertSize, BitBuffer& bits) override
    {
        for (int i = 0; i < numVerts; ++i) {
            float* record = reinterpret_cast<float*>(static_cast<uint8_t*>(vertices) + size_t(i) * size_t(vertSize));
            for (int c = 0; c < 3; ++c)
                record[c] = bits.ReadFloat();
        }
        return bits.GetPosition() <= bits.GetSizeInBits();
    }

    int mAnimated = 0;
    std::vector<uint8_t> mPositions;
    std::vector<uint8_t> mNormals;
    std::vector<std::unique_ptr<uint8_t[]>> mScratch;
};

enum Reader { kPositions, kNormals, kWeights, kUVs, kIndices };

class GLPackedStreamTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        zqtest::GLDeviceTest::SetUp();
        Meta::InitializeIntrinsics();
        mpFiles = std::make_unique<MemoryFileSysScope>();
        mpFiles->mLines.mLines.clear();
    }

    void TearDown() override
    {
        mpFiles.reset();
        zqtest::GLDeviceTest::TearDown();
    }

    static std::string Fixture(const std::string& name) { return MemoryFileSysScope::ReadFixture("packed/" + name); }

    template <class T>
    static std::vector<T> Values(const std::string& bytes)
    {
        std::vector<T> values(bytes.size() / sizeof(T));
        if (!values.empty())
            std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    // Reads the buffer's members, then its data with the reader a mesh uses for that stream.
    bool ReadVertices(const std::string& bytes, ZqVertexBuffer& buffer, Reader reader, TestMesh* mesh,
                      const Vector2* predictions = nullptr, DCArray<Vector3>* written = nullptr)
    {
        mpFiles->AddFile("v.stream", bytes);
        MetaStream stream;
        if (!stream.Open("v.stream", eMetaStream_Read, 0))
            return false;
        bool ok = PerformMetaSerialize(&stream, &buffer);
        if (ok) {
            switch (reader) {
            case kPositions:
                ok = buffer.SerializePosition(stream, mesh, nullptr);
                break;
            case kNormals:
                ok = buffer.SerializeNormal(stream, mesh, predictions, written);
                break;
            case kWeights:
                ok = buffer.SerializeWeight(stream, mesh);
                break;
            default:
                ok = buffer.SerializeUV(stream, mesh, false, nullptr);
                break;
            }
        }
        stream.Close();
        return ok;
    }

    bool ReadIndices(const std::string& bytes, ZqIndexBuffer& buffer, TestMesh* mesh, void** decoded)
    {
        mpFiles->AddFile("i.stream", bytes);
        MetaStream stream;
        if (!stream.Open("i.stream", eMetaStream_Read, 0))
            return false;
        const bool ok = PerformMetaSerialize(&stream, &buffer) && buffer.Serialize(stream, decoded, mesh);
        stream.Close();
        return ok;
    }

    // The first `count` floats of every record of a buffer.
    static std::vector<float> Stored(ZqVertexBuffer& buffer, int count)
    {
        std::vector<float> values;
        EXPECT_TRUE(buffer.Lock(true));
        const uint8_t* data = static_cast<const uint8_t*>(buffer.GetData());
        for (int i = 0; data && i < buffer.mNumVerts; ++i)
            for (int c = 0; c < count; ++c) {
                float value;
                std::memcpy(&value, data + size_t(i) * size_t(buffer.mVertSize) + 4 * c, 4);
                values.push_back(value);
            }
        buffer.Unlock();
        return values;
    }

    // The same floats as the model, bit for bit.
    static ::testing::AssertionResult SameFloats(const std::vector<float>& actual, const std::vector<float>& expected)
    {
        if (actual.size() != expected.size())
            return ::testing::AssertionFailure() << actual.size() << " values, expected " << expected.size();
        for (size_t i = 0; i < actual.size(); ++i) {
            if (std::memcmp(&actual[i], &expected[i], 4) != 0)
                return ::testing::AssertionFailure()
                       << "value " << i << " is " << actual[i] << ", expected " << expected[i];
        }
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<MemoryFileSysScope> mpFiles;
};

// Each block as the model decodes it: a normal run in mode 1 accumulating (one component
// 0 bits wide), runs in mode 0 restarting from each prediction, weight repeats, UV deltas of 32
// bits, ranges from all-ones and zero fields and from floats, and a single vertex.
TEST_F(GLPackedStreamTest, VertexBlocksDecodeAsTheModel)
{
    const struct {
        const char* mName;
        Reader mReader;
        int mVerts, mSize, mComponents;
    } cases[] = {
        {"normals", kNormals, 9, 12, 3},
        {"weights", kWeights, 8, 16, 3},
        {"uvs", kUVs, 7, 20, 2},
        {"uv_single", kUVs, 1, 8, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        const std::vector<float> predictions =
            Values<float>(c.mReader == kNormals ? Fixture(std::string(c.mName) + ".pred") : std::string());
        ZqVertexBuffer buffer;
        TestMesh mesh;
        ASSERT_TRUE(ReadVertices(Fixture(std::string(c.mName) + ".stream"), buffer, c.mReader, &mesh,
                                 reinterpret_cast<const Vector2*>(predictions.data())));
        EXPECT_EQ(buffer.mNumVerts, c.mVerts);
        EXPECT_EQ(buffer.mVertSize, c.mSize);
        EXPECT_TRUE(buffer.StoreCompressed());
        EXPECT_EQ(buffer.GetEstimatedVramUsage(), uint32_t(c.mVerts * c.mSize));
        EXPECT_TRUE(
            SameFloats(Stored(buffer, c.mComponents), Values<float>(Fixture(std::string(c.mName) + ".expect"))));
        EXPECT_TRUE(mesh.mPositions.empty() && mesh.mNormals.empty());
    }
}

// Packed positions go through the mesh's decoder; a mesh with animated vertices gets the decoded
// positions, and normals when it asks with an array (never tangents), before the buffer does.
TEST_F(GLPackedStreamTest, TheMeshDecodesPositionsAndKeepsAnimatedVertices)
{
    const std::vector<float> positions = Values<float>(Fixture("positions.expect"));
    TestMesh mesh;
    ZqVertexBuffer buffer;
    ASSERT_TRUE(ReadVertices(Fixture("positions.stream"), buffer, kPositions, &mesh));
    EXPECT_TRUE(SameFloats(Stored(buffer, 3), positions));
    EXPECT_TRUE(mesh.mPositions.empty());

    mesh.mAnimated = 2;
    ZqVertexBuffer animated;
    ASSERT_TRUE(ReadVertices(Fixture("positions.stream"), animated, kPositions, &mesh));
    EXPECT_TRUE(SameFloats(Stored(animated, 3), positions));
    ASSERT_EQ(mesh.mPositions.size(), 4u * 16);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(std::memcmp(mesh.mPositions.data() + 16 * i, positions.data() + 3 * i, 12), 0);

    const std::vector<float> predictions = Values<float>(Fixture("normals.pred"));
    const Vector2* predicted = reinterpret_cast<const Vector2*>(predictions.data());
    ZqVertexBuffer tangents;
    ASSERT_TRUE(ReadVertices(Fixture("normals.stream"), tangents, kNormals, &mesh, predicted));
    EXPECT_TRUE(mesh.mNormals.empty());
    DCArray<Vector3> unused;
    ZqVertexBuffer normals;
    ASSERT_TRUE(ReadVertices(Fixture("normals.stream"), normals, kNormals, &mesh, predicted, &unused));
    EXPECT_EQ(mesh.mNormals.size(), 9u * 12);
    EXPECT_TRUE(SameFloats(Values<float>(std::string(mesh.mNormals.begin(), mesh.mNormals.end())),
                           Values<float>(Fixture("normals.expect"))));
    EXPECT_TRUE(SameFloats(Stored(normals, 3), Values<float>(Fixture("normals.expect"))));

    // Without a decoder packed positions cannot be read.
    ZqVertexBuffer orphan;
    EXPECT_FALSE(ReadVertices(Fixture("positions.stream"), orphan, kPositions, nullptr));
    EXPECT_TRUE(mpFiles->mLines.Saw("packed positions without a decoder"));
}

// Packed indices: 10, 12, 11, 11 from one run; a single index without runs; 16-bit wrapping and
// runs of 127 repeats; a 32-bit buffer gets the 16-bit values widened. The decoded indices are
// handed back in the mesh's scratch memory.
TEST_F(GLPackedStreamTest, IndexBlocksDecodeIntoTheMeshScratch)
{
    const struct {
        const char* mName;
        int mFormat, mCount;
    } cases[] = {
        {"indices", 101, 4},
        {"index_single", 101, 1},
        {"index_wrap", 101, 133},
        {"index_wide", 102, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        TestMesh mesh;
        ZqIndexBuffer buffer;
        void* decoded = nullptr;
        ASSERT_TRUE(ReadIndices(Fixture(std::string(c.mName) + ".stream"), buffer, &mesh, &decoded));
        EXPECT_EQ(buffer.mFormat, c.mFormat);
        EXPECT_EQ(buffer.mNumIndicies, c.mCount);
        const std::string expected = Fixture(std::string(c.mName) + ".expect");
        ASSERT_EQ(expected.size(), size_t(c.mCount) * buffer.GetIndexSize());
        ASSERT_EQ(mesh.mScratch.size(), 1u);
        EXPECT_EQ(decoded, mesh.mScratch[0].get());
        EXPECT_EQ(std::memcmp(decoded, expected.data(), expected.size()), 0);
        ASSERT_TRUE(buffer.Lock(true));
        EXPECT_EQ(std::memcmp(buffer.GetData(), expected.data(), expected.size()), 0);
        buffer.Unlock();
    }
    EXPECT_EQ(Values<uint16_t>(Fixture("indices.expect")), (std::vector<uint16_t>{10, 12, 11, 11}));

    // Without scratch of the mesh's the indices are read all the same; none are handed back.
    ZqIndexBuffer raw;
    void* decoded = &raw;
    ASSERT_TRUE(ReadIndices(Fixture("index_raw.stream"), raw, nullptr, &decoded));
    EXPECT_EQ(decoded, nullptr);
    ASSERT_TRUE(raw.Lock(true));
    EXPECT_EQ(std::vector<uint16_t>(static_cast<uint16_t*>(raw.GetData()), static_cast<uint16_t*>(raw.GetData()) + 6),
              (std::vector<uint16_t>{3, 1, 4, 1, 5, 9}));
    raw.Unlock();
}

// Damaged blocks fail the read with a line saying what is wrong.
TEST_F(GLPackedStreamTest, DamagedBlocksFailWithALine)
{
    const struct {
        const char* mName;
        Reader mReader;
        const char* mLine;
    } cases[] = {
        {"bad_header_width", kUVs, "a packed field wider than 32 bits"},
        {"bad_run_width", kUVs, "a packed field wider than 32 bits"},
        {"bad_run_past_end", kUVs, "a packed run past the last element"},
        {"bad_bits_run_out", kUVs, "packed bits that end before the last element"},
        {"bad_record_too_small", kUVs, "packed vertices that do not fit their records"},
        {"bad_count_past_end", kUVs, "a packed vertex block runs past the end of its data"},
        {"bad_index_run_past_end", kIndices, "a packed run past the last element"},
        {"bad_index_bits_run_out", kIndices, "packed bits that end before the last element"},
        {"bad_index_count_past_end", kIndices, "a packed index block runs past the end of its data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        mpFiles->mLines.mLines.clear();
        TestMesh mesh;
        const std::string bytes = Fixture(std::string(c.mName) + ".stream");
        if (c.mReader == kIndices) {
            ZqIndexBuffer buffer;
            EXPECT_FALSE(ReadIndices(bytes, buffer, &mesh, nullptr));
        } else {
            ZqVertexBuffer buffer;
            EXPECT_FALSE(ReadVertices(bytes, buffer, c.mReader, &mesh));
        }
        EXPECT_TRUE(mpFiles->mLines.Saw(c.mLine));
    }
}

// Raw streams: written with the mesh's arrays filled, read back the same; nothing is read or
// written for a stream without vertices; packed streams are never written.
TEST_F(GLPackedStreamTest, RawStreamsWrittenAndReadBack)
{
    ZqVertexBuffer uvs;
    uvs.CreateStream(3, 12, 3, ZqVertexBuffer::eVBUsageStatic);
    ASSERT_TRUE(uvs.Lock(false));
    const float records[3][3] = {{0.5f, 1.5f, 9.0f}, {-2.0f, 0.25f, 9.0f}, {3.0f, 4.0f, 9.0f}};
    for (int i = 0; i < 3; ++i)
        uvs.SetData(i, records[i]);
    ASSERT_TRUE(uvs.Unlock());
    ZqIndexBuffer indices;
    indices.CreateIndexBuffer(3, ZqIndexBuffer::kFormatIndex32, ZqIndexBuffer::eIBUsageStatic);
    ASSERT_TRUE(indices.Lock(false));
    for (int i = 0; i < 3; ++i)
        indices.SetIndexValue(i, 70000 + i);
    ASSERT_TRUE(indices.Unlock());
    ZqVertexBuffer empty;

    DCArray<Vector2> written;
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/raw.stream", eMetaStream_Write, 0));
        ASSERT_TRUE(PerformMetaSerialize(&stream, &uvs));
        ASSERT_TRUE(uvs.SerializeUV(stream, nullptr, false, &written));
        ASSERT_TRUE(PerformMetaSerialize(&stream, &indices));
        ASSERT_TRUE(indices.Serialize(stream, nullptr));
        ASSERT_TRUE(PerformMetaSerialize(&stream, &empty));
        ASSERT_TRUE(empty.Serialize(stream));
        ASSERT_TRUE(stream.Close());
    }
    ASSERT_EQ(written.GetNumberOfElements(), 3);
    EXPECT_EQ(written[1].x, -2.0f);
    EXPECT_EQ(written[2].y, 4.0f);

    MetaStream stream;
    ASSERT_TRUE(stream.Open("raw.stream", eMetaStream_Read, 0));
    ZqVertexBuffer uvsBack;
    ASSERT_TRUE(PerformMetaSerialize(&stream, &uvsBack));
    ASSERT_TRUE(uvsBack.SerializeUV(stream, nullptr, false, nullptr));
    ZqIndexBuffer indicesBack;
    ASSERT_TRUE(PerformMetaSerialize(&stream, &indicesBack));
    ASSERT_TRUE(indicesBack.Serialize(stream, nullptr));
    ZqVertexBuffer emptyBack;
    ASSERT_TRUE(PerformMetaSerialize(&stream, &emptyBack));
    ASSERT_TRUE(emptyBack.Serialize(stream));
    EXPECT_EQ(stream.GetBytesLeft(), 0);
    stream.Close();
    EXPECT_EQ(Stored(uvsBack, 3), (std::vector<float>{0.5f, 1.5f, 9.0f, -2.0f, 0.25f, 9.0f, 3.0f, 4.0f, 9.0f}));
    EXPECT_EQ(indicesBack.GetIndexSize(), 4);
    ASSERT_TRUE(indicesBack.Lock(true));
    EXPECT_EQ(static_cast<uint32_t*>(indicesBack.GetData())[2], 70002u);
    indicesBack.Unlock();
    EXPECT_EQ(emptyBack.GetGLBuffer(), 0u);

    // Packed streams are read only.
    uvs.mFlags.Set(1);
    indices.mFlags.Set(1);
    MetaStream out;
    ASSERT_TRUE(out.Open("data/packed.stream", eMetaStream_Write, 0));
    const int before = out.Tell();
    EXPECT_FALSE(uvs.SerializeUV(out, nullptr, false, &written));
    EXPECT_FALSE(uvs.SerializeNormal(out, nullptr, nullptr, nullptr));
    EXPECT_FALSE(uvs.SerializeWeight(out, nullptr));
    EXPECT_FALSE(uvs.SerializePosition(out, nullptr, nullptr));
    EXPECT_FALSE(indices.Serialize(out, nullptr));
    EXPECT_EQ(out.Tell(), before);
    EXPECT_EQ(written.GetNumberOfElements(), 3);
    out.Close();
}

}  // namespace
