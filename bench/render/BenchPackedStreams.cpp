// 100,000 normals, 100,000 texture coordinates and 100,000 indices read from mesh streams held
// in memory into OpenGL buffers: packed (the bits decoded as they are read) against the same
// counts stored raw. Throughput is in bytes of vertex or index data made per second; the packed
// over raw time ratio is what the packing costs at load time (its blocks are 4 to 5 times
// smaller on disk).
//
// Packed blocks: runs of 100 vertices with 10-bit deltas (normals with their mode bit), runs of
// 127 indices with 6-bit magnitudes.

#include "BenchGLWorld.h"

#include "core/Flags.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Writes six mesh streams once into the in-memory directory, then times reading them back.
// WriteStream serializes a buffer's members, then either a bit-packed block that BitWriter builds
// from pseudo-random values or the same count of raw values, and registers a plain twin under the
// bare name. Ready runs those writes once per program, but only after the OpenGL world exists.
// Read opens a twin on every iteration, decodes it into an OpenGL buffer and adds up the bytes
// produced.
constexpr int kCount = 100000;

class BitWriter {
public:
    // Appends the low width bits of value, least significant first. A fresh zero byte is pushed
    // whenever the bit count sits on a byte boundary, so the vector holds exactly ceil(mBits / 8)
    // bytes. For example, Put(4, 6) followed by Put(7, 127) leaves the bytes 0xF6 and 0x07.
    void Put(unsigned width, uint32_t value)
    {
        for (unsigned i = 0; i < width; ++i, ++mBits) {
            if (mBits % 8 == 0)
                mBytes.push_back(0);
            mBytes.back() |= uint8_t(((value >> i) & 1u) << (mBits % 8));
        }
    }
    const std::vector<uint8_t>& Bytes() const { return mBytes; }

private:
    std::vector<uint8_t> mBytes;
    // Total bits written so far; its value mod 8 is where the next bit lands in the last byte.
    uint64_t mBits = 0;
};

