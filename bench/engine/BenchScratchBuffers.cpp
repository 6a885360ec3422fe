// The temporary buffer as a scratch allocator against glibc malloc and free: scopes of eight
// blocks (8 B to 4 KiB, log-uniform, the same sequence for both) that save the marker, allocate,
// write each block's first byte and rewind; malloc frees the eight blocks instead.
#include "core/thread/Thread.h"
#include "engine/GameEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kBlocksPerScope = 8;
constexpr int kSizes = 4096;

const std::vector<int>& Sizes()
{
    static const std::vector<int> sSizes = [] {
        std::vector<int> sizes(kSizes);
        std::mt19937 rng(11);
        std::uniform_real_distribution<double> exponent(3.0, 12.0);
        for (int& size : sizes)
            size = int(std::exp2(exponent(rng)));
        return sizes;
    }();
    return sSizes;
}

void TempBufferScopes(benchmark::State& state)
{
    Thread::InitMainThread();
    const std::vector<int>& sizes = Sizes();
    size_t next = 0;
    for (auto _ : state) {
        const int marker = GameEngine::GetTempBufferMarker();
        for (int i = 0; i < kBlocksPerScope; ++i) {
            char* block = static_cast<char*>(GameEngine::AllocTempBuffer(sizes[next++ % kSizes]));
            block[0] = char(i);
            benchmark::DoNotOptimize(block);
        }
        GameEngine::SetTempBufferMarker(marker);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerScope);
}
BENCHMARK(TempBufferScopes);

void MallocScopes(benchmark::State& state)
{
    const std::vector<int>& sizes = Sizes();
    size_t next = 0;
    char* blocks[kBlocksPerScope];
    for (auto _ : state) {
        for (int i = 0; i < kBlocksPerScope; ++i) {
            blocks[i] = static_cast<char*>(std::malloc(size_t(sizes[next++ % kSizes])));
            blocks[i][0] = char(i);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = kBlocksPerScope - 1; i >= 0; --i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerScope);
}
BENCHMARK(MallocScopes);

}  // namespace
