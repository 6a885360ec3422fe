#pragma once
// The jump node's runtime (the model: dialog/DlgNodeJump.h).
//
//   jump and execute      posts a jump (500) to the target, in the target's graph; the executor
//                         that handles jumps makes the target the current node of its instance and
//                         drops the pending nodes. The node never completes. A target that cannot
//                         be had (no name, no parent, not in its graph, a graph that cannot load)
//                         completes the node: the chain goes on after it.
//   jump, execute and     runs the target's chain nested in the node (its private executor handles
//   return                jumps and returns, not exits); the node completes when that chain ends.
//   return                posts a return (500), which ends the subroutine it runs in; outside one
//                         nobody handles it, and the node takes it back at its next update and
//                         completes.
//
// The node counts its execution in every mode, evaluations included (the subroutine form: in the
// run and counting modes only). The parent of a node is the node owning the child that heads its
// chain, found back along the previous links (at most as many steps as the graph has nodes).

#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/runtime/DlgNodeInstanceOrganizer.h"

class DlgNodeInstanceJump : public DlgNodeInstance, public DlgNodeInstanceOrganizer {
public:
    // The private executor handles jumps and returns.
    DlgNodeInstanceJump(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node);
    ~DlgNodeInstanceJump() override;

    void Accept(Ptr<DlgContextVisitor> visitor) override;
    int Update() override;
    // The simple instance of the subroutine's current node, when one subroutine runs.
    Ptr<DlgNodeInstance> GetSimpleInstance() override;
    // The target (childID: the null id; dlg: the target's graph).
    DlgObjID ResolveToNode(DlgContext::Mode mode, DlgObjID& childID, bool visit, bool execute,
                           Handle<Dlg>* dlg) override;

    // The target's id, the null id for none (with a line when the name or the parent is missing).
    DlgObjID GetTargetID();
    // The node's target graph when it names one that can be had, else the instance's own.
    Handle<Dlg> DetermineTargetDlg();
    static bool CanJumpToObject(Handle<Dlg> dlg, DlgObjID id, Ptr<DlgContext> context);
};
