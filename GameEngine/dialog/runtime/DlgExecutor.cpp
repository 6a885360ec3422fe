/*
 * Keeps the running instances in a vector sorted by unique id and drives them. Starting resolves
 * the node in the context's graph, builds an instance, asks CanBeginAtInstance, then inserts it
 * and calls InstanceBeginning. UpdateInstances walks a snapshot of the vector and gives each
 * instance bounded rounds of Update and ProcessEvents. Removal always goes through Remove, which
 * records the instance in mEnding while InstanceEnding runs, so re-entrant stops and removals of
 * that instance do nothing. Evaluations raise eFlagEvaluating, run a copy of the caller's context
 * with a finder visitor, then restore the queue and the flags.
 */
#include "dialog/runtime/DlgExecutor.h"

#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgConstants.h"
#include "dialog/DlgNodeCriteria.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "meta/props/PropertySet.h"

namespace {

// Missing private props or a missing key both read as not paused.
bool IsPaused(DlgInstance& instance)
{
    PropertySet* props = instance.GetPrivateProps();
    const bool* paused = props ? props->GetKeyValue<bool>(DlgConstants::keyContextPaused, true) : nullptr;
    return paused && *paused;
}

// Without private props nothing is stored, so IsPaused stays false and UpdateInstances keeps
// updating the instance even after PauseDlg has paused its node.
void SetPaused(DlgInstance& instance, bool paused)
{
    if (PropertySet* props = instance.GetPrivateProps())
        props->SetKeyValue(DlgConstants::keyContextPaused, paused);
}

}  // namespace

// Inside the destructor, virtual calls resolve to DlgExecutor's own versions, so RemoveAll runs
// only the empty base InstanceEnding here and never a subclass override.
DlgExecutor::~DlgExecutor() { RemoveAll(); }

void DlgExecutor::InstanceBeginning(Ptr<DlgInstance>) {}

void DlgExecutor::InstanceEnding(Ptr<DlgInstance>) {}

// The base lets every run begin; StartAtNode and StartAtChild return empty only when an override
// refuses.
bool DlgExecutor::CanBeginAtInstance(DlgVisibilityConditionsOwnerInstance*, DlgStatePropKeyOwner&, Ptr<DlgContext>)
{
    return true;
}

void DlgExecutor::OnDlgRun(Ptr<DlgContext>, const Symbol&, const DlgObjID&) {}

// --- the set -----------------------------------------------------------------------------------------

void DlgExecutor::Insert(Ptr<DlgInstance> instance)
{
    // Scans back from the end past every id greater than the new one, so ties land after the
    // instances already held. Example: ids [1,3,3,7] with a new 3 stop at index 3 and give
    // [1,3,3,3,7].
    int at = mInstances.mSize;
    while (at > 0 && mInstances[at - 1]->miUniqueID > instance->miUniqueID)
        --at;
    // If the vector cannot grow, the instance is left out of the set. StartAtNode still returns
    // it.
    if (!mInstances.Push_Back())
        return;
    // Shifts the tail up one slot, from the new last slot down to the insertion point.
    for (int k = mInstances.mSize - 1; k > at; --k)
        mInstances[k] = mInstances[k - 1];
    mInstances[at] = instance;
}

bool DlgExecutor::Holds(const DlgInstance* instance) const
{
    // Compares pointer identity, not id, so two instances sharing an id are told apart.
    for (const Ptr<DlgInstance>& held : mInstances) {
        if (held.Get() == instance)
            return true;
    }
    return false;
}

bool DlgExecutor::IsEnding(const DlgInstance* instance) const
{
    for (const DlgInstance* ending : mEnding) {
        if (ending == instance)
            return true;
    }
    return false;
}

void DlgExecutor::Remove(Ptr<DlgInstance> instance)
{
    // Skips a null instance, one not held, and one whose ending work is already running. This is
    // what makes nested stops of the same instance harmless.
    if (!instance || !Holds(instance.Get()) || IsEnding(instance.Get()))
        return;
    // The ending work may call scripts that stop or remove this very id: they find it ending.
    mEnding.Push_Back(instance.Get());
    // The Ptr argument keeps the instance alive while its ending work runs and while it is taken
    // out of both vectors.
    InstanceEnding(instance);
    // The entry is found by pointer, not popped from the back, since the ending work may have
    // changed mEnding through nested removals of other instances.
    for (int i = 0; i < mEnding.mSize; ++i) {
        if (mEnding[i] == instance.Get()) {
            mEnding.Remove(i);
            break;
        }
    }
    // Searched again only after the ending work, because that work may have inserted or removed
    // instances and shifted the indices.
    for (int i = 0; i < mInstances.mSize; ++i) {
        if (mInstances[i] == instance) {
            mInstances.Remove(i);
            break;
        }
    }
}

