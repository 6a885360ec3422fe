/*
 * Implements a dialog graph's run context: its id, the property sets it reads and writes, its
 * event queue, its visitors and snapshots of the queue. Copies take the same instance-props,
 * private-props and event-queue pointers as their source. Execution counts live in the instance
 * props, the remaining node budget and post-exit scripts in the private props. A context lives on
 * MacHeap and is deleted by ModifyRefCount when a decrease brings its count to zero or below.
 */
#include "dialog/runtime/DlgContext.h"

#include "core/containers/Map.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/text/String.h"
#include "dialog/Dlg.h"
#include "dialog/DlgConstants.h"
#include "dialog/runtime/DlgContextVisitor.h"
#include "dialog/runtime/DlgEvent.h"
#include "dialog/runtime/DlgManager.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"

#include <cstdio>

namespace {

// Per node id, how many times it has run; kept under strkeyExeCount in the instance props.
typedef Map<DlgObjID, int, DlgObjIDLess> CountMap;

// The id source of contexts made without one: the dialog-graph manager's, while there is one.
UID::Generator* DefaultGenerator() { return DlgManager::GetManager(); }

}  // namespace

void* DlgContext::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void DlgContext::operator delete(void* block) { MacHeap::Free(block); }

DlgContext::DlgContext(const Handle<Dlg>& dlg, Mode mode, Ptr<UID::Generator> generator, Ptr<PropertySet> instanceProps)
    : mMode(mode), mhDlg(dlg)
{
    // An explicit generator wins over the manager's; without either the id stays as UID::Owner set
    // it, and the line says so.
    UID::Generator* source = generator ? generator.Get() : DefaultGenerator();
    if (source)
        miUniqueID = source->GetNextUniqueID(true);
    else
        ConsoleBase::Log(1, "Dlg System") << "DlgContext created without an id generator: the context has no id.\n";
    if (instanceProps) {
        mpInstanceProps = instanceProps;
    } else {
        // Held through its handle: clearing the runtime sets then empties it rather than deleting
        // it under the run.
        mhInstanceProps = DlgManager::GetAllDlgState();
        mpInstanceProps = mhInstanceProps.ObjectPointer();
    }
    mpPrivateProps = new ManagedObj<PropertySet>();
    mpEventQueue = new ManagedObj<DlgEventQueue>();
    // Also warns when no instance props could be had; the run goes on, and execution counts are
    // then neither read nor kept.
    if (!mpInstanceProps || !mpInstanceProps->mPropertyFlags.Test(PropertySet::eRuntimeSet))
        ConsoleBase::Log(0) << "Warning, DlgContext created with instance properties not flagged as runtime props.  "
                               "Dialog using this context will not affect save games.\n";
}

// Goes through operator=, so the id, props and queue come from other and the visited mark starts
// clear; an empty dlg keeps other's graph.
DlgContext::DlgContext(const DlgContext& other, const Handle<Dlg>& dlg) : mMode(other.mMode)
{
    *this = other;
    if (!dlg.IsEmpty())
        mhDlg = dlg;
}

// Unlike assignment, this keeps other's visited mark: VisitSelfOnce on a copy of a visited context
// does nothing, while on an assigned one it visits.
DlgContext::DlgContext(const DlgContext& other)
    : UID::Owner(other), mpInstanceProps(other.mpInstanceProps), mhInstanceProps(other.mhInstanceProps),
      mpPrivateProps(other.mpPrivateProps), mpEventQueue(other.mpEventQueue), mMode(other.mMode), mhDlg(other.mhDlg),
      mbVisitedSelf(other.mbVisitedSelf), mVisitors(other.mVisitors)
{
}

DlgContext& DlgContext::operator=(const DlgContext& other)
{
    miUniqueID = other.miUniqueID;
    mpInstanceProps = other.mpInstanceProps;
    mhInstanceProps = other.mhInstanceProps;
    mpPrivateProps = other.mpPrivateProps;
    mpEventQueue = other.mpEventQueue;
    mhDlg = other.mhDlg;
    mMode = other.mMode;
    if (this != &other)
        mVisitors = other.mVisitors;
    mbVisitedSelf = false;
    return *this;
}

