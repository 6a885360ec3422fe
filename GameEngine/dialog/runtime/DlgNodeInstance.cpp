/*
 * Implements the runtime shared by node and child instances. Both are contexts copied from the
 * instance that runs them, and both hold their node, or their parent node, weakly. They resolve
 * that node on every use, so every method here copes with a node whose graph has gone. Node
 * instances wrap a live execution with the node's begin and end script callbacks. BeginUpdate and
 * FinishEvaluation cover the steps that node updates share. A child instance looks up its child by
 * id in the parent's child sets each time it needs it.
 */
#include "dialog/runtime/DlgNodeInstance.h"

#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgCallbacks.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgInstance.h"

namespace {

// Binds the visibility part to the node's own conditions, or to nothing when the node is already
// gone at construction.
WeakPtr<DlgVisibilityConditions> ConditionsOf(const WeakPtr<DlgNode>& node)
{
    DlgNode* alive = node.Get();
    return WeakPtr<DlgVisibilityConditions>(alive ? &alive->mVisCond : nullptr);
}

}  // namespace

// Ptr reference counting for both instance kinds goes through the instances' own counts.
void PtrModifyRefCount(DlgNodeInstance* instance, int delta) { instance->ModifyRefCount(delta); }

void PtrModifyRefCount(DlgChildInstance* instance, int delta) { instance->ModifyRefCount(delta); }

// --- node instances ----------------------------------------------------------------------------------

DlgNodeInstance::DlgNodeInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> node)
    : DlgContext(*context, dlg), DlgVisibilityConditionsOwnerInstance(ConditionsOf(node)), mpNode(node)
{
}

DlgNodeInstance::~DlgNodeInstance() = default;

DlgNode* DlgNodeInstance::GetNode() const { return mpNode.Get(); }

void DlgNodeInstance::Init()
{
    if (DlgNode* node = GetNode())
        DlgVisibilityConditionsOwnerInstance::Init(*node, node->GetID());
}

// Node classes without children give an empty child instance.
Ptr<DlgChildInstance> DlgNodeInstance::CreateChildInstance(const DlgObjID&) { return Ptr<DlgChildInstance>(); }

Ptr<DlgInstance> DlgNodeInstance::GetOwnedDlgInstance() { return Ptr<DlgInstance>(); }

void DlgNodeInstance::PreExecute()
{
    DlgNode* node = GetNode();
    // The count is looked up only for a function to give it to.
    if (mMode != eModeRun || !node || !DlgCallbacks::HasNodeBeginLuaCallback(node->GetClassID()))
        return;
    const DlgObjID id = node->GetID();
    DlgCallbacks::CallNodeBeginLuaCallback(node->GetClassID(), mhDlg, id, miUniqueID, GetIDExecutionCount(id));
}

void DlgNodeInstance::PostExecute()
{
    DlgNode* node = GetNode();
    if (mMode != eModeRun || !node || !DlgCallbacks::HasNodeEndLuaCallback(node->GetClassID()))
        return;
    const DlgObjID id = node->GetID();
    DlgCallbacks::CallNodeEndLuaCallback(node->GetClassID(), mhDlg, id, miUniqueID, GetIDExecutionCount(id));
}

void DlgNodeInstance::ProcessStopRequest()
{
    // The state check makes StopActivity run only once, even when this is called on each update
    // while the request stays set.
    if (mbStopRequested && mState != eStateStopped) {
        StopActivity();
        mState = eStateStopped;
    }
}

void DlgNodeInstance::VisitSelfOnceIfVisible()
{
    DlgNode* node = GetNode();
    // The node is visited when it is gone as well as when it is visible; only a live, invisible
    // node is not visited.
    if (!node || IsVisible(*node, Ptr<DlgContext>(this)))
        VisitSelfOnce();
}

bool DlgNodeInstance::BeginUpdate()
{
    VisitSelfOnceIfVisible();
    ProcessStopRequest();
    // False only when a stop has been processed, now or on an earlier update.
    return mState != eStateStopped;
}

bool DlgNodeInstance::FinishEvaluation()
{
    // In a live run nothing changes, and the caller goes on with its own update.
    if (mMode == eModeRun)
        return false;
    // Only the counting mode counts, and only while the state is still 1. For example, a first
    // call counts once and sets state 3; a second call sees state 3 and does not count again.
    if (mMode == eModeEvaluateCounting && mState == eStateNotStarted) {
        if (DlgNode* node = GetNode())
            IncrementIDExecutionCount(node->GetID());
    }
    mState = eStateFinished;
    return true;
}

// --- child instances ---------------------------------------------------------------------------------

DlgChildInstance::DlgChildInstance(Ptr<DlgContext> context, const Handle<Dlg>& dlg, WeakPtr<DlgNode> parent,
                                   const DlgObjID& childID)
    : DlgContext(*context, dlg), DlgVisibilityConditionsOwnerInstance(WeakPtr<DlgVisibilityConditions>()),
      mpParentNode(parent), mChildID(childID)
{
    // The conditions are bound only here, at construction, and only if the child is found then.
    if (DlgChild* child = GetChild())
        mpVisCond = &child->mVisCond;
}

DlgChildInstance::~DlgChildInstance() = default;

void DlgChildInstance::Accept(Ptr<DlgContextVisitor> visitor)
{
    if (visitor)
        visitor->VisitDlgChildInstance(Ptr<DlgChildInstance>(this));
}

DlgChild* DlgChildInstance::GetChild() const
{
    DlgNode* parent = mpParentNode.Get();
    if (!parent)
        return nullptr;
    Symbol key;
    int index = -1;
    // The key is filled but not used; when no set is found the index of -1 never reaches GetChild.
    Ptr<DlgChildSet> set = parent->FindChildSetWithChild(mChildID, key, &index);
    return set ? set->GetChild(index).Get() : nullptr;
}

void DlgChildInstance::Init()
{
    if (DlgChild* child = GetChild())
        DlgVisibilityConditionsOwnerInstance::Init(*child, child->GetID());
}
