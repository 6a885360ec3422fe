// Loading a mesh of 100,352 triangles (a 225 x 225 grid of vertices with positions, normals, UV
// set 0 and tangents) from memory into OpenGL buffers: normals and tangents packed (each decoded
// against directions predicted from the geometry) against the same streams raw. Items are
// triangles. Also the load scratch: blocks of the temporary buffer against malloc and free.

#include "../render/BenchGLWorld.h"

#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render_resources/D3DMesh.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Builds two mesh files once and times loading each into a D3DMesh. Both hold a wavy grid; in one
// the normals and tangents are packed blocks in which every vertex takes its prediction, in the
// other they are plain floats. WriteMesh fills the index and vertex buffers, serializes the mesh
// members and then each buffer's members and data in a fixed order, and registers the plain twin
// that Load opens. Load's one-time check requires the OpenGL world before any write. Two further
// benchmarks time scratch allocation.
constexpr int kSide = 225;
constexpr int kVerts = kSide * kSide;
// 224 x 224 quads of two triangles each give 100,352 triangles; the largest index, 50,624, fits
// the 16-bit indices used below.
constexpr int kTriangles = (kSide - 1) * (kSide - 1) * 2;

// Returns a new stream of kVerts vertices that the caller owns. values must hold kVerts * vertSize
// / 4 floats, because exactly values.size() * 4 bytes are copied. If Lock fails, the buffer is
// returned unfilled.
ZqVertexBuffer* MakeStream(int vertSize, int type, const std::vector<float>& values)
{
    ZqVertexBuffer* buffer = new ZqVertexBuffer();
    buffer->CreateStream(kVerts, vertSize, type, ZqVertexBuffer::eVBUsageStatic);
    if (buffer->Lock(false)) {
        std::memcpy(buffer->GetData(), values.data(), values.size() * 4);
        buffer->Unlock();
    }
    return buffer;
}

// Bits least significant first, as the packed blocks hold them.
struct Bits {
    std::vector<uint8_t> mBytes;
    int mCount = 0;
    // Only the set bits are ORed in, since each byte is pushed as zero; an int count is ample for
    // the tens of thousands of bits written here.
    void Put(int width, uint32_t value)
    {
        for (int i = 0; i < width; ++i, ++mCount) {
            if (mCount % 8 == 0)
                mBytes.push_back(0);
            if (value >> i & 1u)
                mBytes.back() |= uint8_t(1u << (mCount % 8));
        }
    }
};

