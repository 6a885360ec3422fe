#pragma once
// Evaluation of a key track at a time, shared by the keyframe tracks (KeyframedValue<T>) and the
// packed tracks (CompressedKeys<T>).
//
// Before the first key the first key's value holds, from the last key's time on the last key's;
// in between a bisection finds the keys prev <= time < next, and the segment parameter s comes
// from the track (a stored reciprocal span, or one computed from the two times). Then:
//   prev and next both knots   Blend(prev, next, s), s not limited
//   prev stepped               prev
//   otherwise                  the family's curve point at s through P0, prev, next, P3, where
//                              P0 is next (prev flat), the key before prev (prev smooth; prev
//                              itself at the start) or next reflected about prev; P3 likewise
//                              for next, with the key after next. Unknown modes reflect.
//
// Families (KeyTrackFamily<T>): what Blend, the curve point and an empty track give.
//   float, Vector3, Color  a + (b - a) w per component; the cubic point, s limited to 0..1
//   int                    a + trunc(w (b - a)), the product in float; the cubic from truncated
//                          coefficients, truncated. A truncation int cannot hold (NaN, out of
//                          range) gives 0x80000000 and sums wrap, as the processor's conversion
//                          and adds do, so nothing is undefined.
//   bool                   b from w 0.5; the cubic of coefficients reduced to 0 or 1, not 0
//   Quaternion             slerp on the shorter arc; five slerps, then normalized
//   Transform              rotation as above, translation as Vector3; the rotation normalized
//   String, ScriptEnum     b from w 0.5 (NaN keeps a); next from s 0.5, else prev (s unlimited)
//   Handle<R>              b whatever w; P3
//   PhonemeKey             a whatever w; the neutral key
//   vertex samples         a copy sharing a's vertices, then its BlendAccumulate of b by w; P0,
//                          made private (copied once)
// Every value class of a key track has a family.
//
// An empty track gives the family's empty value with contribution 0, any other 1. Allocates
// nothing for the numeric families; strings and handles are copied by reference count.

#include "animated_values/AnimMixer.h"
#include "animated_values/Curve.h"
#include "animated_values/PhonemeKey.h"

#include <cstdint>

enum TangentMode {
    eTangentUnknown = 0,
    eTangentStepped = 1,
    eTangentKnot = 2,
    eTangentSmooth = 3,
    eTangentFlat = 4,
};

// f truncated towards zero; NaN and values int cannot hold give 0x80000000.
inline int32_t KeyTruncToInt(float f)
{
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return INT32_MIN;
    return int32_t(f);
}

inline int32_t KeyWrappingAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t KeyWrappingSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

template <class T>
struct KeyTrackFamily;

// float, Vector3, Color.
template <class T>
struct KeyTrackArithmetic {
    static constexpr bool kUsesP0 = true, kUsesP3 = true;
    static T Empty() { return T(); }
    static T Blend(const T& a, const T& b, float w) { return AnimBlend<T>(a, b, w); }
    static T CurvePoint(const T& p0, const T& p1, const T& p2, const T& p3, float s)
    {
        return CatmullRomCurve<T>(p0, p1, p2, p3).GetPoint(s);
    }
};
template <>
struct KeyTrackFamily<float> : KeyTrackArithmetic<float> {
    static float Empty() { return 0.0f; }
};
template <>
struct KeyTrackFamily<Vector3> : KeyTrackArithmetic<Vector3> {
    static Vector3 Empty() { return Vector3(0.0f, 0.0f, 0.0f); }
};
template <>
struct KeyTrackFamily<Color> : KeyTrackArithmetic<Color> {
    static Color Empty() { return Color(0.0f, 0.0f, 0.0f, 0.0f); }
};

template <>
struct KeyTrackFamily<int> {
    static constexpr bool kUsesP0 = true, kUsesP3 = true;
    static int Empty() { return 0; }
    static int Blend(int a, int b, float w)
    {
        return KeyWrappingAdd(a, KeyTruncToInt(w * float(KeyWrappingSub(b, a))));
    }
    static int CurvePoint(int p0, int p1, int p2, int p3, float s)
    {
        float c[4];
        CatmullRomCoefficients(float(p0), float(p1), float(p2), float(p3), c);
        const float k3 = float(KeyTruncToInt(c[3])), k2 = float(KeyTruncToInt(c[2]));
        const float k1 = float(KeyTruncToInt(c[1])), k0 = float(KeyTruncToInt(c[0]));
        return KeyTruncToInt(EvaluateCubic(k3, k2, k1, k0, ClampCurveTime(s)));
    }
};

template <>
struct KeyTrackFamily<bool> {
    static constexpr bool kUsesP0 = true, kUsesP3 = true;
    static bool Empty() { return false; }
    static bool Blend(bool a, bool b, float w) { return w >= 0.5f ? b : a; }
    static bool CurvePoint(bool p0, bool p1, bool p2, bool p3, float s)
    {
        return CatmullRomCurve<bool>(p0, p1, p2, p3).GetPoint(s);
    }
};

template <>
struct KeyTrackFamily<Quaternion> {
    static constexpr bool kUsesP0 = true, kUsesP3 = true;
    static Quaternion Empty() { return Quaternion(0.0f, 0.0f, 0.0f, 0.0f); }
    static Quaternion Blend(const Quaternion& a, const Quaternion& b, float w)
    {
        return AnimBlend<Quaternion>(a, b, w);
    }
    static Quaternion CurvePoint(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3,
                                 float s)
    {
        Quaternion q = CatmullRomCurve<Quaternion>(p0, p1, p2, p3).GetPoint(s);
        q.Normalize();
        return q;
    }
};

