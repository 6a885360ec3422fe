// The Agent collection's property sets, visibility, selection and picking, and the few agent
// modules scripts reach directly (the mesh, the skeleton, the mover, the view camera).

#include "animation/Skeleton.h"
#include "animation/SkeletonInstance.h"
#include "core/containers/Map.h"
#include "core/math/BoundingBox.h"
#include "core/math/Transform.h"
#include "input/GameWindow.h"
#include "mesh/RenderObject_Mesh.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "render_resources/D3DMesh.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Selectable.h"
#include "script_api/AgentCalls.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"
#include "walking/Mover.h"

#include "lua.h"

#include <algorithm>
#include <vector>

namespace {

using agent_calls::PushAgent;

// Pushes the set as a property-set handle, or nil when the handle is empty. Comparing the result
// count before and after the push also turns a push that added nothing into nil, so the script
// never gets an empty answer from this helper.
int PushSet(ScriptCall& call, const Handle<PropertySet>& set)
{
    const int top = call.Results();
    if (!set.IsEmpty())
        ScriptManager::PushHandle(call.State(), set, ScriptObject::ePropertySet);
    return call.Results() == top ? call.PushNil() : call.Results();
}

// The Selectable is looked up in the node's object data under the empty symbol. A null agent, an
// agent without a node, or a node carrying no Selectable all give null, and every bounding-box
// call below treats that as "no extents".
Selectable* SelectableOf(Agent* agent)
{
    return agent && agent->GetNode() ? agent->GetNode()->GetObjData<Selectable>(Symbol::EmptySymbol, false) : nullptr;
}

// The selectable extents carried into the world by the agent's world transform, as a box whose
// minimum lies below its maximum on every axis (a rotation can swap the ends).
bool WorldExtents(Agent* agent, BoundingBox& world)
{
    Selectable* selectable = SelectableOf(agent);
    if (!selectable)
        return false;
    // Example of the swap: a box running from -1 to 2 on x, turned 180 degrees about y, maps its
    // minimum to 1 and its maximum to -2. Reordering per axis below gives a minimum of -2 and a
    // maximum of 1.
    selectable->mBoundingBox.XForm(agent->GetWorldTransform(), world);
    const Vector3 a = world.mMin;
    const Vector3 b = world.mMax;
    world.mMin = Vector3(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z));
    world.mMax = Vector3(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z));
    return true;
}

// --- property sets ---

ZQ_SCRIPT_FUNCTION(Agent, AgentGetProperties)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // The arguments are dropped before pushing so the set becomes the call's only result; each
    // property call below reads everything it needs first and clears after.
    call.Clear();
    return PushSet(call, agent ? Handle<PropertySet>(agent->mhProps) : Handle<PropertySet>());
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetSceneProperties)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    return PushSet(call, agent ? agent->GetSceneProperties() : Handle<PropertySet>());
}

// One result per class set, the last first.
ZQ_SCRIPT_FUNCTION(Agent, AgentGetClassProperties)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    // Walks the class sets in reverse order. Room(1) stops the loop when the script stack can take
    // no more entries, so a long chain returns only the sets pushed up to that point.
    const Set<Handle<PropertySet>> classes = agent->GetClassProperties();
    for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
        if (!call.Room(1))
            break;
        ScriptManager::PushHandle(L, *it, ScriptObject::ePropertySet);
    }
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetProperty)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String key = call.ReadText(2);
    // The third argument defaults to true and is passed unchanged to PushPropertyValue.
    const bool report = call.ReadBoolean(3, true);
    call.Clear();
    if (!agent || agent->mhProps.IsEmpty())
        return call.PushNil();
    Handle<PropertySet> props = agent->mhProps;
    ScriptManager::PushPropertyValue(L, props, Symbol(key), report);
    return call.Results();
}

