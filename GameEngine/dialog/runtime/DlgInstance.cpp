/*
 * Runs one graph's chain of node instances for a DlgInstance. Update moves the current node
 * instance through visibility, PreExecute, Update and PostExecute, then Advance follows the mNext
 * links and falls back to the pending-node list. After every call out to a node it checks whether
 * the current node instance is still the one it called, because nodes may stop, replace or jump. A
 * per-update node count ends an instance that keeps moving through nodes without any of them
 * yielding. ProcessEvents applies only the front event of the shared queue, and only when the
 * permissions allow it.
 */
#include "dialog/runtime/DlgInstance.h"

#include "core/debug/ConsoleBase.h"
#include "dialog/Dlg.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/ops/ContainerMetaOps.h"

// References to an instance use the instance's own reference count.
void PtrModifyRefCount(DlgInstance* instance, int delta) { instance->ModifyRefCount(delta); }

DlgInstance::DlgInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgObjID& startID)
    : DlgContext(*context, dlg)
{
    // If the graph cannot be resolved, no start node is stored and Init falls back to the pending
    // nodes.
    if (Dlg* graph = mhDlg.ObjectPointer())
        mpStartNode = graph->FindNode(startID).Get();
}

DlgInstance::~DlgInstance() = default;

void DlgInstance::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgInstance(Ptr<DlgInstance>(this));
}

void DlgInstance::Init()
{
    if (DlgNode* start = mpStartNode.Get()) {
        if (ConsumeNodeBudget())
            mpCurNodeInstance = start->CreateInstance(Ptr<DlgContext>(this), Handle<Dlg>());
    }
    // The start node is used once. Cleared so only the node instance refers to it afterwards.
    mpStartNode = nullptr;
    if (!mpCurNodeInstance)
        InstantiatePending();
}

bool DlgInstance::CountNode()
{
    // Once a runaway is found, every further count fails until the next Update resets it.
    if (mbRunaway)
        return false;
    // Example: with a limit of N, the Nth counted node fails the test, so at most N-1 advances
    // happen in one update.
    if (++mNodesThisUpdate < kMaxNodesPerUpdate)
        return true;
    mbRunaway = true;
    return false;
}

void DlgInstance::EndRunaway()
{
    ConsoleBase::Log(1, "Dlg System") << "Warning, dialog instance " << int(miUniqueID) << " went through "
                                      << int(kMaxNodesPerUpdate)
                                      << " nodes in one update without one yielding.  Ending it.\n";
    // Dropping both the current node and the pending list makes Update finish the instance without
    // running anything more.
    mpCurNodeInstance = nullptr;
    mPendingNodes.clear();
}

int DlgInstance::Update()
{
    // Nodes and callbacks may stop this graph or let go of it while they run.
    Ptr<DlgInstance> self(this);
    VisitSelfOnce();
    mNodesThisUpdate = 0;
    mbRunaway = false;
    while (Ptr<DlgNodeInstance> node = mpCurNodeInstance) {
        if (node->mState == DlgNodeInstance::eStateNotStarted) {
            // A node whose graph has gone is not visible.
            DlgNode* model = node->GetNode();
            if (!model || !node->IsVisible(*model, Ptr<DlgContext>(this))) {
                // The visibility test replaced or stopped the current node, so the loop resumes
                // with whatever is current now, possibly nothing.
                if (mpCurNodeInstance != node)
                    continue;
                if (mbStopAfterNodeCompletes) {
                    StopAndPostExit();
                    // Returns the stopping state at once, without completed callbacks. The posted
                    // exit is left for the executor to handle.
                    return mState;
                }
                if (!CountNode())
                    break;
                Advance();
                continue;
            }
            if (mpCurNodeInstance != node)
                continue;
            node->PreExecute();
            if (mpCurNodeInstance != node)
                continue;
        }
        const int result = node->Update();
        // A node stopped, replaced or let go of while it ran is taken no further.
        if (mpCurNodeInstance != node)
            continue;
        if (result == DlgNodeInstance::eStateRunning) {
            mState = eStateRunning;
            return mState;
        }
        if (result == DlgNodeInstance::eStateFinished) {
            node->PostExecute();
            if (mpCurNodeInstance != node)
                continue;
            if (mbStopAfterNodeCompletes) {
                StopAndPostExit();
                return mState;
            }
            if (!CountNode())
                break;
            Advance();
            continue;
        }
        // A result other than running or finished drops the node, which ends the loop.
        mpCurNodeInstance = nullptr;
    }
    if (mbRunaway)
        EndRunaway();
    // Reached also after a runaway or a refused count, so the waiters are told in every such case.
    mState = eStateFinished;
    mCompletedCallbacks(int(miUniqueID));
    return mState;
}

