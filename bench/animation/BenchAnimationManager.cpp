// Animated properties written by the frame's animation step: 50 agents, each with one float
// property driven by three constant values on three playing controllers (three animations) through
// its animation manager. Arg 1 writes a property only when its mixed value changes (after the
// first frame, never); arg 0 forces the write every frame, as a manager without the comparison
// would. The change callbacks are delivered each frame; counter "writes" is the writes per frame.
// One iteration is a frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <new>
#include <vector>

#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"

namespace {

const int kAgents = 50;
const int kAnimations = 3;

int sWrites = 0;

class CountingCallback final : public FunctionBase {
public:
    MetaClassDescription* GetArg1MetaClassDescription() const override
    {
        return MetaClassDescription_Typed<float>::GetMetaClassDescription();
    }
    void Call(void*, const MetaClassDescription*) const override { ++sWrites; }
    using FunctionBase::Call;
};

struct Crowd {
    Crowd()
    {
        Thread::InitMainThread();
        Meta::Initialize();
        for (int a = 0; a < kAnimations; ++a) {
            PlaybackController* controller = new PlaybackController();
            controller->SetLength(100.0f);
            controller->SetPriority(a);
            controller->Play();
            mControllers.push_back(controller);
            mAnimations.emplace_back(new Animation());
            auto* value = new SingleValue<float>(0.25f * float(a + 1));
            value->mName = Symbol("glow");
            value->mFlags = int32_t(kAnimValue_Property);
            mAnimations.back()->AddAnimatedValue(value);
        }
        for (int i = 0; i < kAgents; ++i) {
            PropertySet* props = new PropertySet();
            props->SetKeyValue(Symbol("glow"), 0.0f);
            props->AddCallback(Symbol("glow"), new CountingCallback());
            mProps.emplace_back(props);
            Ptr<Agent> agent = Agent::AllocateAgent(String("bench agent ") + String(i), nullptr);
            mAgents.push_back(agent);
            agent->mhProps = Handle<PropertySet>(props, String("bench agent.prop"), false);
            AnimationManager* manager = AnimationManager::GetManager(*agent, true);
            for (int a = 0; a < kAnimations; ++a)
                manager->ApplyAnimation(mControllers[size_t(a)], mAnimations[size_t(a)].get(),
                                        AnimationManager::eTargetAll);
            mManagers.push_back(manager);
        }
    }

    // The agents take their managers with them, which complete the controllers.
    ~Crowd()
    {
        for (Ptr<Agent>& agent : mAgents)
            Agent::FreeAgent(agent);
        mControllers.clear();
        PlaybackController::GarbageCollect();
    }

    void Frame(bool onChangeOnly)
    {
        if (!onChangeOnly) {
            for (AnimationManager* manager : mManagers)
                for (AnimationManager::AnimatedPropertyValue& entry : manager->mAnimatedPropertyValues)
                    entry.mpMixer->mFlags |= int32_t(AnimationManager::kForcePropertyWrite);
        }
        AnimationManager::UpdateAnimationManagers(AnimationManager::eTargetAllButSkeleton);
        PropertySet::UpdatePropertyChanges();
    }

    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<Animation>> mAnimations;
    std::vector<std::unique_ptr<PropertySet>> mProps;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<AnimationManager*> mManagers;
};

void BM_PropertyWrites(benchmark::State& state)
{
    Crowd crowd;
    const bool onChangeOnly = state.range(0) != 0;
    crowd.Frame(onChangeOnly);
    sWrites = 0;
    int frames = 0;
    for (auto _ : state) {
        crowd.Frame(onChangeOnly);
        ++frames;
    }
    state.counters["writes"] = frames ? double(sWrites) / double(frames) : 0.0;
}
BENCHMARK(BM_PropertyWrites)->Arg(1)->Arg(0);

}  // namespace
