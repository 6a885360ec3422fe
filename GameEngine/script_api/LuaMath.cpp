// The Math collection of script functions: vectors and quaternions as plain tables ("x", "y",
// "z" and "w"), signed angles between directions, rays against planes, lines and agents, and a
// direction's pitch and yaw, all in 4-byte floats with the engine's maths types.
//
// The functions named ...InPlace, and VectorSet, store their result into the table given first,
// field by field ("x", then "y", then "z") through an ordinary table store, so a "__newindex" of
// that table runs; anything but a table there is refused with a line and nothing is stored.
// Every other function leaves its arguments alone and pushes new values.

#include "core/math/BoundingBox.h"
#include "core/math/Intersect.h"
#include "core/math/Plane.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/modules/Selectable.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

#include <cmath>

namespace {

constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;

// Stores x, y and z into the table at index 1.
void StoreVector(lua_State* L, const Vector3& value)
{
    const ScriptManager::Key keys[] = {ScriptManager::eKey_X, ScriptManager::eKey_Y, ScriptManager::eKey_Z};
    const float numbers[] = {value.x, value.y, value.z};
    for (int i = 0; i < 3; ++i) {
        ScriptManager::PushKey(L, keys[i]);
        lua_pushnumber(L, numbers[i]);
        lua_settable(L, 1);
    }
}

// The in-place form of a function: the table at index 1 read as a vector, changed and stored.
template <class Change>
int InPlace(ScriptCall& call, Change change)
{
    if (!call.ReadTable(1)) {
        call.Clear();
        return 0;
    }
    Vector3 value = call.ReadVector(1);
    change(value);  // reads the arguments after the table
    StoreVector(call.State(), value);
    call.Clear();
    return 0;
}

// v scaled to `length` unless it is shorter than 1e-20 (Vector3::Normalize).
Vector3 Scaled(Vector3 v, float length)
{
    v.Normalize(length);
    return v;
}

// Clamped to [minimum, maximum] in length; the minimum wins.
void Clamp(Vector3& v, float maximum, float minimum)
{
    const float length = v.Length();
    if (minimum > length)
        v.Normalize(minimum);
    else if (length > maximum)
        v.Normalize(maximum);
}

// The signed angle from a to b about the axis, from -pi to pi.
float SignedAngle(Vector3 a, Vector3 b, const Vector3& axis)
{
    a.Normalize(1.0f);
    b.Normalize(1.0f);
    return float(std::atan2(double(Dot(Cross(a, b), axis)), double(Dot(a, b))));
}

// The point where the line through p along d meets the plane through q with normal n.
bool RayPlane(ScriptCall& call, Vector3& hit)
{
    const Vector3 p = call.ReadVector(1);
    const Vector3 d = call.ReadVector(2);
    const Vector3 q = call.ReadVector(3);
    const Vector3 n = call.ReadVector(4);
    call.Clear();
    return Plane(n, -Dot(n, q)).RayIntersect(p, d, hit);
}

// Vector(), Vector(v), Vector(x, y), Vector(x, y, z); four arguments or more: the arguments back.
ZQ_SCRIPT_FUNCTION(Math, Vector)
{
    Vector3 v;
    switch (call.Count()) {
    case 0:
        break;
    case 1:
        v = call.ReadVector(1);
        break;
    case 2:
    case 3:
        v = Vector3(call.ReadNumber(1), call.ReadNumber(2), call.ReadNumber(3));
        break;
    default:
        return call.Results();
    }
    call.Clear();
    return call.PushVector(v);
}

ZQ_SCRIPT_FUNCTION(Math, VectorSet)
{
    if (!call.ReadTable(1)) {
        call.Clear();
        return 0;
    }
    StoreVector(L, Vector3(call.ReadNumber(2), call.ReadNumber(3), call.ReadNumber(4)));
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Math, VectorAdd)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushVector(a + b);
}

ZQ_SCRIPT_FUNCTION(Math, VectorAddInPlace)
{
    return InPlace(call, [&](Vector3& v) { v += call.ReadVector(2); });
}

ZQ_SCRIPT_FUNCTION(Math, VectorSubtract)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushVector(a - b);
}

ZQ_SCRIPT_FUNCTION(Math, VectorSubtractInPlace)
{
    return InPlace(call, [&](Vector3& v) { v -= call.ReadVector(2); });
}

ZQ_SCRIPT_FUNCTION(Math, VectorScale)
{
    const Vector3 v = call.ReadVector(1);
    const float s = call.ReadNumber(2);
    call.Clear();
    return call.PushVector(v * s);
}