// The value stays at argument 3 until the host has converted it.
void SetProperty(ScriptCall& call, Handle<PropertySet> set, const String& key)
{
    if (!set.IsEmpty())
        ScriptManager::SetPropertyValue(call.State(), set, Symbol(key), 3, key.c_str());
    // With an empty set nothing is written, and the arguments are simply dropped. Clear must come
    // after SetPropertyValue, because clearing first would remove the value it reads from slot 3.
    call.Clear();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentSetProperty)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String key = call.ReadText(2);
    // A missing agent becomes an empty handle, so SetProperty only clears the arguments.
    SetProperty(call, agent ? Handle<PropertySet>(agent->mhProps) : Handle<PropertySet>(), key);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentSetSceneProperty)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String key = call.ReadText(2);
    SetProperty(call, agent ? agent->GetSceneProperties() : Handle<PropertySet>(), key);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentHasProperty)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String key = call.ReadText(2);
    call.Clear();
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    // A missing agent, or one without runtime properties, answers false rather than nil.
    return call.PushBoolean(props && props->ExistKey(Symbol(key), true));
}

ZQ_SCRIPT_FUNCTION(Agent, AgentIsParentProperty)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<PropertySet> set = call.ReadResource<PropertySet>(2, "prop");
    call.Clear();
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    PropertySet* candidate = set.IsEmpty() ? nullptr : set.ObjectPointer();
    // True when the given set is the agent's own runtime set, or one IsMyParent reports as its
    // parent. A missing agent or set gives false.
    return call.PushBoolean(props && candidate && (props == candidate || props->IsMyParent(set, true)));
}

// Copies (or removes) in the agent's set every key of the key set that the source has a value for.
void ImportOrRemove(ScriptCall& call, bool remove)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<PropertySet> source = call.ReadResource<PropertySet>(2, "prop");
    // With exactly three arguments the key set is argument 3. Otherwise the source supplies both
    // the key names and their values.
    Handle<PropertySet> keySet = call.Count() == 3 ? call.ReadResource<PropertySet>(3, "prop") : source;
    call.Clear();
    PropertySet* sourceSet = source.IsEmpty() ? nullptr : source.ObjectPointer();
    PropertySet* keys = keySet.IsEmpty() ? nullptr : keySet.ObjectPointer();
    PropertySet* target = agent ? agent->GetRuntimeProperties() : nullptr;
    // Any missing set ends the call silently, with no results pushed.
    if (!target || !sourceSet || !keys)
        return;
    // The mismatch is only printed; the copy or removal still goes ahead.
    if (sourceSet != keys && !sourceSet->IsMyParent(keySet, true))
        ScriptErrorConsole(0) << "From property set is not a parent of source property set.\n";
    Set<Symbol> names;
    keys->GetKeys(names, true);
    // The keys are gathered before this check, but nothing is written when the agent's own set is
    // the source.
    if (target == sourceSet) {
        ScriptErrorConsole(0) << "Source and destination properties are the same!\n";
        return;
    }
    for (const Symbol& key : names) {
        // Keys the source has no entry for are skipped. For example, keys {A, B, C} against a
        // source holding only A and C touch only A and C in the target.
        PropertySet::KeyInfo* info = sourceSet->GetKeyInfo(key, false, true);
        if (!info)
            continue;
        if (remove)
            target->RemoveKey(key);
        else
            target->SetKeyValue(key, info->mValue.GetData(), info->mValue.GetDescription());
    }
}

