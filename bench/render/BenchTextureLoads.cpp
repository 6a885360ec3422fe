// 200 loads of a small texture stream (a 32 x 32 BGRA DDS image of 4 KiB) from memory into
// OpenGL textures: the image read into the thread's temporary buffer, as the reader does when
// the buffer is free, against a block of the engine heap (the buffer held elsewhere). Items are
// texture loads; each also uploads and deletes its OpenGL texture.

#include "BenchGLWorld.h"

#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "render/textures/ZqTexture.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kLoads = 200;
constexpr int kSide = 32;

// A texture's members, then its image: a DDS header of 32-bit BGRA and the pixels.
bool WriteTexture()
{
    ZqTexture texture;
    texture.mName = "bench";
    texture.mbHasTextureData = true;
    texture.mNumMipLevels = 1;
    texture.mD3DFormat = 21;
    texture.mWidth = texture.mHeight = kSide;
    texture.mTextureDataFormats = Flags(0);
    std::vector<uint8_t> dds(128 + kSide * kSide * 4);
    const uint32_t header[] = {0x20534444, 124, 0x100F, kSide, kSide, kSide * 4, 0, 1};
    std::memcpy(dds.data(), header, sizeof header);
    const uint32_t format[] = {32, 0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    std::memcpy(dds.data() + 76, format, sizeof format);
    for (size_t i = 128; i < dds.size(); ++i)
        dds[i] = uint8_t(i * 7);
    MetaStream out;
    if (!out.Open("bench/texture.written", eMetaStream_Write, 0))
        return false;
    Meta::MetaOperation_Serialize(&texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(), nullptr,
                                  &out);
    int32_t bytes = int32_t(dds.size());
    out.serialize_int32(bytes);
    out.WriteData(reinterpret_cast<const char*>(dds.data()), bytes);
    out.Close();
    BenchGLWorld::Get().mpDirectory->AddPlainTwin("texture.written", "texture.d3dtx");
    return true;
}

void Load(benchmark::State& state, bool tempBufferTaken)
{
    static const bool ready = BenchGLWorld::Get().mbReady && WriteTexture();
    if (!ready) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    if (tempBufferTaken)
        Thread::LockTempBuffer();
    for (auto _ : state) {
        for (int i = 0; i < kLoads; ++i) {
            MetaStream in;
            in.Open("texture.d3dtx", eMetaStream_Read, 0);
            ZqTexture texture;
            const bool ok = PerformMetaSerialize(&in, &texture) && texture.GetGLTexture() != 0;
            in.Close();
            if (!ok) {
                state.SkipWithError("the texture did not load");
                break;
            }
        }
    }
    if (tempBufferTaken)
        Thread::ReleaseTempBuffer();
    state.SetItemsProcessed(state.iterations() * kLoads);
}

void BM_TextureLoadsTempBuffer(benchmark::State& state) { Load(state, false); }
void BM_TextureLoadsHeapBlock(benchmark::State& state) { Load(state, true); }

BENCHMARK(BM_TextureLoadsTempBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextureLoadsHeapBlock)->Unit(benchmark::kMillisecond);

}  // namespace
