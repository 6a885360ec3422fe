#pragma once
// The result record of an evaluation, ComputedValue<T>, and the blend rules of the mixers: how
// the entries of one priority layer are blended (AccumulateCurrent), how the layers are folded
// into one value (AccumulateFinal), how additive parts compose, and the primitives that values,
// computed values and mixers write and interpolate results with.
//
//   AnimBlendAccumulate(acc, value, w)        moves acc towards value by w
//   AnimMixerScaledAccumulate(acc, value, w)  adds the weighted value into one layer's sum
//   AnimMixerAdditiveScaledAccumulate(A, add, g)  composes an additive part by weight g
//   AnimBlend(a, b, t)                        the blend of a towards b at t, by value
//   AnimMixerPrepareValue(slot, out)          a scratch record: empty value, neutral additive part
//   AnimMixerOutputValue(out, additive, v, c) publishes one evaluation into its record
//   AnimationMixerAccumulater<T>              AccumulateCurrent and AccumulateFinal
//
// Rules by value class (w_i: an entry's weight over the layer's weight sum; f: a layer's weight
// over the largest layer weight; every division by a weight takes max(weight, 1e-6), a NaN
// weight counting as none):
//   float, Vector3, Color  layer: the weighted sum; fold: r + (v - r) f per component
//   int                    layer: the sum of each trunc(w_i v_i); fold: r + trunc(f (v - r))
//   bool                   layer: the last entry's (w_i v_i != 0); fold: v replaces r from f 0.5
//   Quaternion             layer: the sign-aligned weighted sum, unnormalized; fold: slerp by f,
//                          normalized at the end (also for one layer)
//   Transform              the translation as Vector3 and the rotation as Quaternion, each with
//                          its own weight (mContribution, mRotationContribution)
//   String, ScriptEnum     layer: the last entry's value; fold: v replaces r from f 0.5 (a NaN f
//                          keeps r)
//   Handle<R>              layer: the last entry's value; fold: v replaces r whatever f
//   PhonemeKey             layer: the last entry's value; fold: none, the lowest layer's key
//   vertex samples         layer: the samples' ScaledAccumulate by w_i into a scratch sample;
//                          fold: from the lowest layer by the samples' BlendAccumulate; an output
//                          that already holds vertices keeps its vertex count
// Additive parts: float and Vector3 add g x the part; Quaternion composes A x slerp(identity,
// part, g) (the whole part from g 0.99999), Transform likewise with its translation scaled by g;
// the other classes have none (their record's empty value).
//
// Folds divide by the largest layer weight (f = weight / max(d, 1e-6)) rather than multiplying
// by its reciprocal, for every class alike.
//
// Stateless; allocates only where the value class does (strings, handles). Main thread only.

#include "animated_values/Curve.h"
#include "core/math/Color.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "scripting/ScriptEnum.h"

#include <cmath>
#include <cstdint>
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

// A transform's record carries separate translation (mContribution) and rotation
// (mRotationContribution) weights. A new record holds the zero transform (all seven numbers 0) and
// the identity as its additive part.
template <>
class ComputedValue<Transform> {
public:
    ComputedValue() : mValue(Transform::kZero), mAdditiveValue(Transform::kIdentity) {}
    ComputedValue(const Transform& value, float contribution)
        : mValue(value), mAdditiveValue(Transform::kIdentity), mContribution(contribution),
          mRotationContribution(contribution)
    {
    }

    // Moves t's translation towards mValue's by x mContribution and its rotation by
    // x mRotationContribution.
    void Interpolate(Transform* t, float x) const
    {
        const float translation = x * mContribution;
        t->mTrans = t->mTrans + (mValue.mTrans - t->mTrans) * translation;
        Quaternion rotation;
        t->mRot.NLerp(mValue.mRot, x * mRotationContribution, rotation);
        t->mRot = rotation;
    }

    Transform mValue;
    Transform mAdditiveValue;
    float mContribution = 0.0f;
    float mRotationContribution = 0.0f;
    float mAdditiveMix = 1.0f;
};

// True for value classes with blend forms of their own below; the generic forms serve the others.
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

