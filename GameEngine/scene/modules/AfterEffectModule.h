#pragma once
// The after-effect module: marks an agent as a candidate for the screen-space selection
// highlight. An agent whose property sets descend from "module_after_effect.prop" gets one
// AfterEffect (the last module set up), which mirrors the agent's "Selectable" key; the mesh
// draws the agent's selection box only while the agent has such an object with the flag set.
// Every live object sits in msSelectableList, newest at the tail. Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class Agent;

void PtrModifyRefCount(Agent*, int);

class AfterEffect : public ListNode<AfterEffect, 0> {
public:
    static constexpr const char* kSelectableKey = "Selectable";

    // Joins msSelectableList.
    AfterEffect();
    AfterEffect(const AfterEffect&) = delete;
    AfterEffect& operator=(const AfterEffect&) = delete;
    // Unbinds from the agent's runtime set and leaves the list.
    ~AfterEffect();

    static void* operator new(size_t size) { return MacHeap::Alloc(HeapType(-2), long(size)); }
    static void operator delete(void* p) { MacHeap::Free(p); }

    // Binds "Selectable" on the agent's runtime set and applies its current value.
    void SetAgent(Ptr<Agent> agent);
    void SetSelectable(bool selectable) { mSelectable = selectable; }

    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    static void InstallModule();
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    bool mSelectable = false;

    static LinkedListBase<AfterEffect, 0> msSelectableList;
};

// After-effect objects are owned by their agent's node: a Ptr counts nothing.
inline void PtrModifyRefCount(AfterEffect*, int) {}

ZQ_META_CLASS_NAME(AfterEffect);
