#pragma once
// One running dialog graph. It holds one node instance at a time, runs it until it yields or
// completes, then follows the node's next link to the next visible node; when a chain ends it takes
// the next pending node (jumps leave them); when nothing is left it is finished.
//
// Whoever runs it (an executor) calls Init once, then Update and ProcessEvents in turn. Update runs
// node after node until one yields (2), the graph is stopping (4) or nothing is left (1, when the
// completed callbacks are called with the instance id). ProcessEvents handles the front event of
// the shared queue as the caller permits (bit 1 jumps, 2 exits, 4 returns) and then empties the
// queue; a halt, or an event not permitted, stays.
//
// Instance states: 3 made, 2 a node yielded, 1 finished, 4 stopping (an exit was posted).
//
// Update keeps the instance and the node it runs alive while it runs them, so a node or a callback
// that stops or lets go of its own graph frees nothing in use; a node replaced or dropped while it
// ran is not taken any further. One Update that goes through kMaxNodesPerUpdate nodes without one
// yielding (a loop of nodes that complete at once, or of invisible nodes) ends the run with a line.

#include "core/Flags.h"
#include "core/containers/DCArray.h"
#include "core/containers/Deque.h"
#include "core/memory/ObjOwner.h"
#include "core/memory/Ptr.h"
#include "core/memory/WeakPtr.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgEvent.h"
#include "meta/props/Callbacks.h"

class DlgNode;
class DlgNodeInstance;

class DlgInstance : public DlgContext, public ObjOwner {
public:
    enum {
        eStateFinished = 1,
        eStateRunning = 2,
        eStateCreated = 3,
        eStateStopping = 4,
    };
    // Event permissions of ProcessEvents.
    enum {
        eProcessJumps = 1,
        eProcessExits = 2,
        eProcessReturns = 4,
    };
    static constexpr int kMaxNodesPerUpdate = 100000;

    // A copy of the context resolving ids in `dlg` (unless empty), to start at the node `startID`
    // of its graph (none when the graph lacks it).
    DlgInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgObjID& startID);
    ~DlgInstance() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;

    // The start node's instance when the budget allows, else the first pending node.
    void Init();
    // The instance's state after running: 2, 4 or 1 (see above).
    int Update();
    // Whether the front event was handled.
    bool ProcessEvents(const Flags& permissions);
    // Past the current node: along the next links to the first visible node, else the next pending.
    void Advance();
    // The next pending node (one entry is taken, found or not).
    void InstantiatePending();
    // The current node is stopped; the node `id` of `dlg` becomes current, and `pending` (may be
    // null) replaces the pending nodes.
    void JumpToNode(Handle<Dlg> dlg, const DlgObjID& id, const DCArray<DlgObjIDAndDlg>* pending);

    // The current node is told to stop and dropped.
    void StopCurNodeInstance();
    void PauseCurNodeInstance();
    void ResumeCurNodeInstance();
    // Posts an exit (1000), clears the stop flags, state 4, drops the current node.
    void StopAndPostExit();
    // The innermost instance: that of the current node's nested chain, else this one.
    Ptr<DlgInstance> GetLeafInstance();
    // On the leaf: end as soon as the current node completes; the second flag is only recorded.
    void SetStopAfterNodeCompletes(bool stop, bool second);

    Ptr<DlgNodeInstance> mpCurNodeInstance;
    WeakPtr<DlgNode> mpStartNode;
    Deque<DlgObjIDAndDlg> mPendingNodes;
    bool mbStopAfterNodeCompletes = false;
    bool mbStopAfterNodeCompletesSecond = false;  // recorded; nothing reads it
    int mState = eStateCreated;
    Callbacks<int> mCompletedCallbacks;  // with the instance id when it finishes

private:
    // Counts a node taken in this update; false, with the run marked as a runaway, past the cap.
    bool CountNode();
    // Ends a runaway run: the line, no current node, no pending nodes.
    void EndRunaway();

    int mNodesThisUpdate = 0;
    bool mbRunaway = false;
};
