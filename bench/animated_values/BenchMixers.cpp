// Mixers: one Transform mixer per bone for 60 bones, each with 8 entries in 3 priority layers on
// 8 playing controllers shared by the bones (as a skeleton's animations are), evaluated once per
// iteration. Scratch from the thread's fast buffer (the engine's way) against the same evaluation
// taking its scratch from a std::vector for every mixer.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animated_values/AnimationMixer.h"
#include "animated_values/KeyframedValue.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "playback/PlaybackController.h"

namespace {

// 60 bones with 8 entries each makes 480 BoneValue objects, all on the same 8 controllers.
const int kBones = 60;
const int kEntries = 8;

class BoneValue : public AnimatedValueInterface<Transform> {
public:
    // The result depends on mPhase and time, so every value yields a distinct transform. The
    // value's additive flag is passed on, so the mixer treats the entry flagged additive
    // differently.
    void ComputeValue(void* out, float time, float) override
    {
        const Transform t(Quaternion(Vector3(0.0f, 1.0f, 0.0f), mPhase + time), Vector3(mPhase, time, 1.0f));
        AnimMixerOutputValue<Transform>(static_cast<ComputedValue<Transform>*>(out), TestFlag(kAnimValue_Additive), t,
                                        1.0f);
    }
    float mPhase = 0.0f;
};

// Scratch from a std::vector per evaluation.
class VectorScratch {
public:
    // Each call allocates a fresh block with alignof(R) bytes of slack, and std::align moves p to
    // the first suitably aligned address inside it. The slack guarantees the records still fit:
    // for 3 records of size 32 and alignment 16, the block is 112 bytes and at most 15 of them are
    // skipped.
    template <class R>
    R* TakeRecords(int count)
    {
        mBlocks.emplace_back(sizeof(R) * size_t(count) + alignof(R));
        void* p = mBlocks.back().data();
        size_t room = mBlocks.back().size();
        return static_cast<R*>(std::align(alignof(R), sizeof(R) * size_t(count), p, room));
    }

private:
    // Blocks are kept until the VectorScratch is destroyed. A block's buffer does not move when
    // the outer vector grows, so earlier returned pointers stay valid.
    std::vector<std::vector<unsigned char>> mBlocks;
};

struct Skeleton {
    Skeleton()
    {
        // The thread and meta systems are set up before any controller or mixer is created.
        Thread::InitMainThread();
        Meta::Initialize();
        for (int c = 0; c < kEntries; ++c) {
            PlaybackController* controller = new PlaybackController();
            controller->SetLength(100.0f);
            // c % 3 places controllers 0, 3, 6 in priority 0, controllers 1, 4, 7 in priority 1,
            // and controllers 2, 5 in priority 2.
            controller->SetPriority(c % 3);
            // Contributions run from 0.3 to 0.86 in steps of 0.08.
            controller->SetContribution(0.3f + 0.08f * float(c));
            // Only controller 7 has an additive mix of 0.5, matching the one value per bone
            // flagged additive below.
            controller->SetAdditiveMix(c == 7 ? 0.5f : 1.0f);
            controller->Play();
            controller->SetTime(0.1f * float(c));
            mControllers.push_back(controller);
        }
        for (int b = 0; b < kBones; ++b) {
            mMixers.emplace_back(new AnimationMixer<Transform>());
            for (int c = 0; c < kEntries; ++c) {
                mValues.emplace_back(new BoneValue());
                // b * kEntries + c runs from 0 to 479, so each value gets a unique phase between 0
                // and 4.79.
                mValues.back()->mPhase = 0.01f * float(b * kEntries + c);
                if (c == 7)
                    mValues.back()->mFlags = int32_t(kAnimValue_Additive);
                // The time bounds are near the float limits, so no entry is ever clipped by time.
                mMixers.back()->AddValue(mControllers[size_t(c)], mValues.back().get(), 1.0f, nullptr, -3.4e38f,
                                         3.4e38f);
            }
        }
    }

    std::vector<Ptr<PlaybackController>> mControllers;
    // The values are owned here; each mixer only receives a raw pointer to them.
    std::vector<std::unique_ptr<BoneValue>> mValues;
    std::vector<std::unique_ptr<AnimationMixer<Transform>>> mMixers;
};

Skeleton& TheSkeleton()
{
    // Allocated with new and never deleted, so no teardown of the skeleton runs at process exit.
    static Skeleton* spSkeleton = new Skeleton();
    return *spSkeleton;
}

}  // namespace

static void BM_BoneMixersFastBuffer(benchmark::State& state)
{
    Skeleton& skeleton = TheSkeleton();
    for (auto _ : state) {
        for (std::unique_ptr<AnimationMixer<Transform>>& mixer : skeleton.mMixers) {
            ComputedValue<Transform> out;
            // The mixer's own ComputeValue takes its scratch from the thread's fast buffer.
            mixer->ComputeValue(&out, 0.0f, 1.0f);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_BoneMixersFastBuffer);

static void BM_BoneMixersStdVector(benchmark::State& state)
{
    Skeleton& skeleton = TheSkeleton();
    for (auto _ : state) {
        for (std::unique_ptr<AnimationMixer<Transform>>& mixer : skeleton.mMixers) {
            ComputedValue<Transform> out;
            // The same evaluation, with VectorScratch supplied as the scratch type, so each
            // mixer's records come from freshly allocated vectors.
            AnimationMixerDetail::Compute<Transform, VectorScratch>(*mixer, out);
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBones);
}
BENCHMARK(BM_BoneMixersStdVector);
