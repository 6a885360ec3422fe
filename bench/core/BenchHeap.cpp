// The engine heap and the pools against glibc malloc, each pair in the same run.
// Heap: random sizes of 8 B to 64 KiB (log-uniform) and small churn of 16 to 256 B, over 4096
// slots per thread of which about half are live; each step frees the picked slot's block or
// allocates one there. Run on 1, 2 and 4 threads, each with its own slots.
// Pools: the global size-class pools on the same small churn with 32,768 live objects, so the
// size classes grow chains of many blocks.
#include "core/memory/GPool.h"
#include "core/memory/MacHeap.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSlots = 4096;
constexpr int kOps = 1 << 16;

struct Workload {
    std::vector<uint16_t> mSlot;
    std::vector<uint32_t> mSize;
    Workload(bool small, unsigned seed) : mSlot(kOps), mSize(kOps)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> exponent(3.0, 16.0);
        for (int i = 0; i < kOps; ++i) {
            mSlot[size_t(i)] = uint16_t(rng() % kSlots);
            mSize[size_t(i)] = small ? 16 + rng() % 241 : uint32_t(std::exp2(exponent(rng)));
        }
    }
};

struct EngineHeap {
    static void* Alloc(size_t n) { return MacHeap::Alloc(-2, long(n)); }
    static void Free(void* p) { MacHeap::Free(p); }
};

struct Glibc {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

template <class Allocator>
void BM_HeapChurn(benchmark::State& state, bool small)
{
    const Workload w(small, 7u + unsigned(state.thread_index()));
    std::vector<void*> slots(kSlots, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kOps; ++i) {
            void*& slot = slots[w.mSlot[size_t(i)]];
            if (slot) {
                Allocator::Free(slot);
                slot = nullptr;
            } else {
                // Kept in the slot and freed later, so the allocation is not optimised away.
                slot = Allocator::Alloc(w.mSize[size_t(i)]);
            }
        }
    }
    for (void* p : slots)
        Allocator::Free(p);
    state.SetItemsProcessed(state.iterations() * kOps);
}

void BM_HeapRandom_EngineHeap(benchmark::State& state) { BM_HeapChurn<EngineHeap>(state, false); }
void BM_HeapRandom_Glibc(benchmark::State& state) { BM_HeapChurn<Glibc>(state, false); }
void BM_HeapSmall_EngineHeap(benchmark::State& state) { BM_HeapChurn<EngineHeap>(state, true); }
void BM_HeapSmall_Glibc(benchmark::State& state) { BM_HeapChurn<Glibc>(state, true); }
BENCHMARK(BM_HeapRandom_EngineHeap)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_HeapRandom_Glibc)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_HeapSmall_EngineHeap)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_HeapSmall_Glibc)->ThreadRange(1, 4)->UseRealTime();

constexpr int kPoolLive = 32768;
constexpr int kPoolOps = 1 << 17;

// Each step frees a random live object and puts a new one of a random size in its place.
struct PoolWorkload {
    std::vector<uint16_t> mSlot;
    std::vector<uint16_t> mSize;
    PoolWorkload() : mSlot(kPoolOps), mSize(kPoolOps)
    {
        std::mt19937 rng(13);
        for (int i = 0; i < kPoolOps; ++i) {
            mSlot[size_t(i)] = uint16_t(rng() % kPoolLive);
            mSize[size_t(i)] = uint16_t(16 + rng() % 241);
        }
    }
};

struct PoolObject {
    void* mp;
    GPool* mpPool;
};

struct SizeClassPools {
    static PoolObject Alloc(int size)
    {
        GPool* pool = GPool::GetGlobalGPoolForSize(size);
        return {pool->Alloc(size, nullptr), pool};
    }
    static void Free(const PoolObject& o) { o.mpPool->Free(o.mp); }
};

struct GlibcObjects {
    static PoolObject Alloc(int size) { return {std::malloc(size_t(size)), nullptr}; }
    static void Free(const PoolObject& o) { std::free(o.mp); }
};

template <class Allocator>
void BM_PoolChurn(benchmark::State& state)
{
    static const PoolWorkload w;
    std::vector<PoolObject> live(kPoolLive);
    std::mt19937 rng(3);
    for (PoolObject& o : live)
        o = Allocator::Alloc(int(16 + rng() % 241));
    for (auto _ : state) {
        for (int i = 0; i < kPoolOps; ++i) {
            PoolObject& o = live[w.mSlot[size_t(i)]];
            Allocator::Free(o);
            o = Allocator::Alloc(w.mSize[size_t(i)]);
        }
    }
    for (PoolObject& o : live)
        Allocator::Free(o);
    GPool::ManageMemory();
    state.SetItemsProcessed(state.iterations() * kPoolOps);
}

BENCHMARK_TEMPLATE(BM_PoolChurn, SizeClassPools);
BENCHMARK_TEMPLATE(BM_PoolChurn, GlibcObjects);

}  // namespace
