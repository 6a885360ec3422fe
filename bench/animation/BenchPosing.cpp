// Posing a crowd: 50 agents with a skeleton of 60 bones each, every bone driven by two blended
// animations (per bone and animation a track of 61 linear keys over two seconds, on two playing
// controllers of one priority at contributions 1 and 0.5, each agent at its own times). The tracks
// are keyframe tracks, or packed tracks (15-bit first differences) as animation files hold them;
// as in a game, every agent playing an animation reads the animation's one set of tracks. One
// iteration is a frame: the controllers move on by 1/60 s and every agent poses once.
//
// The anchor is the same pose written plainly: per agent, bone and animation a bisection over the
// key times, a slerp of the two rotations and a lerp of the two translations, then the two
// animations blended by their weights into the agent's array of local transforms. The engine runs
// its skeleton instances: the bones' mixers over the tracks, and the nodes' local transforms set.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animated_values/KeyframedValue.h"
#include "animation/CompressedTracks.h"
#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/debug/Metrics.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "playback/PlaybackController.h"
#include "scene/Node.h"

// Named, so the folder's other benchmarks can share its unity batch.
namespace PosingBench {
namespace {

const int kAgents = 50;
const int kBones = 60;
const int kAnimations = 2;
const int kKeys = 61;
const float kLength = 2.0f;
const float kFrame = 1.0f / 60.0f;
const float kWeights[kAnimations] = {1.0f, 0.5f};

// Key k of bone b in animation a: a turn about a tilted axis and a small move, both smooth in time.
Transform KeyValue(int a, int b, int k)
{
    const float t = float(k) / float(kKeys - 1);
    const float angle = 0.6f * std::sin(6.2831853f * t + 0.3f * float(b) + 1.7f * float(a));
    Vector3 axis(0.3f + 0.1f * float(a), 1.0f, 0.2f * float(b % 5));
    axis.Normalize();
    return Transform(Quaternion(axis, angle), Vector3(0.01f * float(b % 7), 0.5f + 0.05f * t, 0.02f * float(a)));
}

// Bits least significant first, as the packed streams hold them.
class Bits {
public:
    void Write(uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i, ++mCount) {
            if (mCount % 8 == 0)
                mBytes.push_back('\0');
            if ((value >> i) & 1)
                mBytes.back() = char(uint8_t(mBytes.back()) | (1u << (mCount % 8)));
        }
    }
    void WriteFloat(float f)
    {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        Write(w, 32);
    }
    std::string mBytes;
    int mCount = 0;
};

// A packed track of KeyValue(a, b, k): raw bounds, 15-bit fields, plain blocks of first
// differences (key 0 alone in a block of its own, from the identity), knots; keys 1/30 s apart.
struct PackedTrack {
    PackedTrack(int a, int b)
    {
        const int kWidth = 15;
        Bits s;
        s.Write(kKeys, 14);
        for (int c = 0; c < 7; ++c)
            s.Write(4, 3);  // 4-bit width fields
        s.Write(0, 4);
        s.Write(15, 4);  // raw bounds
        s.Write(7, 3);   // 8-bit key counts
        s.Write(1, 2);   // knots
        s.Write(0, 1);
        float previous[7] = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
        for (int first = 0; first < kKeys; first = first == 0 ? 1 : kKeys) {
            const int count = first == 0 ? 1 : kKeys - 1;
            const float bound = first == 0 ? 1.5f : 0.25f;
            s.Write(0, 1);
            for (int c = 0; c < 7; ++c)
                s.Write(uint64_t(kWidth), 4);
            s.Write(uint64_t(count), 8);
            s.WriteFloat(bound);
            for (int k = first; k < first + count; ++k) {
                const Transform v = KeyValue(a, b, k);
                const float now[7] = {v.mRot.x, v.mRot.y, v.mRot.z, v.mRot.w, v.mTrans.x, v.mTrans.y, v.mTrans.z};
                for (int c = 0; c < 7; ++c) {
                    const float delta = now[c] - previous[c];
                    const double q =
                        std::round(double(delta + bound) / double(2.0f * bound) * double((1 << kWidth) - 1));
                    s.Write(uint64_t(q < 0.0 ? 0.0 : q), kWidth);
                    previous[c] = now[c];
                }
            }
        }
        mSamples = s.mBytes;
        // Times: one accumulating block without step bits: 1/30 s apart from 0.
        Bits t;
        t.Write(3, 3);
        t.Write(7, 3);
        t.Write(0, 4);
        t.Write(0, 3);
        t.Write(1, 1);
        t.Write(0, 3);
        t.Write(0, 8);
        mTimes = t.mBytes;
        mpTrack = new CompressedTransformKeys();
        mpTrack->SetStreams(mSamples.data(), unsigned(mSamples.size()), mTimes.data(), unsigned(mTimes.size()));
    }

