#pragma once
// Mixers: one per animated target and value class, blending every value that animates the target
// by its playback controller's priority and contribution.
//
//   AnimationMixerValueInfo   one entry: a value under a controller with its own weight. It sits
//                             in its mixer's active or pending list and, at the same time, in its
//                             controller's list of mixed values, through which the controller
//                             tells it of changes of its mixer contribution, additive mix and
//                             priority (the entry then marks its mixer dirty when its place
//                             changes). An entry counts one reference on its controller. A
//                             value with decoding state of its own (NewEvaluationCopy) is
//                             evaluated through the entry's private copy of it.
//   AnimationMixer<T>         the typed mixer and its evaluation into a ComputedValue<T>.
//   CreateAnimationMixer<T>   a new mixer for kind 0, null for any other kind; the create-mixer
//                             operation (7) of T's description answers with it.
//
// Terms: an entry is active when its weight times its controller's mixer contribution is at
// least 1e-5; an active entry is partial when its value is additive or its controller's additive
// mix is below 1; a layer is a run of active entries whose controllers share a priority.
//
// Evaluation, for the active entries in list order: layers are blended (AnimMixer.h,
// AccumulateCurrent) and folded from the lowest gathered up (AccumulateFinal); additive parts of
// entries at or above the lowest partial priority compose by the pass-through factor (the
// product of the layers' additive mixes above them); gathering stops at the first layer above
// 0.99999 once no additive content can pass. The output's contribution is the largest layer
// weight, never a sum. A Transform's two weights (translation, rotation) are kept apart, and every
// evaluated Transform entry joins its layer whatever its weights.
//
// Scratch: two records of T per active entry. A mixer of up to four active entries keeps them on
// the stack (not for vertex samples, whose records take scratch of their own); a larger one takes
// them from the thread's 16 KiB fast buffer, what that cannot hold from the temporary buffer,
// else the engine heap, and restores both buffers' marks after the evaluation, so inner mixers
// stack their scratch on their parent's. Each entry keeps where its last evaluation found its
// keys (mKeyHint, for ComputeValueNear).
//
// Mixers and entries never allocate beyond their pool cells (mixers: the shared size-class pool,
// tag "AnimationMixer"; entries: their own pool), but for an entry's evaluation copy, made with
// the entry on the engine heap. Main thread only.

#include "animated_values/AnimMixer.h"
#include "animated_values/AnimationValueInterface.h"
#include "core/memory/GPool.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperation.h"
#include "playback/PlaybackController.h"

#include <cstddef>
#include <type_traits>

class AnimationMixerValueInfo final : public ListNode<AnimationMixerValueInfo, 0>, public PlaybackMixedValue {
public:
    AnimationMixerValueInfo(AnimationMixerBase* mixer, PlaybackController* controller,
                            AnimationValueInterfaceBase* value, float contribution);
    // Deletes a value the mixer owns; a value that is a mixer loses its parent link.
    ~AnimationMixerValueInfo();
    AnimationMixerValueInfo(const AnimationMixerValueInfo&) = delete;
    AnimationMixerValueInfo& operator=(const AnimationMixerValueInfo&) = delete;

    ZQ_DECLARE_CLASS_GPOOL(AnimationMixerValueInfo)

    void UpdateContribution(float oldContribution, float newContribution) override;
    void UpdateAdditiveMix(float oldMix, float newMix) override;
    void UpdatePriority(int oldPriority, int newPriority) override;

    bool IsActive() const { return mContribution * mpController->mCachedMixerContribution >= 0.00001f; }
    bool IsPartial() const { return mpValue->TestFlag(kAnimValue_Additive) || mpController->mAdditiveMix < 1.0f; }
    int GetPriority() const { return mpController->mPriority; }

    // What evaluations run on: the value's own copy for this entry (NewEvaluationCopy), else the
    // value itself. A copy takes the value's flags before each evaluation.
    AnimationValueInterfaceBase* GetEvaluated()
    {
        if (!mpEvaluationCopy)
            return mpValue;
        mpEvaluationCopy->mFlags = mpValue->mFlags;
        return mpEvaluationCopy;
    }