template <>
struct KeyTrackFamily<Transform> {
    static constexpr bool kUsesP0 = true, kUsesP3 = true;
    static Transform Empty() { return Transform::kZero; }
    static Transform Blend(const Transform& a, const Transform& b, float w) { return AnimBlend<Transform>(a, b, w); }
    static Transform CurvePoint(const Transform& p0, const Transform& p1, const Transform& p2, const Transform& p3,
                                float s)
    {
        Transform t = CatmullRomCurve<Transform>(p0, p1, p2, p3).GetPoint(s);
        t.mRot.Normalize();
        return t;
    }
};

// Values that switch half way.
template <class T>
struct KeyTrackSwitched {
    static constexpr bool kUsesP0 = false, kUsesP3 = false;
    static T Empty() { return T(); }
    static T Blend(const T& a, const T& b, float w) { return AnimBlend<T>(a, b, w); }
    static T CurvePoint(const T&, const T& p1, const T& p2, const T&, float s) { return s >= 0.5f ? p2 : p1; }
};
template <>
struct KeyTrackFamily<String> : KeyTrackSwitched<String> {
};
template <>
struct KeyTrackFamily<ScriptEnum> : KeyTrackSwitched<ScriptEnum> {
};

template <class R>
struct KeyTrackFamily<Handle<R>> {
    static constexpr bool kUsesP0 = false, kUsesP3 = true;
    static Handle<R> Empty() { return Handle<R>(); }
    static Handle<R> Blend(const Handle<R>&, const Handle<R>& b, float) { return b; }
    static Handle<R> CurvePoint(const Handle<R>&, const Handle<R>&, const Handle<R>&, const Handle<R>& p3, float)
    {
        return p3;
    }
};

template <>
struct KeyTrackFamily<PhonemeKey> {
    static constexpr bool kUsesP0 = false, kUsesP3 = false;
    static PhonemeKey Empty() { return PhonemeKey(); }
    static PhonemeKey Blend(const PhonemeKey& a, const PhonemeKey&, float) { return a; }
    static PhonemeKey CurvePoint(const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, const PhonemeKey&, float)
    {
        return PhonemeKey();
    }
};

template <AnimVertexSample T>
struct KeyTrackFamily<T> {
    static constexpr bool kUsesP0 = true, kUsesP3 = false;
    static T Empty() { return T(); }
    static T Blend(const T& a, const T& b, float w)
    {
        T result = a;
        result.BlendAccumulate(b, w, 0);
        return result;
    }
    static T CurvePoint(const T& p0, const T&, const T&, const T&, float)
    {
        T result = p0;
        result.GetWritableData();
        return result;
    }
};

// Evaluates `keys` at `time` into result; returns the contribution (0 for an empty track).
// Keys: Count(), Time(i), Value(i), Mode(i) and Param(lo, time), the parameter of the segment
// that starts at key lo; optionally Prefetch(i), a hint that Time(i) will be read.
// keyHint, only for keys whose times never descend: the first key of the segment an earlier
// evaluation found. That segment and the next one are tried before the bisection, which on such
// keys ends on the same segment; the found segment's first key is stored back.
template <class T, class Keys>
float EvaluateKeyTrack(const Keys& keys, float time, T& result, int* keyHint = nullptr)
{
    using F = KeyTrackFamily<T>;
    const int n = keys.Count();
    if (n == 0) {
        result = F::Empty();
        return 0.0f;
    }
    if (n == 1 || time < keys.Time(0)) {
        result = keys.Value(0);
        return 1.0f;
    }
    if (time >= keys.Time(n - 1)) {
        result = keys.Value(n - 1);
        return 1.0f;
    }
    int lo = 0, hi = n - 1;
    if (keyHint) {
        // time < Time(n - 1) here, so a segment ending on the last key needs no look at its end.
        const int h = *keyHint;
        if (h >= 0 && h < n - 1 && time >= keys.Time(h)) {
            if (h + 2 == n || time < keys.Time(h + 1))
                lo = h, hi = h + 1;
            else if (h + 3 == n || time < keys.Time(h + 2))
                lo = h + 1, hi = h + 2;
        }
    }
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        // Keys that can prefetch ask for both halves' middles while this one's time is read: the
        // search then waits for memory about half as often, and compares exactly as before.
        if constexpr (requires { keys.Prefetch(0); }) {
            keys.Prefetch((lo + mid) / 2);
            keys.Prefetch((mid + hi) / 2);
        }
        if (time >= keys.Time(mid))
            lo = mid;
        else
            hi = mid;
    }
    if (keyHint)
        *keyHint = lo;
    const float s = keys.Param(lo, time);
    const int prevMode = keys.Mode(lo), nextMode = keys.Mode(hi);
    const T& prev = keys.Value(lo);
    const T& next = keys.Value(hi);
    if (prevMode == eTangentKnot && nextMode == eTangentKnot) {
        result = F::Blend(prev, next, s);
        return 1.0f;
    }
    if (prevMode == eTangentStepped) {
        result = prev;
        return 1.0f;
    }
    T p0 = F::Empty(), p3 = F::Empty();
    if constexpr (F::kUsesP0) {
        if (prevMode == eTangentFlat)
            p0 = next;
        else if (prevMode == eTangentSmooth)
            p0 = lo >= 1 ? keys.Value(lo - 1) : prev;
        else
            p0 = F::Blend(next, prev, 2.0f);
    }
    if constexpr (F::kUsesP3) {
        if (nextMode == eTangentFlat)
            p3 = prev;
        else if (nextMode == eTangentSmooth)
            p3 = hi + 1 < n ? keys.Value(hi + 1) : next;
        else
            p3 = F::Blend(prev, next, 2.0f);
    }
    result = F::CurvePoint(p0, prev, next, p3, s);
    return 1.0f;
}
