/*
 * Implements the visitor base and its two concrete visitors. Every per-class visit operation of
 * the base forwards to VisitDlgNodeInstanceDefault, so a subclass that overrides only that default
 * sees every node instance type listed here. The helpers NodeOf, DlgOf and HaltRun give subclasses
 * null-tolerant access to an instance's node, graph and queue. Each factory keeps one static
 * instance, msFactory, and builds a new visitor on every CreateVisitor call. The criteria finder
 * appends matching nodes and may halt the run; the prop collector merges one property group from
 * each node and child it meets into mCollectedProps.
 */
#include "dialog/runtime/DlgContextVisitor.h"

#include "core/memory/MacHeap.h"
#include "dialog/Dlg.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/runtime/DlgInstance.h"
#include "dialog/runtime/DlgNodeInstance.h"
#include "dialog/runtime/DlgNodeInstanceActions.h"
#include "dialog/runtime/DlgNodeInstanceChoices.h"
#include "dialog/runtime/DlgNodeInstanceChorePlayer.h"
#include "dialog/runtime/DlgNodeInstanceConditional.h"
#include "dialog/runtime/DlgNodeInstanceJump.h"
#include "dialog/runtime/DlgNodeInstanceParallel.h"
#include "dialog/runtime/DlgNodeInstanceSequence.h"
#include "dialog/runtime/DlgNodeInstanceStartExitText.h"
#include "resources/cache/HandleObjectInfo.h"

// Lets Ptr<DlgContextVisitor> hold visitors, counting through the visitor's own mRefCount.
void PtrModifyRefCount(DlgContextVisitor* visitor, int delta) { visitor->ModifyRefCount(delta); }

// Being noexcept, a refused allocation makes new yield null instead of throwing, which is why the
// factories can hand back a null Ptr.
void* DlgContextVisitor::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void DlgContextVisitor::operator delete(void* block) { MacHeap::Free(block); }

DlgContextVisitor::~DlgContextVisitor() = default;

// Only a decrement can delete: the first Ptr raises the count from 0 to 1, and its release brings
// it back to 0 and frees the visitor through the engine heap.
void DlgContextVisitor::ModifyRefCount(int delta)
{
    mRefCount += delta;
    if (delta < 0 && mRefCount <= 0)
        delete this;
}

DlgNode* DlgContextVisitor::NodeOf(const Ptr<DlgNodeInstance>& instance)
{
    // A null Ptr gives null instead of being dereferenced; subclasses skip such visits.
    return instance ? instance->mpNode.Get() : nullptr;
}

const Handle<Dlg>& DlgContextVisitor::DlgOf(const Ptr<DlgNodeInstance>& instance)
{
    // The empty handle is static so that a reference can still be returned for a null instance
    // without pointing at a temporary.
    static const Handle<Dlg> sNone;
    return instance ? instance->mhDlg : sNone;
}

void DlgContextVisitor::HaltRun(const Ptr<DlgNodeInstance>& instance)
{
    if (!instance)
        return;
    // The flag is set before the queue is fetched, so the stop request still takes effect when no
    // queue can be made and no halt gets posted.
    instance->mbStopRequested = true;
    if (DlgEventQueue* queue = instance->GetEventQueue())
        queue->PostEvent(DlgEvent::eEventHalt, DlgEvent::msDefHaltPri);
}

// The three defaults do nothing, so a visitor that overrides none of them ignores every visit.
void DlgContextVisitor::VisitDlgInstance(const Ptr<DlgInstance>&) {}

void DlgContextVisitor::VisitDlgChildInstance(const Ptr<DlgChildInstance>&) {}

void DlgContextVisitor::VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>&) {}

