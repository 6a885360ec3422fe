/*
 * Drives the nested chain of an organizer node. On the first update it counts the node, resolves
 * where the chain starts, and runs that chain on the private executor with the node instance as
 * its context. Each later update advances that executor until it holds no instance.
 */
#include "dialog/runtime/DlgNodeInstanceOrganizer.h"

#include "core/debug/ConsoleBase.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgChainNesting.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgNodeInstance.h"

DlgNodeInstanceOrganizer::~DlgNodeInstanceOrganizer() = default;

int DlgNodeInstanceOrganizer::OrganizerUpdate(Ptr<DlgNodeInstance> node)
{
    // A missing node instance reports finished, so the enclosing chain moves on past it.
    if (!node)
        return DlgNodeInstance::eStateFinished;
    bool startedNow = false;
    if (node->mState == DlgNodeInstance::eStateNotStarted) {
        // Only the run and counting modes count the node. The same flag decides whether resolving
        // marks the chosen child executed, so evaluations change neither.
        const bool live = node->mMode == DlgContext::eModeRun || node->mMode == DlgContext::eModeEvaluateCounting;
        if (live) {
            if (DlgNode* model = node->GetNode())
                node->IncrementIDExecutionCount(model->GetID());
        }
        DlgObjID childID = DlgObjID::msNULL;
        // The graph starts as the node instance's own. ResolveToNode may replace it, for example
        // with a jump target's graph.
        Handle<Dlg> dlg = node->mhDlg;
        const DlgObjID target = ResolveToNode(node->mMode, childID, true, live, &dlg);
        // A null start means there is no chain to run, so the node finishes in this same update.
        if (target.IsNull()) {
            node->mState = DlgNodeInstance::eStateFinished;
        } else if (!DlgChainNesting::MayStart(*node)) {
            // Too deep (a chain that leads back into its own node): the levels end one by one.
            node->mState = DlgNodeInstance::eStateFinished;
        } else {
            DlgChainNesting::Scope scope;
            // The nested instance copies the node instance's context, over the resolved graph.
            const Handle<Dlg> own = node->mhDlg;
            // The node instance's graph is swapped in only for the RunDlg call, because the nested
            // instance takes its graph from its context. It is restored right after, so the node
            // instance keeps its own graph.
            node->mhDlg = dlg;
            const int id = mExecutor.RunDlg(Ptr<DlgContext>(node.Get()), target, true, true);
            node->mhDlg = own;
            if (id == UID::msUninitUID) {
                ConsoleBase::Log(0, "Dlg System")
                    << "Error, the nested dialog chain could not start at its node; the node ends.\n";
                node->mState = DlgNodeInstance::eStateFinished;
            } else {
                // Gone already when its first update stopped the run it belongs to.
                Ptr<DlgInstance> nested = mExecutor.FindDlg(id);
                // The nested instance may already be missing or finished after the first update
                // RunDlg gave it. In either case the node finishes in the update that started it.
                const bool running = nested && nested->mState != DlgInstance::eStateFinished;
                node->mState = running ? DlgNodeInstance::eStateRunning : DlgNodeInstance::eStateFinished;
            }
            // Keeps the block below from updating the executor a second time in the update that
            // started the chain.
            startedNow = true;
        }
    }
    if (node->mState == DlgNodeInstance::eStateRunning && !startedNow) {
        DlgChainNesting::Scope scope;
        mExecutor.UpdateInstances();
        // The node ends once the executor holds no instances, whether they finished or were
        // stopped.
        if (mExecutor.mInstances.mSize == 0)
            node->mState = DlgNodeInstance::eStateFinished;
    }
    return node->mState;
}