ZQ_SCRIPT_FUNCTION(Agent, AgentImportPropertyKeyValues)
{
    ImportOrRemove(call, false);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentRemovePropertyKeyValues)
{
    ImportOrRemove(call, true);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentImportAgentPropertyKeyValues)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> source = call.ReadAgent(2);
    // The key set is argument 3 when there are exactly three arguments. Otherwise it is the source
    // agent's own property handle, and it is empty when the source agent is missing.
    Handle<PropertySet> keySet = call.Count() == 3 ? call.ReadResource<PropertySet>(3, "prop")
                                 : source          ? Handle<PropertySet>(source->mhProps)
                                                   : Handle<PropertySet>();
    call.Clear();
    PropertySet* target = agent ? agent->GetRuntimeProperties() : nullptr;
    PropertySet* from = source ? source->GetRuntimeProperties() : nullptr;
    PropertySet* keys = keySet.IsEmpty() ? nullptr : keySet.ObjectPointer();
    // Missing sets, or an agent copied onto itself, do nothing.
    if (!target || !from || !keys || target == from)
        return 0;
    Set<Symbol> names;
    keys->GetKeys(names, true);
    for (const Symbol& key : names) {
        if (PropertySet::KeyInfo* info = from->GetKeyInfo(key, false, true))
            target->SetKeyValue(key, info->mValue.GetData(), info->mValue.GetDescription());
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentSetLightingForAllTextures)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const String group = call.ReadText(2);
    call.Clear();
    PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr;
    const Symbol key("Render Lighting Groups");
    // An agent whose runtime set lacks this map, or holds it under another type, is left
    // unchanged.
    Map<Symbol, Symbol>* groups = props ? props->GetKeyValue<Map<Symbol, Symbol>>(key, true) : nullptr;
    if (!groups)
        return 0;
    // The copy keeps every key and gets the one group as each value; it is then written back
    // through SetKeyValue. For example, {skin: A, hair: B} with group C becomes {skin: C, hair:
    // C}.
    Map<Symbol, Symbol> changed = *groups;
    for (auto& entry : changed)
        entry.second = Symbol(group);
    props->SetKeyValue(key, changed);
    return 0;
}

// --- visibility, selection and picking ---

ZQ_SCRIPT_FUNCTION(Agent, AgentHide)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool hide = call.ReadBoolean(2);
    // The children flag is read only when a third argument exists and defaults to false.
    const bool children = call.Count() >= 3 && call.ReadBoolean(3);
    call.Clear();
    if (!agent)
        return 0;
    agent->SetHidden(hide);
    if (children)
        agent->HideChildren(hide);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentIsHidden)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // A missing agent gives nil, so scripts can tell it apart from a visible agent's false.
    return agent ? call.PushBoolean(agent->IsHidden()) : call.PushNil();
}

ZQ_SCRIPT_FUNCTION(Agent, AgentSetSelectable)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // Without a second argument the key is left as it is. The value is read from slot 2 before
    // Clear removes it.
    if (agent && !agent->mhProps.IsEmpty() && call.Count() >= 2) {
        Handle<PropertySet> props = agent->mhProps;
        ScriptManager::SetPropertyValue(L, props, Symbol(Selectable::kGameSelectableKey), 2,
                                        Selectable::kGameSelectableKey);
    }
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetSelectionCenter)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    // World space is used only with exactly two arguments and a true second one; a third argument
    // turns it off.
    const bool world = call.Count() == 2 && call.ReadBoolean(2);
    call.Clear();
    Selectable* selectable = SelectableOf(agent);
    if (!selectable)
        return call.PushNil();
    const BoundingBox& box = selectable->mBoundingBox;
    // The centre is the midpoint of the local box. For example, min (0,0,0) and max (2,4,6) give
    // (1,2,3), which is then carried into the world when requested.
    const Vector3 centre((box.mMin.x + box.mMax.x) * 0.5f, (box.mMin.y + box.mMax.y) * 0.5f,
                         (box.mMin.z + box.mMax.z) * 0.5f);
    return call.PushVector(world ? centre * agent->GetWorldTransform() : centre);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetSelectionScreenPos)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    if (!agent)
        return call.PushNil();
    Camera* camera = agent->GetViewCamera();
    // An agent without a view camera yields the zero vector, while a missing agent yields nil.
    if (!camera)
        return call.PushVector(Vector3::Zero);
    // Without a Selectable the agent's own world position is projected instead of the box centre.
    Vector3 point = agent->GetWorldPosition();
    if (Selectable* selectable = SelectableOf(agent)) {
        const BoundingBox& box = selectable->mBoundingBox;
        const Vector3 centre((box.mMin.x + box.mMax.x) * 0.5f, (box.mMin.y + box.mMax.y) * 0.5f,
                             (box.mMin.z + box.mMax.z) * 0.5f);
        point = centre * agent->GetWorldTransform();
    }
    return call.PushVector(camera->WorldPosToViewportPos(point));
}

