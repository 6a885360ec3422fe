#pragma once
// Computed values whose type is known only at run time.
//
// ComputedValueBase is the untyped face; ComputedValueDerived<T> carries a ComputedValue<T>
// behind it. Code that animates a property of a class it knows only by description runs the
// CreateComputedValue operation (48) on that description with a ComputedValueBase** as the
// argument, evaluates the animated value into GetComputedValue(), asks HasContribution(), reads
// GetValue() and deletes the object. Objects come from the global size-class pool that fits
// them ("ComputedValueDerived"), not from the general heap.
//
// Also here: the evaluation templates of AnimationValueInterfaceBase.

#include "animated_values/AnimMixer.h"
#include "animated_values/AnimationValueInterface.h"
#include "core/memory/GPool.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperation.h"

#include <cstddef>
#include <type_traits>

class ComputedValueBase {
public:
    virtual ~ComputedValueBase() = default;
    virtual void* GetComputedValue() = 0;
    virtual void* GetValue() = 0;
    virtual bool HasContribution() const = 0;
    // Lays the value over the T at `out` by weight x contribution.
    virtual void Interpolate(void* out, float weight) const = 0;

    static void* operator new(size_t size);
    static void operator delete(void* p);
};

template <class T>
class ComputedValueDerived : public ComputedValueBase, public ComputedValue<T> {
public:
    ComputedValueDerived() = default;

    void* GetComputedValue() override { return static_cast<ComputedValue<T>*>(this); }
    void* GetValue() override { return &this->mValue; }
    // A NaN contribution has none; a transform has one when either of its weights has.
    bool HasContribution() const override
    {
        if constexpr (std::is_same_v<T, Transform>)
            return this->mContribution > 0.000001f || this->mRotationContribution > 0.000001f;
        else
            return this->mContribution > 0.000001f;
    }
    // The additive part is not applied. A transform moves its translation by weight x
    // mContribution and its rotation by weight x mRotationContribution; every other class by
    // weight x mContribution, as its blend rule says (integers truncate the step, switching classes
    // switch at 0.5, handles always take the value, phoneme keys never change).
    void Interpolate(void* out, float weight) const override
    {
        if constexpr (std::is_same_v<T, Transform>)
            ComputedValue<Transform>::Interpolate(static_cast<Transform*>(out), weight);
        else
            AnimBlendAccumulate(*static_cast<T*>(out), this->mValue, weight * this->mContribution);
    }

    // Null when the pool has no cell (the new-expression then makes nothing).
    static void* operator new(size_t size) noexcept
    {
        return GPoolForSize<int(sizeof(ComputedValueDerived))>::Get()->Alloc(int(size), "ComputedValueDerived");
    }
    static void operator delete(void* p)
    {
        if (p)
            GPoolForSize<int(sizeof(ComputedValueDerived))>::Get()->Free(p);
    }
};

// The CreateComputedValue operation (48) of T: a new default ComputedValueDerived<T> stored
// through the argument (a ComputedValueBase**); 0 when none could be made.
template <class T>
MetaOpResult MetaOperation_CreateComputedValueOf(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    ComputedValueBase** out = static_cast<ComputedValueBase**>(pUserData);
    if (!out)
        return eMetaOp_Fail;
    ComputedValueDerived<T>* made = new ComputedValueDerived<T>();
    if (!made)
        return eMetaOp_Fail;
    *out = made;
    return eMetaOp_Succeed;
}

// The same operation on T's description.
template <class T>
struct CreateComputedValue_IntrinsicMetaOp {
    static void Install()
    {
        static MetaOperationDescription sOp = {eMetaOpCreateComputedValue, &MetaOperation_CreateComputedValueOf<T>,
                                               nullptr};
        MetaClassDescription_Typed<T>::GetMetaClassDescription()->InstallSpecializedMetaOperation(&sOp);
    }
};

namespace Meta {
// Operation 48 on Vector3, Quaternion, Transform, float, int, bool, String, Color and PhonemeKey,
// in this order (animation-or-chore references join when they are built); after the create-mixer
// operations, last of the first start-up step.
void MetaCreateComputedValue_InitializeIntrinsics();
}  // namespace Meta

// --- evaluation templates of AnimationValueInterfaceBase ------------------------------------

// How a computed value lands on a base value (weight: the caller's extra weight).
template <class T>
struct AnimBlendedResult {
    static T Blend(const T& base, const ComputedValue<T>& cv, float weight)
    {
        static_assert(AnimThresholdValue<T>::value, "no blended form for this value class");
        return cv.mContribution * weight >= 0.5f ? cv.mValue : base;
    }
};
template <>
struct AnimBlendedResult<float> {
    static float Blend(float base, const ComputedValue<float>& cv, float weight)
    {
        return base + (cv.mValue - base) * (cv.mContribution * weight) + cv.mAdditiveValue;
    }
};
template <>
struct AnimBlendedResult<bool> {
    static bool Blend(bool base, const ComputedValue<bool>& cv, float weight)
    {
        return cv.mContribution * weight >= 0.5f ? cv.mValue : base;
    }
};

// A transform moves towards the value by its two weights, then takes the additive part on the
// right.
template <>
struct AnimBlendedResult<Transform> {
    static Transform Blend(const Transform& base, const ComputedValue<Transform>& cv, float weight)
    {
        Transform result = base;
        cv.Interpolate(&result, weight);
        result *= cv.mAdditiveValue;
        return result;
    }
};

template <class T>
T AnimationValueInterfaceBase::GetBlendedValue(const T& base, float time)
{
    ComputedValue<T> cv;
    ComputeValue(&cv, time, 1.0f);
    return AnimBlendedResult<T>::Blend(base, cv, 1.0f);
}

// The value part combined with the additive part.
template <class T>
struct AnimCombinedResult;
template <>
struct AnimCombinedResult<float> {
    static float Combine(const ComputedValue<float>& cv) { return cv.mValue + cv.mAdditiveValue; }
};
template <>
struct AnimCombinedResult<Transform> {
    static Transform Combine(const ComputedValue<Transform>& cv)
    {
        Transform result = cv.mValue;
        result *= cv.mAdditiveValue;
        return result;
    }
};

template <class T>
T AnimationValueInterfaceBase::GetComputedValue(float time)
{
    ComputedValue<T> cv;
    ComputeValue(&cv, time, 1.0f);
    return AnimCombinedResult<T>::Combine(cv);
}
