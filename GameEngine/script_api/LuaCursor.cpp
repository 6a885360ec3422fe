// The Cursor collection: the mouse cursors enabled, hidden, reset, dressed (property set,
// texture, size, offset, colour), read and placed, confined to the game window; the agent under a
// cursor, and view rays through a cursor or a screen position. A cursor number is read only when
// the call gives that many arguments (cursor 0 otherwise); a number no cursor has writes the
// missing-cursor line where the function acts on the cursor.
//
// CursorGet3DOrigin and CursorGet3DDirection without a scene, or with a scene without a view
// camera, give (0, 0, 0) with ScreenPosToWorldDir's lines.

#include "core/debug/ConsoleBase.h"
#include "core/math/BoundingBox.h"
#include "core/math/Transform.h"
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "meta/props/PropertySet.h"
#include "render/textures/ZqTexture.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptNumbers.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

// For CursorHide(true) the count is 1, below index 2, so cursor 0 is used and nothing is read;
// CursorHide(true, 2) reads 2. The test is on the argument count alone, so a nil given at that
// index still reaches ReadInteger.
int CursorNumber(ScriptCall& call, int index) { return call.Count() >= index ? call.ReadInteger(index) : 0; }

// The cursor of that number; null after the missing-cursor line.
Cursor* CursorOrLine(int number)
{
    Cursor* cursor = Cursor::GetCursor(number);
    // Callers only test for null, so every function that acts on a cursor reports an unknown
    // number through this one line; CursorHidden calls GetCursor directly and so stays silent.
    if (!cursor)
        ScriptErrorConsole(0) << "Cursor " << number << " does not exist\n";
    return cursor;
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorEnableMultiple)
{
    const bool enable = call.ReadBoolean(1);
    // Every function here reads all of its arguments before Clear, since the reads index into the
    // argument slots that Clear empties; results are pushed afterwards.
    call.Clear();
    Cursor::EnableMultipleCursorSupport(enable);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorSet)
{
    Handle<PropertySet> props = call.ReadResource<PropertySet>(1, "prop");
    const int number = CursorNumber(call, 2);
    call.Clear();
    // A property set that did not load returns before the cursor lookup, so it never produces the
    // missing-cursor line, even for a bad number.
    if (!props.ObjectPointer())
        return call.Results();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetProps(props);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorReset)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->Reset();
    return call.Results();
}

// None: confine; one boolean: confine or release; two tables: the rectangle form; more: a line.
ZQ_SCRIPT_FUNCTION(Cursor, CursorConfine)
{
    GameWindow* window = GameWindow::smpGameWin;
    const int count = call.Count();
    // Without a game window the arguments are dropped with no line at all, even when there are too
    // many of them.
    if (!window) {
        call.Clear();
        return call.Results();
    }
    if (count == 0) {
        window->ConfineCursor(true);
    } else if (count == 1) {
        // A single argument that is not a boolean is ignored without a line.
        if (lua_isboolean(L, 1))
            window->ConfineCursor(call.ReadBoolean(1));
    } else if (count == 2) {
        if (lua_istable(L, 1) && lua_istable(L, 2)) {
            // Both corners arrive as screen-relative vectors and are converted to absolute window
            // pixels before the window confines the cursor.
            const CPoint a = GameWindow::ScreenRelativeToAbsolute(call.ReadVector2(1));
            const CPoint b = GameWindow::ScreenRelativeToAbsolute(call.ReadVector2(2));
            window->ConfineCursor(a, b);
        }
    } else {
        // This goes to the general console log, not the script error console that the other lines
        // here use.
        ConsoleBase::Log(0) << "Too many arguments:  " << count << "\n";
    }
    call.Clear();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorGetPos)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Cursor* cursor = CursorOrLine(number);
    if (!cursor)
        return call.PushNil();
    const Vector2 position = cursor->GetPositionRelative();
    // z is set to 0 so that the 2D relative position can travel as a vector.
    return call.PushVector(Vector3(position.x, position.y, 0.0f));
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorGetDevicePos)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Cursor* cursor = CursorOrLine(number);
    if (!cursor)
        return call.PushNil();
    // These are device pixels, while CursorGetPos gives window-relative values.
    const CPoint position = cursor->GetPosition();
    return call.PushVector(Vector3(float(position.x), float(position.y), 0.0f));
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorSetAtScreenCenter)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Cursor* cursor = CursorOrLine(number);
    if (!cursor)
        return call.Results();
    GameWindow* window = GameWindow::smpGameWin;
    if (!window) {
        ScriptErrorConsole(0) << "There is no game window\n";
        return call.Results();
    }
    CRect rect;
    window->GetDeviceRect(&rect);
    CPoint middle;
    // Only the width and height are halved; the corner offset is not added. For a rect of 100..900
    // by 50..650 the result is (400, 300).
    middle.x = int(float(rect.right - rect.left) * 0.5f);
    middle.y = int(float(rect.bottom - rect.top) * 0.5f);
    cursor->SetPosition(middle);
    return call.Results();
}

