#pragma once
// Animated values and mixers for the mesh animation tests, written against the animated-value
// interfaces: a value that publishes one fixed result, mixers that keep their values per
// controller, and a CreateAnimMixer operation (7) on the value classes the mesh animates.
//
// The mixers are deliberately plain: a scalar mixer takes the last value that contributes
// (adding the additive parts of floats); a sample mixer copies the last contributing value's
// sample and additive sample into the computed value. The mixers only compare the controllers.

#include "animated_values/AnimationValueInterface.h"
#include "animated_values/ComputedValue.h"
#include "animated_values/KeyframedValue.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperation.h"
#include "playback/PlaybackController.h"
#include "render_resources/ZqVertexBufferSample.h"

#include <utility>
#include <vector>

namespace zqtest {

typedef ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator> PositionSample;
typedef ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator> NormalSample;

// Publishes mValue with mContribution x the contribution asked for; into the additive part when
// flagged additive.
template <class T>
class FixedValue : public AnimatedValueInterface<T> {
public:
    FixedValue(const char* name, int code, const T& value, float contribution = 1.0f)
        : mValue(value), mContribution(contribution)
    {
        this->mName = Symbol(name);
        this->mFlags = int32_t(uint32_t(code) << kAnimValue_TypeShift);
    }
    void ComputeValue(void* out, float, float contribution) override
    {
        ++mEvaluations;
        AnimMixerOutputValue(static_cast<ComputedValue<T>*>(out), this->TestFlag(kAnimValue_Additive), mValue,
                             mContribution * contribution);
    }

    T mValue;
    float mContribution;
    int mEvaluations = 0;
};

class TestMixerBase : public AnimationMixerBase {
public:
    struct Entry {
        PlaybackController* mpController;
        Ptr<AnimationValueInterfaceBase> mValue;
        float mWeight;
        float mLower, mUpper;
    };
    void AddValue(PlaybackController* controller, Ptr<AnimationValueInterfaceBase> value, float weight,
                  Ptr<TransitionRemapper>, float lower, float upper) override
    {
        mEntries.push_back(Entry{controller, value, weight, lower, upper});
    }
    void RemoveValue(PlaybackController* controller) override
    {
        std::erase_if(mEntries, [&](const Entry& e) { return e.mpController == controller; });
    }
    ~TestMixerBase() override { ++sDeleted; }

    std::vector<Entry> mEntries;
    static inline int sDeleted = 0;
};

template <class T>
class ScalarMixer : public TestMixerBase {
public:
    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    void ComputeValue(void* out, float time, float contribution) override
    {
        ComputedValue<T>* result = static_cast<ComputedValue<T>*>(out);
        for (const Entry& entry : mEntries) {
            ComputedValue<T> one;
            entry.mValue->ComputeValue(&one, time, contribution * entry.mWeight);
            if (one.mContribution > 0.0f) {
                result->mValue = one.mValue;
                result->mContribution = one.mContribution;
            }
            if constexpr (std::is_same_v<T, float>)
                result->mAdditiveValue += one.mAdditiveValue;
        }
    }
};

// Evaluated into a computed value of scratch samples of the same data class.
template <class D>
class SampleMixer : public TestMixerBase {
public:
    typedef ZqVertexBufferSample<D, ZqHeapAllocator> Sample;
    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<Sample>::GetMetaClassDescription();
    }
    void ComputeValue(void* out, float time, float contribution) override
    {
        ComputedValue<ZqVertexBufferSample<D, ZqFastTempAllocator>>* result =
            static_cast<ComputedValue<ZqVertexBufferSample<D, ZqFastTempAllocator>>*>(out);
        mSizeAsked = result->mValue.GetNumVerts();
        for (const Entry& entry : mEntries) {
            ComputedValue<Sample> one;
            entry.mValue->ComputeValue(&one, time, contribution * entry.mWeight);
            if (one.mContribution > 0.0f) {
                result->mValue.Copy(one.mValue);
                result->mContribution = one.mContribution;
            }
            if (one.mAdditiveValue.GetNumVerts() > 0)
                result->mAdditiveValue.Copy(one.mAdditiveValue);
        }
    }
    int mSizeAsked = -1;
};

// The CreateAnimMixer operation (7) on float, bool, String and the two sample classes, installed
// once per program; it makes mixers only while `sEnabled` is set.
struct TestMixerFactory {
    static inline bool sEnabled = true;
    static inline int sMade = 0;

    // The engine's own operation 7 (the scalar classes have one from start-up) gives way to the
    // test's until Restore.
    template <class T, class M>
    static void InstallOn()
    {
        MetaClassDescription* desc = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        for (MetaOperationDescription* op = desc->mpOperations; op; op = op->mpNext) {
            if (op->mId == eMetaOpCreateAnimMixer) {
                if (op->mpOpFn != &Create<M>) {
                    sReplaced.push_back({op, op->mpOpFn});
                    op->mpOpFn = &Create<M>;
                }
                return;
            }
        }
        static MetaOperationDescription op = {eMetaOpCreateAnimMixer, &Create<M>, nullptr};
        desc->InstallSpecializedMetaOperation(&op);
    }
    static void Install()
    {
        InstallOn<float, ScalarMixer<float>>();
        InstallOn<bool, ScalarMixer<bool>>();
        InstallOn<String, ScalarMixer<String>>();
        InstallOn<PositionSample, SampleMixer<ZqPositionSampleData>>();
        InstallOn<NormalSample, SampleMixer<ZqNormalSampleData>>();
    }
    static void Restore()
    {
        for (const std::pair<MetaOperationDescription*, MetaOperation>& replaced : sReplaced)
            replaced.first->mpOpFn = replaced.second;
        sReplaced.clear();
    }
    static inline std::vector<std::pair<MetaOperationDescription*, MetaOperation>> sReplaced;
    template <class M>
    static MetaOpResult Create(void*, const MetaClassDescription*, const MetaMemberDescription*, void* user)
    {
        AnimationMixerCreateInfo* info = static_cast<AnimationMixerCreateInfo*>(user);
        if (!sEnabled || !info || info->mType != 0)
            return eMetaOp_Fail;
        info->mpMixer = new M();
        ++sMade;
        return eMetaOp_Succeed;
    }
};

}  // namespace zqtest
