/*
 * Runs the jump node. Its target is either the parent of the node's chain or a node found by name
 * in the target dialog. The jump behavior decides what the node does: it posts a return event and
 * waits for it, posts a jump event carrying the target and dialog, or runs the target through
 * OrganizerUpdate on every update. A missing or unreachable target finishes the node so the chain
 * goes on.
 */
#include "dialog/runtime/DlgNodeInstanceJump.h"

#include "core/debug/ConsoleBase.h"
#include "core/text/DebugString.h"
#include "dialog/Dlg.h"
#include "dialog/DlgNodeJump.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgInstance.h"

DlgNodeInstanceJump::DlgNodeInstanceJump(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node)
    : DlgNodeInstance(context, dlg, node)
{
    // This assignment replaces any other executor flags with evaluating alone.
    mExecutor.mFlags = DlgExecutor::eFlagEvaluating;
}

DlgNodeInstanceJump::~DlgNodeInstanceJump() = default;

void DlgNodeInstanceJump::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceJump(Ptr<DlgNodeInstanceJump>(this));
}

Ptr<DlgNodeInstance> DlgNodeInstanceJump::GetSimpleInstance()
{
    Ptr<DlgInstance> nested = mExecutor.GetSingleActiveInstance();
    Ptr<DlgNodeInstance> current = nested ? nested->mpCurNodeInstance : Ptr<DlgNodeInstance>();
    return current ? current->GetSimpleInstance() : Ptr<DlgNodeInstance>();
}

Handle<Dlg> DlgNodeInstanceJump::DetermineTargetDlg()
{
    Ptr<DlgNodeJump> jump = GetDlgNodeAs<DlgNodeJump>();
    // The jump's own dialog is used only when its handle is set and loaded; otherwise the dialog
    // this node runs in is used.
    if (jump && !jump->mhJumpToDlg.IsEmpty() && jump->mhJumpToDlg.HasObject())
        return jump->mhJumpToDlg;
    return mhDlg;
}

bool DlgNodeInstanceJump::CanJumpToObject(Handle<Dlg> dlg, DlgObjID id, Ptr<DlgContext> context)
{
    // The context is only checked for null; success depends on the node existing in a loaded
    // dialog.
    if (dlg.IsEmpty() || !dlg.HasObject() || !context)
        return false;
    Dlg* graph = dlg.ObjectPointer();
    return graph && graph->FindNode(id);
}

DlgObjID DlgNodeInstanceJump::GetTargetID()
{
    Ptr<DlgNodeJump> jump = GetDlgNodeAs<DlgNodeJump>();
    if (!jump)
        return DlgObjID::msNULL;
    switch (jump->mJumpTargetClass) {
    case DlgNodeJump::eToParent: {
        Dlg* graph = mhDlg.ObjectPointer();
        if (!graph)
            return DlgObjID::msNULL;
        const DlgObjID self = jump->GetID();
        // Back to the chain's head: the first node's previous link names it. Links that go round
        // end the search after a node count of steps, on a node, whose parent is none.
        DlgObjID head = self;
        // Example: with the chain A→B→C and the jump at C, the previous links give B, then A, then
        // null, so the head is A and its parent is returned. The loop runs at most the node count
        // plus one times.
        for (int steps = 0; steps <= graph->mNodes.mSize; ++steps) {
            const DlgObjID previous = graph->FindIDPreviousObj(head);
            if (previous.IsNull())
                break;
            head = previous;
        }
        const DlgObjID parent = graph->FindIDParentObj(head);
        if (parent.IsNull())
            ConsoleBase::Log(0) << "Error attempting to jump to parent of node with id \""
                                << self.mID.GetToolString().c_str() << "\" - parent not found\n";
        return parent;
    }
    case DlgNodeJump::eToName: {
        if (jump->mJumpToName == Symbol::EmptySymbol) {
            ConsoleBase::Log(0) << "Warning, jumping did not specify target name, terminating...\n";
            return DlgObjID::msNULL;
        }
        const Symbol name = jump->mJumpToName;
        Handle<Dlg> target = DetermineTargetDlg();
        Dlg* graph = target.ObjectPointer();
        // A name that matches no node returns null without a log, unlike the parent case.
        Ptr<DlgNode> node = graph ? graph->FindNode(name) : Ptr<DlgNode>();
        return node ? node->GetID() : DlgObjID::msNULL;
    }
    default:
        return DlgObjID::msNULL;
    }
}

DlgObjID DlgNodeInstanceJump::ResolveToNode(DlgContext::Mode, DlgObjID& childID, bool, bool, Handle<Dlg>* dlg)
{
    // The visit and execute flags are ignored, and childID is always null.
    const DlgObjID target = GetTargetID();
    childID = DlgObjID::msNULL;
    if (dlg)
        *dlg = DetermineTargetDlg();
    return target;
}

int DlgNodeInstanceJump::Update()
{
    VisitSelfOnceIfVisible();
    ProcessStopRequest();
    if (mState == eStateStopped)
        return mState;
    // Read after the visibility test, whose script may have unloaded the graph.
    Ptr<DlgNodeJump> jump = GetDlgNodeAs<DlgNodeJump>();
    if (!jump) {
        mState = eStateFinished;
        return mState;
    }
    const int behavior = jump->mJumpBehavior;
    // Execute-and-return goes to the organizer on every update, including the first, and never
    // counts the execution here.
    if (behavior == DlgNodeJump::eJumpExecuteAndReturn)
        return OrganizerUpdate(Ptr<DlgNodeInstance>(this));
    if (mState == eStateNotStarted) {
        IncrementIDExecutionCount(jump->GetID());
        // A return posts its event on the first update and then waits in the running state for it
        // to come back.
        if (behavior == DlgNodeJump::eReturn) {
            if (DlgEventQueue* queue = GetEventQueue())
                queue->PostEvent(DlgEvent::eEventReturn, DlgEvent::msDefJumpPri);
        } else if (behavior == DlgNodeJump::eJumpAndExecute) {
            const DlgObjID target = GetTargetID();
            const Handle<Dlg> dlg = DetermineTargetDlg();
            // Without a target, or one that cannot be had, the chain goes on after the jump.
            if (target.IsNull() || !CanJumpToObject(dlg, target, Ptr<DlgContext>(this))) {
                mState = eStateFinished;
                return mState;
            }
            DlgEventQueue* queue = GetEventQueue();
            if (DlgEvent* event = queue ? queue->PostEvent(DlgEvent::eEventJump, DlgEvent::msDefJumpPri) : nullptr) {
                event->mProps.SetKeyValue(DlgEvent::msKeyJumpToNodeID, target);
                event->mProps.SetKeyValue(DlgEvent::msKeyJumpToDlg, dlg);
            }
        }
        // Only eReturn has a later step in this method; other behaviors stay running until the
        // state is changed elsewhere.
        mState = eStateRunning;
        return mState;
    }
    if (mState == eStateRunning && behavior == DlgNodeJump::eReturn) {
        DlgEventQueue* queue = GetExistingEventQueue();
        const DlgEvent* front = queue ? queue->GetFrontEvent() : nullptr;
        // Only a return event at the front is consumed; anything else there leaves the node
        // running for another update.
        if (front && front->mType == DlgEvent::eEventReturn) {
            queue->PopFrontEvent();
            mState = eStateFinished;
        }
    }
    return mState;
}