// Vertex samples (render_resources/ZqVertexBufferSample.h) blend through their own operations.
// They say so with kVertexSample and name the scratch sample (fast temporary allocator) that
// layers are summed in.
template <class T>
concept AnimVertexSample = requires
{
    T::kVertexSample;
    typename T::ScratchSample;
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
requires(!AnimMixerSpecialed<T>::value && !AnimVertexSample<T>) inline void AnimBlendAccumulate(T& acc, const T& value,
                                                                                                float weight)
{
    if constexpr (AnimThresholdValue<T>::value) {
        if (weight >= 0.5f)
            acc = value;
    } else {
        acc = value;
    }
}

// Phoneme keys do not blend: a fold keeps the lowest layer's key.
class PhonemeKey;
template <>
inline void AnimBlendAccumulate<PhonemeKey>(PhonemeKey&, const PhonemeKey&, float)
{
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
requires(!AnimMixerSpecialed<T>::value &&
         !AnimVertexSample<T>) inline void AnimMixerScaledAccumulate(T& acc, const T& value, float)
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
requires(!AnimMixerSpecialed<T>::value && !AnimVertexSample<T>) inline void AnimMixerPrepareValue(void* pSlot,
                                                                                                  const void*)
{
    ::new (pSlot) ComputedValue<T>();
}

// --- vertex samples --------------------------------------------------------------------------

template <AnimVertexSample T>
inline void AnimBlendAccumulate(T& acc, const T& value, float weight)
{
    acc.BlendAccumulate(value, weight, 0);
}
template <AnimVertexSample T>
inline void AnimMixerScaledAccumulate(T& acc, const T& value, float weight)
{
    acc.ScaledAccumulate(value, weight, 0);
}
// The slot's sample is a scratch sample of the output's vertex count.
template <AnimVertexSample T>
inline void AnimMixerPrepareValue(void* pSlot, const void* pOut)
{
    ComputedValue<T>* slot = ::new (pSlot) ComputedValue<T>();
    typename T::ScratchSample scratch;
    scratch.SetNumVerts(pOut ? static_cast<const ComputedValue<T>*>(pOut)->mValue.GetNumVerts() : 0);
    slot->mValue.Share(scratch);
}

// The divisor of a weight: the weight, at least 1e-6 (a NaN weight gives 1e-6).
inline float AnimMixerWeightDivisor(float weight) { return weight > 0.000001f ? weight : 0.000001f; }

// A float truncated towards zero as an int, as the integer curves truncate: values int cannot
// hold saturate, NaN gives 0.
inline int AnimMixerTruncToInt(float f) { return CurveMath<int>::ClampedInt(f); }

inline int AnimMixerSaturatedInt(int64_t v)
{
    return v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? -2147483647 - 1 : int(v));
}

// --- the forms of the blendable classes --------------------------------------------------------

inline void AnimBlendAccumulate(float& acc, const float& value, float weight) { acc = acc + (value - acc) * weight; }
inline void AnimBlendAccumulate(int& acc, const int& value, float weight)
{
    acc = AnimMixerSaturatedInt(int64_t(acc) + AnimMixerTruncToInt(weight * float(int64_t(value) - int64_t(acc))));
}
inline void AnimBlendAccumulate(bool& acc, const bool& value, float weight)
{
    if (weight >= 0.5f)
        acc = value;
}
inline void AnimBlendAccumulate(Vector3& acc, const Vector3& value, float weight)
{
    acc.x = acc.x + (value.x - acc.x) * weight;
    acc.y = acc.y + (value.y - acc.y) * weight;
    acc.z = acc.z + (value.z - acc.z) * weight;
}
inline void AnimBlendAccumulate(Quaternion& acc, const Quaternion& value, float weight)
{
    acc = acc.Slerped(value, weight);
}
inline void AnimBlendAccumulate(Transform& acc, const Transform& value, float weight)
{
    AnimBlendAccumulate(acc.mRot, value.mRot, weight);
    AnimBlendAccumulate(acc.mTrans, value.mTrans, weight);
}

// acc + q, or acc - q when the two point apart (a NaN dot product adds).
inline void AnimMixerAccumulate(Quaternion& acc, const Quaternion& q)
{
    const float dot = ((acc.x * q.x + acc.y * q.y) + acc.z * q.z) + acc.w * q.w;
    if (dot >= 0.0f || !(dot == dot)) {
        acc.x = acc.x + q.x;
        acc.y = acc.y + q.y;
        acc.z = acc.z + q.z;
        acc.w = acc.w + q.w;
    } else {
        acc.x = acc.x - q.x;
        acc.y = acc.y - q.y;
        acc.z = acc.z - q.z;
        acc.w = acc.w - q.w;
    }
}

inline void AnimMixerScaledAccumulate(float& acc, const float& value, float weight) { acc = acc + weight * value; }
inline void AnimMixerScaledAccumulate(int& acc, const int& value, float weight)
{
    acc = AnimMixerSaturatedInt(int64_t(acc) + AnimMixerTruncToInt(weight * float(value)));
}
inline void AnimMixerScaledAccumulate(bool& acc, const bool& value, float weight)
{
    acc = weight * (value ? 1.0f : 0.0f) != 0.0f;
}
inline void AnimMixerScaledAccumulate(Vector3& acc, const Vector3& value, float weight)
{
    acc.x = acc.x + weight * value.x;
    acc.y = acc.y + weight * value.y;
    acc.z = acc.z + weight * value.z;
}
inline void AnimMixerScaledAccumulate(Quaternion& acc, const Quaternion& value, float weight)
{
    AnimMixerAccumulate(acc, Quaternion(weight * value.x, weight * value.y, weight * value.z, weight * value.w));
}

// The additive rotation part by weight g: slerp from the identity below g 0.99999.
inline Quaternion AnimMixerScaledRotation(const Quaternion& q, float g)
{
    if (!(g < 0.99999f))
        return q;
    Quaternion scaled;
    Quaternion::kIdentity.Slerp(q, g, scaled);
    return scaled;
}

inline void AnimMixerAdditiveScaledAccumulate(float& acc, const float& part, float g) { acc = acc + g * part; }
inline void AnimMixerAdditiveScaledAccumulate(Vector3& acc, const Vector3& part, float g)
{
    acc.x = acc.x + g * part.x;
    acc.y = acc.y + g * part.y;
    acc.z = acc.z + g * part.z;
}
inline void AnimMixerAdditiveScaledAccumulate(Quaternion& acc, const Quaternion& part, float g)
{
    acc *= AnimMixerScaledRotation(part, g);
}
inline void AnimMixerAdditiveScaledAccumulate(Transform& acc, const Transform& part, float g)
{
    acc *= Transform(AnimMixerScaledRotation(part.mRot, g), part.mTrans * g);
}
// The classes without additive composition keep their empty additive part.
template <class T>
requires(!AnimMixerSpecialed<T>::value || std::is_same_v<T, int> ||
         std::is_same_v<T, bool>) inline void AnimMixerAdditiveScaledAccumulate(T&, const T&, float)
{
}

template <class T>
requires(AnimMixerSpecialed<T>::value) inline T AnimBlend(const T& a, const T& b, float t)
{
    T result = a;
    AnimBlendAccumulate(result, b, t);
    return result;
}

// The additive form of a rotation moves it from the identity by the contribution below 0.99999;
// a transform's additive translation is scaled by the contribution as well, whatever it is.
template <>
inline void AnimMixerOutputValue<Quaternion>(ComputedValue<Quaternion>* out, bool additive, const Quaternion& value,
                                             float contribution)
{
    if (additive) {
        out->mAdditiveValue = AnimMixerScaledRotation(value, contribution);
        out->mContribution = 0.0f;
    } else {
        out->mValue = value;
        out->mContribution = contribution;
    }
}

template <>
inline void AnimMixerOutputValue<Transform>(ComputedValue<Transform>* out, bool additive, const Transform& value,
                                            float contribution)
{
    if (additive) {
        out->mAdditiveValue = Transform(AnimMixerScaledRotation(value.mRot, contribution), value.mTrans * contribution);
        out->mContribution = 0.0f;
        out->mRotationContribution = 0.0f;
    } else {
        out->mValue = value;
        out->mContribution = contribution;
        out->mRotationContribution = contribution;
    }
}

// A scratch record of a blendable class: a zero value and the neutral additive part.
template <class T>
requires(AnimMixerSpecialed<T>::value) inline void AnimMixerPrepareValue(void* pSlot, const void*)
{
    ComputedValue<T>* slot = ::new (pSlot) ComputedValue<T>();
    if constexpr (std::is_same_v<T, Quaternion>) {
        slot->mValue = Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        slot->mAdditiveValue = Quaternion::kIdentity;
    }
}

// --- layers and the fold ---------------------------------------------------------------------

template <class T>
class AnimationMixerAccumulater {
public:
    // Blends the entry records E[0..k-1] (weights multiplied in, weight sum s) into the layer
    // record made at `layer`, destroys them and returns the layer's weight: the largest entry
    // weight, never below 0.
    static float AccumulateCurrent(ComputedValue<T>* entries, int count, ComputedValue<T>* layer, float sum)
    {
        const float divisor = AnimMixerWeightDivisor(sum);
        float largest = 0.0f;
        T value = ZeroOf();
        for (int i = 0; i < count; ++i) {
            const float weight = entries[i].mContribution;
            if (weight > largest)
                largest = weight;
            AnimMixerScaledAccumulate(value, entries[i].mValue, weight / divisor);
        }
        for (int i = 0; i < count; ++i)
            entries[i].~ComputedValue<T>();
        ComputedValue<T>* made = ::new (layer) ComputedValue<T>();
        made->mValue = value;
        made->mContribution = largest;
        made->mAdditiveMix = 1.0f;
        return largest;
    }

    // layers[0] is the highest priority, largest the largest layer weight. Starts from the lowest
    // layer and moves the result towards each higher one by its weight over the largest;
    // destroys every layer record.
    static void AccumulateFinal(T* out, ComputedValue<T>* layers, int count, float largest)
    {
        if (count < 1)
            return;
        const float divisor = AnimMixerWeightDivisor(largest);
        *out = layers[count - 1].mValue;
        layers[count - 1].~ComputedValue<T>();
        for (int i = count - 2; i >= 0; --i) {
            AnimBlendAccumulate(*out, layers[i].mValue, layers[i].mContribution / divisor);
            layers[i].~ComputedValue<T>();
        }
        if constexpr (std::is_same_v<T, Quaternion>)
            *out = out->Normalized();
    }

private:
    // What a layer's sum starts from: zero for the blendable classes and colours, empty otherwise.
    static T ZeroOf()
    {
        if constexpr (std::is_same_v<T, Quaternion>)
            return Quaternion(0.0f, 0.0f, 0.0f, 0.0f);
        else if constexpr (std::is_same_v<T, Color>)
            return Color(0.0f, 0.0f, 0.0f, 0.0f);
        else
            return T();
    }
};

// Layers are summed in scratch samples, which live until the mixer's scratch marks are restored;
// the fold's result is copied into the output's own vertices.
template <AnimVertexSample T>
class AnimationMixerAccumulater<T> {
public:
    static float AccumulateCurrent(ComputedValue<T>* entries, int count, ComputedValue<T>* layer, float sum)
    {
        const float divisor = AnimMixerWeightDivisor(sum);
        float largest = 0.0f;
        typename T::ScratchSample value;
        for (int i = 0; i < count; ++i) {
            const float weight = entries[i].mContribution;
            if (weight > largest)
                largest = weight;
            value.ScaledAccumulate(entries[i].mValue, weight / divisor, 0);
        }
        for (int i = 0; i < count; ++i)
            entries[i].~ComputedValue<T>();
        ComputedValue<T>* made = ::new (layer) ComputedValue<T>();
        made->mValue.Share(value);
        made->mContribution = largest;
        made->mAdditiveMix = 1.0f;
        return largest;
    }

    static void AccumulateFinal(T* out, ComputedValue<T>* layers, int count, float largest)
    {
        if (count < 1)
            return;
        const float divisor = AnimMixerWeightDivisor(largest);
        typename T::ScratchSample result;
        result.Share(layers[count - 1].mValue);
        layers[count - 1].~ComputedValue<T>();
        for (int i = count - 2; i >= 0; --i) {
            result.BlendAccumulate(layers[i].mValue, layers[i].mContribution / divisor, 0);
            layers[i].~ComputedValue<T>();
        }
        out->CopyKeepingCount(result);
    }
};

template <>
class AnimationMixerAccumulater<Transform> {
public:
    // Both weights of every entry (translation, rotation) over their own sums; the layer gets
    // both largest weights.
    static void AccumulateCurrent(ComputedValue<Transform>* entries, int count, ComputedValue<Transform>* layer,
                                  float translationSum, float rotationSum)
    {
        const float translationDivisor = AnimMixerWeightDivisor(translationSum);
        const float rotationDivisor = AnimMixerWeightDivisor(rotationSum);
        float largestTranslation = 0.0f, largestRotation = 0.0f;
        Vector3 translation(0.0f, 0.0f, 0.0f);
        Quaternion rotation(0.0f, 0.0f, 0.0f, 0.0f);
        for (int i = 0; i < count; ++i) {
            const ComputedValue<Transform>& e = entries[i];
            if (e.mContribution > largestTranslation)
                largestTranslation = e.mContribution;
            if (e.mRotationContribution > largestRotation)
                largestRotation = e.mRotationContribution;
            AnimMixerScaledAccumulate(translation, e.mValue.mTrans, e.mContribution / translationDivisor);
            AnimMixerScaledAccumulate(rotation, e.mValue.mRot, e.mRotationContribution / rotationDivisor);
        }
        ComputedValue<Transform>* made = ::new (layer) ComputedValue<Transform>();
        made->mValue.mRot = rotation;
        made->mValue.mTrans = translation;
        made->mContribution = largestTranslation;
        made->mRotationContribution = largestRotation;
        made->mAdditiveMix = 1.0f;
    }

    static void AccumulateFinal(Transform* out, ComputedValue<Transform>* layers, int count, float largestTranslation,
                                float largestRotation)
    {
        if (count < 1)
            return;
        const float translationDivisor = AnimMixerWeightDivisor(largestTranslation);
        const float rotationDivisor = AnimMixerWeightDivisor(largestRotation);
        // By member: the layer was just stored so, and a whole copy would wait on those stores.
        out->mRot = layers[count - 1].mValue.mRot;
        out->mTrans = layers[count - 1].mValue.mTrans;
        for (int i = count - 2; i >= 0; --i) {
            AnimBlendAccumulate(out->mTrans, layers[i].mValue.mTrans, layers[i].mContribution / translationDivisor);
            AnimBlendAccumulate(out->mRot, layers[i].mValue.mRot, layers[i].mRotationContribution / rotationDivisor);
        }
        out->mRot = out->mRot.Normalized();
    }
};
