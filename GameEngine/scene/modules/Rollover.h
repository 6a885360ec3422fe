#pragma once
// The rollover agent module: for an agent whose property set has "module_rollover.prop" among
// its parents, the cursor property set the mouse cursor takes while it is over the agent
// (Cursor::HandleRollOn reads it). The set is held locked, so it stays loaded, and is loaded as
// soon as the module is given its agent; a new "Rollover Cursor Props" value unlocks the old set.
//
// The dialog module ("module_dialog.prop") has a set-up that does nothing: such agents get no
// module object, and the file's keys are read only by whoever reads the agent's properties.
// Main thread only.

#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "meta/description/MetaClassNames.h"
#include "resources/cache/Handle.h"

class Agent;
class MetaClassDescription;
class PropertySet;
class Rollover;

void PtrModifyRefCount(Agent*, int);
// Rollovers belong to their agent's node; holders count nothing.
inline void PtrModifyRefCount(Rollover*, int) {}

class Rollover {
public:
    static constexpr const char* kRolloverCursorPropsKey = "Rollover Cursor Props";

    Rollover() = default;
    // Takes its callbacks off the agent's set, unlocks the cursor set and lets the agent go.
    ~Rollover();
    Rollover(const Rollover&) = delete;
    Rollover& operator=(const Rollover&) = delete;

    // On the engine heap, as the node that owns it deletes it.
    static void* operator new(size_t bytes) { return MacHeap::Alloc(int(bytes)); }
    static void operator delete(void* block) { MacHeap::Free(block); }

    // The module set-up of "module_rollover.prop".
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);

    // Binds the key, calls its callback once, then loads the cursor set.
    void SetAgent(Ptr<Agent> agent);
    void SetRolloverCursorProps(Handle<PropertySet> props) { mhRolloverCursorProps = props; }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    HandleLock<PropertySet> mhRolloverCursorProps;
};

// The dialog module's set-up.
class Dialog {
public:
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
};

ZQ_META_CLASS_NAME(Rollover);