ZQ_SCRIPT_FUNCTION(Math, VectorScaleInPlace)
{
    return InPlace(call, [&](Vector3& v) { v *= call.ReadNumber(2); });
}

ZQ_SCRIPT_FUNCTION(Math, VectorNegate)
{
    const Vector3 v = call.ReadVector(1);
    call.Clear();
    return call.PushVector(-v);
}

ZQ_SCRIPT_FUNCTION(Math, VectorNegateInPlace)
{
    return InPlace(call, [](Vector3& v) { v = -v; });
}

ZQ_SCRIPT_FUNCTION(Math, VectorNormalize)
{
    const Vector3 v = call.ReadVector(1);
    const float length = call.ReadNumber(2, 1.0f);
    call.Clear();
    return call.PushVector(Scaled(v, length));
}

ZQ_SCRIPT_FUNCTION(Math, VectorNormalizeInPlace)
{
    return InPlace(call, [](Vector3& v) { v.Normalize(1.0f); });
}

ZQ_SCRIPT_FUNCTION(Math, VectorSetLength)
{
    const Vector3 v = call.ReadVector(1);
    const float length = call.ReadNumber(2);
    call.Clear();
    return call.PushVector(Scaled(v, length));
}

// VectorSetLengthInPlace(t, length): the changed table itself is the result.
ZQ_SCRIPT_FUNCTION(Math, VectorSetLengthInPlace)
{
    if (!call.ReadTable(1)) {
        call.Clear();
        return 0;
    }
    const Vector3 v = call.ReadVector(1);
    StoreVector(L, Scaled(v, call.ReadNumber(2)));
    lua_settop(L, 1);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Math, VectorClamp)
{
    Vector3 v = call.ReadVector(1);
    const float maximum = call.ReadNumber(2);
    const float minimum = call.Count() == 3 ? call.ReadNumber(3) : 0.0f;
    call.Clear();
    Clamp(v, maximum, minimum);
    return call.PushVector(v);
}

ZQ_SCRIPT_FUNCTION(Math, VectorClampInPlace)
{
    return InPlace(call, [&](Vector3& v) {
        const float maximum = call.ReadNumber(2);
        Clamp(v, maximum, call.Count() == 3 ? call.ReadNumber(3) : 0.0f);
    });
}

ZQ_SCRIPT_FUNCTION(Math, VectorCross)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushVector(Cross(a, b));
}

ZQ_SCRIPT_FUNCTION(Math, VectorCrossInPlace)
{
    return InPlace(call, [&](Vector3& v) { v = Cross(v, call.ReadVector(2)); });
}

ZQ_SCRIPT_FUNCTION(Math, VectorDot)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushNumber(Dot(a, b));
}

// VectorProject(a, b): a's part along b, b × ((a · b) / (b · b)); b of length 0 gives NaN.
ZQ_SCRIPT_FUNCTION(Math, VectorProject)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushVector(b * (Dot(a, b) / Dot(b, b)));
}

ZQ_SCRIPT_FUNCTION(Math, VectorLength)
{
    const Vector3 v = call.ReadVector(1);
    call.Clear();
    return call.PushNumber(v.Length());
}

ZQ_SCRIPT_FUNCTION(Math, VectorLengthSq)
{
    const Vector3 v = call.ReadVector(1);
    call.Clear();
    return call.PushNumber(Dot(v, v));
}

ZQ_SCRIPT_FUNCTION(Math, VectorDistance)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushNumber((a - b).Length());
}

ZQ_SCRIPT_FUNCTION(Math, VectorDistanceSq)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    const Vector3 d = a - b;
    return call.PushNumber(Dot(d, d));
}

ZQ_SCRIPT_FUNCTION(Math, VectorCompare)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    const Vector3 d = a - b;
    return call.PushBoolean(Dot(d, d) < 1e-8f);
}

// VectorIsFinite(v): no component is NaN (infinite ones count as finite).
ZQ_SCRIPT_FUNCTION(Math, VectorIsFinite)
{
    const Vector3 v = call.ReadVector(1);
    call.Clear();
    return call.PushBoolean(v.x == v.x && v.y == v.y && v.z == v.z);
}

ZQ_SCRIPT_FUNCTION(Math, VectorGetPitchDelta)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushNumber(SignedAngle(a, b, Vector3::Left));
}

ZQ_SCRIPT_FUNCTION(Math, VectorGetYawDelta)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushNumber(SignedAngle(a, b, Vector3::Up));
}

ZQ_SCRIPT_FUNCTION(Math, VectorGetRollDelta)
{
    const Vector3 a = call.ReadVector(1);
    const Vector3 b = call.ReadVector(2);
    call.Clear();
    return call.PushNumber(SignedAngle(a, b, Vector3::Forward));
}

