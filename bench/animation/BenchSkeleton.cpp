// Skeleton posing: 50 instances of a 60-bone chain, every bone driven by three constant transform
// values on three playing controllers (three animations), asked to pose by three callers a frame
// (the renderer, the animation update, an attached agent). Arg 1 keeps the once-a-frame guard;
// arg 0 defeats it before every call, as posing on every request would. One iteration is a frame.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animated_values/SingleValue.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "core/math/Matrix4.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "playback/PlaybackController.h"
#include "scene/Node.h"

// Named, so the folder's other benchmarks can share its unity batch.
namespace SkeletonBench {
namespace {

const int kInstances = 50;
const int kBones = 60;
const int kAnimations = 3;
const int kCallers = 3;

struct Crowd {
    Crowd()
    {
        Thread::InitMainThread();
        Meta::Initialize();
        for (int b = 0; b < kBones; ++b) {
            Skeleton::Entry* e = mSkeleton.mEntries.Push_Back();
            e->mJointName = Symbol(String("bone") + String(b));
            e->mParentIndex = b - 1;
            e->mLocalPos = Vector3(0.0f, 0.5f, 0.01f * float(b % 3));
            e->mAnimTranslationScale = Vector3(1.0f + 0.25f * float(b % 2), 1.0f, 1.0f);
        }
        mSkeleton.ComputeRestTransforms();
        for (int a = 0; a < kAnimations; ++a) {
            PlaybackController* controller = new PlaybackController();
            controller->SetLength(100.0f);
            controller->SetPriority(a);
            controller->SetContribution(0.4f + 0.2f * float(a));
            controller->Play();
            mControllers.push_back(controller);
        }
        Handle<Skeleton> none;
        for (int i = 0; i < kInstances; ++i) {
            mParents.push_back(Node::Allocate());
            mInstances.emplace_back(mSkeleton.Build(nullptr, mParents.back(), none));
            for (int b = 0; b < kBones; ++b)
                for (int a = 0; a < kAnimations; ++a) {
                    const float turn = 0.01f * float(a + b + i);
                    mValues.emplace_back(new SingleValue<Transform>(
                        Transform(Quaternion(Vector3(0.0f, 1.0f, 0.0f), turn), Vector3(0.0f, 0.5f, turn))));
                    mValues.back()->mName = mSkeleton.mEntries[b].mJointName;
                    mInstances.back()->AddAnimatedValue(mControllers[size_t(a)], mValues.back().get());
                }
        }
    }

    Skeleton mSkeleton;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<std::unique_ptr<SingleValue<Transform>>> mValues;
    std::vector<Ptr<Node>> mParents;
    std::vector<std::unique_ptr<SkeletonInstance>> mInstances;
};

Crowd& TheCrowd()
{
    static Crowd* spCrowd = new Crowd();
    return *spCrowd;
}

}  // namespace

static void BM_PoseCrowdThreeCallersAFrame(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    const bool guarded = state.range(0) != 0;
    for (auto _ : state) {
        ++Metrics::mFrameNum;
        for (int caller = 0; caller < kCallers; ++caller)
            for (std::unique_ptr<SkeletonInstance>& instance : crowd.mInstances) {
                if (!guarded)
                    instance->mLastUpdateFrame = 0xFFFFFFFFu;
                instance->UpdateAnimation();
            }
        benchmark::DoNotOptimize(crowd.mInstances.back()->mNodes[kBones - 1].mpNode->mLocal);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PoseCrowdThreeCallersAFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The skinning matrices of the posed crowd, one array per instance.
static void BM_SkinningMatrices(benchmark::State& state)
{
    Crowd& crowd = TheCrowd();
    std::vector<Matrix4> matrices(kBones);
    for (auto _ : state) {
        for (std::unique_ptr<SkeletonInstance>& instance : crowd.mInstances)
            instance->PrepareLinearBoneArray(matrices.data(), kBones);
        benchmark::DoNotOptimize(matrices.data());
    }
    state.SetItemsProcessed(state.iterations() * kInstances * kBones);
}
BENCHMARK(BM_SkinningMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace SkeletonBench
