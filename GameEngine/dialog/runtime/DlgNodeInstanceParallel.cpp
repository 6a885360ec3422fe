/*
 * Runs the parallel node. Init gives each element that is visible at that moment an element
 * instance and an owned executor, kept at matching indexes in two arrays. The first Update starts
 * each element's chain on its executor, with the element instance as that chain's context. Later
 * Updates update every executor and finish the node when no executor holds an instance. The
 * executors are always deleted before the element instances they run over, both in the destructor
 * and when Init rebuilds the set.
 */
#include "dialog/runtime/DlgNodeInstanceParallel.h"

#include "dialog/runtime/DlgChainNesting.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgExecutor.h"
#include "dialog/runtime/DlgInstance.h"
#include "meta/description/MetaClassDescription_Typed.h"

using ParallelElemInstance = DlgNodeInstanceParallel::ElemInstance;

ParallelElemInstance::ElemInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node,
                                   const DlgObjID& elemID)
    : DlgChildInstance(context, dlg, node, elemID)
{
    // The id is kept in mData, the only described field, and TestDownstreamVisible finds the
    // element's child by it.
    mData.mElemID = elemID;
}

ParallelElemInstance::~ElemInstance() = default;

Ptr<DlgNodeParallel::PElement> ParallelElemInstance::GetPElemPtr() const
{
    // The dynamic_cast gives null when the child is gone or is not a PElement, which leaves the
    // Ptr empty.
    return Ptr<DlgNodeParallel::PElement>(dynamic_cast<DlgNodeParallel::PElement*>(GetChild()));
}

bool ParallelElemInstance::CanBeUsed()
{
    Ptr<DlgNodeParallel::PElement> element = GetPElemPtr();
    // Visibility is judged with the element instance itself as the context.
    return element && IsVisible(*element, Ptr<DlgContext>(this));
}

DlgNodeInstanceParallel::~DlgNodeInstanceParallel()
{
    // The executors go first because their chains use the element instances as contexts.
    DeleteExecutors();
    mElemInstances.Clear();
}

void DlgNodeInstanceParallel::DeleteExecutors()
{
    // Taken out first: deleting an executor ends its instances, whose ending work may call back.
    const DCArray<DlgExecutor*> executors = mElemExecutors;
    mElemExecutors.Clear();
    for (DlgExecutor* executor : executors)
        delete executor;
}

void DlgNodeInstanceParallel::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceParallel(Ptr<DlgNodeInstanceParallel>(this));
}

void DlgNodeInstanceParallel::Init()
{
    DlgNodeInstance::Init();
    mState = eStateNotStarted;
    // Init may run again on a built instance, so the old executors and element instances are
    // dropped before new ones are made.
    DeleteExecutors();
    mElemInstances.Clear();
    CreateElementInstances();
}

Ptr<DlgChildInstance> DlgNodeInstanceParallel::CreateChildInstance(const DlgObjID& childID)
{
    DlgNode* node = GetNode();
    if (!node)
        return Ptr<DlgChildInstance>();
    // The element instance gets an empty graph handle and this node instance as its context.
    ElemInstance* made = new ElemInstance(Ptr<DlgContext>(this), Handle<Dlg>(), WeakPtr<DlgNode>(node), childID);
    Ptr<DlgChildInstance> instance(made);
    if (made)
        made->Init();
    return instance;
}

void DlgNodeInstanceParallel::CreateElementInstances()
{
    Ptr<DlgNodeParallel> node = GetDlgNodeAs<DlgNodeParallel>();
    if (!node)
        return;
    // The element ids first: a visibility script may unload the graph.
    DCArray<DlgObjID> ids;
    for (const Ptr<DlgChild>& child : node->mPElements.mChildren) {
        if (child)
            ids.Push_Back(child->GetID());
    }
    for (const DlgObjID& id : ids) {
        Ptr<DlgChildInstance> made = CreateChildInstance(id);
        Ptr<ElemInstance> instance(dynamic_cast<ElemInstance*>(made.Get()));
        // An element that is gone or invisible now gets no executor and never takes part, even if
        // it turns visible later.
        if (!instance || !instance->CanBeUsed())
            continue;
        DlgExecutor* executor = new DlgExecutor();
        if (!executor)
            continue;
        // Both pushes happen together, so index i names the same element in both arrays.
        mElemInstances.Push_Back(instance);
        mElemExecutors.Push_Back(executor);
    }
}

