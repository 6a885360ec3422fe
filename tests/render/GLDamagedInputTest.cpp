// Damaged texture, vertex and index streams: every fixture cut short at many lengths and with
// single bits flipped (half of them in the members and headers, where they do the most), read
// under the sanitizers. A read may succeed (perhaps with the red texture) or fail; a failure
// always says why on the console, and nothing crashes or leaks.

#include "core/io/BitBuffer.h"
#include "core/thread/Thread.h"
#include "meta/ops/IntrinsicMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/GLDeviceTestHelpers.h"
#include "render/buffers/ZqMeshStreamHost.h"
#include "render/textures/ZqTexture.h"
#include "support/MemoryFileSysScope.h"
#include "support/Mutations.h"

namespace {

using zqtest::MemoryFileSysScope;
using zqtest::Mutations;

class ScratchMesh : public ZqMeshStreamHost {
public:
    void* AllocateSerializeBuffer(int bytes) override
    {
        mBlocks.push_back(std::make_unique<uint8_t[]>(size_t(bytes)));
        return mBlocks.back().get();
    }
    bool VertexDecompressPosition(void* vertices, int numVerts, int vertSize, BitBuffer& bits) override
    {
        for (int i = 0; i < numVerts; ++i)
            for (int c = 0; c < 3; ++c) {
                const float value = bits.ReadFloat();
                std::memcpy(static_cast<uint8_t*>(vertices) + size_t(i) * size_t(vertSize) + 4 * c, &value, 4);
            }
        return bits.GetPosition() <= bits.GetSizeInBits();
    }
    std::vector<std::unique_ptr<uint8_t[]>> mBlocks;
};

class GLDamagedInputTest : public zqtest::GLDeviceTest {
protected:
    void SetUp() override
    {
        Thread::InitMainThread();
        zqtest::GLDeviceTest::SetUp();
        Meta::InitializeIntrinsics();
        mpFiles = std::make_unique<MemoryFileSysScope>();
    }

    void TearDown() override
    {
        mpFiles.reset();
        zqtest::GLDeviceTest::TearDown();
    }

    // Runs `read` on each mutation of a fixture; a failed read must have written a line.
    template <class Read>
    void Survive(const std::string& fixture, int cuts, int flips, Read read)
    {
        const std::string bytes = MemoryFileSysScope::ReadFixture(fixture);
        int failed = 0;
        for (const std::string& mutation : Mutations(bytes, cuts, flips, uint32_t(bytes.size()))) {
            mpFiles->AddFile("m.bin", mutation);
            mpFiles->mLines.mLines.clear();
            MetaStream stream;
            // (A stream that does not open is the stream's own business, said or not.)
            const bool opened = stream.Open("m.bin", eMetaStream_Read, 0);
            const bool ok = opened && read(stream);
            stream.Close();
            if (!ok) {
                ++failed;
                ASSERT_TRUE(!opened || !mpFiles->mLines.mLines.empty())
                    << fixture << ": a failed read without a line, " << mutation.size() << " bytes of " << bytes.size();
            }
        }
        EXPECT_GT(failed, cuts / 2) << fixture;  // most cuts cannot be read
    }

    std::unique_ptr<MemoryFileSysScope> mpFiles;
};

TEST_F(GLDamagedInputTest, TextureStreams)
{
    for (const char* name : {"dxt5_mips", "blocks", "bgra32_generated", "l8_1000_enciphered", "raw_rgb", "a2r10g10b10",
                             "embedded_too_deep"}) {
        Survive(std::string("texture/d3dtx/") + name + ".d3dtx", 100, 300, [](MetaStream& stream) {
            ZqTexture texture;
            return PerformMetaSerialize(&stream, &texture);
        });
    }
}

TEST_F(GLDamagedInputTest, VertexAndIndexStreams)
{
    const struct {
        const char* mName;
        int mReader;  // 0 positions, 1 normals, 2 weights, 3 UVs, 4 indices
    } cases[] = {{"positions", 0}, {"normals", 1},    {"weights", 2},    {"uvs", 3},      {"uv_single", 3},
                 {"indices", 4},   {"index_wrap", 4}, {"index_wide", 4}, {"index_raw", 4}};
    std::vector<Vector2> predictions(1 << 16);
    for (const auto& c : cases) {
        Survive(std::string("packed/") + c.mName + ".stream", 120, 600, [&](MetaStream& stream) {
            ScratchMesh mesh;
            if (c.mReader == 4) {
                ZqIndexBuffer buffer;
                void* decoded = nullptr;
                return PerformMetaSerialize(&stream, &buffer) && buffer.Serialize(stream, &decoded, &mesh);
            }
            ZqVertexBuffer buffer;
            if (!PerformMetaSerialize(&stream, &buffer))
                return false;
            // Predictions for as many vertices as a flipped count may claim.
            if (buffer.mNumVerts > int(predictions.size()))
                buffer.mNumVerts = int(predictions.size());
            switch (c.mReader) {
            case 0:
                return buffer.SerializePosition(stream, &mesh, nullptr);
            case 1:
                return buffer.SerializeNormal(stream, &mesh, predictions.data(), nullptr);
            case 2:
                return buffer.SerializeWeight(stream, &mesh);
            default:
                return buffer.SerializeUV(stream, &mesh, false, nullptr);
            }
        });
    }
}

}  // namespace