// Clamped to 0..1; NaN, like anything not above 0, becomes 0.
float Unit(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

ZQ_SCRIPT_FUNCTION(Cursor, CursorSetPos)
{
    // An absent position leaves a default-constructed Vector2, which Unit then clamps like any
    // other value.
    const Vector2 relative = call.IsAbsent(1) ? Vector2() : call.ReadVector2(1);
    const int number = CursorNumber(call, 2);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetPosition(GameWindow::ScreenRelativeToAbsolute(Vector2(Unit(relative.x), Unit(relative.y))));
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorHide)
{
    // The flag is inverted into the draw state: CursorHide(true) calls SetDraw(false).
    const bool hide = call.ReadBoolean(1);
    const int number = CursorNumber(call, 2);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetDraw(!hide);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorHidden)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Cursor* cursor = Cursor::GetCursor(number);
    // An unknown number gives nil here with no line, unlike CursorIsEnabled, which goes through
    // CursorOrLine.
    return cursor ? call.PushBoolean(!cursor->GetDraw()) : call.PushNil();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorEnable)
{
    const bool enable = call.ReadBoolean(1);
    const int number = CursorNumber(call, 2);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetEnabled(enable);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorIsEnabled)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Cursor* cursor = CursorOrLine(number);
    return cursor ? call.PushBoolean(cursor->GetEnabled()) : call.PushNil();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorSetTexture)
{
    const Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(1, "d3dtx");
    const int number = CursorNumber(call, 2);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetTexture(texture);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorSetOffset)
{
    const float x = call.ReadNumber(1);
    const float y = call.ReadNumber(2);
    const int number = CursorNumber(call, 3);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetOffset(x, y);
    return call.Results();
}

// The handle's table; nil without the cursor or a texture.
ZQ_SCRIPT_FUNCTION(Cursor, CursorGetTexture)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Cursor* cursor = CursorOrLine(number);
    // The result count is taken before PushHandle. If PushHandle pushes nothing, the count is
    // unchanged and nil is pushed in its place.
    const int top = call.Results();
    if (cursor)
        ScriptManager::PushHandle(L, cursor->GetTexture(), ScriptObject::eTexture);
    return call.Results() == top ? call.PushNil() : call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorSetSize)
{
    const float size = call.ReadNumber(1);
    const int number = CursorNumber(call, 2);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetSize(size);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorSetColor)
{
    const float r = call.ReadNumber(1);
    const float g = call.ReadNumber(2);
    const float b = call.ReadNumber(3);
    const float a = call.ReadNumber(4);
    const int number = CursorNumber(call, 5);
    call.Clear();
    if (Cursor* cursor = CursorOrLine(number))
        cursor->SetColor(Color(r, g, b, a));
    return call.Results();
}

// The scene's view camera; null after "Invalid Scene" or the scene's no-camera line.
Camera* ViewCameraOrLine(Scene* scene)
{
    if (!scene) {
        ScriptErrorConsole(0) << "Invalid Scene\n";
        return nullptr;
    }
    Camera* camera = scene->GetViewCamera();
    if (!camera)
        ScriptErrorConsole(0) << "Scene '" << scene->GetName() << "' has no view Camera\n";
    return camera;
}

