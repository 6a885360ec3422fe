#pragma once
// The runtime of a node (DlgNodeInstance, the base of every node type's runtime class) and of a
// child (DlgChildInstance: choices, cases, sequence and parallel elements).
//
// A node instance is a context copied from the instance that runs it, resolving ids in its own
// graph; it holds its node weakly, so a node whose graph is unloaded is simply gone. Its life:
// 1 not started, 2 running (it yielded), 3 finished, 4 stopped. The instance that runs it tests its
// visibility and calls PreExecute (the begin callback) before its first update, PostExecute (the
// end callback) when it answers 3, and drops it without callback when it answers 4.
//
// The update protocol the node classes follow:
//   1. VisitSelfOnce() first (nodes with visibility of their own test it first and visit when
//      visible);
//   2. ProcessStopRequest(), and answer 4 when stopped (a finder asked the node to stop);
//   3. on the first update, in the run and counting modes, count the node's execution;
//   4. answer 2 while there is more to do, 3 when done.
// The start, text and exit nodes skip step 2. Node classes count in their first update, so the
// begin callback sees the count before this execution and the end callback the count with it.

#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/DlgObjID.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgVisibilityConditionsOwnerInstance.h"

class DlgChild;
class DlgChildInstance;
class DlgInstance;
class DlgNode;

class DlgNodeInstance : public DlgContext, public WeakPointerID, public DlgVisibilityConditionsOwnerInstance {
public:
    enum {
        eStateNotStarted = 1,
        eStateRunning = 2,
        eStateFinished = 3,
        eStateStopped = 4,
    };

    // A copy of the context resolving ids in `dlg` (unless empty), running `node`.
    DlgNodeInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node);
    ~DlgNodeInstance() override = 0;

    // While the node is alive: names its died-off key.
    virtual void Init();
    // The new state: 2 running, 3 finished, 4 stopped.
    virtual int Update() = 0;
    virtual void CleanRuntimeProps() {}
    virtual Ptr<DlgNodeInstance> GetSimpleInstance() { return Ptr<DlgNodeInstance>(this); }
    virtual Ptr<DlgChildInstance> CreateChildInstance(const DlgObjID& childID);
    // StopActivity().
    virtual void OnForceStop() { StopActivity(); }
    virtual void Pause() {}
    virtual void Resume() {}
    // The instance a node that runs nested chains is running; empty for the others.
    virtual Ptr<DlgInstance> GetOwnedDlgInstance();
    virtual bool GetNextChildID(DlgObjID&) { return false; }
    virtual void StopActivity() {}
    virtual void ReadState() {}
    virtual void WriteState() {}
    virtual bool StateExists() { return false; }
    virtual void InitPropKeys() {}
    // The downstream visibility test of the node: first for the child the node would take next (when
    // one passes it is enough), else for the node itself, one budget across both; false when the
    // node is gone (DlgDownstreamVisibility.cpp).
    bool TestDownstreamVisible() override;

    // The node's begin and end script callbacks, in a live run with the node alive.
    void PreExecute();
    void PostExecute();
    // A requested stop: StopActivity() and state 4 (once).
    void ProcessStopRequest();
    // Step 1 for a node with visibility of its own: visit when the node is visible, or when it has
    // gone (its graph unloaded).
    void VisitSelfOnceIfVisible();
    // Steps 1 and 2 for a node with visibility of its own: the visit, then a requested stop.
    // Whether the instance goes on (false: it answers 4).
    bool BeginUpdate();
    // In the evaluation modes: counted (in the counting mode) on the first update, and finished.
    // Whether the mode was an evaluation.
    bool FinishEvaluation();

    // The node while it is alive, else null.
    DlgNode* GetNode() const;
    // The node as class T; empty when it is gone or of another class.
    template <class T>
    Ptr<T> GetDlgNodeAs() const
    {
        return Ptr<T>(dynamic_cast<T*>(GetNode()));
    }

    WeakPtr<DlgNode> mpNode;
    int mState = eStateNotStarted;
    bool mbStopRequested = false;
};

class DlgChildInstance : public DlgContext, public DlgVisibilityConditionsOwnerInstance {
public:
    // A copy of the context resolving ids in `dlg` (unless empty), for the child `childID` of
    // `parent`; the visibility part tests the child's conditions when the child exists.
    DlgChildInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent, const DlgObjID& childID);
    ~DlgChildInstance() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    // The downstream visibility test of the child, from its chain; false when it is gone.
    bool TestDownstreamVisible() override;

    // The child in its parent node's child sets, while the node is alive; else null.
    DlgChild* GetChild() const;
    // When the child exists: names its died-off key.
    void Init();

    WeakPtr<DlgNode> mpParentNode;
    DlgObjID mChildID;
};