// Bit 1 picks the minimum x, bit 2 the minimum y, bit 4 the minimum z; a clear bit the maximum.
ZQ_SCRIPT_FUNCTION(Agent, AgentGetCorner)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const int32_t corner = call.ReadInteger(2, 0, "the corner");
    call.Clear();
    Selectable* selectable = SelectableOf(agent);
    if (!selectable)
        return call.PushVector(Vector3::Zero);
    const BoundingBox& box = selectable->mBoundingBox;
    // The corner stays in the box's local space. For example, corner 5 (bits 1 and 4) gives
    // (min.x, max.y, min.z), 0 gives the all-maximum corner, and 7 the all-minimum one. Bits above
    // 4 are ignored.
    return call.PushVector(Vector3((corner & 1) ? box.mMin.x : box.mMax.x, (corner & 2) ? box.mMin.y : box.mMax.y,
                                   (corner & 4) ? box.mMin.z : box.mMax.z));
}

ZQ_SCRIPT_FUNCTION(Agent, AgentIsOnScreen)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Selectable* selectable = SelectableOf(agent);
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    // The visibility test uses a unit scale. Without a Selectable or a view camera the answer is
    // false.
    return call.PushBoolean(selectable && camera &&
                            camera->Visible(selectable->mBoundingBox, agent->GetWorldTransform(), Vector3(1, 1, 1)));
}

ZQ_SCRIPT_FUNCTION(Agent, AgentAtScreenPos)
{
    const Vector2 position = call.IsAbsent(1) ? Vector2() : call.ReadVector2(1);
    call.Clear();
    CPoint point;
    // With a forced aspect ratio the relative position is spread over the logical viewport. For
    // example, left 100 and right 900 with x 0.5 give 800 × 0.5 + 100 = 500.
    if (RenderDevice::sbForceAspectRatio) {
        const ZqRect view = RenderDevice::GetCurrentLogicalViewport();
        point.x = int(float(view.mRight - view.mLeft) * position.x + float(view.mLeft));
        point.y = int(float(view.mBottom - view.mTop) * position.y + float(view.mTop));
    } else {
        point = GameWindow::ScreenRelativeToAbsolute(position);
    }
    return PushAgent(call, GameWindow::GetAgentAtScreenPos(point, true));
}

// Keeps its arguments: the agent comes after them.
ZQ_SCRIPT_FUNCTION(Agent, AgentAtCursorPos) { return PushAgent(call, GameWindow::GetAgentAtCursorPos(0, true)); }

ZQ_SCRIPT_FUNCTION(Agent, AgentIsUnderCursor)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // Cursor index 0 is asked; a missing agent answers false.
    return call.PushBoolean(agent && GameWindow::IsAgentUnderCursor(agent, 0));
}