    std::string mSamples, mTimes;
    CompressedTransformKeys* mpTrack = nullptr;
};

float Time(int agent, int animation) { return std::fmod(0.173f * float(agent) + 0.61f * float(animation), kLength); }

struct Crowd {
    explicit Crowd(bool packed)
    {
        Thread::InitMainThread();
        Meta::Initialize();
        for (int b = 0; b < kBones; ++b) {
            Skeleton::Entry* e = mSkeleton.mEntries.Push_Back();
            e->mJointName = Symbol(String("posebone") + String(b));
            e->mParentIndex = b == 0 ? -1 : (b - 1) / 2;
            e->mLocalPos = Vector3(0.0f, 0.5f, 0.0f);
        }
        mSkeleton.ComputeRestTransforms();
        for (int a = 0; a < kAnimations; ++a)
            for (int b = 0; b < kBones; ++b) {
                if (packed) {
                    mPacked.emplace_back(new PackedTrack(a, b));
                    mPacked.back()->mpTrack->mName = mSkeleton.mEntries[b].mJointName;
                    mTracks.emplace_back(mPacked.back()->mpTrack);
                    continue;
                }
                auto* track = new KeyframedValue<Transform>();
                track->mName = mSkeleton.mEntries[b].mJointName;
                for (int k = 0; k < kKeys; ++k) {
                    KeyframedValueSample<Transform>* key = track->mSamples.Push_Back();
                    key->mTime = kLength * float(k) / float(kKeys - 1);
                    key->mTangentMode = eTangentKnot;
                    key->mValue = KeyValue(a, b, k);
                }
                track->SetRecipTimes();
                mTracks.emplace_back(track);
            }
        Handle<Skeleton> none;
        for (int i = 0; i < kAgents; ++i) {
            mParents.push_back(Node::Allocate());
            mInstances.emplace_back(mSkeleton.Build(nullptr, mParents.back(), none));
            for (int a = 0; a < kAnimations; ++a) {
                PlaybackController* controller = new PlaybackController();
                controller->SetLength(kLength);
                controller->SetContribution(kWeights[a]);
                controller->Play();
                controller->SetTime(Time(i, a));
                mControllers.emplace_back(controller);
                for (int b = 0; b < kBones; ++b)
                    mInstances.back()->AddAnimatedValue(
                        mControllers.back(), Ptr<AnimationValueInterfaceBase>(mTracks[size_t(a * kBones + b)].get()));
            }
        }
    }

    Skeleton mSkeleton;
    std::vector<std::unique_ptr<PackedTrack>> mPacked;
    std::vector<std::unique_ptr<AnimationValueInterfaceBase>> mTracks;
    std::vector<Ptr<PlaybackController>> mControllers;
    std::vector<Ptr<Node>> mParents;
    std::vector<std::unique_ptr<SkeletonInstance>> mInstances;
};

// --- the plain pose ------------------------------------------------------------------------------

struct PlainTrack {
    float mTimes[kKeys];
    float mRecip[kKeys];
    Quaternion mRot[kKeys];
    Vector3 mTrans[kKeys];
};

Quaternion PlainSlerp(const Quaternion& a, Quaternion b, float t)
{
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (c < 0.0f) {
        c = -c;
        b = Quaternion(-b.x, -b.y, -b.z, -b.w);
    }
    float k0 = 1.0f - t, k1 = t;
    if (c < 0.999999f) {
        const float angle = std::acos(c), s = std::sin(angle);
        k0 = std::sin((1.0f - t) * angle) / s;
        k1 = std::sin(t * angle) / s;
    }
    return Quaternion(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w);
}

void PlainSample(const PlainTrack& track, float time, Quaternion& rot, Vector3& trans)
{
    if (time <= track.mTimes[0] || time >= track.mTimes[kKeys - 1]) {
        const int k = time <= track.mTimes[0] ? 0 : kKeys - 1;
        rot = track.mRot[k];
        trans = track.mTrans[k];
        return;
    }
    int lo = 0, hi = kKeys - 1;
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (time >= track.mTimes[mid] ? lo : hi) = mid;
    }
    const float s = (time - track.mTimes[lo]) * track.mRecip[lo];
    rot = PlainSlerp(track.mRot[lo], track.mRot[hi], s);
    trans = track.mTrans[lo] + (track.mTrans[hi] - track.mTrans[lo]) * s;
}

