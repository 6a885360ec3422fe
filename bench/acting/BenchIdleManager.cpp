// Idle groups cross-fading: 100 groups, each playing idle chores in one slot for an agent of its
// own (a chore of one animation keying the agent's "Idle Weight" property). Arg 1: every group
// changes idle every 12 frames with an eased fade of 0.5 s, so two or three idles of a slot play
// at once most of the time and fades end, become current and fade out all the time; arg 0: the
// same groups hold their one current idle. One iteration is the idle part of a frame as the frame
// loop runs it: controllers, chore instances, animation managers, periodic objects (the idle
// manager's sweep). Counter "allocations" is the engine-heap allocations per frame.

#include "acting/IdleManager.h"
#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "animation/Chore.h"
#include "animation/ChoreInst.h"
#include "core/debug/Metrics.h"
#include "core/memory/MacHeap.h"
#include "core/thread/Periodic.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const int kIdleGroups = 100;
const int kIdleChangeFrames = 12;

struct IdleCrowd {
    explicit IdleCrowd(bool changing) : mbChanging(changing)
    {
        Thread::InitMainThread();
        Meta::Initialize();
        mpCache = std::make_unique<ObjCacheMgr>();
        Metrics::mFrameTime = 1.0f / 30.0f;
        const MetaClassDescription* animationClass = MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
        const MetaClassDescription* choreClass = MetaClassDescription_Typed<Chore>::GetMetaClassDescription();
        for (int k = 0; k < 2; ++k) {
            auto* animation = static_cast<Animation*>(animationClass->New());
            animation->mLength = 3.0f;
            auto* weight = new SingleValue<float>(float(k));
            weight->mName = Symbol("Idle Weight");
            weight->mFlags = int32_t(kAnimValue_Property);
            animation->AddAnimatedValue(weight);
            mpCache->AddCachedObject<Animation>(k ? "nervous.anm" : "calm.anm", animation);
        }
        for (int i = 0; i < kIdleGroups; ++i) {
            const String agentName = String("idler ") + String(i);
            PropertySet* props = new PropertySet();
            props->SetKeyValue<float>(Symbol("Idle Weight"), 0.0f);
            mProps.emplace_back(props);
            Ptr<Agent> agent = Agent::AllocateAgent(agentName, nullptr);
            agent->mhProps = Handle<PropertySet>(props, String("idler.prop"), false);
            mAgents.push_back(agent);
            for (int k = 0; k < 2; ++k) {
                auto* chore = static_cast<Chore*>(choreClass->New());
                const String name = String("idle ") + String(i) + (k ? "b.chore" : "a.chore");
                chore->mName = name;
                chore->mLength = 3.0f;
                ChoreResource* resource = chore->AddResource(new ChoreResource());
                resource->mResName = k ? "nervous.anm" : "calm.anm";
                resource->mResLength = 3.0f;
                resource->mhObject.SetObject(resource->mResName, animationClass);
                ChoreAgent* role = chore->AddAgent(new ChoreAgent());
                role->mAgentName = agentName;
                role->mResources.Push_Back(0);
                mpCache->AddCachedObject<Chore>(name, chore);
                mChores.emplace_back(name.c_str());
            }
            Ptr<IdleGroup> group = IdleManager::msIdleManager->GetIdleGroup(Symbol(agentName), true);
            group->GetIdleInstance(IdleConstants::eSlotIdle1, true)
                ->Play(mChores[size_t(2 * i)], IdleConstants::eTransitionImmediate, 0.0f);
            mInstances.push_back(group->GetIdleInstance(IdleConstants::eSlotIdle1, true));
        }
    }
    ~IdleCrowd()
    {
        IdleManager::msIdleManager->Clear();
        for (Ptr<Agent>& agent : mAgents)
            Agent::FreeAgent(agent);
        PlaybackController::GarbageCollect();
        PropertySet::UpdatePropertyChanges();
        mChores.clear();
        mpCache.reset();
    }
    void Frame()
    {
        const float step = Metrics::mFrameTime;
        Metrics::mTotalTime += step;
        if (mbChanging) {
            // The groups take turns, a few each frame, so changes are spread over the frames.
            for (size_t i = size_t(mFrame % kIdleChangeFrames); i < mInstances.size(); i += kIdleChangeFrames) {
                const size_t chore = 2 * i + size_t((mFrame / kIdleChangeFrames) % 2);
                mInstances[i]->Play(mChores[chore], IdleConstants::eTransitionEase, 0.5f);
            }
        }
        ++mFrame;
        PlaybackController::UpdatePlaybackControllers(step, step);
        ChoreInst::UpdateChoreInstances();
        AnimationManager::UpdateAnimationManagers(-2);
        Periodic::CallPeriodics();
    }

    bool mbChanging;
    int mFrame = 1;
    std::unique_ptr<ObjCacheMgr> mpCache;
    std::vector<std::unique_ptr<PropertySet>> mProps;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<Handle<Chore>> mChores;
    std::vector<Ptr<IdleInstance>> mInstances;
};

void BM_IdleGroupsCrossfading(benchmark::State& state)
{
    if (!IdleManager::msIdleManager) {
        state.SkipWithError("no idle manager: the acting start-up did not run");
        return;
    }
    IdleCrowd crowd(state.range(0) != 0);
    for (int frame = 0; frame < 2 * kIdleChangeFrames; ++frame)
        crowd.Frame();
    int64_t allocations = 0;
    for (auto _ : state) {
        const int64_t before = MacHeap::GetThreadAllocationCount();
        crowd.Frame();
        allocations += MacHeap::GetThreadAllocationCount() - before;
    }
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_IdleGroupsCrossfading)->Arg(1)->Arg(0);

}  // namespace