Ptr<DlgInstance> DlgExecutor::FindDlg(int id) const
{
    // The vector is sorted by id, so with duplicate ids the first one started is returned.
    for (const Ptr<DlgInstance>& instance : mInstances) {
        if (instance->miUniqueID == id)
            return instance;
    }
    return Ptr<DlgInstance>();
}

Ptr<DlgInstance> DlgExecutor::GetSingleActiveInstance() const
{
    return mInstances.mSize == 1 ? mInstances[0] : Ptr<DlgInstance>();
}

void DlgExecutor::GetEventFlags(Flags& permissions) const
{
    // Starts from no permissions. Example: mFlags 3 gives jumps and exits, mFlags 2 gives jumps
    // and returns, and mFlags 0 gives nothing, so every event stays queued.
    permissions.mFlags = 0;
    if (mFlags & (eFlagLive | eFlagEvaluating))
        permissions.Set(DlgInstance::eProcessJumps);
    if (mFlags & (eFlagLive | eFlagExitsWhileEvaluating))
        permissions.Set(DlgInstance::eProcessExits);
    if ((mFlags & eFlagEvaluating) && !(mFlags & eFlagLive))
        permissions.Set(DlgInstance::eProcessReturns);
}

// --- starting ----------------------------------------------------------------------------------------

Ptr<DlgInstance> DlgExecutor::StartAtNode(Ptr<DlgContext> context, const DlgObjID& nodeID, bool updateNow)
{
    // A null context, an unloaded graph or an unknown node id all yield an empty result before
    // anything is built.
    Dlg* graph = context ? context->mhDlg.ObjectPointer() : nullptr;
    Ptr<DlgNode> node = graph ? graph->FindNode(nodeID) : Ptr<DlgNode>();
    if (!node)
        return Ptr<DlgInstance>();
    Ptr<DlgInstance> instance(new DlgInstance(context, Handle<Dlg>(), nodeID));
    if (!instance)
        return instance;
    // Init creates the start node's instance, or takes a pending node, before permission is asked.
    // A refused instance is dropped when this Ptr goes out of scope.
    instance->Init();
    // Whether the run may begin is asked of a throw-away instance of the node. A node class without
    // a runtime answers through the context.
    Ptr<DlgNodeInstance> probe = node->CreateInstance(context, Handle<Dlg>());
    // A node instance serves as its own context for the check. Without one, the caller's context
    // is used.
    const bool allowed = probe ? CanBeginAtInstance(probe.Get(), *node, Ptr<DlgContext>(probe.Get()))
                               : CanBeginAtInstance(nullptr, *node, context);
    if (!allowed)
        return Ptr<DlgInstance>();
    Insert(instance);
    InstanceBeginning(instance);
    // Runs one round with the executor's current permissions. The result is ignored, and a
    // finished instance is collected by the next UpdateInstances.
    if (updateNow) {
        Flags permissions;
        GetEventFlags(permissions);
        instance->Update();
        instance->ProcessEvents(permissions);
    }
    return instance;
}

Ptr<DlgInstance> DlgExecutor::StartAtChild(Ptr<DlgContext> context, const DlgObjID& nodeID, const DlgObjID& childID,
                                           bool updateNow)
{
    Dlg* graph = context ? context->mhDlg.ObjectPointer() : nullptr;
    Ptr<DlgNode> node = graph ? graph->FindNode(nodeID) : Ptr<DlgNode>();
    if (!node)
        return Ptr<DlgInstance>();
    Symbol key;
    int index = -1;
    // Finds the child set holding the child and the child's index in it. A child found in no set
    // ends the call with an empty result.
    Ptr<DlgChildSet> set = node->FindChildSetWithChild(childID, key, &index);
    Ptr<DlgChild> child = set ? set->GetChild(index) : Ptr<DlgChild>();
    if (!child)
        return Ptr<DlgInstance>();
    // The node and child instances exist only for this call. The run itself starts at the node the
    // child links to.
    Ptr<DlgNodeInstance> nodeInstance = node->CreateInstance(context, Handle<Dlg>());
    Ptr<DlgChildInstance> childInstance =
        nodeInstance ? nodeInstance->CreateChildInstance(childID) : Ptr<DlgChildInstance>();
    if (!childInstance)
        return Ptr<DlgInstance>();
    // What the chain needs is read first: a visibility script may unload the graph.
    const DlgObjID first = child->mLink.GetID();
    if (!CanBeginAtInstance(childInstance.Get(), *child, Ptr<DlgContext>(childInstance.Get())))
        return Ptr<DlgInstance>();
    // Lets the context's visitors see the child even in an evaluation mode, so finders record
    // children that are met.
    childInstance->VisitSelf();
    if (context->mMode == DlgContext::eModeRun) {
        // Fetched again because the child may have gone during the visibility test.
        if (DlgChild* alive = childInstance->GetChild())
            childInstance->OnExecute(*alive, Ptr<DlgContext>(childInstance.Get()));
    }
    // The linked node still passes StartAtNode's own checks, so a refused or missing target
    // returns empty even though the child was visited and marked.
    return StartAtNode(context, first, updateNow);
}