ZQ_SCRIPT_FUNCTION(Cursor, ScreenPosToWorldDir)
{
    const Vector2 relative = call.IsAbsent(1) ? Vector2() : call.ReadVector2(1);
    // Here the scene is read whenever there are two or more arguments. CursorViewCamera instead
    // needs exactly one argument before it reads one.
    Ptr<Scene> scene = call.Count() >= 2 ? call.ReadScene(2) : Ptr<Scene>(Scene::GetBottomScene());
    call.Clear();
    Camera* camera = ViewCameraOrLine(scene.Get());
    if (!camera)
        return call.PushVector(Vector3::Zero);
    const Vector2 pixels = camera->ViewportRelativeToAbsolute(relative);
    // Viewport pixels are truncated before the direction is built, so 639.7 becomes 639.
    return call.PushVector(camera->ViewportPosToDirVector(TruncateToInt(pixels.x), TruncateToInt(pixels.y)));
}

// The scene of a call of exactly one argument, else the bottom scene; its view camera.
Camera* CursorViewCamera(ScriptCall& call)
{
    // A call with two or more arguments also falls back to the bottom scene, and the extra
    // arguments are discarded by Clear.
    Ptr<Scene> scene = call.Count() == 1 ? call.ReadScene(1) : Ptr<Scene>(Scene::GetBottomScene());
    call.Clear();
    return ViewCameraOrLine(scene.Get());
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorGet3DOrigin)
{
    Camera* camera = CursorViewCamera(call);
    // The origin is the global translation of the node of the agent that owns the view camera.
    Agent* agent = camera ? camera->GetAgent() : nullptr;
    if (!agent || !agent->GetNode())
        return call.PushVector(Vector3::Zero);
    return call.PushVector(agent->GetNode()->GetGlobalTransform().mTrans);
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorGet3DDirection)
{
    Camera* camera = CursorViewCamera(call);
    if (!camera)
        return call.PushVector(Vector3::Zero);
    // This always uses cursor 0, whatever cursor number a script might mean.
    const CPoint cursor = Cursor::GetCursorPosition(0);
    return call.PushVector(camera->ViewportPosToDirVector(cursor.x, cursor.y));
}

ZQ_SCRIPT_FUNCTION(Cursor, CursorGetAgent)
{
    const int number = CursorNumber(call, 1);
    call.Clear();
    Ptr<Agent> agent = GameWindow::GetAgentAtCursorPos(number, true);
    return agent_calls::PushAgent(call, agent.Get());
}

// Where the view ray through cursor 0 enters the agent's selection box, in the world; (0, 0, 0)
// on a miss, or without a game-selectable module or a view camera.
ZQ_SCRIPT_FUNCTION(Cursor, CursorGetPointOnAgent)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Node* node = agent ? agent->GetNode() : nullptr;
    const Selectable* selectable = node ? node->GetObjData<Selectable>(Symbol::EmptySymbol, false) : nullptr;
    Camera* camera =
        selectable && selectable->mbGameSelectable && agent->GetScene() ? agent->GetScene()->GetViewCamera() : nullptr;
    Agent* eye = camera ? camera->GetAgent() : nullptr;
    Vector3 result = Vector3::Zero;
    if (eye && eye->GetNode()) {
        const Vector3 start = eye->GetNode()->GetGlobalTransform().mTrans;
        const CPoint cursor = Cursor::GetCursorPosition(0);
        // The ray is a segment 10000 units long, so a box farther than that from the camera is
        // reported as a miss.
        const Vector3 end = start + camera->DevicePosToDirVector(cursor.x, cursor.y) * 10000.0f;
        const Transform placement = node->GetGlobalTransform();
        float t = 0.0f;
        Vector3 local;
        // Both segment ends are taken into the node's local space by dividing by its global
        // transform, so the box is tested where it is defined. The local hit point is then
        // multiplied back out into world space.
        if (selectable->mBoundingBox.CollideWithLine(start / placement, end / placement, &t, &local))
            result = local * placement;
    }
    return call.PushVector(result);
}

}  // namespace