void DlgInstance::Advance()
{
    Ptr<DlgNodeInstance> finished = mpCurNodeInstance;
    WeakPtr<DlgNode> from;
    Handle<Dlg> dlg = mhDlg;
    if (finished) {
        from = finished->mpNode;
        dlg = finished->mhDlg;
        // A node that ran has executed; one skipped as not visible has not (it does not die off).
        if (mMode == eModeRun && finished->mState != DlgNodeInstance::eStateNotStarted) {
            if (DlgNode* node = from.Get())
                finished->OnExecute(*node, Ptr<DlgContext>(finished.Get()));
        }
    }
    mpCurNodeInstance = nullptr;
    finished = nullptr;
    if (!IsHalted()) {
        // The walk follows mNext only within the finished node's graph and stops when a link
        // resolves to nothing or the budget refuses.
        while (DlgNode* current = from.Get()) {
            Dlg* graph = dlg.ObjectPointer();
            if (!graph)
                break;
            Ptr<DlgNode> next = graph->FindNode(current->mNext.mDlgObjID);
            if (!next || !ConsumeNodeBudget())
                break;
            Ptr<DlgNodeInstance> candidate = next->CreateInstance(Ptr<DlgContext>(this), dlg);
            if (!candidate)
                break;
            // The test may run a script that unloads the graph: the weak pointer tells.
            from = next.Get();
            if (candidate->IsVisible(*next, Ptr<DlgContext>(candidate.Get()))) {
                mpCurNodeInstance = candidate;
                break;
            }
            // Returns without taking a pending node. Update then sees no current node and ends the
            // runaway.
            if (!CountNode())
                return;
            // A halt posted meanwhile (by a visibility test that went too deep) ends the walk.
            if (IsHalted())
                break;
        }
    }
    if (!mpCurNodeInstance)
        InstantiatePending();
}

void DlgInstance::InstantiatePending()
{
    mpCurNodeInstance = nullptr;
    if (mPendingNodes.empty())
        return;
    // The entry is consumed even when its node cannot be resolved. The current node then stays
    // empty, and later entries are left for nothing to take.
    const DlgObjIDAndDlg entry = mPendingNodes.front();
    mPendingNodes.pop_front();
    Dlg* graph = entry.mDlg.ObjectPointer();
    Ptr<DlgNode> node = graph ? graph->FindNode(entry.mID) : Ptr<DlgNode>();
    if (node && ConsumeNodeBudget())
        mpCurNodeInstance = node->CreateInstance(Ptr<DlgContext>(this), entry.mDlg);
}

