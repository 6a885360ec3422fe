// Walking crowds: 200 agents, each with a walk animator (a forward stride of 1.5 units a second)
// and a path mover, on an open 24 x 24 grid of walk boxes. Arg 1: every agent walks from one side
// to the other and back (a new walk is asked for when one ends); arg 0: the same agents stand.
// One iteration is the movement part of a frame: controllers, movers, periodic objects (the path
// movers' steps), walk animators, as the frame loop runs them. Counters: "allocations" is the
// engine-heap allocations per frame, "walk animator allocations" those of the walk-animator
// update alone (it makes none).

#include "animated_values/SingleValue.h"
#include "animation/AnimationManager.h"
#include "core/debug/Metrics.h"
#include "core/memory/MacHeap.h"
#include "core/thread/Periodic.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "walking/Mover.h"
#include "walking/PathMover.h"
#include "walking/WalkAnimator.h"
#include "walking/WalkBoxes.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

const int kWalkers = 200;
const int kGrid = 24;

WalkBoxes* BenchGrid()
{
    static std::unique_ptr<WalkBoxes> sGrid;
    if (sGrid)
        return sGrid.get();
    sGrid.reset(new WalkBoxes());
    auto vert = [](int x, int z) { return x * (kGrid + 1) + z; };
    for (int x = 0; x <= kGrid; ++x)
        for (int z = 0; z <= kGrid; ++z)
            sGrid->mVerts.Push_Back()->mPos = Vector3(float(x), 0.0f, float(z));
    for (int x = 0; x < kGrid; ++x)
        for (int z = 0; z < kGrid; ++z) {
            const int corners[2][3] = {{vert(x, z), vert(x, z + 1), vert(x + 1, z)},
                                       {vert(x + 1, z + 1), vert(x + 1, z), vert(x, z + 1)}};
            for (const auto& tri : corners) {
                WalkBoxes::Tri* t = sGrid->mTris.Push_Back();
                for (int k = 0; k < 3; ++k)
                    t->mVerts[k] = tri[k];
            }
        }
    sGrid->UpdateAll();
    return sGrid.get();
}

struct Crowd {
    explicit Crowd(bool walking) : mbWalking(walking)
    {
        Thread::InitMainThread();
        Meta::Initialize();
        Metrics::mFrameTime = 1.0f / 30.0f;
        mStride.reset(new Animation());
        mStride->mLength = 1.0f;
        auto* stride = new SingleValue<Transform>(Transform(Quaternion::kIdentity, Vector3(0.0f, 0.0f, 1.5f)));
        stride->mName = Symbol("relativeNode");
        stride->mFlags = int32_t(4u << kAnimValue_TypeShift);
        mStride->AddAnimatedValue(stride);
        Handle<WalkBoxes> boxes(BenchGrid(), String("bench crowd.wbox"), false);
        for (int i = 0; i < kWalkers; ++i) {
            PropertySet* props = new PropertySet();
            props->SetKeyValue<Handle<WalkBoxes>>(Symbol(WalkAnimator::kWalkBoxesName), boxes);
            mProps.emplace_back(props);
            Ptr<Agent> agent = Agent::AllocateAgent(String("walker ") + String(i), nullptr);
            agent->mhProps = Handle<PropertySet>(props, String("walker.prop"), false);
            const float lane = 0.5f + float(i % kGrid);
            agent->GetNode()->mLocal.mTrans = Vector3(0.5f, 0.0f, lane);
            WalkAnimator* animator = agent->GetNode()->AddObjData(new WalkAnimator(), Symbol::EmptySymbol);
            animator->mpAgent = agent;
            animator->mPrevPos = agent->GetNode()->GetGlobalTransform().mTrans;
            animator->PlayForwardAnimation(Ptr<Animation>(mStride.get()), "walk");
            mMovers.push_back(PathMover::GetPathMover(*agent, true));
            mAgents.push_back(agent);
        }
    }
    ~Crowd()
    {
        for (Ptr<Agent>& agent : mAgents)
            Agent::FreeAgent(agent);
        PlaybackController::GarbageCollect();
        PropertySet::UpdatePropertyChanges();
    }
    // Walkers that stopped are sent to the other side.
    void KeepWalking()
    {
        for (size_t i = 0; i < mMovers.size(); ++i) {
            PathMover* mover = mMovers[i];
            if (mover->IsPathing())
                continue;
            const Vector3 at = mover->mpAgent->GetNode()->GetGlobalTransform().mTrans;
            mover->PathToPos(Vector3(at.x < kGrid * 0.5f ? kGrid - 0.5f : 0.5f, 0.0f, at.z));
        }
    }
    void Frame(int64_t& walkAnimatorAllocations)
    {
        const float step = Metrics::mFrameTime;
        Metrics::mTotalTime += step;
        if (mbWalking)
            KeepWalking();
        PlaybackController::UpdatePlaybackControllers(step, step);
        Mover::UpdateMovers(step);
        Periodic::CallPeriodics();
        const int64_t before = MacHeap::GetThreadAllocationCount();
        WalkAnimator::UpdateWalkAnimators(step);
        walkAnimatorAllocations += MacHeap::GetThreadAllocationCount() - before;
    }

    bool mbWalking;
    std::unique_ptr<Animation> mStride;
    std::vector<std::unique_ptr<PropertySet>> mProps;
    std::vector<Ptr<Agent>> mAgents;
    std::vector<PathMover*> mMovers;
};

void BM_MovementFrame(benchmark::State& state)
{
    Crowd crowd(state.range(0) != 0);
    int64_t walkAnimatorAllocations = 0;
    // One frame first, so that every walk has started.
    crowd.Frame(walkAnimatorAllocations);
    walkAnimatorAllocations = 0;
    const int64_t before = MacHeap::GetThreadAllocationCount();
    for (auto _ : state)
        crowd.Frame(walkAnimatorAllocations);
    const double frames = double(state.iterations());
    state.counters["allocations"] = double(MacHeap::GetThreadAllocationCount() - before) / frames;
    state.counters["walk animator allocations"] = double(walkAnimatorAllocations) / frames;
}
BENCHMARK(BM_MovementFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
