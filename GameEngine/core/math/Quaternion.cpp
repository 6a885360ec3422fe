#include "core/math/Quaternion.h"

#include "core/math/Polar.h"

namespace {
constexpr float kPi = 3.14159265f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;
constexpr int kPackRows = 510;  // rows of the direction grid, pole to horizon
}  // namespace

Quaternion::Quaternion(const Vector3& axis, float angle)
{
    // Normalizing the quaternion afterwards does not make up for a long axis:
    // it would change the angle.  Unit axes (the usual case) pass untouched.
    Vector3 a = axis;
    const float len2 = a.LengthSquared();
    if (fabsf(len2 - 1.0f) > 1e-5f)
        a.Normalize(1.0f);
    const float s = sinf(angle / 2.0f);
    x = a.x * s;
    y = a.y * s;
    z = a.z * s;
    w = cosf(angle / 2.0f);
    Normalize();
}

void Quaternion::SetEuler(float ax, float ay, float az)
{
    const float sx = sinf(ax / 2.0f), cx = cosf(ax / 2.0f);
    const float sy = sinf(ay / 2.0f), cy = cosf(ay / 2.0f);
    const float sz = sinf(az / 2.0f), cz = cosf(az / 2.0f);
    w = cx * cy * cz + sx * sy * sz;
    x = sx * cy * cz - cx * sy * sz;
    y = cx * sy * cz + sx * cy * sz;
    z = cx * cy * sz - sx * sy * cz;
    Normalize();
}

void Quaternion::GetEuler(float& ax, float& ay, float& az) const
{
    const float t = x * y + z * w;
    if (t > 0.499f) {
        ax = 0.0f;
        ay = 2.0f * atan2f(x, w);
        az = kPi / 2.0f;
        return;
    }
    if (t < -0.499f) {
        ax = 0.0f;
        ay = -2.0f * atan2f(x, w);
        az = -kPi / 2.0f;
        return;
    }
    ax = atan2f(2.0f * x * w - 2.0f * y * z, 1.0f - 2.0f * x * x - 2.0f * z * z);
    ay = atan2f(2.0f * y * w - 2.0f * x * z, 1.0f - 2.0f * y * y - 2.0f * z * z);
    az = asinf(2.0f * t);
}

void Quaternion::SetDirection(const Vector3& dir)
{
    const float len = dir.Length();
    if (len >= 0.999999f && len <= 1.000001f)
        SetEuler(-asinf(dir.y), atan2f(dir.x, dir.z), 0.0f);
}

// Layout: bits 0-2 signs of x, y, z; bits 3-13 trunc(sqrt(1 - w) * 2047);
// bits 14-31 index of the direction of (|x|, |y|, |z|) on a grid of 511 rows
// from the pole (row 0) to the horizon (row 510), row c holding 2c + 1 cells.
uint32_t Quaternion::Compress()
{
    Normalize();
    if (w < 0.0f) {
        x = -x;
        y = -y;
        z = -z;
        w = -w;
    }
    uint32_t code = 0;
    if (x < 0.0f)
        code |= 1u;
    if (y < 0.0f)
        code |= 2u;
    if (z < 0.0f)
        code |= 4u;

    // A NaN quaternion must not reach the integer conversions.
    float fa = sqrtf(1.0f - w) * 2047.0f;
    if (!(fa >= 0.0f))
        fa = 0.0f;
    if (fa > 2047.0f)
        fa = 2047.0f;
    code |= uint32_t(fa) << 3;

    Vector3 v(fabsf(x), fabsf(y), fabsf(z));
    if (v.Normalize(1.0f) != 0.0f) {
        const Polar p(v);
        float phiDeg = fabsf(p.mPhi) * kRadToDeg;
        float thetaDeg = fabsf(p.mTheta) * kRadToDeg;
        float fr = phiDeg / 90.0f * float(kPackRows);
        if (!(fr >= 0.0f))
            fr = 0.0f;
        if (fr > float(kPackRows))
            fr = float(kPackRows);
        const uint32_t c = uint32_t(kPackRows) - uint32_t(fr);
        float fo = thetaDeg / 90.0f * float(2 * c);
        if (!(fo >= 0.0f))
            fo = 0.0f;
        if (fo > float(2 * c))
            fo = float(2 * c);
        const uint32_t index = c * c + uint32_t(fo);
        code |= index << 14;
    }
    return code;
}

void Quaternion::Decompress(uint32_t code)
{
    const uint32_t bitsA = (code >> 3) & 0x7FFu;
    if (bitsA == 0) {
        *this = kIdentity;
        return;
    }
    const float a = float(bitsA) / 2047.0f;
    w = 1.0f - a * a;

    const uint32_t index = code >> 14;
    const uint32_t c = uint32_t(floor(sqrt(double(index))));
    const uint32_t d = 2 * c;
    const float thetaDeg = d > 0 ? float(index - c * c) / float(d) * 90.0f : 0.0f;
    const float phiDeg = (float(kPackRows) - float(c)) / float(kPackRows) * 90.0f;
    Vector3 v = Polar(1.0f, thetaDeg * kDegToRad, phiDeg * kDegToRad);
    v.Normalize(sqrtf(1.0f - w * w));

    x = (code & 1u) ? -v.x : v.x;
    y = (code & 2u) ? -v.y : v.y;
    z = (code & 4u) ? -v.z : v.z;
    Normalize();
}