int DlgExecutor::RunDlg(Ptr<DlgContext> context, const DlgObjID& nodeID, bool updateNow, bool)
{
    Ptr<DlgInstance> instance = StartAtNode(context, nodeID, updateNow);
    // A refused start returns the generator's uninitialised id instead of an instance id.
    return instance ? int(instance->miUniqueID) : UID::Generator::UninitUID();
}

int DlgExecutor::RunDlg(Ptr<DlgContext> context, const DlgObjID& nodeID, const DlgObjID& childID, bool updateNow)
{
    Ptr<DlgInstance> instance = StartAtChild(context, nodeID, childID, updateNow);
    return instance ? int(instance->miUniqueID) : UID::Generator::UninitUID();
}

// --- the walk ----------------------------------------------------------------------------------------

bool DlgExecutor::RunRounds(const Ptr<DlgInstance>& instance, const Flags& permissions, int rounds, bool& finished)
{
    // Returns true when the instance finished or when a round handled no event (it yielded).
    // Returns false only when every round handled an event. A finish is detected before
    // ProcessEvents, so events posted in the finishing round are left in the queue.
    finished = false;
    for (int round = 0; round < rounds; ++round) {
        if (instance->Update() == DlgInstance::eStateFinished) {
            finished = true;
            return true;
        }
        if (!instance->ProcessEvents(permissions))
            return true;
    }
    return false;
}

void DlgExecutor::UpdateInstances()
{
    Flags permissions;
    // Permissions are read once, so changes to mFlags during the walk take effect only in the next
    // walk.
    GetEventFlags(permissions);
    // The walk holds what it visits: nodes and callbacks may start, stop or remove instances.
    const DCArray<Ptr<DlgInstance>> walk = mInstances;
    DCArray<Ptr<DlgInstance>> done;
    for (const Ptr<DlgInstance>& instance : walk) {
        // Skips anything removed or in its ending work since the walk began, as well as paused
        // instances.
        if (!Holds(instance.Get()) || IsEnding(instance.Get()) || IsPaused(*instance))
            continue;
        // One that finished when it was started is not run again.
        if (instance->mState == DlgInstance::eStateFinished) {
            done.Push_Back(instance);
            continue;
        }
        bool finished = false;
        // With 25 rounds, an instance that handled a jump or exit in every one of them returns
        // false and falls through to the runaway path below.
        if (RunRounds(instance, permissions, kMaxRoundsPerUpdate, finished)) {
            if (finished)
                done.Push_Back(instance);
            continue;
        }
        const int id = instance->miUniqueID;
        ConsoleBase::Log(1, "Dlg System") << "Warning, dialog instance " << id
                                          << " appears to be in an infinite loop w/o a node that relinquishes "
                                             "control.  Terminating.\n";
        // Queued for removal like a finished instance, so its ending work runs after the walk.
        done.Push_Back(instance);
        // Whoever waits on it would wait for ever.
        instance->mCompletedCallbacks(id);
    }
    // Remove checks again, so an instance removed by an earlier removal's ending work is skipped.
    for (const Ptr<DlgInstance>& instance : done)
        Remove(instance);
    // Copied and cleared first: ending work may call StopDlg again, and ids it appends wait for
    // the next walk.
    const DArray<int> pending = mPendingRemovals;
    mPendingRemovals.mSize = 0;
    for (int i = 0; i < pending.mSize; ++i)
        RemoveDlg(pending[i]);
}

