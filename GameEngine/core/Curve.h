#pragma once
// Four-point curves through which animated values are interpolated.
//
// Curve<T> holds four values of T.  For types that add and scale (CurveMath<T>
// says so) they are the coefficients k0..k3 of the cubic ((k3 t + k2) t + k1) t + k0;
// for any other type they are the four control points as given.
// CatmullRomCurve<T> sets a Curve<T> up from four control points; the curve
// runs from the second point (t = 0) to the third (t = 1).

#include "core/Color.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"

// t limited to [0, 1]; NaN counts as 0.
inline float ClampCurveTime(float t)
{
    if (!(t > 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

// Uniform Catmull-Rom coefficients of one component, in float.
inline void CatmullRomCoefficients(float p0, float p1, float p2, float p3, float k[4])
{
    k[3] = -0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3;
    k[2] = p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3;
    k[1] = -0.5f * p0 + 0.5f * p2;
    k[0] = p1;
}

inline float EvaluateCubic(float k0, float k1, float k2, float k3, float t)
{
    return ((k3 * t + k2) * t + k1) * t + k0;
}

// Types without a specialisation keep their control points unchanged.
template <class T>
struct CurveMath {
    static constexpr bool kAdditive = false;
};

template <>
struct CurveMath<float> {
    static constexpr bool kAdditive = true;
    static void Setup(float k[4], float p0, float p1, float p2, float p3) { CatmullRomCoefficients(p0, p1, p2, p3, k); }
    static float Evaluate(const float k[4], float t) { return EvaluateCubic(k[0], k[1], k[2], k[3], t); }
};

// Coefficients truncated to integers; the cubic is evaluated in float and truncated.
template <>
struct CurveMath<int> {
    static constexpr bool kAdditive = true;
    static void Setup(int k[4], int p0, int p1, int p2, int p3)
    {
        float f[4];
        CatmullRomCoefficients(float(p0), float(p1), float(p2), float(p3), f);
        for (int i = 0; i < 4; ++i)
            k[i] = ClampedInt(f[i]);
    }
    static int Evaluate(const int k[4], float t)
    {
        return ClampedInt(EvaluateCubic(float(k[0]), float(k[1]), float(k[2]), float(k[3]), t));
    }
    // Truncation without the undefined conversion of values int cannot hold.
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

// Coefficients become true when not 0; the cubic of 0s and 1s is true when not 0.
template <>
struct CurveMath<bool> {
    static constexpr bool kAdditive = true;
    static void Setup(bool k[4], bool p0, bool p1, bool p2, bool p3)
    {
        float f[4];
        CatmullRomCoefficients(p0 ? 1.0f : 0.0f, p1 ? 1.0f : 0.0f, p2 ? 1.0f : 0.0f, p3 ? 1.0f : 0.0f, f);
        for (int i = 0; i < 4; ++i)
            k[i] = f[i] != 0.0f;
    }
    static bool Evaluate(const bool k[4], float t)
    {
        auto f = [](bool b) { return b ? 1.0f : 0.0f; };
        return EvaluateCubic(f(k[0]), f(k[1]), f(k[2]), f(k[3]), t) != 0.0f;
    }
};

template <>
struct CurveMath<Vector3> {
    static constexpr bool kAdditive = true;
    static void Setup(Vector3 k[4], const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3)
    {
        float kx[4], ky[4], kz[4];
        CatmullRomCoefficients(p0.x, p1.x, p2.x, p3.x, kx);
        CatmullRomCoefficients(p0.y, p1.y, p2.y, p3.y, ky);
        CatmullRomCoefficients(p0.z, p1.z, p2.z, p3.z, kz);
        for (int i = 0; i < 4; ++i)
            k[i] = Vector3(kx[i], ky[i], kz[i]);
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
    static constexpr bool kAdditive = true;
    static void Setup(Color k[4], const Color& p0, const Color& p1, const Color& p2, const Color& p3)
    {
        float kr[4], kg[4], kb[4], ka[4];
        CatmullRomCoefficients(p0.r, p1.r, p2.r, p3.r, kr);
        CatmullRomCoefficients(p0.g, p1.g, p2.g, p3.g, kg);
        CatmullRomCoefficients(p0.b, p1.b, p2.b, p3.b, kb);
        CatmullRomCoefficients(p0.a, p1.a, p2.a, p3.a, ka);
        for (int i = 0; i < 4; ++i)
            k[i] = Color(kr[i], kg[i], kb[i], ka[i]);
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
    T mValue[4]{};

    // Additive types only; t is limited to [0, 1].
    T GetPoint(float t) const requires CurveMath<T>::kAdditive
    {
        return CurveMath<T>::Evaluate(mValue, ClampCurveTime(t));
    }
};

template <class T>
class CatmullRomCurve : public Curve<T> {
public:
    CatmullRomCurve() = default;
    CatmullRomCurve(const T& p0, const T& p1, const T& p2, const T& p3) { Setup(p0, p1, p2, p3); }

    void Setup(const T& p0, const T& p1, const T& p2, const T& p3)
    {
        if constexpr (CurveMath<T>::kAdditive) {
            CurveMath<T>::Setup(this->mValue, p0, p1, p2, p3);
        } else {
            this->mValue[0] = p0;
            this->mValue[1] = p1;
            this->mValue[2] = p2;
            this->mValue[3] = p3;
        }
    }
};

// Rotations keep their four control rotations (identities until set up) and
// are evaluated by a pyramid of slerps: the Barry-Goldman form of the uniform
// Catmull-Rom spline with knots -1, 0, 1, 2.  The result is not normalized.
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
