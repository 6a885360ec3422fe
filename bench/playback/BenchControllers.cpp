// The controllers' frame: 10,000 playing controllers, each driving one mixer entry, set to their
// contribution and advanced by one frame. Where nothing changes (the same contribution every
// frame) the setting stops at the first comparison; where every contribution changes, each one is
// pushed to its entry.

#include <benchmark/benchmark.h>

#include <vector>

#include "playback/PlaybackController.h"

namespace {

const int kControllers = 10000;

// A mixer entry as far as the controller sees it: it notes the pushes.
class Entry final : public PlaybackMixedValue {
public:
    void UpdateContribution(float, float now) override { mContribution = now; }
    void UpdateAdditiveMix(float, float) override {}
    void UpdatePriority(int, int) override {}
    float mContribution = 0.0f;
};

struct Controllers {
    Controllers() : mEntries(kControllers)
    {
        for (int i = 0; i < kControllers; ++i) {
            PlaybackController* c = new PlaybackController();
            c->SetLength(1.0f);
            c->mFlags.Set(PlaybackController::ePlaybackLooping);
            c->AddMixedValue(&mEntries[size_t(i)]);
            c->Play();
            mControllers.push_back(c);
        }
        PlaybackController::UpdatePlaybackControllers(0.016f, 0.016f);
    }
    std::vector<Entry> mEntries;
    std::vector<Ptr<PlaybackController>> mControllers;
};

Controllers& All()
{
    static Controllers* spAll = new Controllers();
    return *spAll;
}

}  // namespace

static void BM_ControllerFrame(benchmark::State& state)
{
    Controllers& all = All();
    const bool changing = state.range(0) != 0;
    int frame = 0;
    for (auto _ : state) {
        const float contribution = changing && (frame++ & 1) ? 0.25f : 0.5f;
        for (Ptr<PlaybackController>& c : all.mControllers)
            c->SetContribution(contribution);
        PlaybackController::UpdatePlaybackControllers(0.016f, 0.016f);
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}
BENCHMARK(BM_ControllerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