// --- stopping and removing ---------------------------------------------------------------------------

void DlgExecutor::StopDlg(int id, bool removeNow, bool wakeWaiters)
{
    Ptr<DlgInstance> instance = FindDlg(id);
    // An instance in its ending work is not stopped, woken or removed again.
    if (instance && IsEnding(instance.Get()))
        return;
    // An id with no instance is still removed at once or recorded as pending. Both do nothing
    // later.
    if (instance) {
        instance->StopCurNodeInstance();
        if (wakeWaiters)
            instance->mCompletedCallbacks(id);
    }
    if (removeNow)
        RemoveDlg(id);
    else
        mPendingRemovals.Push_Back(id);
}

void DlgExecutor::RemoveDlg(int id)
{
    for (const Ptr<DlgInstance>& instance : mInstances) {
        // Returns right after the first match because Remove changes the vector under this loop.
        if (instance->miUniqueID == id && !IsEnding(instance.Get())) {
            Remove(instance);
            return;
        }
    }
}

void DlgExecutor::RemoveAll()
{
    // Ids are gathered first because each removal reshapes the vector. A duplicate id appears once
    // per instance, so every instance with that id is removed.
    DArray<int> ids;
    for (const Ptr<DlgInstance>& instance : mInstances)
        ids.Push_Back(instance->miUniqueID);
    for (int i = 0; i < ids.mSize; ++i)
        RemoveDlg(ids[i]);
}

void DlgExecutor::StopAllDlgs()
{
    DArray<int> ids;
    for (const Ptr<DlgInstance>& instance : mInstances)
        ids.Push_Back(instance->miUniqueID);
    for (int i = 0; i < ids.mSize; ++i)
        StopDlg(ids[i], true, false);
}

void DlgExecutor::PauseDlg(int id)
{
    Ptr<DlgInstance> instance = FindDlg(id);
    if (!instance)
        return;
    // The mark goes on this instance while the pause goes to the current node of the innermost
    // owned instance.
    SetPaused(*instance, true);
    instance->GetLeafInstance()->PauseCurNodeInstance();
}

void DlgExecutor::ResumeDlg(int id)
{
    Ptr<DlgInstance> instance = FindDlg(id);
    if (!instance)
        return;
    // The reverse order of PauseDlg: the node resumes before the mark is cleared.
    instance->GetLeafInstance()->ResumeCurNodeInstance();
    SetPaused(*instance, false);
}

void DlgExecutor::StopDlgAfterNodeCompletes(int id, bool second)
{
    // SetStopAfterNodeCompletes sets the flags on the leaf instance, not necessarily on this one.
    if (Ptr<DlgInstance> instance = FindDlg(id))
        instance->SetStopAfterNodeCompletes(true, second);
}

// --- evaluation --------------------------------------------------------------------------------------

void DlgExecutor::DoEvaluate(Ptr<DlgContext> context, const DlgObjID& nodeID, const DlgObjID& childID)
{
    if (!context || !context->mhDlg.ObjectPointer())
        return;
    // The state is saved before anything starts and is freed at the end, even when nothing
    // started.
    ContextSavedState* saved = context->SaveContextState();
    const int flags = mFlags;
    // Adding eFlagEvaluating grants jumps, and returns for an executor that is not live, to the
    // instance run below.
    mFlags |= eFlagEvaluating;
    Ptr<DlgInstance> instance =
        childID.IsNull() ? StartAtNode(context, nodeID, false) : StartAtChild(context, nodeID, childID, false);
    if (instance) {
        Flags permissions;
        GetEventFlags(permissions);
        bool finished = false;
        // The result is ignored: the finder visitors have already recorded what the walk met.
        RunRounds(instance, permissions, kEvaluationRounds, finished);
        context->RestoreContextState(saved);
        // The instance started, not another of the same id.
        Remove(instance);
    }
    DlgContext::FreeContextState(saved);
    // The exact earlier value comes back, so nested evaluations unwind correctly.
    mFlags = flags;
}

