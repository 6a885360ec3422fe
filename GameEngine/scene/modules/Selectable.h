#pragma once
// The selectable agent module: a box in the agent's own space that stands for the agent when the
// player points at it. Every selectable sits in one global list that holds every game-selectable
// object before every other one (new and newly game-selectable objects go to the head, objects
// made not game-selectable to the tail), so a walk for game-selectable objects only stops at the
// first other one.
//
// Picking casts a ray from the scene's view camera through a window position and tests it in the
// agent node's space against the box: a higher-priority scene wins over a lower one whatever the
// distance, the nearest hit wins within one priority, a camera inside a box never picks it, and a
// camera never picks its own agent. Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/math/BoundingBox.h"
#include "core/memory/GPool.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"

class Agent;
class MetaClassDescription;
class PropertySet;
class Selectable;
template <class T>
class Handle;

void PtrModifyRefCount(Agent*, int);
// Selectables belong to their agent's node; holders count nothing.
void PtrModifyRefCount(Selectable*, int);

class Selectable : public ListNode<Selectable, 0> {
public:
    ZQ_DECLARE_CLASS_GPOOL(Selectable)

    static constexpr const char* kExtentsMinKey = "Extents Min";
    static constexpr const char* kExtentsMaxKey = "Extents Max";
    static constexpr const char* kGameSelectableKey = "Game Selectable";

    // A zero box, game-selectable, at the head of the list.
    Selectable();
    ~Selectable();
    Selectable(const Selectable&) = delete;
    Selectable& operator=(const Selectable&) = delete;

    // The module set-up of "module_selectable.prop".
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);

    // Binds the keys, calls them once, then gives the box a thickness of at least 0.001.
    void SetAgent(Ptr<Agent> agent);
    void SetMinExtents(const Vector3& extents) { mBoundingBox.mMin = extents; }
    void SetMaxExtents(const Vector3& extents) { mBoundingBox.mMax = extents; }
    void SetGameSelectable(bool selectable);

    static Ptr<Selectable> FindSelectableObject(int x, int y, bool gameSelectableOnly);
    bool IsBeneathDevicePos(int x, int y);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    BoundingBox mBoundingBox;
    Ptr<Agent> mpAgent;
    int mSelectionOrder;
    bool mbGameSelectable;

    static LinkedListBase<Selectable, 0> msSelectableList;

private:
    // Whether the pick ray through (x, y) of this scene's view camera enters the box; t is the
    // fraction of the ray at the entry.
    bool TestPickRay(int x, int y, float& t);
};

ZQ_META_CLASS_NAME(Selectable);