ZQ_SCRIPT_FUNCTION(Agent, AgentContaining)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> other = call.ReadAgent(2);
    call.Clear();
    BoundingBox a, b;
    // Both agents need a Selectable, or the answer is false.
    if (!WorldExtents(agent, a) || !WorldExtents(other, b))
        return call.PushBoolean(false);
    // The bounds are inclusive, so two equal boxes count as containing each other.
    return call.PushBoolean(a.mMin.x <= b.mMin.x && a.mMin.y <= b.mMin.y && a.mMin.z <= b.mMin.z &&
                            b.mMax.x <= a.mMax.x && b.mMax.y <= a.mMax.y && b.mMax.z <= a.mMax.z);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentCollide)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Ptr<Agent> other = call.ReadAgent(2);
    call.Clear();
    BoundingBox a, b;
    if (!WorldExtents(agent, a) || !WorldExtents(other, b))
        return call.PushBoolean(false);
    // This is a per-axis overlap test with inclusive bounds. For example, x ranges [0,1] and [1,2]
    // touch at 1 and count as colliding.
    return call.PushBoolean(a.mMin.x <= b.mMax.x && b.mMin.x <= a.mMax.x && a.mMin.y <= b.mMax.y &&
                            b.mMin.y <= a.mMax.y && a.mMin.z <= b.mMax.z && b.mMin.z <= a.mMax.z);
}

// --- modules ---

ZQ_SCRIPT_FUNCTION(Agent, AgentHasAlphaBlendedTexture)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    RenderObject_Mesh* mesh = agent ? GetAgentModule<RenderObject_Mesh>(*agent) : nullptr;
    if (!mesh)
        return call.PushBoolean(false);
    // A forced alpha flag or a dynamic alpha stream answers true without looking at the mesh data.
    if (mesh->mbForceAsAlpha || mesh->mpDynamicAlphaValueStream)
        return call.PushBoolean(true);
    D3DMesh* data = mesh->mhD3DMesh.IsEmpty() ? nullptr : mesh->mhD3DMesh.ObjectPointer();
    if (!data)
        return call.PushBoolean(false);
    // Any single triangle set whose alpha mode is the blended one makes the whole agent answer
    // true.
    for (int i = 0; i < data->mTriangleSets.mSize; ++i) {
        if (data->mTriangleSets[i].GetAlphaMode() == RenderDevice::kBlendAlpha)
            return call.PushBoolean(true);
    }
    return call.PushBoolean(false);
}

ZQ_SCRIPT_FUNCTION(Agent, AgentPreLoad)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    // Agents without a mesh module are ignored.
    if (RenderObject_Mesh* mesh = agent ? GetAgentModule<RenderObject_Mesh>(*agent) : nullptr)
        mesh->PrepareToRender();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentResetSkeletonHomogenousInfo)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    Handle<Skeleton> skeleton = call.ReadResource<Skeleton>(2, "skl");
    call.Clear();
    // An empty handle, or one with no object behind it, leaves the agent untouched.
    if (!agent || skeleton.IsEmpty() || !skeleton.ObjectPointer())
        return 0;
    if (SkeletonInstance* instance = GetSkeletonInstance(*agent))
        instance->ResetHomogenousInfo(skeleton);
    if (RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(*agent)) {
        // The current handle is kept in `own` so the mesh can be set back after the empty SetMesh.
        // The pair of calls makes SetMesh act again on the same mesh after the skeleton info has
        // been reset.
        Handle<D3DMesh> own = mesh->mhD3DMesh;
        Handle<D3DMesh> none;
        mesh->SetMesh(none);
        mesh->SetMesh(own);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentEnableMover)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    const bool enable = call.ReadBoolean(2);
    call.Clear();
    // A missing agent is reported on the script error console rather than failing quietly.
    if (!agent) {
        ScriptErrorConsole(0) << "Unable to find agent\n";
        return 0;
    }
    if (Mover* mover = Mover::GetMover(*agent, true)) {
        // The mover is tied to this agent before it is switched on or off; SetOff takes the
        // inverse of the flag.
        mover->SetAgent(agent);
        mover->SetOff(!enable);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(Agent, AgentGetCamera)
{
    Ptr<Agent> agent = call.ReadAgent(1);
    call.Clear();
    Camera* camera = agent ? agent->GetViewCamera() : nullptr;
    if (!camera)
        return call.PushNil();
    // A camera that has no agent pushes nothing and returns the current result count.
    return camera->mpAgent ? PushAgent(call, camera->mpAgent) : call.Results();
}

}  // namespace
