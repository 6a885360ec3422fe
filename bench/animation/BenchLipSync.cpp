// Lip sync over a spoken line: a 60-second line with a key every 0.08 s (750 keys) cycling through
// a twelve-phoneme table, each key fading in 0.04 s, holding 0.04 s and fading out 0.04 s, with the
// module's frame step at 30 frames a second. Arg 1 reuses pooled phoneme entries (a key costs a
// map lookup); arg 0 deletes the idle entries after every frame, so every key makes a new entry
// (its controller, its animation lookup and its places in the table's mixers), as a module without
// the pool would. One iteration is the whole line; counter "keys" is the keys per line.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "animated_values/SingleValue.h"
#include "animation/LipSync.h"
#include "core/debug/Metrics.h"
#include "core/thread/Thread.h"
#include "meta/TypeRegistry.h"
#include "playback/PlaybackController.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Agent.h"

namespace {

const float kLineSeconds = 60.0f;
const float kKeyStep = 0.08f;
const float kFrame = 1.0f / 30.0f;

void BM_LipSyncLine(benchmark::State& state)
{
    const bool pooled = state.range(0) != 0;
    Thread::InitMainThread();
    Meta::Initialize();
    {
        ObjCacheMgr cache;
        auto* table =
            static_cast<PhonemeTable*>(MetaClassDescription_Typed<PhonemeTable>::GetMetaClassDescription()->New());
        std::vector<Symbol> phonemes;
        for (int i = 0; i < PhonemeTable::kNumDefaultPhonemes; ++i) {
            const String name = String("phoneme") + String(i) + String(".anm");
            auto* animation =
                static_cast<Animation*>(MetaClassDescription_Typed<Animation>::GetMetaClassDescription()->New());
            animation->mLength = 0.5f;
            for (const char* bone : {"jaw", "lip_upper", "lip_lower"}) {
                auto* value = new SingleValue<Transform>(
                    Transform(Quaternion(Vector3(1, 0, 0), 0.05f * float(i)), Vector3(0, 0, 0)));
                value->mName = Symbol(bone);
                value->mFlags = int32_t(3u << kAnimValue_TypeShift);
                animation->AddAnimatedValue(value);
            }
            cache.AddCachedObject<Animation>(name.c_str(), animation);
            const Symbol phoneme(PhonemeTable::kDefaultPhonemes[i]);
            table->mAnimations[phoneme].mAnimation.SetFileName(name);
            phonemes.push_back(phoneme);
        }
        Handle<PhonemeTable> handle(cache.AddCachedObject<PhonemeTable>("bench.ptable", table));
        Ptr<Agent> agent = Agent::AllocateAgent(String("bench talker"), nullptr);
        {
            LipSync lipSync;
            lipSync.mAgent = agent;
            lipSync.SetPhonemeTable(handle);
            const float saved = Metrics::mFrameTime;
            Metrics::mFrameTime = kFrame;
            int keys = 0;
            for (auto _ : state) {
                keys = 0;
                float nextKey = 0.0f;
                for (float t = 0.0f; t < kLineSeconds; t += kFrame) {
                    while (nextKey <= t) {
                        PhonemeKey key;
                        key.mPhoneme = phonemes[size_t(keys) % phonemes.size()];
                        key.mFadeInTime = key.mHoldTime = key.mFadeOutTime = 0.04f;
                        lipSync.SetPhonemeKey(key);
                        nextKey += kKeyStep;
                        ++keys;
                    }
                    lipSync.PeriodicCall();
                    if (!pooled) {
                        LipSync::TableEntry* entry = lipSync.mCurrentTable.Get();
                        for (auto& [phoneme, idle] : entry->mIdleEntries) {
                            for (const Ptr<AnimationValueInterfaceBase>& mixer : entry->mTableAnimation.mValues)
                                mixer->RemoveValue(idle->mpController.Get());
                            delete idle;
                        }
                        entry->mIdleEntries.clear();
                    }
                }
                PlaybackController::GarbageCollect();
            }
            state.counters["keys"] = float(keys);
            Metrics::mFrameTime = saved;
            lipSync.mAgent = nullptr;
        }
        Agent::FreeAgent(agent);
        PlaybackController::GarbageCollect();
    }
}
BENCHMARK(BM_LipSyncLine)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
