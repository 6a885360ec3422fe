/*
 * Converts unit normals to and from two packed angles, and expands quantised integers onto a float
 * range; the NaN warning is printed for only the first 50 bad normals, counted across all threads.
 */
#include "core/math/Vector.h"

#include "core/debug/ConsoleBase.h"

#include <atomic>

Vector3 SphericalToNormal(const Vector2& a)
{
    const double ax = a.x, ay = a.y;
    const double s = sin(ay);
    // z = cos a.y and the xy part has length sin a.y; for example, (0, pi/2) gives (1, 0, 0).
    return Vector3(float(cos(ax) * s), float(sin(ax) * s), float(cos(ay)));
}

Vector2 NormalToSpherical(const Vector3& n)
{
    if (std::isnan(n.x) || std::isnan(n.y) || std::isnan(n.z)) {
        // Bad mesh data repeats per vertex; say it a few times, not a million.
        static std::atomic<int> sReported{0};
        if (sReported.fetch_add(1, std::memory_order_relaxed) < 50)
            ConsoleBase::Log(0) << "NormalToSpherical - given invalid normal"
                                << "\n";
        return Vector2(0.0f, 0.0f);
    }
    Vector2 r;
    r.x = (n.x == 0.0f && n.y == 0.0f) ? 0.0f : float(atan2(double(n.y), double(n.x)));
    // Clamping z keeps acosf inside [-1, 1], so slightly overlong normals still give 0 or pi.
    if (n.z >= 1.0f)
        r.y = 0.0f;
    else if (n.z <= -1.0f)
        r.y = 3.14159274f;
    else
        r.y = acosf(n.z);
    return r;
}

float Decompress(uint32_t value, int bits, float a, float b)
{
    const float lo = a < b ? a : b;
    const float hi = a < b ? b : a;
    if (bits <= 0)
        return lo;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    // For example, with bits 4, value 15 and range [0, 2]: 15 / 15 * 2 + 0 = 2; the clamps absorb
    // float rounding.
    float r = float(value & mask) / float(mask) * (hi - lo) + lo;
    if (r < lo)
        r = lo;
    if (r > hi)
        r = hi;
    return r;
}
