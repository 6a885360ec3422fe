// TLSF against glibc malloc on one random workload: sizes 8 B to 64 KiB
// (log-uniform), 4096 slots of which about half are live at any time; each
// operation frees the picked slot's block or allocates a new one there.
// The Tail benchmarks time every operation and report its percentiles.
// The TLSF region comes from the engine heap, as the engine's own region heaps take theirs.
#include "core/memory/MacHeap.h"
#include "core/memory/TLSF.h"
#include "support/BenchCheckRun.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

// Named, so the folder's other benchmarks can share its unity batch.
namespace TlsfBench {
namespace {

constexpr int kSlots = 4096;
constexpr int kOps = BenchSize(1 << 20, 1 << 14);
constexpr unsigned kRegionBytes = 96u << 20;

struct Workload {
    std::vector<uint16_t> mSlot;
    std::vector<uint32_t> mSize;
    Workload() : mSlot(kOps), mSize(kOps)
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> exponent(3.0, 16.0);
        for (int i = 0; i < kOps; ++i) {
            mSlot[size_t(i)] = uint16_t(rng() % kSlots);
            mSize[size_t(i)] = uint32_t(std::min(65536.0, std::exp2(exponent(rng))));
        }
    }
};

const Workload& GetWorkload()
{
    static const Workload sWorkload;
    return sWorkload;
}

struct TlsfAllocator {
    void* mpRegion = MacHeap::Alloc(HeapType(-2), long(kRegionBytes));
    tlsf_t mTlsf = tlsf_create(mpRegion, kRegionBytes);
    TlsfAllocator() = default;
    TlsfAllocator(const TlsfAllocator&) = delete;
    TlsfAllocator& operator=(const TlsfAllocator&) = delete;
    ~TlsfAllocator() { MacHeap::Free(mpRegion); }
    void* Alloc(size_t n) { return tlsf_malloc(mTlsf, n); }
    void Free(void* p) { tlsf_free(mTlsf, p); }
};

struct GlibcAllocator {
    void* Alloc(size_t n) { return std::malloc(n); }
    void Free(void* p) { std::free(p); }
};

template <class Allocator>
inline void Step(Allocator& allocator, void** slots, const Workload& w, int i)
{
    void*& slot = slots[w.mSlot[size_t(i)]];
    if (slot) {
        allocator.Free(slot);
        slot = nullptr;
    } else {
        slot = allocator.Alloc(w.mSize[size_t(i)]);
        if (slot)
            *static_cast<char*>(slot) = 1;
    }
}

template <class Allocator>
void BM_Throughput(benchmark::State& state)
{
    const Workload& w = GetWorkload();
    Allocator allocator;
    std::vector<void*> slots(kSlots, nullptr);
    for (int i = 0; i < kOps; ++i)  // warm up to the steady state
        Step(allocator, slots.data(), w, i);
    int i = 0;
    for (auto _ : state) {
        Step(allocator, slots.data(), w, i);
        if (++i == kOps)
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    for (void*& slot : slots)
        if (slot)
            allocator.Free(slot);
}

template <class Allocator>
void BM_Tail(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const Workload& w = GetWorkload();
    Allocator allocator;
    std::vector<void*> slots(kSlots, nullptr);
    std::vector<uint32_t> ns;
    ns.reserve(kOps);
    for (int i = 0; i < kOps; ++i)
        Step(allocator, slots.data(), w, i);
    for (auto _ : state) {
        ns.clear();
        for (int i = 0; i < kOps; ++i) {
            const auto start = Clock::now();
            Step(allocator, slots.data(), w, i);
            ns.push_back(uint32_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()));
        }
    }
    std::sort(ns.begin(), ns.end());
    auto at = [&ns](double q) { return double(ns[size_t(q * double(ns.size() - 1))]); };
    state.counters["p50_ns"] = at(0.5);
    state.counters["p99_ns"] = at(0.99);
    state.counters["p99.9_ns"] = at(0.999);
    state.counters["p99.99_ns"] = at(0.9999);
    state.counters["max_ns"] = double(ns.back());
    state.SetItemsProcessed(int64_t(state.iterations()) * kOps);
    for (void*& slot : slots)
        if (slot)
            allocator.Free(slot);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_Throughput, TlsfAllocator);
BENCHMARK_TEMPLATE(BM_Throughput, GlibcAllocator);
BENCHMARK_TEMPLATE(BM_Tail, TlsfAllocator)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Tail, GlibcAllocator)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace TlsfBench
