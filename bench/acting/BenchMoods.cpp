// Moods of a crowd: 500 agents standing in moods of one style guide (four classes, each idling on
// an animation), one agent in thirty changing mood every frame, so that every agent changes mood
// once a second at 30 frames a second. One iteration is a frame's share of the moods: the requests,
// the controllers, the periodic pass (every status's step, then the sweep of finished ones).
// Against it: the periodic pass over 500 objects that do nothing, the floor of the mechanism.
// Counter: "statuses" alive on average after a frame (cross-fades keep two per agent for a while).

#include "acting/PaletteClassStatus.h"
#include "acting/StyleGuide.h"
#include "animation/Animation.h"
#include "core/debug/Metrics.h"
#include "core/thread/Periodic.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int kAgents = 500;
const int kFramesPerSecond = 30;

struct MoodCrowd {
    MoodCrowd()
    {
        Thread::InitMainThread();
        Meta::Initialize();
        Metrics::mFrameTime = 1.0f / float(kFramesPerSecond);
        mpCache = std::make_unique<ObjCacheMgr>();
        mpGuide = static_cast<StyleGuide*>(MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription()->New());
        for (int i = 0; i < 4; ++i) {
            auto* idle =
                static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
            idle->mLength = 2.0f + float(i);
            const String name = String("mood_idle_") + String(i) + ".anm";
            mpCache->AddCachedObject<Animation>(name.c_str(), idle);
            ActingPaletteClass* mood = mpGuide->AddPaletteClass(true);
            mood->mName = String("Mood") + String(i);
            mood->GetDefaultActingPaletteGroup()->mIdle.SetFileName(name);
            mClasses.push_back(mood);
        }
        mGuide = Handle<StyleGuide>(mpCache->AddCachedObject<StyleGuide>("crowd.style", mpGuide));
        for (int i = 0; i < kAgents; ++i) {
            PropertySet* props = new PropertySet();
            mProps.emplace_back(props);
            Ptr<Agent> agent = Agent::AllocateAgent(String("mood ") + String(i), nullptr);
            agent->mhProps = Handle<PropertySet>(props, String("mood.prop"), false);
            mAgents.push_back(agent);
            mNames.push_back(agent->GetName());
            ActingPaletteClass::AgentTransitionPaletteClass(mNames.back(), mGuide, mClasses[i % 4], -1, -1);
        }
    }
    ~MoodCrowd()
    {
        ActingPaletteClass::DeleteAllPaletteClassStatus();
        ActingPaletteClass::msPaletteClassStatusMap.clear();
        for (Ptr<Agent>& agent : mAgents)
            Agent::FreeAgent(agent);
        PlaybackController::GarbageCollect();
        PropertySet::UpdatePropertyChanges();
        mGuide.Clear();
        mpCache.reset();
    }
    void Frame()
    {
        const float step = Metrics::mFrameTime;
        Metrics::mTotalTime += step;
        for (int i = mFrame % kFramesPerSecond; i < kAgents; i += kFramesPerSecond)
            ActingPaletteClass::AgentTransitionPaletteClass(
                mNames[size_t(i)], mGuide, mClasses[size_t((i + mFrame / kFramesPerSecond + 1) % 4)], -1, -1);
        ++mFrame;
        PlaybackController::UpdatePlaybackControllers(step, step);
        Periodic::CallPeriodics();
    }

    std::unique_ptr<ObjCacheMgr> mpCache;
    StyleGuide* mpGuide = nullptr;
    Handle<StyleGuide> mGuide;
    std::vector<Ptr<ActingPaletteClass>> mClasses;
    std::vector<std::unique_ptr<PropertySet>> mProps;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<String> mNames;
    int mFrame = 0;
};

void BM_MoodsFrame(benchmark::State& state)
{
    MoodCrowd crowd;
    double statuses = 0.0;
    for (auto _ : state) {
        crowd.Frame();
        state.PauseTiming();
        for (const auto& entry : ActingPaletteClass::msPaletteClassStatusMap)
            statuses += entry.second.mSize;
        state.ResumeTiming();
    }
    state.counters["statuses"] = statuses / double(state.iterations());
}
BENCHMARK(BM_MoodsFrame)->Unit(benchmark::kMicrosecond);

class Idle final : public Periodic {
public:
    void PeriodicCall() override {}
};

void BM_EmptyPeriodicPass(benchmark::State& state)
{
    std::vector<std::unique_ptr<Idle>> objects;
    for (int i = 0; i < kAgents; ++i)
        objects.push_back(std::make_unique<Idle>());
    for (auto _ : state)
        Periodic::CallPeriodics();
}
BENCHMARK(BM_EmptyPeriodicPass)->Unit(benchmark::kMicrosecond);

}  // namespace