// A packed direction block whose every vertex takes its prediction (zero-bit deltas).
void WritePackedDirections(MetaStream& out, ZqVertexBuffer& buffer)
{
    // Flags(1) is set on the buffer before its members are written, so the written members carry
    // it ahead of the packed block.
    buffer.mFlags = Flags(1);
    PerformMetaOperation(&buffer, MetaClassDescription_Typed<ZqVertexBuffer>::GetMetaClassDescription(), nullptr,
                         eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    uint8_t widths[4] = {4, 2, 2, 7};
    for (uint8_t& w : widths)
        out.serialize_uint8(w);
    float header[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    for (float& f : header)
        out.serialize_float(f);
    Bits bits;
    // The runs cover kVerts - 1 = 50,624 vertices: 398 runs of 127 and one of 78. Each run costs
    // 44 header bits plus one bit per vertex, so the block is 399 * 44 + 50,624 = 68,180 bits, or
    // 8,523 bytes.
    for (int left = kVerts - 1; left > 0; left -= 127) {
        const int n = left < 127 ? left : 127;
        bits.Put(1, 0);
        bits.Put(32, 0);
        bits.Put(2, 0);
        bits.Put(2, 0);
        bits.Put(7, uint32_t(n));
        for (int i = 0; i < n; ++i)
            bits.Put(1, 0);
    }
    uint32_t count = uint32_t(bits.mBytes.size());
    out.serialize_uint32(count);
    out.WriteData(reinterpret_cast<const char*>(bits.mBytes.data()), int(count));
}

// The grid written member by member, then its blocks; normals and tangents packed or raw.
bool WriteMesh(bool packed, const char* name)
{
    std::vector<float> positions, normals, uvs;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            positions.insert(positions.end(), {x * 0.01f, y * 0.01f, 0.05f * std::sin(x * 0.1f) * std::cos(y * 0.1f)});
            normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
            uvs.insert(uvs.end(), {x / float(kSide), y / float(kSide)});
        }
    }
    D3DMesh mesh;
    mesh.mName = name;
    mesh.mVersion = 1;
    mesh.mFlags = Flags(D3DMesh::kStreamIndices | D3DMesh::kStreamPositions | D3DMesh::kStreamNormals |
                        D3DMesh::kStreamUV0 | D3DMesh::kStreamTangents);
    mesh.mTriangleSets.Push_Back(D3DMesh::TriangleSet());
    mesh.mTriangleSets[0].mNumPrimitives = kTriangles;
    mesh.mTriangleSets[0].mMaxVertIndex = kVerts - 1;
    ZqIndexBuffer indices;
    indices.CreateIndexBuffer(kTriangles * 3, ZqIndexBuffer::kFormatIndex16, ZqIndexBuffer::eIBUsageStatic);
    // A failed lock here, or a failed open below, returns false, and Load then skips with its
    // no-context message.
    if (!indices.Lock(false))
        return false;
    int at = 0;
    for (int y = 0; y + 1 < kSide; ++y) {
        for (int x = 0; x + 1 < kSide; ++x) {
            // Each grid quad becomes the triangles a-b-c and a-c-d; for the first quad, a = 0, b =
            // 1, c = 226 and d = 225.
            const int a = y * kSide + x, b = a + 1, c = a + kSide + 1, d = a + kSide;
            for (int v : {a, b, c, a, c, d})
                indices.SetIndexValue(at++, v);
        }
    }
    indices.Unlock();
    // The tangent stream is built from the normal values, so both are all (0, 0, 1).
    std::unique_ptr<ZqVertexBuffer> pos(MakeStream(12, 1, positions)), nrm(MakeStream(12, 2, normals)),
        uv(MakeStream(8, 3, uvs)), tan(MakeStream(12, 2, normals));

    MetaStream out;
    if (!out.Open((std::string("bench/") + name + ".written").c_str(), eMetaStream_Write, 0))
        return false;
    Meta::MetaOperation_Serialize(&mesh, MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription(), nullptr, &out);
    PerformMetaOperation(&indices, MetaClassDescription_Typed<ZqIndexBuffer>::GetMetaClassDescription(), nullptr,
                         eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
    // The index data follows its members directly. Each vertex stream below likewise writes its
    // members and then its data through raw, unless WritePackedDirections takes its place.
    indices.Serialize(out, nullptr);
    auto raw = [&out](ZqVertexBuffer& buffer) {
        PerformMetaOperation(&buffer, MetaClassDescription_Typed<ZqVertexBuffer>::GetMetaClassDescription(), nullptr,
                             eMetaOpSerialize, Meta::MetaOperation_Serialize, &out);
        buffer.Serialize(out);
    };
    raw(*pos);
    if (packed)
        WritePackedDirections(out, *nrm);
    else
        raw(*nrm);
    raw(*uv);
    if (packed)
        WritePackedDirections(out, *tan);
    else
        raw(*tan);
    out.Close();
    // The twin takes the .d3dmesh name that Load opens.
    BenchGLWorld::Get().mpDirectory->AddPlainTwin((std::string(name) + ".written").c_str(),
                                                  (std::string(name) + ".d3dmesh").c_str());
    return true;
}

void Load(benchmark::State& state, bool packed)
{
    const char* name = packed ? "packed" : "raw";
    // Both meshes are written on the first call of either benchmark, and the result is shared by
    // both; the && chain stops at the first failure.
    static const bool ready = BenchGLWorld::Get().mbReady && WriteMesh(true, "packed") && WriteMesh(false, "raw");
    if (!ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        MetaStream in;
        in.Open((std::string(name) + ".d3dmesh").c_str(), eMetaStream_Read, 0);
        D3DMesh mesh;
        // The vertex-count check confirms that the load produced the whole grid, beyond
        // serialization returning true.
        const bool ok = PerformMetaSerialize(&in, &mesh) && mesh.GetVertCount() == kVerts;
        in.Close();
        if (!ok) {
            state.SkipWithError("the mesh did not load");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_MeshLoadPackedDirections(benchmark::State& state) { Load(state, true); }
void BM_MeshLoadRawDirections(benchmark::State& state) { Load(state, false); }

// 16 blocks of 24 KiB, as a load takes its scratch: the temporary buffer (one marker restore)
// against malloc and free.
void BM_ScratchTempBuffer(benchmark::State& state)
{
    // The main thread's temporary buffer must exist before blocks can be taken from it.
    Thread::InitMainThread();
    for (auto _ : state) {
        const int marker = Thread::GetTempBufferMarker();
        for (int i = 0; i < 16; ++i)
            benchmark::DoNotOptimize(D3DMesh::AllocateSerializeBuffer(24 * 1024));
        // Restoring the saved marker gives back all 16 blocks at once; ReleaseAll also empties the
        // serialize heap, so every iteration starts from the same state.
        Thread::SetTempBufferMarker(marker);
        D3DMesh::smSerializeHeap.ReleaseAll();
    }
    state.SetItemsProcessed(state.iterations() * 16);
}

void BM_ScratchMalloc(benchmark::State& state)
{
    void* blocks[16];
    for (auto _ : state) {
        for (int i = 0; i < 16; ++i)
            blocks[i] = std::malloc(24 * 1024);
        // Keeps the compiler from dropping the allocations, whose blocks are never used.
        benchmark::ClobberMemory();
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * 16);
}

BENCHMARK(BM_MeshLoadPackedDirections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLoadRawDirections)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScratchTempBuffer);
BENCHMARK(BM_ScratchMalloc);

}  // namespace