namespace {

// A copy of the context over `dlg`, in an evaluation mode, with a criteria finder added.
Ptr<DlgVisitorNodeFinderCrit> PrepareEvaluation(Ptr<DlgContext>& copy, Ptr<DlgContext> context, const Handle<Dlg>& dlg,
                                                DlgNodeCriteria& criteria, bool count, bool stopAtFirst)
{
    // Only the choice of graph is tested here. The copy is still built with `dlg` as passed.
    const Handle<Dlg>& graph = dlg.IsEmpty() ? context->mhDlg : dlg;
    if (!graph.ObjectPointer())
        return Ptr<DlgVisitorNodeFinderCrit>();
    copy = Ptr<DlgContext>(new DlgContext(*context, dlg));
    if (!copy)
        return Ptr<DlgVisitorNodeFinderCrit>();
    copy->mMode = count ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate;
    Ptr<DlgVisitorNodeFinderCrit> finder =
        copy->AddVisitor<DlgVisitorNodeFinderCrit>(DlgVisitorNodeFinderCritFactory::msFactory);
    if (finder) {
        finder->mCriteria = criteria;
        finder->mbStopAtFirst = stopAtFirst;
    }
    return finder;
}

}  // namespace

NodeAndDlg DlgExecutor::EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                                    const DlgObjID& nodeID, const DlgObjID& childID, bool count)
{
    NodeAndDlg result;
    if (!context)
        return result;
    Ptr<DlgContext> copy;
    Ptr<DlgVisitorNodeFinderCrit> finder = PrepareEvaluation(copy, context, dlg, criteria, count, true);
    if (!finder)
        return result;
    DoEvaluate(copy, nodeID, childID);
    // Only the first recorded entry is used, since the finder was set to stop at the first match.
    if (finder->mFound.mSize > 0) {
        const DlgObjIDAndDlg& first = finder->mFound[0];
        // Resolved again through its graph. A graph that has since gone gives an empty result.
        if (Dlg* graph = first.mDlg.ObjectPointer()) {
            result.mpNode = graph->FindNode(first.mID);
            result.mhDlg = first.mDlg;
        }
    }
    return result;
}

NodeAndDlg DlgExecutor::EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                                    const DlgObjID& nodeID, bool count)
{
    return EvaluateDlg(context, dlg, criteria, nodeID, DlgObjID::msNULL, count);
}

NodeAndDlg DlgExecutor::EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                                    const Symbol& startName, bool count)
{
    if (!context)
        return NodeAndDlg();
    // The start node is looked up by name in `dlg`, or in the context's graph when `dlg` is empty.
    Dlg* graph = (dlg.IsEmpty() ? context->mhDlg : dlg).ObjectPointer();
    Ptr<DlgNode> start = graph ? graph->FindNode(startName) : Ptr<DlgNode>();
    if (!start)
        return NodeAndDlg();
    return EvaluateDlg(context, dlg, criteria, start->GetID(), DlgObjID::msNULL, count);
}

template <class T>
NodeAndDlg DlgExecutor::EvaluateDlg(Ptr<DlgContext> context, const Handle<Dlg>& dlg, const DlgObjID& nodeID,
                                    const DlgObjID& childID, bool count)
{
    NodeAndDlg result;
    // Builds the context copy directly instead of through PrepareEvaluation, because the typed
    // finder takes no criteria.
    if (!context || !(dlg.IsEmpty() ? context->mhDlg : dlg).ObjectPointer())
        return result;
    Ptr<DlgContext> copy(new DlgContext(*context, dlg));
    if (!copy)
        return result;
    copy->mMode = count ? DlgContext::eModeEvaluateCounting : DlgContext::eModeEvaluate;
    Ptr<DlgVisitorNodeFinder<T>> finder =
        copy->AddVisitor<DlgVisitorNodeFinder<T>>(DlgVisitorNodeFinderFactory<T>::msFactory);
    if (!finder)
        return result;
    DoEvaluate(copy, nodeID, childID);
    // The node again through its graph: the evaluation may have let go of the one it found.
    if (finder->mpFound) {
        if (Dlg* graph = finder->mhFoundDlg.ObjectPointer()) {
            result.mpNode = graph->FindNode(finder->mpFound->GetID());
            result.mhDlg = finder->mhFoundDlg;
        }
    }
    return result;
}

// Defined in this source file, so only this instantiation, for exchange nodes, can be linked from
// elsewhere.
template NodeAndDlg DlgExecutor::EvaluateDlg<DlgNodeExchange>(Ptr<DlgContext>, const Handle<Dlg>&, const DlgObjID&,
                                                              const DlgObjID&, bool);

