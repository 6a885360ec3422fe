#pragma once
// Rotations as unit quaternions (x, y, z vector part, w scalar).
// Products are Hamilton products, left operand first.  Rotating v by a and
// then by b equals rotating it by b * a.

#include "core/math/Vector.h"

#include <cstdint>

class Quaternion {
public:
    float x, y, z, w;

    constexpr Quaternion() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternion(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    // Rotation by angle radians about axis; the axis need not be of unit length.
    Quaternion(const Vector3& axis, float angle);

    Quaternion operator*(const Quaternion& q) const
    {
        return Quaternion(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                          w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z);
    }
    Quaternion& operator*=(const Quaternion& q)
    {
        *this = *this * q;
        return *this;
    }
    // conjugate(q) * this: this rotation relative to q.
    Quaternion operator/(const Quaternion& q) const { return q.Conjugate() * *this; }

    bool operator==(const Quaternion& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }

    Quaternion Conjugate() const { return Quaternion(-x, -y, -z, w); }
    float Dot(const Quaternion& q) const { return ((x * q.x + y * q.y) + z * q.z) + w * q.w; }
    float Length() const { return sqrtf(((x * x + y * y) + z * z) + w * w); }

    // Unit length; shorter than 1e-20 becomes the identity.
    void Normalize() { *this = Normalized(); }
    inline Quaternion Normalized() const;

    // Qz(az) * Qy(ay) * Qx(ax): about x first, then y, then z.
    void SetEuler(float ax, float ay, float az);
    // Angles of Qy(ay) * Qz(az) * Qx(ax); not the inverse of SetEuler in general.
    void GetEuler(float& ax, float& ay, float& az) const;
    // Turns Vector3::Forward onto a unit direction without roll; other lengths are ignored.
    void SetDirection(const Vector3& dir);

    // Spherical blend along the shorter arc, not normalized; t may leave [0, 1]. Inline, as a
    // value, for the posing loops: the result stays in registers.
    inline Quaternion Slerped(const Quaternion& to, float t) const;
    void Slerp(const Quaternion& to, float t, Quaternion& out) const { out = Slerped(to, t); }
    // Same result as Slerp.
    void NLerp(const Quaternion& to, float t, Quaternion& out) const { Slerp(to, t, out); }

    // 32-bit packed form; leaves this quaternion normalized.
    uint32_t Compress();
    void Decompress(uint32_t code);

    static const Quaternion kIdentity;
    static const Quaternion kBackward;  // pi about Vector3::Up
    static const Quaternion kUp;        // pi/2 about Vector3::Left
    static const Quaternion kDown;      // -pi/2 about Vector3::Left
};

// Constant-initialised so that other units' static objects may use them.  The
// values are what Quaternion(axis, angle) yields; a test pins the two together.
inline constexpr Quaternion Quaternion::kIdentity{0.0f, 0.0f, 0.0f, 1.0f};

inline Quaternion Quaternion::Normalized() const
{
    const float len = Length();
    if (len < 1e-20f)
        return kIdentity;
    return Quaternion(x / len, y / len, z / len, w / len);
}

inline Quaternion Quaternion::Slerped(const Quaternion& to, float t) const
{
    float c = Dot(to);
    float tx = to.x, ty = to.y, tz = to.z, tw = to.w;
    if (c < 0.0f) {
        c = -c;
        tx = -tx;
        ty = -ty;
        tz = -tz;
        tw = -tw;
    }
    float k0, k1;
    if (1.0 - double(c) > 1e-6) {
        const float angle = acosf(c);
        const float s = sinf(angle);
        k0 = sinf((1.0f - t) * angle) / s;
        k1 = sinf(t * angle) / s;
    } else {
        k0 = 1.0f - t;
        k1 = t;
    }
    return Quaternion(k0 * x + k1 * tx, k0 * y + k1 * ty, k0 * z + k1 * tz, k0 * w + k1 * tw);
}
inline constexpr Quaternion Quaternion::kBackward{0.0f, 1.0f, 0.0f, -0x1.777a5cp-25f};
inline constexpr Quaternion Quaternion::kUp{0x1.6a09e8p-1f, 0.0f, 0.0f, 0x1.6a09e8p-1f};
inline constexpr Quaternion Quaternion::kDown{-0x1.6a09e8p-1f, 0.0f, 0.0f, 0x1.6a09e8p-1f};

// R(q) v, with R(q) the rotation matrix of the unit quaternion, entry by entry.
inline Vector3 operator*(const Vector3& v, const Quaternion& q)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    const float r00 = 1.0f - 2.0f * yy - 2.0f * zz, r01 = 2.0f * xy - 2.0f * wz, r02 = 2.0f * xz + 2.0f * wy;
    const float r10 = 2.0f * xy + 2.0f * wz, r11 = 1.0f - 2.0f * xx - 2.0f * zz, r12 = 2.0f * yz - 2.0f * wx;
    const float r20 = 2.0f * xz - 2.0f * wy, r21 = 2.0f * yz + 2.0f * wx, r22 = 1.0f - 2.0f * xx - 2.0f * yy;
    return Vector3((r00 * v.x + r01 * v.y) + r02 * v.z, (r10 * v.x + r11 * v.y) + r12 * v.z,
                   (r20 * v.x + r21 * v.y) + r22 * v.z);
}

// R(conjugate(q)) v.
inline Vector3 operator/(const Vector3& v, const Quaternion& q) { return v * q.Conjugate(); }
