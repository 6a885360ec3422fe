// The after-effect buffers' targets over a frame, on llvmpipe in an offscreen context of 256 x 256:
// the scene buffer ping-ponging, the glow buffer and the four blur levels taken, bound (as a
// drawing binds them) and handed back at the chain's and the frame's end, through the pool
// (after the first frame nothing new is made), against the obvious alternative of new textures
// made and deleted every frame.

#include "../render/BenchGLWorld.h"

#include "effects/after/ZqAfterEffectManager.h"
#include "render/device/ZqRenderTarget.h"
#include "render/device/ZqRenderTargetManager.h"

#include <benchmark/benchmark.h>

namespace {

const int kTypes[] = {0, 6, 1, 2, 3, 4};

void Bind(ZqRenderTarget* target) { RenderDevice::SetCurrentRenderTarget(target, true, true, Color(), 0); }

void BM_TargetsFromThePool(benchmark::State& state)
{
    if (!BenchGLWorld::Get().mbReady) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZqAfterEffectBufferManager::Init();
    for (auto _ : state) {
        ZqAfterEffectBufferManager::BeginFrame();
        for (int type : kTypes)
            Bind(ZqAfterEffectBufferManager::GetBufferAsRenderTarget(type));
        ZqAfterEffectBufferManager::End3DRendering(true, false);
        ZqAfterEffectBufferManager::EndChainRender(true);
        ZqAfterEffectBufferManager::EndFrame();
    }
    Bind(nullptr);
    ZqAfterEffectBufferManager::ReleaseAll();
}
BENCHMARK(BM_TargetsFromThePool)->Unit(benchmark::kMicrosecond);

void BM_NewTexturesEachFrame(benchmark::State& state)
{
    if (!BenchGLWorld::Get().mbReady) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    ZqAfterEffectBufferManager::Init();
    for (auto _ : state) {
        ZqRenderTarget* made[7] = {};
        int count = 0;
        // The scene buffer's two targets, then the others at their sizes.
        for (int k = 0; k < 7; ++k) {
            const ZqAfterEffectBuffer* buffer = ZqAfterEffectBufferManager::GetBufferByType(k == 6 ? 0 : kTypes[k]);
            ZqRenderTarget* target = new ZqRenderTarget();
            target->CreateRenderTarget(buffer->mWidth, buffer->mHeight, false, false, true, false);
            Bind(target);
            made[count++] = target;
        }
        Bind(nullptr);
        for (int k = 0; k < count; ++k)
            delete made[k];
    }
    ZqAfterEffectBufferManager::ReleaseAll();
}
BENCHMARK(BM_NewTexturesEachFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
