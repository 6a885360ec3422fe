// The WalkBoxes collection: positions tested against and placed on walk boxes, the cursor's view
// ray met with them, triangles switched off and on one by one or around an agent's selection box,
// and a vertex moved (its triangles' derived data is not rebuilt). Walk boxes that cannot be had
// make each function do nothing and answer its default. A vertex position that is not a finite
// number is refused with a line: the queries and the path search would carry it everywhere.

#include "core/math/BoundingBox.h"
#include "core/math/Transform.h"
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "walking/WalkBoxes.h"

#include "lua.h"

namespace {

// The walk boxes resource named by the argument, read as kind "wbox"; every caller here tests the
// pointer for null before using it.
WalkBoxes* ReadWalkBoxes(ScriptCall& call, int index)
{
    return call.ReadResource<WalkBoxes>(index, "wbox").ObjectPointer();
}

// The scene's walk boxes, reached through a handle built from the scene's handle object info; null
// without a scene.
WalkBoxes* SceneWalkBoxes(Scene* scene)
{
    return scene ? Handle<WalkBoxes>(scene->mhWalkBoxes.GetHandleObjectInfo()).ObjectPointer() : nullptr;
}

// Argument forms: exactly one argument is the walk boxes, used with the bottom scene's camera;
// exactly two take the scene from argument 2 and its walk boxes, and argument 1 is not read; any
// other count uses the bottom scene and its walk boxes.
ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesGetClickPos)
{
    Scene* scene = Scene::GetBottomScene();
    WalkBoxes* boxes = nullptr;
    // Holds a reference to the given scene for the rest of the call, so the raw pointer taken from
    // it stays backed by that reference.
    Ptr<Scene> given;
    if (call.Count() == 1) {
        boxes = ReadWalkBoxes(call, 1);
    } else if (call.Count() == 2) {
        given = call.ReadScene(2);
        scene = given.Get();
        boxes = SceneWalkBoxes(scene);
    } else {
        boxes = SceneWalkBoxes(scene);
    }
    call.Clear();
    Camera* camera = boxes && scene ? scene->GetViewCamera() : nullptr;
    Agent* eye = camera ? camera->GetAgent() : nullptr;
    // Nil, with a line, when the walk boxes, the scene, the view camera, the camera's agent or
    // that agent's node is missing.
    if (!eye || !eye->GetNode()) {
        ScriptErrorConsole(0) << call.Position() << " failed execution.\n";
        return call.PushNil();
    }
    const Vector3 start = eye->GetNode()->GetGlobalTransform().mTrans;
    const CPoint cursor = Cursor::GetCursorPosition(0);
    Vector3 result = Vector3::Zero;
    // A ray from the camera agent's global position toward the cursor's device position. The
    // result starts at zero and is pushed as IntersectsWalkBoxes leaves it, whatever that call
    // returns.
    boxes->IntersectsWalkBoxes(start, camera->DevicePosToDirVector(cursor.x, cursor.y), 0.0f, &result, false, -1.0f);
    return call.PushVector(result);
}

ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesPosOnWalkBoxes)
{
    const Vector3 position = call.ReadOptionalVector(1, Vector3::Zero);
    const float radius = call.ReadNumber(2);
    WalkBoxes* boxes = nullptr;
    // Exactly two arguments use the bottom scene's walk boxes, and three or more use argument 3.
    // With fewer than two, boxes stays null and the zero vector is pushed.
    if (call.Count() == 2)
        boxes = SceneWalkBoxes(Scene::GetBottomScene());
    else if (call.Count() >= 3)
        boxes = ReadWalkBoxes(call, 3);
    const float height = call.Count() >= 4 ? call.ReadNumber(4) : -1.0f;
    call.Clear();
    Vector3 result = Vector3::Zero;
    if (boxes)
        boxes->GetPointOnWalkBoxes(position, radius, &result, false, height);
    return call.PushVector(result);
}

ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesEnableAll)
{
    WalkBoxes* boxes = ReadWalkBoxes(call, 1);
    call.Clear();
    if (boxes)
        boxes->EnableAllTris();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesDisableTri)
{
    WalkBoxes* boxes = ReadWalkBoxes(call, 1);
    const int index = call.ReadInteger(2);
    // The flag defaults to true, so a call without it disables the triangle, and false enables it
    // again. An index outside 0 to count-1 is ignored: with 5 triangles, index 5 changes nothing.
    const bool disable = call.Count() > 2 ? call.ReadBoolean(3) : true;
    call.Clear();
    if (boxes && index >= 0 && index < boxes->mTris.mSize)
        boxes->mTris[index].mFlags.Set(WalkBoxes::eTriDisabled, disable);
    return call.Results();
}

