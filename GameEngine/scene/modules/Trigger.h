#pragma once
// The trigger agent module: an agent's selection box (Selectable.h) used as a volume that calls
// script functions when other selectable agents of its scene start or stop overlapping it. An
// agent gets one when its property set has "module_trigger.prop" among its parents; its volume is
// the box of the agent's own selectable, so a trigger agent needs the selectable module too (a
// trigger without one tests nothing).
//
// Once a frame UpdateTriggers tests every enabled trigger: without a target name against every
// selectable of its scene, with one against the named agent only. A hidden agent counts as
// outside. Entering and leaving call the function named by "Trigger Entered Callback" or
// "Trigger Exited Callback" with (other agent, trigger agent), or with (trigger agent, nil) when a
// target is named; without a name, the global function <agent>Entered<trigger> (or Exited) is
// called without arguments when it exists (PlayerEnteredDoorTrigger).
//
// Script functions run from the walk may delete or create agents and triggers: the walks go over
// weak copies of the lists, taken when the walk starts, and find each trigger and selectable
// again through its agent. Deleting an agent takes it out of every trigger without an exit call
// (ClearAgent, from the agent's deletion). Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/memory/MacHeap.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "resources/cache/Handle.h"

#include <vector>

class Agent;
class MetaClassDescription;
class PropertySet;
class Selectable;
class Trigger;

void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(Selectable*, int);
// Triggers belong to their agent's node; holders count nothing.
inline void PtrModifyRefCount(Trigger*, int) {}

class Trigger : public ListNode<Trigger, 0> {
public:
    static constexpr const char* kEnteredCallbackKey = "Trigger Entered Callback";
    static constexpr const char* kExitedCallbackKey = "Trigger Exited Callback";
    static constexpr const char* kTargetNameKey = "Trigger Target Name";
    static constexpr const char* kEnabledKey = "Trigger Enabled";

    // Enabled, empty, at the tail of the list.
    Trigger();
    // Takes its callbacks off the agent's set, leaves the list and forgets who is inside.
    ~Trigger();
    Trigger(const Trigger&) = delete;
    Trigger& operator=(const Trigger&) = delete;

    // On the engine heap, as the node that owns it deletes it.
    static void* operator new(size_t bytes) { return MacHeap::Alloc(int(bytes)); }
    static void operator delete(void* block) { MacHeap::Free(block); }

    // The module set-up of "module_trigger.prop".
    static void OnSetupAgent(Ptr<Agent>& agent, Handle<PropertySet>& moduleProps);
    // Binds the four keys and calls them once.
    void SetAgent(Ptr<Agent> agent);

    void SetEnteredCallback(String name) { mEnteredCallback = name; }
    void SetExitedCallback(String name) { mExitedCallback = name; }
    void SetTargetName(String name) { mTargetName = name; }
    void SetEnabled(bool enabled) { mbEnabled = enabled; }

    // Once a frame: Update of every trigger, in list order.
    static void UpdateTriggers();
    void Update();
    // The overlap test of one watched selectable, with its enter or exit call.
    void ProcessAgent(Ptr<Selectable> own, Ptr<Selectable> other);
    void OnEnterExit(Ptr<Selectable> other, bool entered);
    // Forgets the selectable (its first entry), calling nothing.
    void Clear(Ptr<Selectable> selectable);
    // For an agent about to be deleted: clears its selectable from every trigger of another agent.
    static void ClearAgent(Ptr<Agent> agent);
    // Empties every trigger without calls (all scenes shut down).
    static void ClearAllAgents();

    bool IsInside(const Selectable* selectable) const;

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    Ptr<Agent> mpAgent;
    // In the order they entered.
    std::vector<Selectable*> mInside;
    String mEnteredCallback;
    String mExitedCallback;
    String mTargetName;
    bool mbEnabled;

    static LinkedListBase<Trigger, 0> msTriggerList;
};

ZQ_META_CLASS_NAME(Trigger);
