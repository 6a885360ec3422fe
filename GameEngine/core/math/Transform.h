#pragma once
// Rigid transforms: rotation mRot, then translation mTrans.
// a * b applies b first and a second, so parent * local = world.

#include "core/math/Quaternion.h"
#include "core/math/Vector.h"

class Transform {
public:
    Quaternion mRot;
    Vector3 mTrans;

    constexpr Transform() : mRot(), mTrans() {}
    constexpr Transform(const Quaternion& rot, const Vector3& trans) : mRot(rot), mTrans(trans) {}

    Transform operator*(const Transform& b) const { return Transform(mRot * b.mRot, b.mTrans * mRot + mTrans); }
    Transform& operator*=(const Transform& b)
    {
        *this = *this * b;
        return *this;
    }
    // This transform expressed in b's frame: b * (a / b) = a.
    Transform operator/(const Transform& b) const { return Transform(mRot / b.mRot, (mTrans - b.mTrans) / b.mRot); }
    Transform operator~() const
    {
        const Quaternion inv = mRot.Conjugate();
        return Transform(inv, (-mTrans) * inv);
    }

    bool operator==(const Transform& t) const { return mRot == t.mRot && mTrans == t.mTrans; }

    static const Transform kIdentity;
    static const Transform kZero;  // all seven numbers 0; its rotation is not a rotation
};

inline constexpr Transform Transform::kIdentity{Quaternion(0.0f, 0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 0.0f)};
inline constexpr Transform Transform::kZero{Quaternion(0.0f, 0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f)};

// A point carried from the transform's space into its parent's, and back.
inline Vector3 operator*(const Vector3& v, const Transform& t) { return v * t.mRot + t.mTrans; }
inline Vector3 operator/(const Vector3& v, const Transform& t) { return (v - t.mTrans) / t.mRot; }