// Quaternion(): the identity.  Quaternion(direction): the turn of Vector3::Forward onto it
// without roll; a direction that cannot be scaled to length 1 (the zero vector) gives the
// identity.  Quaternion(axis, angle): the turn by angle radians about the axis.  Three arguments
// or more: the arguments back.
ZQ_SCRIPT_FUNCTION(Math, Quaternion)
{
    ::Quaternion q;
    switch (call.Count()) {
    case 0:
        break;
    case 1:
        q.SetDirection(Scaled(call.ReadVector(1), 1.0f));
        break;
    case 2: {
        const Vector3 axis = Scaled(call.ReadVector(1), 1.0f);
        q = ::Quaternion(axis, call.ReadNumber(2));
        break;
    }
    default:
        return call.Results();
    }
    call.Clear();
    return call.PushQuaternion(q);
}

ZQ_SCRIPT_FUNCTION(Math, QuaternionComposite)
{
    const ::Quaternion p = call.ReadQuaternion(1);
    const ::Quaternion q = call.ReadQuaternion(2);
    call.Clear();
    return call.PushQuaternion(p * q);
}

ZQ_SCRIPT_FUNCTION(Math, QuaternionSlerp)
{
    const ::Quaternion p = call.ReadQuaternion(1);
    const ::Quaternion q = call.ReadQuaternion(2);
    const float t = call.ReadNumber(3);
    call.Clear();
    ::Quaternion out;
    p.Slerp(q, t, out);
    return call.PushQuaternion(out);
}

ZQ_SCRIPT_FUNCTION(Math, QuaternionGetForward)
{
    const ::Quaternion q = call.ReadQuaternion(1);
    call.Clear();
    return call.PushVector(Vector3::Forward * q);
}

ZQ_SCRIPT_FUNCTION(Math, QuaternionGetEuler)
{
    const ::Quaternion q = call.ReadQuaternion(1);
    call.Clear();
    Vector3 angles;
    q.GetEuler(angles.x, angles.y, angles.z);
    return call.PushVector(angles);
}

// MathGetEulars(direction): (pitch, yaw, 0) in degrees of the direction scaled to length 1.
ZQ_SCRIPT_FUNCTION(Math, MathGetEulars)
{
    const Vector3 direction = Scaled(call.ReadVector(1), 1.0f);
    call.Clear();
    const Polar polar(direction);
    return call.PushVector(Vector3(polar.mPhi * kRadToDeg, polar.mTheta * kRadToDeg, 0.0f));
}

ZQ_SCRIPT_FUNCTION(Math, MathRotateAroundAxis)
{
    const Vector3 v = call.ReadVector(1);
    const Vector3 axis = call.ReadVector(2);
    const float degrees = call.ReadNumber(3);
    call.Clear();
    return call.PushVector(v * ::Quaternion(axis, degrees * kDegToRad));
}

// MathRayPlaneIntersect(point, direction, plane point, plane normal): where the line (both ways
// from the point) meets the plane; (0, 0, 0) when they are parallel.
ZQ_SCRIPT_FUNCTION(Math, MathRayPlaneIntersect)
{
    Vector3 hit;
    if (!RayPlane(call, hit))
        hit = Vector3::Zero;
    return call.PushVector(hit);
}

ZQ_SCRIPT_FUNCTION(Math, MathDoRayAndPlaneIntersect)
{
    Vector3 hit;
    return call.PushBoolean(RayPlane(call, hit));
}

ZQ_SCRIPT_FUNCTION(Math, MathPointLineDistance)
{
    const Vector3 point = call.ReadVector(1);
    const Vector3 a = call.ReadVector(2);
    const Vector3 b = call.ReadVector(3);
    call.Clear();
    return call.PushNumber(PointLineDist(a, b, point));
}

// MathRayAgentIntersect(start, direction, agent): the fraction of the segment from start to
// start + direction where it first meets the agent's selection box; nil when it misses, or
// without the agent or its selectable module.
ZQ_SCRIPT_FUNCTION(Math, MathRayAgentIntersect)
{
    Ptr<Agent> agent = call.ReadAgent(3);
    const Vector3 start = call.ReadVector(1);
    const Vector3 direction = call.ReadVector(2);
    call.Clear();
    Node* node = agent ? agent->GetNode() : nullptr;
    const Selectable* selectable = node ? node->GetObjData<Selectable>(Symbol::EmptySymbol, false) : nullptr;
    float t = 0.0f;
    if (selectable && selectable->mBoundingBox.CollideWithLine(start, start + direction, &t))
        return call.PushNumber(t);
    return call.PushNil();
}

}  // namespace