void DlgExecutor::EvaluateAndCollectNodeIDs(DCArray<DlgObjIDAndDlg>& found, Ptr<DlgContext> context,
                                            const Handle<Dlg>& dlg, DlgNodeCriteria& criteria, const DlgObjID& nodeID,
                                            const DlgObjID& childID, bool count)
{
    if (!context)
        return;
    Ptr<DlgContext> copy;
    // The finder is not told to stop at the first match, so it records every passing node met.
    Ptr<DlgVisitorNodeFinderCrit> finder = PrepareEvaluation(copy, context, dlg, criteria, count, false);
    if (!finder)
        return;
    DoEvaluate(copy, nodeID, childID);
    // Appended without clearing `found`, so repeated calls accumulate.
    for (const DlgObjIDAndDlg& entry : finder->mFound)
        found.Push_Back(entry);
}

bool DlgExecutor::LeadsToUnplayedNode(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                                      const DlgObjID& nodeID, const DlgObjID& childID, int depth, bool once)
{
    DCArray<DlgObjID> visited;
    // The start node counts as visited, so with `once` it is not followed again as a choices node.
    if (!nodeID.IsNull())
        visited.Push_Back(nodeID);
    return DoLeadsToUnplayedNode(context, dlg, criteria, nodeID, childID, depth, once, visited);
}

bool DlgExecutor::DoLeadsToUnplayedNode(Ptr<DlgContext> context, const Handle<Dlg>& dlg, DlgNodeCriteria& criteria,
                                        const DlgObjID& nodeID, const DlgObjID& childID, int depth, bool once,
                                        DCArray<DlgObjID>& visited)
{
    // A negative depth never matches.
    if (depth < 0 || !context)
        return false;
    DCArray<DlgObjIDAndDlg> found;
    EvaluateAndCollectNodeIDs(found, context, dlg, criteria, nodeID, childID, false);
    for (const DlgObjIDAndDlg& entry : found) {
        // Only entries never executed count. Example: with depth 1, a fresh match met directly
        // returns true; otherwise each visible choice is tried at depth 0, which checks only what
        // that choice meets directly.
        if (context->GetIDExecutionCount(entry.mID) == 0)
            return true;
    }
    if (depth == 0)
        return false;

    DlgNodeCriteria choices;
    // A node passes only if it is of the choices class; anything else defaults to not passing.
    choices.mTestType = DlgNodeCriteria::EnumTestT::eRequired;
    choices.mFlagsThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    choices.mCriteriaThreshold = DlgNodeCriteria::EnumThresholdT::eAny;
    choices.mDefaultResult = DlgNodeCriteria::EnumDefaultResultT::eDefaultToNotPass;
    choices.AddClassID(DlgConstants::eDlgNodeClassID_Choices);
    DCArray<DlgObjIDAndDlg> nodes;
    EvaluateAndCollectNodeIDs(nodes, context, dlg, choices, nodeID, childID, false);
    for (const DlgObjIDAndDlg& entry : nodes) {
        Dlg* graph = entry.mDlg.ObjectPointer();
        Ptr<DlgNode> node = graph ? graph->FindNode(entry.mID) : Ptr<DlgNode>();
        if (!node)
            continue;
        bool seen = false;
        for (const DlgObjID& id : visited)
            seen = seen || id == entry.mID;
        // Without `once`, a choices node already met is followed again and appended to `visited`
        // once more.
        if (once && seen)
            continue;
        visited.Push_Back(entry.mID);
        Set<Ptr<DlgChild>> children;
        node->FindChildren(children);
        // Ids first: a visibility script may unload the graph that owns the children.
        DCArray<DlgObjID> ids;
        for (const Ptr<DlgChild>& child : children)
            ids.Push_Back(child->GetID());
        for (const DlgObjID& id : ids) {
            // The node and child are resolved again for each id, because a previous visibility
            // test may have unloaded the graph.
            Dlg* owner = entry.mDlg.ObjectPointer();
            Ptr<DlgNode> alive = owner ? owner->FindNode(entry.mID) : Ptr<DlgNode>();
            Ptr<DlgChild> child = alive ? owner->FindChild(id) : Ptr<DlgChild>();
            if (!child)
                continue;
            Ptr<DlgChildInstance> instance =
                child->CreateInstance(context, entry.mDlg, WeakPtr<DlgNode>(alive.Get()), id);
            if (!instance || !instance->IsVisible(*child, Ptr<DlgContext>(instance.Get())))
                continue;
            // Recurses from the visible child one level shallower. The shared `visited` list
            // carries across branches.
            if (DoLeadsToUnplayedNode(context, entry.mDlg, criteria, entry.mID, id, depth - 1, once, visited))
                return true;
        }
    }
    return false;
}
