#pragma once
// Four-point curves through which keyframe tracks interpolate the span between two keys.
//
// Curve<T> holds four values of T, in this order: K3 (cubic), K2 (quadratic), K1 (linear) and
// K0 (constant). CatmullRomCurve<T> sets them up from four control points P0..P3; the segment
// runs from P1 (t = 0) to P2 (t = 1). What the four values mean depends on the value class:
//
//   float, Vector3, Color   the uniform Catmull-Rom coefficients, per component; every sum is
//                           taken in the order P0, P1, P2, P3 with its zero-weight terms, so an
//                           infinite point makes those coefficients NaN as the stored data did
//   int                     coefficients computed in float and truncated; so is the cubic
//   bool                    coefficients true when their float sum is not 0; the cubic of 0s and
//                           1s is true when not 0
//   String, ScriptEnum      plain copies of P0..P3; P1 below t = 0.5, P2 from it (t unclamped)
//   Handle<R>               every value a copy of P3, which is the whole span's value
//   Quaternion              the four rotations themselves, blended by a pyramid of slerps
//   Transform               a rotation curve and a translation curve at the same t
//
// The cubic forms clamp t to [0, 1]; a NaN t counts as 0. An int cubic beyond what int holds
// saturates instead of overflowing (the conversion would be undefined).
//
// A default curve holds four default values: for Color (0, 0, 0, 1), for handles empty handles.

#include "core/math/Color.h"
#include "core/math/Quaternion.h"
#include "core/math/Transform.h"
#include "core/math/Vector.h"

class String;
class ScriptEnum;
template <class R>
class Handle;