    AnimationMixerBase* mpMixer;
    Ptr<PlaybackController> mpController;
    Ptr<AnimationValueInterfaceBase> mpValue;
    AnimationValueInterfaceBase* mpEvaluationCopy = nullptr;
    float mContribution;
    // Where this entry's last evaluation found its keys (ComputeValueNear).
    int mKeyHint = 0;
};

// Scratch memory of one evaluation: the fast buffer, then the temporary buffer, then the heap.
// The destructor puts both buffers' marks back and frees what came from the heap.
class AnimationMixerScratch {
public:
    AnimationMixerScratch();
    ~AnimationMixerScratch();
    AnimationMixerScratch(const AnimationMixerScratch&) = delete;
    AnimationMixerScratch& operator=(const AnimationMixerScratch&) = delete;

    void* Take(size_t bytes, size_t alignment);
    template <class R>
    R* TakeRecords(int count)
    {
        return static_cast<R*>(Take(sizeof(R) * size_t(count < 0 ? 0 : count), alignof(R)));
    }

private:
    int mFastMark;
    int mTempMark;
    void* mpHeap[2] = {nullptr, nullptr};
};

namespace AnimationMixerDetail {

// The evaluation of AnimationMixer<T> (Transform included): the steps above. Scratch is the
// source of its scratch records (AnimationMixerScratch; a benchmark puts in another).
template <class T, class Scratch = AnimationMixerScratch>
void Compute(AnimationMixerBase& mixer, ComputedValue<T>& out);

}  // namespace AnimationMixerDetail

template <class T>
class AnimationMixer : public AnimationMixerBase {
public:
    AnimationMixer() = default;
    AnimationMixer(const AnimationMixer& other) : AnimationMixerBase(other) {}

    const MetaClassDescription* GetValueClassDescription() override
    {
        return MetaClassDescription_Typed<T>::GetMetaClassDescription();
    }
    // pComputedValue: a ComputedValue<T>. The time and contribution are not used: each entry is
    // evaluated at its controller's time with its controller's mixer contribution.
    void ComputeValue(void* pComputedValue, float, float) override
    {
        if (pComputedValue)
            AnimationMixerDetail::Compute<T>(*this, *static_cast<ComputedValue<T>*>(pComputedValue));
    }
    const MetaClassDescription* GetMetaClassDescription() const override
    {
        return MetaClassDescription_Typed<AnimationMixer>::GetMetaClassDescription();
    }
    void* GetMetaClassObjPointer() const override { return const_cast<AnimationMixer*>(this); }

    static void* operator new(size_t size)
    {
        GPool* pool = GPoolForSize<int(sizeof(AnimationMixer))>::Get();
        return pool ? pool->Alloc(int(size), "AnimationMixer") : AnimationValueInterfaceBase::operator new(size);
    }
    static void operator delete(void* p)
    {
        GPool* pool = GPoolForSize<int(sizeof(AnimationMixer))>::Get();
        if (!pool || !pool->Free(p))
            AnimationValueInterfaceBase::operator delete(p);
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sBase;
        MetaAddBaseClass<AnimationMixer, AnimationValueInterfaceBase>(pDesc, &sBase,
                                                                      "Baseclass_AnimationValueInterfaceBase");
    }
};

// The Transform mixer's evaluation, by name.
void AnimationMixer_ComputeValue(AnimationMixerBase* mixer, ComputedValue<Transform>* out);

template <class T>
AnimationMixerBase* CreateAnimationMixer(AnimationMixerType type)
{
    return type == 0 ? new AnimationMixer<T>() : nullptr;
}

// The create-mixer operation (7) of T: CreateAnimationMixer<T> of the asked kind into the
// argument (an AnimationMixerCreateInfo); 0 without an argument.
template <class T>
struct CreateAnimMixer_IntrinsicMetaOp {
    static MetaOpResult MetaOperation_CreateAnimMixer(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                      void* pUserData)
    {
        AnimationMixerCreateInfo* info = static_cast<AnimationMixerCreateInfo*>(pUserData);
        if (!info)
            return eMetaOp_Fail;
        info->mpMixer = CreateAnimationMixer<T>(info->mType);
        return eMetaOp_Succeed;
    }
    static void Install()
    {
        static MetaOperationDescription sOp = {eMetaOpCreateAnimMixer, &MetaOperation_CreateAnimMixer, nullptr};
        MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallSpecializedMetaOperation(&sOp);
    }
};

