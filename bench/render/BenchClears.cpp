// A clear of the whole back buffer (colour and depth) through the device, which runs it with the
// scissor test off (a plain fill on llvmpipe), against the same clear under a scissor box one row
// short of the drawable: what every clear cost when the box was smaller than the drawable, as on
// the game's headless surface, which is larger than its window (Mesa draws such a clear as a
// quad over the box). The ratio is scissored time over the device's. Each clear is finished
// before the next: llvmpipe keeps only the last of several clears nothing drew between.

#include "BenchGLWorld.h"
#include "render/device/ZqGL.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kClears = 100;

void Run(benchmark::State& state, bool scissored)
{
    if (!BenchGLWorld::Get().mbReady) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    RenderDevice::SetCurrentRenderTarget(nullptr, true, false, Color(), 0);
    RenderDevice::ResetViewport();
    const ZqRenderViewport v = RenderDevice::mViewport;
    for (auto _ : state) {
        for (int i = 0; i < kClears; ++i) {
            if (scissored) {
                zqgl.Scissor(v.mX, v.mY, v.mWidth, v.mHeight - 1);
                zqgl.ClearColor(0.2f, 0.3f, 0.5f, 0.0f);
                zqgl.ClearDepth(1.0);
                zqgl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            } else {
                RenderDevice::ClearAll();
            }
            zqgl.Finish();
        }
    }
    RenderDevice::SetCurrentViewport(v);
    state.SetItemsProcessed(state.iterations() * kClears);
}

void BM_ClearsOfTheDevice(benchmark::State& state) { Run(state, false); }
void BM_ClearsScissored(benchmark::State& state) { Run(state, true); }

}  // namespace

BENCHMARK(BM_ClearsOfTheDevice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearsScissored)->Unit(benchmark::kMillisecond);
