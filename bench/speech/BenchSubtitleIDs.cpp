// The free-id search among 10,000 live subtitles whose ids form one run from the next id to try:
// the search must step over all of them. The set of live ids answers each step at once; the scan
// beside it walks the subtitle list for every candidate, as a search without the set would.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "speech/Subtitle.h"

namespace {

const int kLive = 10000;

std::vector<std::unique_ptr<Subtitle>>& LiveSubtitles()
{
    static auto* spLive = [] {
        auto* live = new std::vector<std::unique_ptr<Subtitle>>();
        Subtitle::msNextSubID = 1;
        for (int i = 0; i < kLive; ++i)
            live->emplace_back(new Subtitle());
        return live;
    }();
    return *spLive;
}

// The search with a walk of the list per candidate.
int ScanForFreeID(int next)
{
    int id = next;
    for (;;) {
        bool used = false;
        for (Subtitle* s = Subtitle::msSubtitleList.mpHead; s && !used; s = s->ListNode<Subtitle, 0>::mpNext)
            used = s->GetID() == id;
        if (!used)
            return id;
        id = id >= Subtitle::kMaxID ? 1 : id + 1;
    }
}

}  // namespace

static void BM_FreeSubtitleIDSet(benchmark::State& state)
{
    LiveSubtitles();
    for (auto _ : state) {
        Subtitle::msNextSubID = 1;
        benchmark::DoNotOptimize(Subtitle::GenerateNewSubtitleID());
    }
    state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_FreeSubtitleIDSet)->Unit(benchmark::kMicrosecond);

static void BM_FreeSubtitleIDScan(benchmark::State& state)
{
    LiveSubtitles();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScanForFreeID(1));
    state.SetItemsProcessed(state.iterations() * kLive);
}
BENCHMARK(BM_FreeSubtitleIDScan)->Unit(benchmark::kMillisecond);