int DlgNodeInstanceParallel::Update()
{
    VisitSelfOnceIfVisible();
    ProcessStopRequest();
    if (mState == eStateStopped)
        return mState;
    // Held: a chain may let go of the graph run that holds this instance.
    Ptr<DlgNodeInstance> self(this);
    const int n = mElemInstances.mSize;
    if (mState == eStateNotStarted) {
        if (mMode == eModeRun || mMode == eModeEvaluateCounting) {
            if (DlgNode* node = GetNode())
                IncrementIDExecutionCount(node->GetID());
        }
        // The state becomes running before the nesting check, so a refused start still returns
        // finished.
        mState = eStateRunning;
        if (!DlgChainNesting::MayStart(*this)) {
            mState = eStateFinished;
            return mState;
        }
        DlgChainNesting::Scope scope;
        // n is read before any chain starts. The extra bounds keep i inside both arrays if
        // starting a chain shrinks them.
        for (int i = 0; i < n && i < mElemInstances.mSize && i < mElemExecutors.mSize; ++i) {
            Ptr<ElemInstance> element = mElemInstances[i];
            Ptr<DlgNodeParallel::PElement> model = element->GetPElemPtr();
            // An element with no link starts nothing. Its executor stays empty, which counts as
            // done.
            const DlgObjID first = model ? model->mLink.GetID() : DlgObjID::msNULL;
            if (first.IsNull())
                continue;
            // A chain before this one went too deep: the other elements start nothing either.
            if (DlgChainNesting::IsRefusing())
                break;
            // The returned id is not kept. A chain that fails to start, or ends in its first
            // update, simply leaves its executor empty.
            mElemExecutors[i]->RunDlg(Ptr<DlgContext>(element.Get()), first, true, true);
        }
        // The state stays running even if every executor is already empty. For example, two chains
        // that both end in their first update let the node finish only in the next Update.
        return mState;
    }
    if (mState == eStateRunning) {
        DlgChainNesting::Scope scope;
        int running = 0;
        for (int i = 0; i < mElemExecutors.mSize; ++i) {
            DlgExecutor* executor = mElemExecutors[i];
            executor->UpdateInstances();
            // The instances are summed over all executors. With counts 0 and 1 the node keeps
            // running; with 0 and 0 it finishes.
            running += executor->mInstances.mSize;
        }
        if (running == 0)
            mState = eStateFinished;
    }
    return mState;
}

void DlgNodeInstanceParallel::OnForceStop()
{
    // Every element's chains are stopped before the node's own activity.
    for (DlgExecutor* executor : mElemExecutors)
        executor->StopAllDlgs();
    StopActivity();
}

Ptr<DlgInstance> DlgNodeInstanceParallel::GetOwnedDlgInstance()
{
    // Only the first executor is consulted, so pausing reaches just the first element's chain.
    if (mElemInstances.mSize == 0 || mElemExecutors.mSize == 0)
        return Ptr<DlgInstance>();
    return mElemExecutors[0]->GetSingleActiveInstance();
}

bool DlgNodeInstanceParallel::TestDownstreamVisible()
{
    DlgNode* node = GetNode();
    if (!node)
        return false;
    // The same budget variable is passed to every element's test and to the node's own test below.
    int budget = node->mVisCond.mDownstreamVisCond.mMaxNumNodeEvals;
    // The loop walks a copy and fetches the node again on each pass, since a test may change the
    // element list or unload the node.
    const DCArray<Ptr<ElemInstance>> elements = mElemInstances;
    for (const Ptr<ElemInstance>& element : elements) {
        node = GetNode();
        if (!node)
            return false;
        Symbol key;
        int index = -1;
        // This looks up the child set holding the element by its id, and the element's index
        // within that set.
        Ptr<DlgChildSet> set = node->FindChildSetWithChild(element->mData.mElemID, key, &index);
        Ptr<DlgChild> child = set ? set->GetChild(index) : Ptr<DlgChild>();
        if (child &&
            node->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(this), budget, Ptr<DlgNode>(node), child))
            return true;
    }
    node = GetNode();
    // The node's own test, with no child, is reached only when no element passed.
    return node && node->mVisCond.mDownstreamVisCond.TestConditions(Ptr<DlgContext>(this), budget, Ptr<DlgNode>(node),
                                                                    Ptr<DlgChild>());
}

void DlgNodeInstanceParallel::ElemInstanceData::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], ElemInstanceData, mElemID, 0);
}
