#pragma once
// The jump node's model: where the flow goes (a node named in this graph or another, or the node
// that owns the jump's chain) and how (jump there for good, run the target's chain as a subroutine
// and come back, or end the subroutine the node runs in). Its runtime is
// runtime/DlgNodeInstanceJump.h.
//
// Stored members after the node: the target link (kept for the authoring tools, never followed),
// the target's name, how the target is named, the behaviour (each enumeration streamed as its int)
// and the target's graph.

#include "dialog/DlgNode.h"
#include "resources/cache/Handle.h"

class DlgNodeJump : public DlgNode {
    ZQ_DLG_NODE_CLASS(DlgNodeJump)
public:
    enum JumpTargetClass {
        eToName = 1,    // the node named mJumpToName
        eToParent = 2,  // the node that owns the chain the jump is in
    };
    enum JumpBehavior {
        eJumpAndExecute = 1,        // go there and do not come back
        eJumpExecuteAndReturn = 2,  // run the target's chain nested in this node, then go on after it
        eReturn = 3,                // end the subroutine this node runs in
    };

    DlgNodeJump();
    DlgNodeJump(const DlgNodeJump& other) = default;

    Ptr<DlgNodeInstance> CreateInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg) override;

    DlgNodeLink mJumpToLink;
    Symbol mJumpToName;
    int mJumpTargetClass = eToName;
    int mJumpBehavior = eJumpAndExecute;
    Handle<Dlg> mhJumpToDlg;  // empty: the graph the node runs in
};
ZQ_DLG_NODE_FACTORY(DlgNodeFactoryJump);

ZQ_META_CLASS_NAME(DlgNodeJump);
