#pragma once
// A set of running dialog graphs: it starts instances at a node or at a child of a node, updates
// them, stops, pauses and resumes them by id, and evaluates a graph without playing it. The
// dialog-graph manager (DlgManager.h) is the one game-wide executor; node instances that run
// nested chains own plain ones (DlgNodeInstanceOrganizer.h).
//
// Which events the instances of an executor handle follows from mFlags:
//
//   permission   set when mFlags has
//   jumps        1 (live) or 2 (evaluating)
//   exits        1 or 4
//   returns      2 and not 1
//
// The manager's flags are 3 (jumps and exits); an evaluation adds 2 while it runs, so one run by a
// plain executor handles jumps and returns and one run by the manager jumps and exits. A plain
// executor outside an evaluation handles nothing: its events wait in the shared queue for the
// nearest enclosing executor that handles them.
//
// UpdateInstances gives each instance that is not paused up to kMaxRoundsPerUpdate rounds of Update
// and ProcessEvents; an instance that handled an event in every round never yields and is ended as
// a runaway, with a line, its waiters woken. Instances are walked in id order (ties in the order
// started); an instance started during the walk waits for the next. Finished instances are removed
// after the walk, each with its ending work (InstanceEnding) done once: removing or stopping an
// instance whose ending work runs does nothing more.
//
// Evaluations run an instance of a copy of the caller's context for up to three rounds and remove
// it again; the caller's queue is put back as it was found. Node classes play nothing outside the
// run mode, so an evaluation only walks the graph: finder visitors record what it meets.
//
// Main thread only.

#include "core/Flags.h"
#include "core/containers/DArray.h"
#include "core/containers/DCArray.h"
#include "core/memory/Ptr.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgContext.h"
#include "dialog/runtime/DlgEvent.h"

class DlgNodeCriteria;
class DlgStatePropKeyOwner;
class DlgVisibilityConditionsOwnerInstance;

class DlgExecutor {
public:
    enum {
        eFlagLive = 1,
        eFlagEvaluating = 2,
        eFlagExitsWhileEvaluating = 4,  // never set by the engine
    };
    static constexpr int kMaxRoundsPerUpdate = 25;
    static constexpr int kEvaluationRounds = 3;

    DlgExecutor() = default;
    DlgExecutor(const DlgExecutor&) = delete;
    DlgExecutor& operator=(const DlgExecutor&) = delete;
    // Removes every instance (RemoveAll).
    virtual ~DlgExecutor();

    // The instance's current node is told to stop; with `wakeWaiters` its completed callbacks are
    // called with the id; then it is removed at once, or with `removeNow` clear at the end of the
    // next UpdateInstances.
    virtual void StopDlg(int id, bool removeNow, bool wakeWaiters);
    virtual void InstanceBeginning(Ptr<DlgInstance> instance);
    virtual void InstanceEnding(Ptr<DlgInstance> instance);
    // Whether a run may begin at the node or child the instance runs; true.
    virtual bool CanBeginAtInstance(DlgVisibilityConditionsOwnerInstance* instance, DlgStatePropKeyOwner& keyOwner,
                                    Ptr<DlgContext> context);
    virtual void OnDlgRun(Ptr<DlgContext> context, const Symbol& dlgName, const DlgObjID& id);

    // A new instance of a copy of the context at the node of the context's graph, kept when it may
    // begin there; with `updateNow` it runs one Update and one ProcessEvents at once (and stays in
    // the set even when that finished it). Its id, the context's; -1 when nothing started. The
    // last argument has no effect.
    int RunDlg(Ptr<DlgContext> context, const DlgObjID& nodeID, bool updateNow, bool unused);
    // The same at the child `childID` of the node: when the child may begin, the context's visitors
    // see it, a live run marks it executed, and the run starts at the first node of its chain.
    int RunDlg(Ptr<DlgContext> context, const DlgObjID& nodeID, const DlgObjID& childID, bool updateNow);

    void UpdateInstances();
    // The first instance with the id gets its ending work and leaves the set; none: nothing.
    void RemoveDlg(int id);
    void RemoveAll();
    // Stops every instance without waking its waiters, through the StopDlg of the executor's class.
    void StopAllDlgs();
    // Marks the instance paused (its private "is_paused") and pauses the current node of its leaf;
    // resuming does the reverse. An id not running: nothing.
    void PauseDlg(int id);
    void ResumeDlg(int id);
    void StopDlgAfterNodeCompletes(int id, bool second);
    Ptr<DlgInstance> FindDlg(int id) const;
    // The instance when there is exactly one, else empty.
    Ptr<DlgInstance> GetSingleActiveInstance() const;
    void GetEventFlags(Flags& permissions) const;

    // --- evaluation ---
    // Runs the node (or, unless `childID` is the null id, the child) of the context's graph for up to
    // three rounds, the queue saved around it, and removes the instance again.
    void DoEvaluate(Ptr<DlgContext> context, const DlgObjID& nodeID, const DlgObjID& childID);
    // The first node the evaluation meets that passes the criteria, with its graph; `dlg` empty
    // means the context's graph. `count` evaluates in the counting mode.
    NodeAndDlg EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                           const DlgObjID& nodeID, const DlgObjID& childID, bool count);
    NodeAndDlg EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                           const DlgObjID& nodeID, bool count);
    // From the start node of that name; empty when the graph has none.
    NodeAndDlg EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                           const Symbol& startName, bool count);
    // The first node of class T the evaluation meets (a typed finder), with its graph.
    template <class T>
    NodeAndDlg EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgObjID& nodeID,
                           const DlgObjID& childID, bool count);
    // Appends every node met that passes the criteria, in the order met.
    void EvaluateAndCollectNodeIDs(DCArray<DlgObjIDAndDlg>& found, Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                   DlgNodeCriteria& criteria, const DlgObjID& nodeID, const DlgObjID& childID,
                                   bool count);
    // Whether a node passing the criteria with no execution yet is met from the start, or, `depth`
    // levels of choices deep, from the visible choices of the choices nodes met; with `once` each
    // choices node is followed once.
    bool LeadsToUnplayedNode(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                             const DlgObjID& nodeID, const DlgObjID& childID, int depth, bool once);

    DCArray<Ptr<DlgInstance>> mInstances;  // in id order, ties in the order started
    DArray<int> mPendingRemovals;          // stopped without removal; removed after the next walk
    int mFlags = 0;

private:
    // The instance started (not yet in the set when refused: then empty).
    Ptr<DlgInstance> StartAtNode(Ptr<DlgContext> context, const DlgObjID& nodeID, bool updateNow);
    Ptr<DlgInstance> StartAtChild(Ptr<DlgContext> context, const DlgObjID& nodeID, const DlgObjID& childID,
                                  bool updateNow);
    void Insert(Ptr<DlgInstance> instance);
    bool Holds(const DlgInstance* instance) const;
    bool IsEnding(const DlgInstance* instance) const;
    // The instance's ending work, then out of the set.
    void Remove(Ptr<DlgInstance> instance);
    // Update and ProcessEvents until the instance yields or finishes: whether it yielded; `finished`
    // tells whether it finished.
    bool RunRounds(const Ptr<DlgInstance>& instance, const Flags& permissions, int rounds, bool& finished);
    bool DoLeadsToUnplayedNode(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                               const DlgObjID& nodeID, const DlgObjID& childID, int depth, bool once,
                               DCArray<DlgObjID>& visited);

    DCArray<DlgInstance*> mEnding;  // instances whose ending work runs
};
