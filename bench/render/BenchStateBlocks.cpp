// 10,000 draws alternating two render-state blocks: the device's difference test (only changed
// states reach OpenGL: 6 calls per change between these blocks) against setting every state at
// each draw (the current block invalidated first, as a device without the test would do: 12
// calls). Measured with and without the draws (a small triangle on llvmpipe). The ratio is
// all-states time over difference time. Beside them, the merge of a pass's states over an
// instance's, without OpenGL.
//
// Runs on SDL2's offscreen driver with software rendering unless SDL_VIDEODRIVER says otherwise,
// with llvmpipe rasterising in the calling thread (LP_NUM_THREADS=0) unless told otherwise: its
// worker threads make the figures depend on what else the machine runs.

#include "Platforms/Linux/RenderDeviceGL.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderDevice.h"
#include "render/device/ZqGL.h"
#include "render/device/ZqRenderTarget.h"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

constexpr int kDraws = 10000;

struct Scene {
    ZqVertexBuffer mPositions;
    ZqVertexBuffer mColors;
    ZqRenderStateBlock mBlocks[2];
    ZqRenderTarget* mpBackBuffer = nullptr;
    bool mbReady = false;
};

Scene& Setup()
{
    static Scene scene;
    if (scene.mbReady)
        return scene;
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    setenv("LP_NUM_THREADS", "0", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return scene;
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 256, 256, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window))
        return scene;
    RenderDeviceGL_ObjC_SetCurrentContext(window);
    ZqRenderStateBlock::Initialize();
    ZqSamplerStateBlock::Initialize();
    RenderDevice::mbWindowed = true;
    RenderDevice::mWindowSize = Vector2(256.0f, 256.0f);
    RenderDevice::mFullScreenSize = RenderDevice::mWindowSize;
    if (!RenderDevice::Initialize(0))
        return scene;
    scene.mpBackBuffer = new ZqRenderTarget();
    scene.mpBackBuffer->CreateDefaultRenderTarget();
    RenderDevice::SetCurrentRenderTarget(scene.mpBackBuffer, true, false, Color(), 0);

    const float corners[9] = {-0.02f, -0.02f, 0.5f, 0.02f, -0.02f, 0.5f, 0.0f, 0.02f, 0.5f};
    const uint8_t colour[4] = {200, 100, 50, 160};
    scene.mPositions.CreateStream(3, 12, 1, ZqVertexBuffer::eVBUsageStatic);
    scene.mColors.CreateStream(3, 4, 5, ZqVertexBuffer::eVBUsageStatic);
    scene.mPositions.Lock(false);
    scene.mColors.Lock(false);
    for (int i = 0; i < 3; ++i) {
        scene.mPositions.SetData(i, corners + 3 * i);
        scene.mColors.SetData(i, colour);
    }
    scene.mPositions.Unlock();
    scene.mColors.Unlock();
    RenderDevice::SetStreamSource(eVertexStreamPosition, &scene.mPositions);
    RenderDevice::SetStreamSource(eVertexStreamColor, &scene.mColors);

    // An opaque block and an alpha-blended, alpha-tested one with its own depth state.
    scene.mBlocks[0].InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    scene.mBlocks[1] = scene.mBlocks[0];
    scene.mBlocks[1].SetBlendMode(kBlendAlphaAlphaTest, false);
    scene.mBlocks[1].InternalSetRenderState(ZqRenderStateBlock::eRSZWriteEnable, 1);
    scene.mBlocks[1].InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 2);
    // The driver builds its code for each state combination on first use: not measured.
    for (int i = 0; i < 64; ++i) {
        RenderDevice::mCurrentRenderState = ZqRenderStateBlock::kInvalid;
        RenderDevice::SetRenderStateBlock(scene.mBlocks[i & 1]);
        RenderDevice::DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
    }
    zqgl.Finish();
    scene.mbReady = true;
    return scene;
}

void Run(benchmark::State& state, bool everyState, bool draw)
{
    Scene& scene = Setup();
    if (!scene.mbReady) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i) {
            if (everyState)
                RenderDevice::mCurrentRenderState = ZqRenderStateBlock::kInvalid;
            RenderDevice::SetRenderStateBlock(scene.mBlocks[i & 1]);
            if (draw)
                RenderDevice::DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1);
        }
        zqgl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

// The state changes alone: the device's work and the driver's bookkeeping of each call.
void BM_StatesWithDifferenceTest(benchmark::State& state) { Run(state, false, false); }
void BM_StatesSettingEveryState(benchmark::State& state) { Run(state, true, false); }
// With a draw after each change: the driver's work for each draw in a new state comes in.
void BM_DrawsWithDifferenceTest(benchmark::State& state) { Run(state, false, true); }
void BM_DrawsSettingEveryState(benchmark::State& state) { Run(state, true, true); }

// A pass's states merged over 10,000 instances' (what an effect does before each draw), under a
// mask of whole fields and under the default block as a mask (fields set in part); no OpenGL.
void RunMerges(benchmark::State& state, const ZqRenderStateBlock& mask)
{
    ZqRenderStateBlock::Initialize();
    ZqRenderStateBlock instances[2];
    instances[1].SetBlendMode(kBlendAlphaAlphaTest, false);
    instances[1].InternalSetRenderState(ZqRenderStateBlock::eRSZFunc, 8);
    ZqRenderStateBlock pass;
    pass.InternalSetRenderState(ZqRenderStateBlock::eRSCullMode, 1);
    uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kDraws; ++i)
            sum += instances[i & 1].Merge(pass, mask).Word(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
}

void BM_MergesUnderWholeFields(benchmark::State& state)
{
    ZqRenderStateBlock mask = ZqRenderStateBlock::kEmpty;
    mask.SetStateMask(ZqRenderStateBlock::eRSCullMode);
    mask.SetStateMask(ZqRenderStateBlock::eRSColorWriteEnable);
    RunMerges(state, mask);
}
void BM_MergesUnderTheDefaultBlock(benchmark::State& state) { RunMerges(state, ZqRenderStateBlock::kDefault); }

BENCHMARK(BM_MergesUnderWholeFields)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MergesUnderTheDefaultBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StatesWithDifferenceTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatesSettingEveryState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawsWithDifferenceTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawsSettingEveryState)->Unit(benchmark::kMillisecond);

}  // namespace
