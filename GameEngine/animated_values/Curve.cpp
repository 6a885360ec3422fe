/*
 * Evaluates the quaternion Catmull-Rom segment by nested slerps after clamping t. At t = 0, every
 * level collapses to P1.
 */
#include "animated_values/Curve.h"

Quaternion CatmullRomCurve<Quaternion>::GetPoint(float t) const
{
    t = ClampCurveTime(t);
    Quaternion a1, a2, a3, b1, b2, r;
    mValue[0].Slerp(mValue[1], t + 1.0f, a1);
    mValue[1].Slerp(mValue[2], t, a2);
    mValue[2].Slerp(mValue[3], t - 1.0f, a3);
    a1.Slerp(a2, (t + 1.0f) * 0.5f, b1);
    a2.Slerp(a3, t * 0.5f, b2);
    b1.Slerp(b2, t, r);
    return r;
}