// t limited to [0, 1]; NaN counts as 0.
inline float ClampCurveTime(float t)
{
    if (!(t > 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

// Uniform Catmull-Rom coefficients of one component, k[3] = K3 ... k[0] = K0.
inline void CatmullRomCoefficients(float p0, float p1, float p2, float p3, float k[4])
{
    k[3] = -0.5f * p0 + 1.5f * p1 + -1.5f * p2 + 0.5f * p3;
    k[2] = 1.0f * p0 + -2.5f * p1 + 2.0f * p2 + -0.5f * p3;
    k[1] = -0.5f * p0 + 0.0f * p1 + 0.5f * p2 + 0.0f * p3;
    k[0] = 0.0f * p0 + 1.0f * p1 + 0.0f * p2 + 0.0f * p3;
}

inline float EvaluateCubic(float k3, float k2, float k1, float k0, float t)
{
    return ((k3 * t + k2) * t + k1) * t + k0;
}

// The value a curve slot of T starts with.
template <class T>
inline T CurveDefault()
{
    return T();
}
template <>
inline Color CurveDefault<Color>()
{
    return Color(0.0f, 0.0f, 0.0f, 1.0f);
}

enum class CurveForm { kCubic, kSwitched, kLastPoint };

template <class T>
struct CurveMath {
    static constexpr CurveForm kForm = CurveForm::kSwitched;
};

template <class R>
struct CurveMath<Handle<R>> {
    static constexpr CurveForm kForm = CurveForm::kLastPoint;
};

template <>
struct CurveMath<float> {
    static constexpr CurveForm kForm = CurveForm::kCubic;
    static void Setup(float k[4], float p0, float p1, float p2, float p3)
    {
        float c[4];
        CatmullRomCoefficients(p0, p1, p2, p3, c);
        for (int i = 0; i < 4; ++i)
            k[i] = c[3 - i];
    }
    static float Evaluate(const float k[4], float t) { return EvaluateCubic(k[0], k[1], k[2], k[3], t); }
};

template <>
struct CurveMath<int> {
    static constexpr CurveForm kForm = CurveForm::kCubic;
    static void Setup(int k[4], int p0, int p1, int p2, int p3)
    {
        float c[4];
        CatmullRomCoefficients(float(p0), float(p1), float(p2), float(p3), c);
        for (int i = 0; i < 4; ++i)
            k[i] = ClampedInt(c[3 - i]);
    }
    static int Evaluate(const int k[4], float t)
    {
        return ClampedInt(EvaluateCubic(float(k[0]), float(k[1]), float(k[2]), float(k[3]), t));
    }
    // Truncation towards zero without the undefined conversion of values int cannot hold.
    static int ClampedInt(float f)
    {
        if (!(f == f))
            return 0;
        if (f >= 2147483648.0f)
            return 2147483647;
        if (f < -2147483648.0f)
            return -2147483647 - 1;
        return int(f);
    }
};

template <>
struct CurveMath<bool> {
    static constexpr CurveForm kForm = CurveForm::kCubic;
    static float AsFloat(bool b) { return b ? 1.0f : 0.0f; }
    static void Setup(bool k[4], bool p0, bool p1, bool p2, bool p3)
    {
        float c[4];
        CatmullRomCoefficients(AsFloat(p0), AsFloat(p1), AsFloat(p2), AsFloat(p3), c);
        for (int i = 0; i < 4; ++i)
            k[i] = c[3 - i] != 0.0f;
    }
    static bool Evaluate(const bool k[4], float t)
    {
        return EvaluateCubic(AsFloat(k[0]), AsFloat(k[1]), AsFloat(k[2]), AsFloat(k[3]), t) != 0.0f;
    }
};

template <>
struct CurveMath<Vector3> {
    static constexpr CurveForm kForm = CurveForm::kCubic;
    static void Setup(Vector3 k[4], const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3)
    {
        float kx[4], ky[4], kz[4];
        CatmullRomCoefficients(p0.x, p1.x, p2.x, p3.x, kx);
        CatmullRomCoefficients(p0.y, p1.y, p2.y, p3.y, ky);
        CatmullRomCoefficients(p0.z, p1.z, p2.z, p3.z, kz);
        for (int i = 0; i < 4; ++i)
            k[i] = Vector3(kx[3 - i], ky[3 - i], kz[3 - i]);
    }
    static Vector3 Evaluate(const Vector3 k[4], float t)
    {
        return Vector3(EvaluateCubic(k[0].x, k[1].x, k[2].x, k[3].x, t),
                       EvaluateCubic(k[0].y, k[1].y, k[2].y, k[3].y, t),
                       EvaluateCubic(k[0].z, k[1].z, k[2].z, k[3].z, t));
    }
};

template <>
struct CurveMath<Color> {
    static constexpr CurveForm kForm = CurveForm::kCubic;
    static void Setup(Color k[4], const Color& p0, const Color& p1, const Color& p2, const Color& p3)
    {
        float kr[4], kg[4], kb[4], ka[4];
        CatmullRomCoefficients(p0.r, p1.r, p2.r, p3.r, kr);
        CatmullRomCoefficients(p0.g, p1.g, p2.g, p3.g, kg);
        CatmullRomCoefficients(p0.b, p1.b, p2.b, p3.b, kb);
        CatmullRomCoefficients(p0.a, p1.a, p2.a, p3.a, ka);
        for (int i = 0; i < 4; ++i)
            k[i] = Color(kr[3 - i], kg[3 - i], kb[3 - i], ka[3 - i]);
    }
    static Color Evaluate(const Color k[4], float t)
    {
        return Color(EvaluateCubic(k[0].r, k[1].r, k[2].r, k[3].r, t), EvaluateCubic(k[0].g, k[1].g, k[2].g, k[3].g, t),
                     EvaluateCubic(k[0].b, k[1].b, k[2].b, k[3].b, t),
                     EvaluateCubic(k[0].a, k[1].a, k[2].a, k[3].a, t));
    }
};

template <class T>
class Curve {
public:
    // K3, K2, K1, K0.
    T mValue[4] = {CurveDefault<T>(), CurveDefault<T>(), CurveDefault<T>(), CurveDefault<T>()};

    T GetPoint(float t) const
    {
        if constexpr (CurveMath<T>::kForm == CurveForm::kCubic)
            return CurveMath<T>::Evaluate(mValue, ClampCurveTime(t));
        else if constexpr (CurveMath<T>::kForm == CurveForm::kLastPoint)
            return mValue[3];
        else
            return t < 0.5f ? mValue[1] : mValue[2];
    }
};

template <class T>
class CatmullRomCurve : public Curve<T> {
public:
    CatmullRomCurve() = default;
    CatmullRomCurve(const T& p0, const T& p1, const T& p2, const T& p3) { Setup(p0, p1, p2, p3); }

    void Setup(const T& p0, const T& p1, const T& p2, const T& p3)
    {
        if constexpr (CurveMath<T>::kForm == CurveForm::kCubic) {
            CurveMath<T>::Setup(this->mValue, p0, p1, p2, p3);
        } else if constexpr (CurveMath<T>::kForm == CurveForm::kLastPoint) {
            for (T& k : this->mValue)
                k = p3;
        } else {
            this->mValue[0] = p0;
            this->mValue[1] = p1;
            this->mValue[2] = p2;
            this->mValue[3] = p3;
        }
    }
};

// Rotations keep their four control rotations (identities until set up) and are evaluated by a
// pyramid of slerps: the Barry-Goldman form of the uniform Catmull-Rom spline with knots -1, 0,
// 1, 2. The result is not normalized.
template <>
class CatmullRomCurve<Quaternion> : public Curve<Quaternion> {
public:
    CatmullRomCurve() = default;
    CatmullRomCurve(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3)
    {
        Setup(p0, p1, p2, p3);
    }

    void Setup(const Quaternion& p0, const Quaternion& p1, const Quaternion& p2, const Quaternion& p3)
    {
        mValue[0] = p0;
        mValue[1] = p1;
        mValue[2] = p2;
        mValue[3] = p3;
    }

    Quaternion GetPoint(float t) const;
};

// A rotation curve and a translation curve evaluated at the same t.
template <>
class CatmullRomCurve<Transform> {
public:
    CatmullRomCurve<Quaternion> mRotCurve;
    CatmullRomCurve<Vector3> mTransCurve;

    CatmullRomCurve() = default;
    CatmullRomCurve(const Transform& p0, const Transform& p1, const Transform& p2, const Transform& p3)
    {
        Setup(p0, p1, p2, p3);
    }

    void Setup(const Transform& p0, const Transform& p1, const Transform& p2, const Transform& p3)
    {
        mRotCurve.Setup(p0.mRot, p1.mRot, p2.mRot, p3.mRot);
        mTransCurve.Setup(p0.mTrans, p1.mTrans, p2.mTrans, p3.mTrans);
    }

    Transform GetPoint(float t) const { return Transform(mRotCurve.GetPoint(t), mTransCurve.GetPoint(t)); }
};