DlgContext::~DlgContext() = default;

// An increase never deletes; after the delete the object must not be touched, so the last decrease
// must also be the last use.
void DlgContext::ModifyRefCount(int delta)
{
    mRefCount += delta;
    if (delta < 0 && mRefCount <= 0)
        delete this;
}

void DlgContext::Accept(Ptr<DlgContextVisitor>) {}

Symbol DlgContext::GetUniqueContextSymbol() const
{
    char number[16];
    // An int prints in at most 11 characters with its sign, so 16 bytes suffice; id 42 gives the
    // symbol DlgContext42.
    snprintf(number, sizeof(number), "%d", int(miUniqueID));
    Symbol symbol("DlgContext");
    symbol.Concat(number);
    return symbol;
}

// --- execution counts ------------------------------------------------------------------------------

CountMap* DlgContext::GetExecutionCountMap(PropertySet& props)
{
    if (CountMap* map = props.GetKeyValue<CountMap>(DlgConstants::strkeyExeCount, true))
        return map;
    // An empty map is stored, then fetched back, so the pointer returned refers to the set's own
    // map and writes through it stay in the set.
    props.SetKeyValue(DlgConstants::strkeyExeCount, CountMap());
    return props.GetKeyValue<CountMap>(DlgConstants::strkeyExeCount, false);
}

CountMap* DlgContext::GetStateExecutionCountMap()
{
    return mpInstanceProps ? GetExecutionCountMap(*mpInstanceProps) : nullptr;
}

int DlgContext::GetIDExecutionCount(const DlgObjID& id)
{
    // A question: the saved state gains no count map by it.
    const CountMap* map =
        mpInstanceProps ? mpInstanceProps->GetKeyValue<CountMap>(DlgConstants::strkeyExeCount, true) : nullptr;
    const int* count = map ? map->ValueAtKey(id) : nullptr;
    // An id that never ran, or a context without instance props, counts 0.
    return count ? *count : 0;
}

void DlgContext::IncrementIDExecutionCount(const DlgObjID& id)
{
    // operator[] inserts 0 for a new id, so the first run stores 1; without instance props nothing
    // is counted.
    if (CountMap* map = GetStateExecutionCountMap())
        ++(*map)[id];
}

// --- node budget -----------------------------------------------------------------------------------

PropertySet* DlgContext::GetPrivateProps() { return mpPrivateProps ? mpPrivateProps->Pointer() : nullptr; }

void DlgContext::SetRemainingNodesCount(int count)
{
    if (PropertySet* props = GetPrivateProps())
        props->SetKeyValue(keyInstanceNodeCountRemaining, count);
}

int DlgContext::GetRemainingNodesCount()
{
    PropertySet* props = GetPrivateProps();
    const int* count = props ? props->GetKeyValue<int>(keyInstanceNodeCountRemaining, true) : nullptr;
    // No stored budget, or no private props, reads as unlimited.
    return count ? *count : msInfiniteNodeCountRemaining;
}

int DlgContext::DecrementRemainingNodesCount()
{
    const int count = GetRemainingNodesCount();
    if (count == msInfiniteNodeCountRemaining)
        return count;
    // A spent budget (any other value below 0) stays spent at -1: counting on down would reach
    // -999 and take the limit away.
    const int left = count > 0 ? count - 1 : -1;
    SetRemainingNodesCount(left);
    return left;
}

bool DlgContext::ConsumeNodeBudget()
{
    const int left = DecrementRemainingNodesCount();
    // So a budget of N admits exactly N nodes: with 2, the first two calls leave 1 and 0 and
    // answer true, the third leaves -1 and answers false.
    return left == msInfiniteNodeCountRemaining || left >= 0;
}