namespace Meta {
// Operation 7 on Vector3, Quaternion, Transform, float, int, bool, String and Color, in this order.
void MetaCreateAnimMixer_InitializeIntrinsics();
}  // namespace Meta

template <class T>
struct MetaClassName<AnimationMixer<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("AnimationMixer");
        builder.template Arg<T>();
        builder.End();
    }
};

// --- evaluation ----------------------------------------------------------------------------

namespace AnimationMixerDetail {

// The neutral additive part a mixer's output starts from.
template <class T>
T AdditiveStart()
{
    if constexpr (std::is_same_v<T, Quaternion>)
        return Quaternion::kIdentity;
    else if constexpr (std::is_same_v<T, Transform>)
        return Transform::kIdentity;
    else
        return ComputedValue<T>().mAdditiveValue;
}

// A mixer of at most this many active entries keeps its records on the stack, for classes whose
// records need no scratch of their own.
constexpr int kStackEntries = 4;

template <class T>
void Blend(AnimationMixerBase& mixer, ComputedValue<T>& out, ComputedValue<T>* layers, ComputedValue<T>* entries);

template <class T, class Scratch>
void Compute(AnimationMixerBase& mixer, ComputedValue<T>& out)
{
    if (mixer.TestFlag(kAnimValue_MixerDirty))
        mixer.SortValues();
    const int total = mixer.mActiveValues.size();
    ComputedValue<T>* layers = nullptr;
    ComputedValue<T>* entries = nullptr;
    if constexpr (!AnimVertexSample<T> && std::is_same_v<Scratch, AnimationMixerScratch>) {
        if (total > 0 && total <= kStackEntries) {
            alignas(ComputedValue<T>) unsigned char records[2 * kStackEntries * sizeof(ComputedValue<T>)];
            layers = reinterpret_cast<ComputedValue<T>*>(records);
            Blend<T>(mixer, out, layers, layers + kStackEntries);
            return;
        }
    }
    if (total > 0) {
        Scratch scratch;
        layers = scratch.template TakeRecords<ComputedValue<T>>(total);
        entries = scratch.template TakeRecords<ComputedValue<T>>(total);
        if (layers && entries) {
            Blend<T>(mixer, out, layers, entries);
            return;
        }
    }
    out.mContribution = 0.0f;
    if constexpr (std::is_same_v<T, Transform>)
        out.mRotationContribution = 0.0f;
}

// The evaluation proper, with room for two records per active entry (at least one entry).
template <class T>
void Blend(AnimationMixerBase& mixer, ComputedValue<T>& out, ComputedValue<T>* layers, ComputedValue<T>* entries)
{
    constexpr bool kTransform = std::is_same_v<T, Transform>;
    int n = 0;        // layers closed
    int k = 0;        // entries in the current layer
    float s = 0.0f;   // the current layer's weight sum (translation for Transform)
    float sr = 0.0f;  // Transform: the rotation weight sum
    float d = 0.0f;   // the largest layer weight (translation)
    float dr = 0.0f;  // Transform: the largest rotation weight
    float c = 1.0f;   // pass-through factor of additive content from lower layers
    float a = 1.0f;   // the current layer's additive mix
    T additive = AdditiveStart<T>();
    const bool skipPaused = mixer.TestFlag(kAnimValue_MixerSkipPaused);

    AnimationMixerValueInfo* entry = mixer.mActiveValues.mpHead;
    int priority = entry->GetPriority();

    // Closes the current layer; answers whether gathering may stop (its weight is complete).
    auto closeLayer = [&]() -> bool {
        if constexpr (kTransform) {
            AnimationMixerAccumulater<Transform>::AccumulateCurrent(entries, k, &layers[n], s, sr);
            if (layers[n].mContribution > d)
                d = layers[n].mContribution;
            if (layers[n].mRotationContribution > dr)
                dr = layers[n].mRotationContribution;
            ++n;
            return d > 0.99999f && dr > 0.99999f;
        } else {
            const float weight = AnimationMixerAccumulater<T>::AccumulateCurrent(entries, k, &layers[n], s);
            if (weight > d)
                d = weight;
            ++n;
            return weight > 0.99999f;
        }
    };
    // Evaluates one entry into entries[k]; false when skipped. Joins the layer (k, s) or leaves the
    // record for the caller to read and discard.
    float weight = 0.0f;
    auto evaluate = [&](AnimationMixerValueInfo* e) -> bool {
        PlaybackController* controller = e->mpController;
        weight = controller->mCachedMixerContribution * e->mContribution;
        if (!(weight > 0.0f) || (skipPaused && controller->GetPaused()) || e->mpValue->TestFlag(kAnimValue_Disabled))
            return false;
        AnimMixerPrepareValue<T>(&entries[k], &out);
        e->GetEvaluated()->ComputeValueNear(&entries[k], controller->mCachedTime, controller->mCachedMixerContribution,
                                            e->mKeyHint);
        return true;
    };
    // After an evaluated entry's record was read: it joins the layer or is discarded.
    auto commit = [&]() {
        ComputedValue<T>& record = entries[k];
        if constexpr (kTransform) {
            record.mContribution = weight * record.mContribution;
            record.mRotationContribution = weight * record.mRotationContribution;
            s = s + record.mContribution;
            sr = sr + record.mRotationContribution;
            ++k;
        } else {
            const float m = weight * record.mContribution;
            if (m > 0.00001f) {
                record.mContribution = m;
                s = s + m;
                ++k;
            } else {
                record.~ComputedValue<T>();
            }
        }
    };

    bool stopped = false;
    if (priority >= mixer.mLowestPartialPriority) {
        for (; entry; entry = entry->ListNode<AnimationMixerValueInfo, 0>::mpNext) {
            const int p = entry->GetPriority();
            if (p != priority) {
                c = c * a;
                a = 1.0f;
                if (k > 0 && closeLayer() && c < 0.00001f) {
                    stopped = true;
                    break;
                }
                k = 0;
                s = 0.0f;
                sr = 0.0f;
                priority = p;
                if (priority < mixer.mLowestPartialPriority)
                    break;  // the plain phase goes on from this entry
            }
            if (evaluate(entry)) {
                const ComputedValue<T>& record = entries[k];
                const float mix = record.mAdditiveMix * entry->mpController->mAdditiveMix;
                if (mix < a)
                    a = mix;
                const float g = c * weight;
                if (g > 0.00001f)
                    AnimMixerAdditiveScaledAccumulate(additive, record.mAdditiveValue, g);
                commit();
            }
        }
    }
    if (!stopped) {
        for (; entry; entry = entry->ListNode<AnimationMixerValueInfo, 0>::mpNext) {
            const int p = entry->GetPriority();
            if (p != priority) {
                if (k > 0 && closeLayer()) {
                    stopped = true;
                    break;
                }
                k = 0;
                s = 0.0f;
                sr = 0.0f;
                priority = p;
            }
            if (evaluate(entry))
                commit();
        }
        if (!stopped) {
            if constexpr (kTransform) {
                if (k > 0)
                    closeLayer();
            } else {
                if (k > 0 && s > 0.0f)
                    closeLayer();
            }
            k = 0;
        }
    }
    // Records of a layer that was never closed.
    for (int i = 0; i < k; ++i)
        entries[i].~ComputedValue<T>();

    if constexpr (kTransform) {
        if (n > 0)
            AnimationMixerAccumulater<Transform>::AccumulateFinal(&out.mValue, layers, n, d, dr);
        out.mContribution = d;
        out.mRotationContribution = dr;
    } else {
        if (n > 0 && d > 0.0f) {
            AnimationMixerAccumulater<T>::AccumulateFinal(&out.mValue, layers, n, d);
        } else {
            for (int i = 0; i < n; ++i)
                layers[i].~ComputedValue<T>();
        }
        out.mContribution = d;
    }
    out.mAdditiveMix = c * a;
    out.mAdditiveValue = additive;
}

}  // namespace AnimationMixerDetail

template <>
inline void AnimationMixer<Transform>::ComputeValue(void* pComputedValue, float, float)
{
    if (pComputedValue)
        AnimationMixer_ComputeValue(this, static_cast<ComputedValue<Transform>*>(pComputedValue));
}
