// Packed vertex tracks: a 500-vertex position track of 60 keys at 30 keys a second, evaluated
// frame by frame forward (one relative key decoded per key passed) against the same frames asked
// backward (every frame restarts from key 0 and decodes forward again); and one absolute and one
// relative key decoded on their own, per vertex.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "animated_values/ComputedValue.h"
#include "animation/CompressedVertexTracks.h"
#include "core/io/BitBuffer.h"
#include "render_resources/ZqVertexDecompress.h"

// Named, so the folder's other benchmarks can share its unity batch.
namespace VertexTracksBench {
namespace {

const int kVerts = 500;
const int kKeys = 60;

class Bits {
public:
    void Write(uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i, ++mBits) {
            if (mBits % 8 == 0)
                mBytes.push_back(0);
            if ((value >> i) & 1u)
                mBytes.back() = uint8_t(mBytes.back() | (1u << (mBits % 8)));
        }
    }
    void WriteFloat(float f)
    {
        uint32_t word;
        std::memcpy(&word, &f, 4);
        Write(word, 32);
    }
    std::vector<uint8_t> mBytes;
    int mBits = 0;
};

// One key of kVerts vertices: runs of 15, a raw bound, 12-bit components that wander.
void WriteKey(Bits& bits, bool absolute, int key)
{
    bits.Write(0, 4);
    for (int c = 0; c < 3; ++c)
        bits.Write(5, 3);
    bits.Write(4, 4);
    bits.WriteFloat(0.0f);
    bits.WriteFloat(0.0f);
    for (int at = 0; at < kVerts; at += 15) {
        const int length = kVerts - at < 15 ? kVerts - at : 15;
        bits.Write(0, 1);
        bits.WriteFloat(absolute ? 0.5f : 0.05f);
        for (int c = 0; c < 3; ++c)
            bits.Write(12, 5);
        bits.Write(uint32_t(length), 4);
        for (int i = 0; i < length; ++i) {
            if (absolute)
                bits.Write(0, 1);
            for (int c = 0; c < 3; ++c)
                bits.Write(uint32_t((at + i) * 37 + c * 11 + key * 5) % 4096u, 12);
        }
    }
}

struct Track {
    Track()
    {
        Bits vertex;
        for (int k = 0; k < kKeys; ++k)
            WriteKey(vertex, k == 0, k);
        vertexBytes = vertex.mBytes;
        // Key 0 at 0, then steps of 1/30.
        Bits time;
        time.Write(3, 3);
        time.Write(7, 3);
        time.Write(0, 4);
        time.Write(7, 3);
        time.Write(1, 1);
        time.Write(0, 3);
        time.Write(1, 8);
        time.Write(0, 1);
        time.Write(7, 3);
        time.Write(kKeys - 1, 8);
        time.WriteFloat(1.0f / 30.0f);
        for (int k = 1; k < kKeys; ++k)
            time.Write(127, 7);
        timeBytes = time.mBytes;
        track.mTimeKeys.SetStream(timeBytes.data(), unsigned(timeBytes.size()));
        track.mVertexBits.SetBuffer(vertexBytes.data(), unsigned(vertexBytes.size()));
        track.mNumKeys = kKeys;
        track.mVertexCount = kVerts;
        track.Initialize();
    }
    std::vector<uint8_t> vertexBytes, timeBytes;
    CompressedVertexPositionKeys track;
};

void Frames(benchmark::State& state, bool backward)
{
    Track t;
    ComputedValue<CompressedVertexPositionKeys::Sample> out;
    for (auto _ : state) {
        for (int f = 0; f < kKeys - 1; ++f) {
            const int frame = backward ? kKeys - 2 - f : f;
            t.track.ComputeValue(&out, (float(frame) + 0.5f) / 30.0f, 1.0f);
        }
        benchmark::DoNotOptimize(out.mValue.GetData());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * (kKeys - 1));
}

void BM_VertexTrackForward(benchmark::State& state) { Frames(state, false); }
void BM_VertexTrackBackward(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_VertexTrackForward);
BENCHMARK(BM_VertexTrackBackward);

void BM_VertexKeyDecode(benchmark::State& state)
{
    Bits bits;
    WriteKey(bits, state.range(0) != 0, 1);
    std::vector<float> base(size_t(kVerts) * 3, 0.25f), out(size_t(kVerts) * 3);
    for (int i = 0; i < kVerts; ++i)
        base[size_t(i) * 3] = float(i);
    BitBuffer reader;
    reader.SetBuffer(bits.mBytes.data(), unsigned(bits.mBytes.size()));
    for (auto _ : state) {
        reader.SetPosition(0);
        const bool ok = state.range(0) ? VertexDecompressPosition(reader, out.data(), kVerts, 12)
                                       : VertexDecompressPositionRelative(reader, base.data(), out.data(), kVerts, 12);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kVerts);
}
BENCHMARK(BM_VertexKeyDecode)->Arg(1)->Arg(0);

}  // namespace
}  // namespace VertexTracksBench
