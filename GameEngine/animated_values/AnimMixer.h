#pragma once
// The result record of an evaluation, ComputedValue<T>, and the blend primitives that mixers,
// computed values and value records use on it.
//
//   AnimBlendAccumulate(acc, value, w)        lays value over acc by w
//   AnimMixerScaledAccumulate(acc, value, w)  adds the weighted value into one layer's sum
//   AnimBlend(a, b, t)                        the blend of a towards b at t, by value
//   AnimMixerOutputValue(out, additive, v, c) publishes one evaluation into its record
//   AnimationMixerAccumulater<T>::AccumulateFinal   folds a mixer's layers into the target
//
// Rules by value class (w: the weight, t: the parameter):
//   Handle<R>            replace: acc becomes the value whatever w; AnimBlend gives b
//   String, ScriptEnum   threshold: the value is taken when w >= 0.5 (a NaN w leaves acc);
//                        the scaled sum replaces
//   Color                per channel acc + (value - acc) * w, no clamping; the scaled sum adds
//                        value * w per channel
// bool, int, float, Vector3, Quaternion and Transform have forms of their own in the animation
// subsystem (AnimMixerSpecialed is true for them here, which keeps the generic forms away).
//
// Stateless, no allocation; main thread only.

#include "core/math/Color.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "scripting/ScriptEnum.h"

#include <new>
#include <type_traits>

template <class R>
class Handle;

// The value a fresh record, key or curve slot of T starts with: T's own default, except a
// colour, which starts opaque black.
template <class T>
inline T AnimValueDefault()
{
    return T();
}
template <>
inline Color AnimValueDefault<Color>()
{
    return Color(0.0f, 0.0f, 0.0f, 1.0f);
}

// The result of one evaluation. mValue is the first field: a pointer to the record is a pointer
// to its value.
template <class T>
class ComputedValue {
public:
    ComputedValue() : mValue(AnimValueDefault<T>()), mAdditiveValue(AnimValueDefault<T>()) {}
    ComputedValue(const T& value, float contribution)
        : mValue(value), mAdditiveValue(AnimValueDefault<T>()), mContribution(contribution)
    {
    }

    T mValue;
    T mAdditiveValue;
    float mContribution = 0.0f;  // weight of mValue; 0 when only the additive part was written
    float mAdditiveMix = 1.0f;
};

// A transform's record carries separate translation and rotation contributions; the animation
// subsystem defines it.
template <>
class ComputedValue<Transform>;

// True for value classes whose blend forms the animation subsystem gives.
template <class T>
struct AnimMixerSpecialed : std::false_type {
};
template <>
struct AnimMixerSpecialed<bool> : std::true_type {
};
template <>
struct AnimMixerSpecialed<int> : std::true_type {
};
template <>
struct AnimMixerSpecialed<float> : std::true_type {
};
template <>
struct AnimMixerSpecialed<Vector3> : std::true_type {
};
template <>
struct AnimMixerSpecialed<Quaternion> : std::true_type {
};
template <>
struct AnimMixerSpecialed<Transform> : std::true_type {
};

// Values that switch at half weight instead of blending.
template <class T>
struct AnimThresholdValue : std::false_type {
};
template <>
struct AnimThresholdValue<String> : std::true_type {
};
template <>
struct AnimThresholdValue<ScriptEnum> : std::true_type {
};

template <class T>
requires(!AnimMixerSpecialed<T>::value) inline void AnimBlendAccumulate(T& acc, const T& value, float weight)
{
    if constexpr (AnimThresholdValue<T>::value) {
        if (weight >= 0.5f)
            acc = value;
    } else {
        acc = value;
    }
}

template <>
inline void AnimBlendAccumulate<Color>(Color& acc, const Color& value, float weight)
{
    acc.r = acc.r + (value.r - acc.r) * weight;
    acc.g = acc.g + (value.g - acc.g) * weight;
    acc.b = acc.b + (value.b - acc.b) * weight;
    acc.a = acc.a + (value.a - acc.a) * weight;
}

template <class T>
requires(!AnimMixerSpecialed<T>::value) inline void AnimMixerScaledAccumulate(T& acc, const T& value, float)
{
    acc = value;
}

template <>
inline void AnimMixerScaledAccumulate<Color>(Color& acc, const Color& value, float weight)
{
    acc.r = acc.r + value.r * weight;
    acc.g = acc.g + value.g * weight;
    acc.b = acc.b + value.b * weight;
    acc.a = acc.a + value.a * weight;
}

template <class T>
requires(!AnimMixerSpecialed<T>::value) inline T AnimBlend(const T& a, const T& b, float t)
{
    T result = a;
    AnimBlendAccumulate<T>(result, b, t);
    return result;
}

template <class T>
inline void AnimMixerOutputValue(ComputedValue<T>* out, bool additive, const T& value, float contribution)
{
    if (additive) {
        out->mAdditiveValue = value;
        out->mContribution = 0.0f;
    } else {
        out->mValue = value;
        out->mContribution = contribution;
    }
}

// A mixer's scratch slot: an empty record.
template <class T>
requires(!AnimMixerSpecialed<T>::value) inline void AnimMixerPrepareValue(void* pSlot, const void*)
{
    ::new (pSlot) ComputedValue<T>();
}

template <class T>
class AnimationMixerAccumulater {
public:
    // layers[0] is the highest priority; total the largest layer contribution. Lays every layer
    // over the lowest one by its weight relative to total, and destroys every entry.
    static void AccumulateFinal(T* out, const ComputedValue<T>* layers, int count, float total)
    {
        if (count < 1)
            return;
        const float inverse = 1.0f / (total > 0.000001f ? total : 0.000001f);
        *out = layers[count - 1].mValue;
        layers[count - 1].~ComputedValue<T>();
        for (int i = count - 2; i >= 0; --i) {
            AnimBlendAccumulate<T>(*out, layers[i].mValue, inverse * layers[i].mContribution);
            layers[i].~ComputedValue<T>();
        }
    }
};
