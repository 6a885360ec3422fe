// Chore playback's two costs.
//
// BM_ChoreBoneMixing: a chore of 10 resources, each an animation moving the same 40 bones, played
// for 4 agents. The chore merges the values of one agent into one mixer per target (bone name,
// class and kind), which the agent's bone mixer sees as one entry (arg 1: the agent instances
// built by Chore::CreateAgentInstance); arg 0 stands for one mixer per value: the agent's bone mixer
// holds 10 entries, each a mixer of one value. One iteration evaluates every bone of every agent
// (160 targets); counter "mixers" is the mixers per agent instance.
//
// BM_SyncValueCells: the sync-curve cells the merge makes, 1000 taken and given back per iteration,
// from the engine's size-class pool (arg 1) against the plain heap (arg 0).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animated_values/AnimationMixer.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/SingleValue.h"
#include "animation/ChoreInst.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"

namespace {

constexpr int kChoreAgents = 4;
constexpr int kChoreResources = 10;
constexpr int kChoreBones = 40;

struct ChoreBench {
    explicit ChoreBench(bool merged)
    {
        Thread::InitMainThread();
        Meta::Initialize();
        mParent = new PlaybackController();
        mParent->SetLength(100.0f);
        mParent->Play();
        const MetaClassDescription* animationClass = MetaClassDescription_Typed<Animation>::GetMetaClassDescription();
        for (int r = 0; r < kChoreResources; ++r) {
            auto* animation = static_cast<Animation*>(animationClass->New());
            animation->mLength = 100.0f;
            for (int b = 0; b < kChoreBones; ++b) {
                auto* value = new SingleValue<Quaternion>(Quaternion(0.0f, 0.1f * float(r), 0.0f, 1.0f));
                value->mName = Symbol((String("bone") + String(b)).c_str());
                value->mFlags = int32_t(3u << kAnimValue_TypeShift);
                animation->AddAnimatedValue(value);
            }
            mRecords.push_back(
                HandleObjectInfo::Alloc(String("bench") + String(r) + ".anm", animationClass, animation));
            ChoreResource* resource = mChore.AddResource(new ChoreResource());
            resource->mResName = String("bench") + String(r) + ".anm";
            resource->mResLength = 100.0f;
            resource->mPriority = r;
            resource->mhObject.SetObject(mRecords.back().Get());
        }
        ChoreAgent* role = mChore.AddAgent(new ChoreAgent());
        for (int r = 0; r < kChoreResources; ++r)
            role->mResources.Push_Back(r);
        mChore.mLength = 100.0f;
        PlaybackController::UpdatePlaybackControllers(0.1f, 0.1f);
        for (int a = 0; a < kChoreAgents; ++a) {
            if (merged) {
                ChoreAgentInst* instance = mChore.CreateAgentInstance(mChore.GetAgent(0), nullptr, mParent);
                mInstances.emplace_back(instance);
                for (int i = 0; i < instance->mValues.mSize; ++i) {
                    auto* top = new AnimationMixer<Quaternion>();
                    top->AddValue(mParent, instance->mValues[i], 1.0f, nullptr, -1e30f, 1e30f);
                    mTargets.emplace_back(top);
                }
            } else {
                for (int b = 0; b < kChoreBones; ++b) {
                    auto* top = new AnimationMixer<Quaternion>();
                    for (int r = 0; r < kChoreResources; ++r) {
                        auto* single = new AnimationMixer<Quaternion>();
                        Animation* animation = static_cast<Animation*>(mRecords[size_t(r)]->mpHandleObject);
                        single->AddValue(mParent, animation->mValues[b], 1.0f, nullptr, -1e30f, 1e30f);
                        mSingles.emplace_back(single);
                        top->AddValue(mParent, Ptr<AnimationValueInterfaceBase>(single), 1.0f, nullptr, -1e30f, 1e30f);
                    }
                    mTargets.emplace_back(top);
                }
            }
        }
    }
    ~ChoreBench()
    {
        mTargets.clear();
        mSingles.clear();
        mInstances.clear();
        for (Ptr<HandleObjectInfo>& record : mRecords) {
            MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->Delete(record->mpHandleObject);
            record->SetHandleObjectPointer(nullptr);
        }
        mParent->DoPlaybackEndAndComplete();
        mParent = nullptr;
        PlaybackController::GarbageCollect();
    }
    void Frame()
    {
        for (std::unique_ptr<AnimationMixer<Quaternion>>& target : mTargets) {
            ComputedValue<Quaternion> out;
            target->ComputeValue(&out, 1.0f, 1.0f);
            benchmark::DoNotOptimize(out.mValue);
        }
    }

    Chore mChore;
    Ptr<PlaybackController> mParent;
    std::vector<Ptr<HandleObjectInfo>> mRecords;
    std::vector<std::unique_ptr<ChoreAgentInst>> mInstances;
    std::vector<std::unique_ptr<AnimationMixer<Quaternion>>> mSingles;
    std::vector<std::unique_ptr<AnimationMixer<Quaternion>>> mTargets;
};

void BM_ChoreBoneMixing(benchmark::State& state)
{
    ChoreBench bench(state.range(0) != 0);
    bench.Frame();
    for (auto _ : state)
        bench.Frame();
    state.counters["mixers"] = state.range(0) != 0 ? double(kChoreBones) : double(kChoreBones * kChoreResources);
}
BENCHMARK(BM_ChoreBoneMixing)->Arg(1)->Arg(0);

// A cell of the sync value's size from the plain heap.
struct PlainSyncCell {
    void* mLinks[2];
    void* mpController;
    void* mpValue;
};

void BM_SyncValueCells(benchmark::State& state)
{
    Thread::InitMainThread();
    Meta::Initialize();
    const bool pooled = state.range(0) != 0;
    std::vector<void*> cells(1000);
    for (auto _ : state) {
        for (void*& cell : cells)
            cell = pooled ? static_cast<void*>(new ChoreAgentInst::SyncValue()) : new PlainSyncCell();
        for (void* cell : cells) {
            if (pooled)
                delete static_cast<ChoreAgentInst::SyncValue*>(cell);
            else
                delete static_cast<PlainSyncCell*>(cell);
        }
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_SyncValueCells)->Arg(1)->Arg(0);

}  // namespace
