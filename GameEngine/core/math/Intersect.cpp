#include "core/math/Intersect.h"

namespace {

// Distance from the local origin to the farthest point of the box.
float BoxRadius(const BoundingBox& b)
{
    const Vector3 far(fmaxf(fabsf(b.mMin.x), fabsf(b.mMax.x)), fmaxf(fabsf(b.mMin.y), fabsf(b.mMax.y)),
                      fmaxf(fabsf(b.mMin.z), fabsf(b.mMax.z)));
    return far.Length();
}

// Columns of the rotation matrix of q: the world images of the local axes.
void RotationAxes(const Quaternion& q, Vector3 axes[3])
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    axes[0] = Vector3(1.0f - 2.0f * yy - 2.0f * zz, 2.0f * xy + 2.0f * wz, 2.0f * xz - 2.0f * wy);
    axes[1] = Vector3(2.0f * xy - 2.0f * wz, 1.0f - 2.0f * xx - 2.0f * zz, 2.0f * yz + 2.0f * wx);
    axes[2] = Vector3(2.0f * xz + 2.0f * wy, 2.0f * yz - 2.0f * wx, 1.0f - 2.0f * xx - 2.0f * yy);
}

inline float Component(const Vector3& v, int i) { return i == 0 ? v.x : (i == 1 ? v.y : v.z); }

}  // namespace

bool IsOverlapping(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb)
{
    // Every point of a box lies within its radius of its transform's origin.
    // The radius is taken over all eight corners: the mMin and mMax corners
    // alone can both lie nearer the origin than another corner.
    if ((tb.mTrans - ta.mTrans).Length() >= BoxRadius(a) + BoxRadius(b))
        return false;

    const Vector3 ca = ((a.mMin + a.mMax) / 2.0f) * ta;
    const Vector3 cb = ((b.mMin + b.mMax) / 2.0f) * tb;
    const Vector3 d = cb - ca;
    const Vector3 hea = (a.mMax - a.mMin) / 2.0f;
    const Vector3 heb = (b.mMax - b.mMin) / 2.0f;
    const float ea[3] = {hea.x, hea.y, hea.z};
    const float eb[3] = {heb.x, heb.y, heb.z};

    Vector3 A[3], B[3];
    RotationAxes(ta.mRot, A);
    RotationAxes(tb.mRot, B);
    float R[3][3], AR[3][3], T[3];
    for (int i = 0; i < 3; ++i) {
        T[i] = Dot(d, A[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = Dot(A[i], B[j]);
            AR[i][j] = fabsf(R[i][j]);
        }
    }

    // Separating axes, first hit wins: the faces of a, the faces of b, then the
    // nine edge pairs.  No tolerance: boxes that touch overlap.
    for (int i = 0; i < 3; ++i) {
        if (fabsf(T[i]) > ea[i] + eb[0] * AR[i][0] + eb[1] * AR[i][1] + eb[2] * AR[i][2])
            return false;
    }
    for (int j = 0; j < 3; ++j) {
        if (fabsf(Dot(d, B[j])) > eb[j] + ea[0] * AR[0][j] + ea[1] * AR[1][j] + ea[2] * AR[2][j])
            return false;
    }
    for (int i = 0; i < 3; ++i) {
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            if (fabsf(T[i2] * R[i1][j] - T[i1] * R[i2][j]) >
                ea[i1] * AR[i2][j] + ea[i2] * AR[i1][j] + eb[j1] * AR[i][j2] + eb[j2] * AR[i][j1])
                return false;
        }
    }
    return true;
}

bool IsContaining(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb)
{
    // All eight corners of b, each carried into a's frame: a is convex, so b is
    // inside when they are.  (Carrying only mMin and mMax, as XForm does, would
    // miss the corners a relative rotation swings out.)
    const Transform rel = tb / ta;
    Vector3 corners[8];
    b.GetCorners(corners);
    for (const Vector3& c : corners) {
        const Vector3 p = c * rel;
        for (int axis = 0; axis < 3; ++axis) {
            const float v = Component(p, axis);
            if (!(v >= Component(a.mMin, axis) && v <= Component(a.mMax, axis)))
                return false;
        }
    }
    return true;
}

bool IsPointOnTriangle(const Vector3& p, const Vector3& a, const Vector3& b, const Vector3& c)
{
    Vector3 n = Cross(b - a, c - b);
    n.Normalize(1.0f);
    if (Dot(Cross(b - a, p - a), n) < 0.0f)
        return false;
    if (Dot(Cross(c - b, p - b), n) < 0.0f)
        return false;
    if (Dot(Cross(a - c, p - c), n) < 0.0f)
        return false;
    return true;
}

Vector3 SegPointNearestPoint(const Vector3& a, const Vector3& b, const Vector3& p)
{
    const Vector3 d = b - a;
    const float g = Dot(d, p - a);
    if (g < 0.0f)
        return a;
    const float dd = Dot(d, d);
    if (g > dd)
        return b;
    // A segment of no length is its one point, not 0/0.
    if (dd == 0.0f)
        return a;
    return a + d * (g / dd);
}

float PointLineDist(const Vector3& a, const Vector3& b, const Vector3& p)
{
    const Vector3 d = b - a;
    const float len = d.Length();
    // No line through one point: the distance to that point.
    if (len == 0.0f)
        return (p - a).Length();
    return Cross(d, a - p).Length() / len;
}

void SegSegNearestPoints(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1, Vector3* onP,
                         Vector3* onQ)
{
    const Vector3 u = p1 - p0;
    const Vector3 v = q1 - q0;
    const Vector3 w = q0 - p0;
    const Vector3 n = Cross(u, v);
    const float nn = Dot(n, n);
    // Parameters of the nearest points of the two lines; NaN for parallel lines.
    const float s = Dot(Cross(w, v), n) / nn;
    const float t = Dot(Cross(w, u), n) / nn;

    const bool sInside = s > 0.0f && s < 1.0f;
    Vector3 P;
    if (s >= 1.0f)
        P = p1;
    else if (sInside)
        P = p0 + u * s;
    else
        P = p0;

    const bool tInside = t > 0.0f && t < 1.0f;
    Vector3 Q;
    if (t >= 1.0f)
        Q = q1;
    else if (tInside)
        Q = q0 + v * t;
    else
        Q = q0;
    if (!tInside)
        P = SegPointNearestPoint(p0, p1, Q);

    if (onP)
        *onP = P;
    if (onQ)
        *onQ = sInside ? Q : SegPointNearestPoint(q0, q1, P);
}
