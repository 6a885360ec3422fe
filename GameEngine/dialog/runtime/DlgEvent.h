#pragma once
// Events of a running dialog graph. Node instances ask the instance that runs them to jump, return,
// exit or halt by posting an event into the queue their context shares with it (DlgContext); the
// instance reads the front event between updates.
//
// The queue is kept in descending priority; events of equal priority stay in posting order. A halt
// (2000) outranks an exit (1000), which outranks a jump (500). A jump carries its target in its
// argument set: the node id, the graph, and optionally the nodes to run after the target's chain.
//
// Copies of a queue copy every event with its arguments, so a queue saved around an evaluation and
// put back still carries what its jumps need. Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/text/Symbol.h"
#include "dialog/DlgObjID.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

#include <cstddef>

class Dlg;

// A node id with the graph that resolves it.
class DlgObjIDAndDlg {
public:
    DlgObjIDAndDlg() = default;
    DlgObjIDAndDlg(const DlgObjID& id, const Handle<Dlg>& dlg) : mID(id), mDlg(dlg) {}

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    DlgObjID mID;
    Handle<Dlg> mDlg;
};

class DlgEvent : public ListNode<DlgEvent, 0> {
public:
    enum EventT {
        eEventJump = 1,    // jump to the node the arguments name
        eEventReturn = 2,  // end the current node of an instance that processes returns
        eEventExit = 3,    // end the current node, and so the graph
        eEventHalt = 4,    // advance no further while first in the queue
    };

    static constexpr Symbol msKeyJumpToNodeID = Symbol::Constant("jump to node id");
    static constexpr Symbol msKeyJumpToDlg = Symbol::Constant("jump to node dlg");
    static constexpr Symbol msKeyJumpPendingNodeIDs = Symbol::Constant("pending nodes post jump");

    static constexpr int msDefJumpPri = 500;
    static constexpr int msDefExitPri = 1000;
    static constexpr int msDefHaltPri = 2000;

    DlgEvent(EventT type, int priority) : mType(type), mPriority(priority) {}
    DlgEvent(const DlgEvent&) = delete;
    DlgEvent& operator=(const DlgEvent&) = delete;

    // From the engine heap; null when the heap refuses.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    int mType;
    int mPriority;
    PropertySet mProps;  // the arguments; empty when posted
};

class DlgEventQueue {
public:
    DlgEventQueue() = default;
    DlgEventQueue(const DlgEventQueue& other);
    // Empties this queue, then posts a copy of each of the other's events (type, priority and
    // arguments) in order.
    DlgEventQueue& operator=(const DlgEventQueue& other);
    ~DlgEventQueue();

    // A new event with an empty argument set, before the first event of lower priority; null when
    // the heap refuses.
    DlgEvent* PostEvent(DlgEvent::EventT type, int priority);
    DlgEvent* GetFrontEvent() const { return mEvents.mpHead; }
    // Frees the front event; false when the queue is empty.
    bool PopFrontEvent();
    void Clear();
    int GetCount() const { return mEvents.mCount; }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    LinkedListBase<DlgEvent, 0> mEvents;
};

// A context's queue as it was, for an evaluation to put back (DlgContext::SaveContextState).
class ContextSavedState {
public:
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

    bool mbHasQueue = false;  // the context's queue existed
    DlgEventQueue mQueue;     // its copy
};

// The queue belongs to its holder; pointers count nothing.
inline void PtrModifyRefCount(DlgEventQueue*, int) {}

ZQ_META_CLASS_NAME(DlgObjIDAndDlg);
