/*
 * Keeps every selectable in one intrusive global list and answers which selectable lies under a
 * window position. SetAgent binds the box and the game-selectable flag to the agent's runtime
 * properties. SetGameSelectable moves an object to the head or the tail, so game-selectable
 * objects always stay ahead of the rest. FindSelectableObject walks that list, skips hidden,
 * input-disabled and lower-priority scenes, and asks TestPickRay, which carries the view camera's
 * ray into the node's local space before testing the box. The destructor drops the property
 * callbacks and the list link, so neither points at freed memory.
 */
#include "scene/modules/Selectable.h"

#include "core/math/Transform.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/PickCamera.h"

#include <algorithm>

ZQ_DEFINE_CLASS_GPOOL(Selectable);

namespace {

// The ray is a segment this many direction lengths long, so t from the box test is a fraction of
// it: t = 0.25 means 2500 lengths from the eye.
const float kRayLength = 10000.0f;
// The smallest extent SetAgent allows on each axis, so a flat or inverted box from the properties
// still has a volume the ray can enter.
const float kMinThickness = 0.001f;

}  // namespace

// A Ptr to a selectable counts nothing, because the agent's node owns and deletes it.
void PtrModifyRefCount(Selectable*, int) {}

namespace {
// Putting an object at the head keeps the game-selectable objects ahead of the rest of the list.
void LinkAtHead(Selectable* object)
{
    auto head = Selectable::msSelectableList.begin();
    Selectable::msSelectableList.insert(head, object);
}
}  // namespace

LinkedListBase<Selectable, 0> Selectable::msSelectableList;

// The flag starts true, so new objects go to the head to keep the list's order.
Selectable::Selectable() : mSelectionOrder(0), mbGameSelectable(true) { LinkAtHead(this); }

// The callbacks hold this pointer, so they must leave the property set before the object is freed;
// otherwise a later property change would call into dead memory.
Selectable::~Selectable()
{
    if (mpAgent) {
        if (PropertySet* props = mpAgent->GetRuntimeProperties())
            props->RemoveAllCallbacks(this);
    }
    msSelectableList.remove(this);
    mpAgent = nullptr;
}

// Makes nothing for a null agent, or when the module is not on for the agent's properties.
void Selectable::OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps)
{
    if (!agent || !IsAgentModuleOn(*agent, moduleProps))
        return;
    // SetAgent runs before attaching, so the box already holds the property values by the time the
    // agent owns the object.
    Selectable* selectable = new Selectable();
    selectable->SetAgent(agent);
    AttachAgentModule(*agent, selectable);
}

void Selectable::SetAgent(Ptr<Agent> agent)
{
    mpAgent = agent;
    if (PropertySet* props = agent ? agent->GetRuntimeProperties() : nullptr) {
        props->AddCallback(Symbol(kExtentsMinKey), new Method1<Selectable, Vector3>(this, &Selectable::SetMinExtents));
        props->AddCallback(Symbol(kExtentsMaxKey), new Method1<Selectable, Vector3>(this, &Selectable::SetMaxExtents));
        props->AddCallback(Symbol(kGameSelectableKey),
                           new Method1<Selectable, bool>(this, &Selectable::SetGameSelectable));
        // Applies the set's current values once, because the callbacks fire only on later changes.
        props->CallAllCallbacks(this);
    }
    // The thickness rule is applied only here: later "Extents Min" or "Extents Max" changes set
    // the box as given. With min.x = 2 and max.x = 1, max.x becomes 2.001.
    Vector3& low = mBoundingBox.mMin;
    Vector3& high = mBoundingBox.mMax;
    high.x = std::max(high.x, low.x + kMinThickness);
    high.y = std::max(high.y, low.y + kMinThickness);
    high.z = std::max(high.z, low.z + kMinThickness);
}

void Selectable::SetGameSelectable(bool selectable)
{
    // Returning on no change keeps an object from moving within its part of the list.
    if (selectable == mbGameSelectable)
        return;
    mbGameSelectable = selectable;
    msSelectableList.remove(this);
    if (selectable)
        LinkAtHead(this);
    else
        msSelectableList.push_back(this);
}

bool Selectable::TestPickRay(int x, int y, float& t)
{
    Agent* agent = mpAgent.Get();
    Scene* scene = agent ? agent->GetScene() : nullptr;
    PickCamera* camera = scene ? PickCameraServices::Get().GetViewCamera(*scene) : nullptr;
    Agent* cameraAgent = camera ? camera->GetAgent() : nullptr;
    if (!cameraAgent || !agent->GetNode())
        return false;
    const Vector3 eye = cameraAgent->GetWorldPosition();
    const Vector3 direction = camera->DeviceToWorldDirection(x, y);
    const Transform& world = agent->GetNode()->GetGlobalTransform();
    // The eye is brought into the node's space; the direction only goes through the rotation,
    // because a direction has no position to translate.
    const Vector3 localEye = eye / world;
    const Vector3 localDirection = direction / world.mRot;
    const BoundingBox& box = mBoundingBox;
    // An eye inside the box never picks it.
    if (localEye.x >= box.mMin.x && localEye.x <= box.mMax.x && localEye.y >= box.mMin.y && localEye.y <= box.mMax.y &&
        localEye.z >= box.mMin.z && localEye.z <= box.mMax.z)
        return false;
    return box.CollideWithLine(localEye, localEye + localDirection * kRayLength, &t);
}

Ptr<Selectable> Selectable::FindSelectableObject(int x, int y, bool gameSelectableOnly)
{
    Selectable* best = nullptr;
    int bestPriority = -10000;
    float bestFraction = 10000000.0f;
    PickCameraServices& cameras = PickCameraServices::Get();
    // Stopping at the first object that is not game-selectable is correct only because the list
    // order keeps all game-selectable objects first.
    for (Selectable* object = msSelectableList.mpHead; object; object = object->mpNext) {
        if (gameSelectableOnly && !object->mbGameSelectable)
            break;
        Agent* agent = object->mpAgent.Get();
        Scene* scene = agent ? agent->GetScene() : nullptr;
        if (!scene || agent->IsHidden() || scene->IsHidden() || !scene->mbInputEnabled)
            continue;
        const int priority = scene->GetPriority();
        // A scene whose priority is below -10000 can never be picked.
        if (priority < bestPriority)
            continue;
        PickCamera* camera = cameras.GetViewCamera(*scene);
        if (!camera || camera->GetAgent() == agent)
            continue;
        float t = 0.0f;
        if (!object->TestPickRay(x, y, t))
            continue;
        // A higher priority takes the pick at any distance. Within one priority the smaller t
        // wins, and a tie keeps the earlier object in the list.
        if (priority > bestPriority || t < bestFraction) {
            best = object;
            bestPriority = priority;
            bestFraction = t;
        }
    }
    return best;
}

bool Selectable::IsBeneathDevicePos(int x, int y)
{
    float t = 0.0f;
    return TestPickRay(x, y, t);
}

void Selectable::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static, so the member descriptions outlive the call that registers them.
    static MetaMemberDescription m[3];
    ZQ_META_MEMBER(pDesc, m[0], Selectable, mbGameSelectable, 0);
    ZQ_META_MEMBER(pDesc, m[1], Selectable, mSelectionOrder, 0);
    ZQ_META_MEMBER(pDesc, m[2], Selectable, mBoundingBox, 0);
}