// The node classes built so far see their instances through the default.
void DlgContextVisitor::VisitDlgNodeInstanceConditional(const Ptr<DlgNodeInstanceConditional>& instance)
{
    // A new Ptr is built from the raw pointer, and it holds a reference to the instance while the
    // default runs.
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceExit(const Ptr<DlgNodeInstanceExit>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceJump(const Ptr<DlgNodeInstanceJump>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceStart(const Ptr<DlgNodeInstanceStart>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceText(const Ptr<DlgNodeInstanceText>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceIdle(const Ptr<DlgNodeInstanceIdle>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceLogic(const Ptr<DlgNodeInstanceLogic>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceNotes(const Ptr<DlgNodeInstanceNotes>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceScript(const Ptr<DlgNodeInstanceScript>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceSequence(const Ptr<DlgNodeInstanceSequence>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceParallel(const Ptr<DlgNodeInstanceParallel>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceWait(const Ptr<DlgNodeInstanceWait>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceCancelChoices(const Ptr<DlgNodeInstanceCancelChoices>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceChoices(const Ptr<DlgNodeInstanceChoices>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceChore(const Ptr<DlgNodeInstanceChore>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

void DlgContextVisitor::VisitDlgNodeInstanceExchange(const Ptr<DlgNodeInstanceExchange>& instance)
{
    VisitDlgNodeInstanceDefault(Ptr<DlgNodeInstance>(instance.Get()));
}

// --- the criteria finder -----------------------------------------------------------------------------

DlgVisitorNodeFinderCritFactory DlgVisitorNodeFinderCritFactory::msFactory;

Ptr<DlgContextVisitor> DlgVisitorNodeFinderCritFactory::CreateVisitor()
{
    // The visitor starts with default-constructed criteria and stops at the first match.
    return Ptr<DlgContextVisitor>(new DlgVisitorNodeFinderCrit(true));
}

void DlgVisitorNodeFinderCrit::VisitDlgInstance(const Ptr<DlgInstance>&) { ++mVisitCount; }

void DlgVisitorNodeFinderCrit::VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance)
{
    ++mVisitCount;
    // Visits to instances without a node are still counted but can never match.
    DlgNode* node = NodeOf(instance);
    if (!node || !mCriteria.Test(Ptr<DlgNode>(node)))
        return;
    // The instance's graph is stored with the id, so a node found inside a nested graph can be
    // resolved in that graph rather than the outermost one.
    mFound.Push_Back(DlgObjIDAndDlg(node->GetID(), instance->mhDlg));
    if (mbStopAtFirst)
        HaltRun(instance);
}

// --- the prop collector ------------------------------------------------------------------------------

DlgVisitorPropCollectorFactory DlgVisitorPropCollectorFactory::msFactory;

Ptr<DlgContextVisitor> DlgVisitorPropCollectorFactory::CreateVisitor()
{
    return Ptr<DlgContextVisitor>(new DlgVisitorPropCollector());
}

// The handle is built on mKeyFilter's address, which works only because mKeyFilter is declared,
// and so constructed, before mhKeyFilter.
DlgVisitorPropCollector::DlgVisitorPropCollector() : mhKeyFilter(&mKeyFilter, String(), true) {}

DlgVisitorPropCollector::~DlgVisitorPropCollector()
{
    // The handle's record outlives the filter it names until the cache collects it.
    if (HandleObjectInfo* record = mhKeyFilter.GetHandleObjectInfo())
        record->mpHandleObject = nullptr;
}

void DlgVisitorPropCollector::VisitDlgInstance(const Ptr<DlgInstance>&) { ++mVisitCount; }

void DlgVisitorPropCollector::VisitDlgNodeInstanceDefault(const Ptr<DlgNodeInstance>& instance)
{
    ++mVisitCount;
    DlgNode* node = NodeOf(instance);
    // A node lacking the group named by mPropsType contributes nothing, but its visit still
    // counts.
    if (node && node->mDlgObjectProps.HasProps(mPropsType))
        SuckInProps(node->mDlgObjectProps.GetProps(mPropsType));
}

void DlgVisitorPropCollector::VisitDlgChildInstance(const Ptr<DlgChildInstance>& instance)
{
    ++mVisitCount;
    // GetChild may give null, and a null instance is tolerated the same way.
    DlgChild* child = instance ? instance->GetChild() : nullptr;
    if (child && child->mDlgObjectProps.HasProps(mPropsType))
        SuckInProps(child->mDlgObjectProps.GetProps(mPropsType));
}

void DlgVisitorPropCollector::SuckInProps(Ptr<PropertySet> props)
{
    if (!props)
        return;
    // The filter's parents count: a presentation set whose keys all come from the set that the
    // preferences make its parent still filters.
    Set<Symbol> filterKeys;
    mKeyFilter.GetKeys(filterKeys, true);
    // With no filter keys, an empty handle is passed and every key and parent is imported;
    // otherwise the handle naming mKeyFilter limits the import to the filter's keys. For example,
    // with filter key a and incoming keys a and b, only a lands in mCollectedProps, replacing any
    // earlier value of a.
    mCollectedProps.ImportKeysValuesAndParents(*props, false, true,
                                               filterKeys.empty() ? Handle<PropertySet>() : mhKeyFilter);
}
