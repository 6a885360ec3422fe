/*
 * Times a 64-byte engine-heap allocation freed at once, each iteration.
 */
#include "core/MacHeap.h"

#include <benchmark/benchmark.h>

static void BM_MacHeapAllocFree(benchmark::State& state)
{
    for (auto _ : state) {
        void* p = MacHeap::Alloc(64);
        benchmark::DoNotOptimize(p);
        MacHeap::Free(p);
    }
}
BENCHMARK(BM_MacHeapAllocFree);