// The Selectable stored under the empty symbol on the agent's node; null without an agent or a
// node.
Selectable* AreaSelectable(Agent* agent)
{
    return agent && agent->GetNode() ? agent->GetNode()->GetObjData<Selectable>(Symbol::EmptySymbol, false) : nullptr;
}

// The margin: a number grows every axis, a vector each axis by its own amount.
ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesDisableAreaAroundAgent)
{
    WalkBoxes* boxes = ReadWalkBoxes(call, 1);
    Ptr<Agent> agent = call.ReadAgent(2);
    float margin = 0.0f;
    Vector3 marginVector = Vector3::Zero;
    if (call.Count() >= 3) {
        // The raw Lua type decides. Only a true number is a uniform margin, so a numeric string
        // goes to ReadVector.
        if (lua_type(L, 3) == LUA_TNUMBER)
            margin = call.ReadNumber(3);
        else
            marginVector = call.ReadVector(3);
    }
    call.Clear();
    Selectable* selectable = AreaSelectable(agent.Get());
    if (!boxes || !selectable)
        return call.Results();
    // Both forms are summed, and only one of them is nonzero. A margin of 0.5 turns a box of
    // (-1,0,-1)..(1,2,1) into (-1.5,-0.5,-1.5)..(1.5,2.5,1.5).
    const Vector3 grow = marginVector + Vector3(margin, margin, margin);
    BoundingBox box = selectable->mBoundingBox;
    box.mMin = box.mMin - grow;
    box.mMax = box.mMax + grow;
    // The box is in the node's local space; the node's global transform places it against the
    // triangles, and those it meets are switched off.
    boxes->SetTrisIntersectingEnabled(box, agent->GetNode()->GetGlobalTransform(), false);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesEnableAreaAroundAgent)
{
    WalkBoxes* boxes = ReadWalkBoxes(call, 1);
    Ptr<Agent> agent = call.ReadAgent(2);
    call.Clear();
    Selectable* selectable = AreaSelectable(agent.Get());
    // No margin is applied here. Triangles that only a disabling margin reached stay off until
    // WalkBoxesEnableAll turns them on.
    if (boxes && selectable)
        boxes->SetTrisIntersectingEnabled(selectable->mBoundingBox, agent->GetNode()->GetGlobalTransform(), true);
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesValidatePosition)
{
    WalkBoxes* boxes = ReadWalkBoxes(call, 1);
    const Vector3 position = call.ReadOptionalVector(2, Vector3::Zero);
    call.Clear();
    // -1 stands for no triangle or no walk boxes, and the short-circuit keeps it from indexing
    // mTris. The answer is true only inside a triangle that is not disabled.
    const int tri = boxes ? boxes->GetTriangleContainingPoint(position) : -1;
    return call.PushBoolean(tri >= 0 && !boxes->mTris[tri].mFlags.Test(WalkBoxes::eTriDisabled));
}

ZQ_SCRIPT_FUNCTION(WalkBoxes, WalkBoxesSetVertexPos)
{
    WalkBoxes* boxes = ReadWalkBoxes(call, 1);
    const int index = call.ReadInteger(2);
    const Vector3 position = call.ReadOptionalVector(3, Vector3::Zero);
    call.Clear();
    // An absent position is the zero vector and moves the vertex to the origin. An index out of
    // range, or a position that is not finite, leaves everything as it was.
    if (!boxes || index < 0 || index >= boxes->mVerts.mSize || !agent_calls::Finite(call, position))
        return call.Results();
    boxes->mVerts[index].mPos = position;
    return call.Results();
}

}  // namespace