struct PlainCrowd {
    PlainCrowd() : mTracks(size_t(kAnimations * kBones)), mPoses(size_t(kAgents * kBones))
    {
        for (int a = 0; a < kAnimations; ++a)
            for (int b = 0; b < kBones; ++b) {
                PlainTrack& track = mTracks[size_t(a * kBones + b)];
                for (int k = 0; k < kKeys; ++k) {
                    track.mTimes[k] = kLength * float(k) / float(kKeys - 1);
                    const Transform value = KeyValue(a, b, k);
                    track.mRot[k] = value.mRot;
                    track.mTrans[k] = value.mTrans;
                }
                for (int k = 0; k < kKeys; ++k)
                    track.mRecip[k] = k + 1 < kKeys ? 1.0f / (track.mTimes[k + 1] - track.mTimes[k]) : 1.0f;
            }
        for (int i = 0; i < kAgents; ++i)
            for (int a = 0; a < kAnimations; ++a)
                mTimes.push_back(Time(i, a));
    }

    void Pose()
    {
        const float sum = kWeights[0] + kWeights[1];
        for (int i = 0; i < kAgents; ++i)
            for (int b = 0; b < kBones; ++b) {
                Quaternion rot(0.0f, 0.0f, 0.0f, 0.0f);
                Vector3 trans(0.0f, 0.0f, 0.0f);
                for (int a = 0; a < kAnimations; ++a) {
                    Quaternion r;
                    Vector3 t;
                    PlainSample(mTracks[size_t(a * kBones + b)], mTimes[size_t(i * kAnimations + a)], r, t);
                    const float w = kWeights[a] / sum;
                    // Rotations summed on one hemisphere, then normalised.
                    const float side = rot.x * r.x + rot.y * r.y + rot.z * r.z + rot.w * r.w < 0.0f ? -w : w;
                    rot = Quaternion(rot.x + side * r.x, rot.y + side * r.y, rot.z + side * r.z, rot.w + side * r.w);
                    trans = trans + t * w;
                }
                rot.Normalize();
                mPoses[size_t(i * kBones + b)] = Transform(rot, trans);
            }
    }

    std::vector<PlainTrack> mTracks;
    std::vector<float> mTimes;
    std::vector<Transform> mPoses;
};

}  // namespace

static void BM_PoseCrowd_Engine(benchmark::State& state)
{
    // Made for each run and destroyed at its end, while the services are up: the mixers' entries
    // hold evaluation copies of the packed tracks. One frame before the timing, so that the runs
    // time a game's steady frames, not each copy's first decoding up to its agent's time.
    Crowd crowd(state.range(0) != 0);
    ++Metrics::mFrameNum;
    for (std::unique_ptr<SkeletonInstance>& instance : crowd.mInstances)
        instance->UpdateAnimation();
    for (auto _ : state) {
        for (Ptr<PlaybackController>& controller : crowd.mControllers)
            controller->SetTime(std::fmod(controller->GetTime() + kFrame, kLength));
        ++Metrics::mFrameNum;
        for (std::unique_ptr<SkeletonInstance>& instance : crowd.mInstances)
            instance->UpdateAnimation();
        benchmark::DoNotOptimize(crowd.mInstances.back()->mNodes[kBones - 1].mpNode->mLocal);
    }
    state.SetItemsProcessed(state.iterations() * kAgents * kBones);
}
BENCHMARK(BM_PoseCrowd_Engine)->ArgName("packed")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

static void BM_PoseCrowd_Plain(benchmark::State& state)
{
    PlainCrowd crowd;
    for (auto _ : state) {
        for (float& time : crowd.mTimes)
            time = std::fmod(time + kFrame, kLength);
        crowd.Pose();
        benchmark::DoNotOptimize(crowd.mPoses.back());
    }
    state.SetItemsProcessed(state.iterations() * kAgents * kBones);
}
BENCHMARK(BM_PoseCrowd_Plain)->Unit(benchmark::kMicrosecond);

}  // namespace PosingBench
