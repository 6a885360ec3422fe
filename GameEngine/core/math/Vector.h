/*
 * Defines float vectors of two, three and four components, the axis constants, and the free Dot
 * and Cross that the plane, quaternion and transform code build on. Only Vector3 has normalising:
 * Normalize returns the old length and tests for zero, while Normalized returns the vector itself
 * and does not test. The packed-normal converters and the scalar Decompress are only declared here
 * and are defined in Vector.cpp.
 */
#pragma once
// Points and directions.  Plain single-precision records; nothing allocates.
// Axes: y up, z forward, x grows to the left (Vector3::Right is -x).

#include <cmath>
#include <cstdint>

// Has arithmetic but no normalising; NormalToSpherical also uses it to carry two packed angles.
class Vector2 {
public:
    float x, y;

    constexpr Vector2() : x(0.0f), y(0.0f) {}
    constexpr Vector2(float fx, float fy) : x(fx), y(fy) {}

    Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    Vector2 operator-() const { return Vector2(-x, -y); }
    Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    Vector2 operator/(float s) const { return Vector2(x / s, y / s); }
    Vector2& operator+=(const Vector2& v)
    {
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& v)
    {
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // Exact float comparison with no tolerance: -0 equals 0, and a NaN component makes any
    // comparison false.
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }

    // Avoids the square root when only comparing lengths.
    float LengthSquared() const { return x * x + y * y; }
    float Length() const { return sqrtf(x * x + y * y); }
};

// Points and directions; the plane, quaternion, polar and transform code all take and return this
// type.
class Vector3 {
public:
    float x, y, z;

    constexpr Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3(float fx, float fy, float fz) : x(fx), y(fy), z(fz) {}

    Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    Vector3 operator-() const { return Vector3(-x, -y, -z); }
    Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    Vector3 operator/(float s) const { return Vector3(x / s, y / s, z / s); }
    Vector3& operator+=(const Vector3& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v)
    {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }

    // Summed in the same order as Dot, so Dot(v, v) and LengthSquared give identical bits.
    float LengthSquared() const { return (x * x + y * y) + z * z; }
    float Length() const { return sqrtf((x * x + y * y) + z * z); }

    // Scales to the given length and returns the old one.  Shorter than 1e-20:
    // left as it is, 0 returned.  A NaN length falls through and scales.
    float Normalize(float length = 1.0f)
    {
        // For example, (3, 4, 0) with length 2: old is 5, k is 0.4, the result is (1.2, 1.6, 0),
        // and 5 is returned.
        const float old = Length();
        // Callers test the return against 0 to learn whether any scaling happened, as
        // Quaternion::Compress does.
        if (old < 1e-20f)
            return 0.0f;
        const float k = length / old;
        x *= k;
        y *= k;
        z *= k;
        return old;
    }

    // Same scaling without the zero test; the caller must not pass a zero vector.
    Vector3& Normalized(float length = 1.0f)
    {
        // Returns *this, so it can be used inside an expression, where Normalize returns the
        // length instead.
        const float k = length / Length();
        x *= k;
        y *= k;
        z *= k;
        return *this;
    }

    // Defined below as inline constexpr, so other units' constant-initialised statics can use
    // them.
    static const Vector3 Zero;
    static const Vector3 Identity;
    static const Vector3 Up;
    static const Vector3 Down;
    static const Vector3 Right;
    static const Vector3 Left;
    static const Vector3 Forward;
    static const Vector3 Backward;
};

inline constexpr Vector3 Vector3::Zero{0.0f, 0.0f, 0.0f};
// All ones: a neutral scale factor, not a direction.
inline constexpr Vector3 Vector3::Identity{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::Up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::Down{0.0f, -1.0f, 0.0f};
// Right is -x because x grows to the left; Left is therefore +x.
inline constexpr Vector3 Vector3::Right{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Left{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::Backward{0.0f, 0.0f, -1.0f};

// Lets a scalar multiply from either side with the same result as v * s.
inline Vector3 operator*(float s, const Vector3& v) { return v * s; }

inline float Dot(const Vector3& a, const Vector3& b) { return (a.x * b.x + a.y * b.y) + a.z * b.z; }

// For example, Cross(Left, Up) = (1,0,0) x (0,1,0) = (0,0,1), which is Forward.
inline Vector3 Cross(const Vector3& a, const Vector3& b)
{
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// Only construction and comparison; w defaults to 0, and the Vector3 constructor lets the caller
// choose it.
class Vector4 {
public:
    float x, y, z, w;

    constexpr Vector4() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4(float fx, float fy, float fz, float fw) : x(fx), y(fy), z(fz), w(fw) {}
    constexpr Vector4(const Vector3& v, float fw) : x(v.x), y(v.y), z(v.z), w(fw) {}

    bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
};

// Packed normals: a.x is the angle about +z, a.y the angle from +z.
Vector3 SphericalToNormal(const Vector2& a);
// Inverse of SphericalToNormal for unit input; NaN components give (0, 0), and a normal on the z
// axis gets angle x = 0.
Vector2 NormalToSpherical(const Vector3& n);

// Unpacks a quantised number of 'bits' bits (1 to 32) onto [min(a,b), max(a,b)].
float Decompress(uint32_t value, int bits, float a, float b);
