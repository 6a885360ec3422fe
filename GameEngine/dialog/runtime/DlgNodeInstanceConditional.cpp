/*
 * Gives the conditional node one case instance per case, keyed by case ID. On resolve it picks the
 * first case, in order, whose instance reports visible, and can also visit and execute it. It
 * returns the first node of that case's link and reports the case through childID. Init must run
 * CreateOptionInstances after the base Init; cases without an instance are skipped by
 * ResolveToNode and pass EvaluateOptionConditions. Update defers to OrganizerUpdate, and the
 * nested executor supplies the simple and owned instances.
 */
#include "dialog/runtime/DlgNodeInstanceConditional.h"

#include "dialog/DlgNodeConditional.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgInstance.h"

DlgConditionalCaseInstance::~DlgConditionalCaseInstance() = default;

DlgNodeInstanceConditional::~DlgNodeInstanceConditional() = default;

void DlgNodeInstanceConditional::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgNodeInstanceConditional(Ptr<DlgNodeInstanceConditional>(this));
}

void DlgNodeInstanceConditional::Init()
{
    DlgNodeInstance::Init();
    CreateOptionInstances();
}

void DlgNodeInstanceConditional::CreateOptionInstances()
{
    // The map is cleared first, so a repeated Init rebuilds it rather than mixing in old
    // instances.
    mCaseInstances.clear();
    Ptr<DlgNodeConditional> node = GetDlgNodeAs<DlgNodeConditional>();
    if (!node)
        return;
    for (int i = 0; i < node->mCases.mChildren.mSize; ++i) {
        DlgConditionalCase* option = node->mCases.GetChild<DlgConditionalCase>(i);
        if (!option)
            continue;
        // Each case instance gets an empty Dlg handle and the conditional node as owner. A result
        // that is not a DlgConditionalCaseInstance is dropped, so ResolveToNode skips that case.
        Ptr<DlgChildInstance> made =
            option->CreateInstance(Ptr<DlgContext>(this), Handle<Dlg>(), WeakPtr<DlgNode>(node.Get()), option->GetID());
        if (auto* instance = dynamic_cast<DlgConditionalCaseInstance*>(made.Get()))
            mCaseInstances[option->GetID()] = Ptr<DlgConditionalCaseInstance>(instance);
    }
}

Ptr<DlgChildInstance> DlgNodeInstanceConditional::CreateChildInstance(const DlgObjID& childID)
{
    DlgNode* node = GetNode();
    if (!node)
        return Ptr<DlgChildInstance>();
    Ptr<DlgChildInstance> instance(
        new DlgConditionalCaseInstance(Ptr<DlgContext>(this), Handle<Dlg>(), WeakPtr<DlgNode>(node), childID));
    if (instance)
        instance->Init();
    return instance;
}

// The context argument is unused; visibility is tested against the case instance itself.
bool DlgNodeInstanceConditional::EvaluateOptionConditions(DlgObjID caseID, Ptr<DlgContext>)
{
    Ptr<DlgNodeConditional> node = GetDlgNodeAs<DlgNodeConditional>();
    DlgConditionalCase* option = node ? node->mCases.FindChild<DlgConditionalCase>(caseID) : nullptr;
    const Ptr<DlgConditionalCaseInstance>* instance = mCaseInstances.ValueAtKey(caseID);
    if (!option || !instance || !*instance)
        return true;
    // Holding a reference keeps the instance alive while its visibility script runs.
    Ptr<DlgConditionalCaseInstance> held = *instance;
    return held->IsVisible(*option, Ptr<DlgContext>(held.Get()));
}

DlgObjID DlgNodeInstanceConditional::ResolveToNode(DlgContext::Mode, DlgObjID& childID, bool visit, bool execute,
                                                   Handle<Dlg>* dlg)
{
    // childID is nulled first, so every early return reports no case.
    childID = DlgObjID::msNULL;
    if (!GetNode())
        return DlgObjID::msNULL;
    if (dlg)
        *dlg = mhDlg;
    // The node is looked up again for each case: a visibility script may unload the graph.
    for (int i = 0;; ++i) {
        Ptr<DlgNodeConditional> node = GetDlgNodeAs<DlgNodeConditional>();
        // The bounds are checked after each lookup, so a list that shrinks during the loop ends it
        // instead of indexing past the end.
        DlgConditionalCase* option =
            node && i < node->mCases.mChildren.mSize ? node->mCases.GetChild<DlgConditionalCase>(i) : nullptr;
        if (!node || i >= node->mCases.mChildren.mSize)
            return DlgObjID::msNULL;
        if (!option)
            continue;
        const DlgObjID caseID = option->GetID();
        const DlgObjID first = option->mLink.GetID();
        const Ptr<DlgConditionalCaseInstance>* entry = mCaseInstances.ValueAtKey(caseID);
        if (!entry || !*entry)
            continue;
        Ptr<DlgConditionalCaseInstance> instance = *entry;
        // IsVisible is tested twice for each case that passes: once here and once through
        // EvaluateOptionConditions.
        if (!instance->IsVisible(*option, Ptr<DlgContext>(instance.Get())) ||
            !EvaluateOptionConditions(caseID, Ptr<DlgContext>(this)))
            continue;
        if (visit)
            instance->VisitSelf();
        if (execute) {
            // The case is executed only when its child still exists.
            if (DlgChild* alive = instance->GetChild())
                instance->OnExecute(*alive, Ptr<DlgContext>(instance.Get()));
        }
        childID = caseID;
        // The link's first ID may be null, in which case GetNextChildID reports false even though
        // a case was chosen.
        return first;
    }
}

int DlgNodeInstanceConditional::Update()
{
    VisitSelfOnceIfVisible();
    // The stop request is handled before the organizer step; a stopped node returns without
    // reaching it.
    ProcessStopRequest();
    if (mState == eStateStopped)
        return mState;
    return OrganizerUpdate(Ptr<DlgNodeInstance>(this));
}

Ptr<DlgNodeInstance> DlgNodeInstanceConditional::GetSimpleInstance()
{
    // Descends through the nested executor's active instance to its current node; the result is
    // null when there is none.
    Ptr<DlgInstance> nested = mExecutor.GetSingleActiveInstance();
    Ptr<DlgNodeInstance> current = nested ? nested->mpCurNodeInstance : Ptr<DlgNodeInstance>();
    return current ? current->GetSimpleInstance() : Ptr<DlgNodeInstance>();
}

void DlgNodeInstanceConditional::OnForceStop()
{
    mExecutor.StopAllDlgs();
    StopActivity();
}

Ptr<DlgInstance> DlgNodeInstanceConditional::GetOwnedDlgInstance() { return mExecutor.GetSingleActiveInstance(); }

bool DlgNodeInstanceConditional::GetNextChildID(DlgObjID& childID)
{
    // Evaluate mode with no visit and no execute, so the call has no side effects on the cases.
    return !ResolveToNode(eModeEvaluate, childID, false, false, nullptr).IsNull();
}