// A linear congruential step that advances the caller's state and returns its top 24 bits. Each
// stream starts from state 1, so every run of the program writes identical files.
uint32_t Next(uint32_t& state)
{
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

enum Kind { kNormals, kUVs, kIndices };

void WriteStream(const char* name, Kind kind, bool packed)
{
    BenchGLDirectory& directory = *BenchGLWorld::Get().mpDirectory;
    const std::string written = std::string(name) + ".written";
    MetaStream out;
    out.Open(String("bench/") + written.c_str(), eMetaStream_Write, 0);
    uint32_t state = 1;
    // The first index is written on its own as a 16-bit zero, so the runs cover the other 99,999
    // indices: 787 runs of 127 and a last run of 50.
    if (kind == kIndices) {
        ZqIndexBuffer buffer;
        buffer.mNumIndicies = kCount;
        buffer.mFlags = Flags(packed ? 1 : 0);
        PerformMetaSerialize(&out, &buffer);
        if (packed) {
            BitWriter bits;
            for (int i = 1; i < kCount;) {
                const int run = std::min(127, kCount - i);
                // Each run opens with a 4-bit field of 6 and a 7-bit count; each index in it then
                // takes a random 1-bit field and a random 6-bit field.
                bits.Put(4, 6);
                bits.Put(7, uint32_t(run));
                for (int k = 0; k < run; ++k, ++i) {
                    bits.Put(1, Next(state) & 1);
                    bits.Put(6, Next(state) & 63);
                }
            }
            uint16_t first = 0;
            uint32_t bytes = uint32_t(bits.Bytes().size());
            out.serialize_uint16(first);
            out.serialize_uint32(bytes);
            out.WriteData(reinterpret_cast<const char*>(bits.Bytes().data()), int(bytes));
        } else {
            // Raw indices are the low 16 bits of each random value, at 2 bytes each.
            std::vector<uint16_t> indices(kCount);
            for (uint16_t& index : indices)
                index = uint16_t(Next(state));
            out.WriteData(reinterpret_cast<const char*>(indices.data()), int(indices.size() * 2));
        }
    } else {
        ZqVertexBuffer buffer;
        buffer.mNumVerts = kCount;
        // Normals hold three floats per vertex and UVs two; the raw branch below sizes its values
        // through mVertSize / 4.
        buffer.mVertSize = kind == kNormals ? 12 : 8;
        buffer.mType = kind == kNormals ? 2 : 3;
        buffer.mFlags = Flags(packed ? 1 : 0);
        PerformMetaSerialize(&out, &buffer);
        if (packed) {
            uint8_t widths[4] = {8, 4, 4, 7};
            float header[4] = {0.0f, 0.05f, 0.5f, 1.0f};
            for (uint8_t& width : widths)
                out.serialize_uint8(width);
            for (float& value : header)
                out.serialize_float(value);
            BitWriter bits;
            // As with the indices, the runs start at 1: 999 runs of 100 and one run of 99 cover
            // 99,999 vertices. Each run is headed by a 1-bit one, a random 8-bit field, two 4-bit
            // fields of 10 and a 7-bit count.
            for (int i = 1; i < kCount;) {
                const int run = std::min(100, kCount - i);
                bits.Put(1, 1);
                bits.Put(8, Next(state) & 255);
                bits.Put(4, 10);
                bits.Put(4, 10);
                bits.Put(7, uint32_t(run));
                for (int k = 0; k < run; ++k, ++i) {
                    if (kind == kNormals)
                        bits.Put(1, 1);
                    bits.Put(10, Next(state) & 1023);
                    bits.Put(10, Next(state) & 1023);
                }
            }
            uint32_t bytes = uint32_t(bits.Bytes().size());
            out.serialize_uint32(bytes);
            out.WriteData(reinterpret_cast<const char*>(bits.Bytes().data()), int(bytes));
        } else {
            // Each raw value is the low 16 bits of a draw scaled into [0, 1); it never reaches 1.
            std::vector<float> values(size_t(kCount) * size_t(buffer.mVertSize / 4));
            for (float& value : values)
                value = float(Next(state) & 0xFFFF) / 65536.0f;
            out.WriteData(reinterpret_cast<const char*>(values.data()), int(values.size() * 4));
        }
    }
    out.Close();
    // The twin is registered under the bare name, which is the name Read opens.
    directory.AddPlainTwin(written.c_str(), name);
}

bool Ready()
{
    // The lambda runs only once. With no context it returns false before writing anything, and
    // that false is kept for every later benchmark.
    static const bool ready = [] {
        if (!BenchGLWorld::Get().mbReady)
            return false;
        for (bool packed : {true, false}) {
            WriteStream(packed ? "normals.packed" : "normals.raw", kNormals, packed);
            WriteStream(packed ? "uvs.packed" : "uvs.raw", kUVs, packed);
            WriteStream(packed ? "indices.packed" : "indices.raw", kIndices, packed);
        }
        return true;
    }();
    return ready;
}

void Read(benchmark::State& state, const char* name, Kind kind)
{
    if (!Ready()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        MetaStream in;
        in.Open(name, eMetaStream_Read, 0);
        bool ok;
        if (kind == kIndices) {
            ZqIndexBuffer buffer;
            // Both steps must succeed; the && skips decoding the block when the member
            // serialization fails.
            ok = PerformMetaSerialize(&in, &buffer) && buffer.Serialize(in, nullptr);
            // Bytes count the decoded buffer rather than the stream, so packed and raw report
            // equal bytes per iteration and only their times differ.
            bytes += int64_t(buffer.mNumIndicies) * buffer.GetIndexSize();
        } else {
            ZqVertexBuffer buffer;
            ok = PerformMetaSerialize(&in, &buffer) &&
                 (kind == kNormals ? buffer.SerializeNormal(in, nullptr, nullptr, nullptr)
                                   : buffer.SerializeUV(in, nullptr, false, nullptr));
            bytes += int64_t(buffer.mNumVerts) * buffer.mVertSize;
        }
        // The stream is closed before the check, so a failed read leaves nothing open; the return
        // after SkipWithError ends the benchmark at once.
        in.Close();
        if (!ok) {
            state.SkipWithError("the stream did not read");
            return;
        }
    }
    state.SetBytesProcessed(bytes);
}

void BM_NormalsPacked(benchmark::State& state) { Read(state, "normals.packed", kNormals); }
void BM_NormalsRaw(benchmark::State& state) { Read(state, "normals.raw", kNormals); }
void BM_UVsPacked(benchmark::State& state) { Read(state, "uvs.packed", kUVs); }
void BM_UVsRaw(benchmark::State& state) { Read(state, "uvs.raw", kUVs); }
void BM_IndicesPacked(benchmark::State& state) { Read(state, "indices.packed", kIndices); }
void BM_IndicesRaw(benchmark::State& state) { Read(state, "indices.raw", kIndices); }

BENCHMARK(BM_NormalsPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NormalsRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UVsPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UVsRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndicesPacked)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndicesRaw)->Unit(benchmark::kMillisecond);

}  // namespace