// --- post-exit scripts -----------------------------------------------------------------------------

void DlgContext::AddPostExitScript(const String& script)
{
    PropertySet* props = GetPrivateProps();
    if (!props)
        return;
    DCArray<String>* scripts = props->GetKeyValue<DCArray<String>>(keyPostExitScriptCalls, false);
    if (!scripts) {
        // Made on the first script and fetched back as the set's own array; scripts keep the order
        // they were added in.
        props->SetKeyValue(keyPostExitScriptCalls, DCArray<String>());
        scripts = props->GetKeyValue<DCArray<String>>(keyPostExitScriptCalls, false);
    }
    if (scripts)
        scripts->Push_Back(script);
}

void DlgContext::GetPostExitScripts(DCArray<String>& scripts)
{
    PropertySet* props = GetPrivateProps();
    // Without stored scripts the caller's array is left as it was; stored scripts are copied, not
    // removed.
    if (const DCArray<String>* stored =
            props ? props->GetKeyValue<DCArray<String>>(keyPostExitScriptCalls, true) : nullptr)
        scripts = *stored;
}

// --- events ----------------------------------------------------------------------------------------

DlgEventQueue* DlgContext::GetEventQueue() { return mpEventQueue ? mpEventQueue->Pointer() : nullptr; }

DlgEventQueue* DlgContext::GetExistingEventQueue() const { return mpEventQueue ? mpEventQueue->Existing() : nullptr; }

void DlgContext::PostExitEvent(int priority)
{
    if (DlgEventQueue* queue = GetEventQueue())
        queue->PostEvent(DlgEvent::eEventExit, priority);
}

bool DlgContext::IsHalted() const
{
    const DlgEventQueue* queue = GetExistingEventQueue();
    const DlgEvent* front = queue ? queue->GetFrontEvent() : nullptr;
    // Only a halt at the front counts: a halt queued behind an exit or other event reads as not
    // halted.
    return front && front->mType == DlgEvent::eEventHalt;
}

// --- visitors --------------------------------------------------------------------------------------

Ptr<DlgContextVisitor> DlgContext::AddVisitor(DlgContextVisitorFactory& factory)
{
    Ptr<DlgContextVisitor> visitor = factory.CreateVisitor();
    if (visitor)
        mVisitors.Push_Back(visitor);
    return visitor;
}

void DlgContext::Visit(Ptr<DlgContext> target)
{
    if (!target)
        return;
    // A visitor may add visitors to the context it sees: walk a copy.
    const DCArray<Ptr<DlgContextVisitor>> visitors = mVisitors;
    for (int i = 0; i < visitors.mSize; ++i)
        target->Accept(visitors[i]);
}

void DlgContext::VisitSelf()
{
    Visit(Ptr<DlgContext>(this));
    mbVisitedSelf = true;
}

void DlgContext::VisitSelfOnce()
{
    if (!mbVisitedSelf)
        VisitSelf();
}

// --- saved queue state -----------------------------------------------------------------------------

ContextSavedState* DlgContext::SaveContextState()
{
    ContextSavedState* state = new ContextSavedState();
    if (!state)
        return nullptr;
    if (const DlgEventQueue* queue = GetExistingEventQueue()) {
        state->mbHasQueue = true;
        // The queue is copied into the snapshot only when one already exists; the caller owns the
        // state and frees it with FreeContextState.
        state->mQueue = *queue;
    }
    return state;
}

void DlgContext::RestoreContextState(ContextSavedState* state)
{
    if (!state)
        return;
    // A snapshot with a queue is written over the current queue; one taken without a queue empties
    // any existing queue, so events posted since are lost.
    if (state->mbHasQueue) {
        if (DlgEventQueue* queue = GetEventQueue())
            *queue = state->mQueue;
    } else if (DlgEventQueue* queue = GetExistingEventQueue()) {
        queue->Clear();
    }
}

void DlgContext::FreeContextState(ContextSavedState* state) { delete state; }