bool DlgInstance::ProcessEvents(const Flags& permissions)
{
    Ptr<DlgInstance> self(this);
    // The queue stays while it is handled, whatever the current node does on being stopped.
    Ptr<ManagedObj<DlgEventQueue>> holder = mpEventQueue;
    DlgEventQueue* queue = holder ? holder->Existing() : nullptr;
    DlgEvent* event = queue ? queue->GetFrontEvent() : nullptr;
    if (!event)
        return false;
    // A halt is never handled here, so it stays at the front and the call returns false.
    if (event->mType == DlgEvent::eEventJump && permissions.Test(eProcessJumps)) {
        DlgObjID id;
        Handle<Dlg> dlg;
        DCArray<DlgObjIDAndDlg> pending;
        if (const DlgObjID* stored = event->mProps.GetKeyValue<DlgObjID>(DlgEvent::msKeyJumpToNodeID, true))
            id = *stored;
        if (const Handle<Dlg>* stored = event->mProps.GetKeyValue<Handle<Dlg>>(DlgEvent::msKeyJumpToDlg, true))
            dlg = *stored;
        const DCArray<DlgObjIDAndDlg>* stored =
            event->mProps.GetKeyValue<DCArray<DlgObjIDAndDlg>>(DlgEvent::msKeyJumpPendingNodeIDs, true);
        if (stored)
            pending = *stored;
        JumpToNode(dlg, id, stored ? &pending : nullptr);
        // The whole queue is cleared, so lower-priority events behind the jump are dropped.
        queue->Clear();
        return true;
    }
    if ((event->mType == DlgEvent::eEventExit && permissions.Test(eProcessExits)) ||
        (event->mType == DlgEvent::eEventReturn && permissions.Test(eProcessReturns))) {
        // The node is dropped without OnForceStop, and the cleared queue also loses anything
        // behind the exit or return.
        mpCurNodeInstance = nullptr;
        queue->Clear();
        return true;
    }
    return false;
}

void DlgInstance::JumpToNode(Handle<Dlg> dlg, const DlgObjID& id, const DCArray<DlgObjIDAndDlg>* pending)
{
    // The old node gets its forced stop before the target is built.
    StopCurNodeInstance();
    Dlg* graph = dlg.ObjectPointer();
    Ptr<DlgNode> node = graph ? graph->FindNode(id) : Ptr<DlgNode>();
    if (node && ConsumeNodeBudget())
        mpCurNodeInstance = node->CreateInstance(Ptr<DlgContext>(this), dlg);
    // The pending list is replaced, not extended, so nodes queued before the jump are discarded.
    mPendingNodes.clear();
    if (pending) {
        for (int i = 0; i < pending->mSize; ++i)
            mPendingNodes.push_back((*pending)[i]);
    }
}

void DlgInstance::StopCurNodeInstance()
{
    Ptr<DlgNodeInstance> node = mpCurNodeInstance;
    if (node)
        node->OnForceStop();
    // OnForceStop may already have installed another node. That one is kept.
    if (mpCurNodeInstance == node)
        mpCurNodeInstance = nullptr;
}

void DlgInstance::PauseCurNodeInstance()
{
    if (Ptr<DlgNodeInstance> node = mpCurNodeInstance)
        node->Pause();
}

void DlgInstance::ResumeCurNodeInstance()
{
    if (Ptr<DlgNodeInstance> node = mpCurNodeInstance)
        node->Resume();
}

void DlgInstance::StopAndPostExit()
{
    // Posts the exit for the executor to handle. Clearing both flags keeps the stop from firing
    // again.
    PostExitEvent(DlgEvent::msDefExitPri);
    mbStopAfterNodeCompletes = false;
    mbStopAfterNodeCompletesSecond = false;
    mState = eStateStopping;
    mpCurNodeInstance = nullptr;
}

Ptr<DlgInstance> DlgInstance::GetLeafInstance()
{
    // Follows owned instances down to the innermost one still running a nested chain.
    Ptr<DlgInstance> owned = mpCurNodeInstance ? mpCurNodeInstance->GetOwnedDlgInstance() : Ptr<DlgInstance>();
    return owned ? owned->GetLeafInstance() : Ptr<DlgInstance>(this);
}

void DlgInstance::SetStopAfterNodeCompletes(bool stop, bool second)
{
    Ptr<DlgInstance> leaf = GetLeafInstance();
    leaf->mbStopAfterNodeCompletes = stop;
    leaf->mbStopAfterNodeCompletesSecond = second;
}
