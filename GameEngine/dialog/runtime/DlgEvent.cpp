/*
 * Places events, queues and saved queue states on the engine heap, and keeps each queue ordered by
 * priority. PostEvent holds mEvents in descending priority, placing a new event after every event
 * of equal or higher priority, so equal priorities leave in the order they were posted.
 * PopFrontEvent unlinks and frees the head, and Clear repeats it until the queue is empty. A queue
 * copy is rebuilt event by event through PostEvent. The meta description of DlgObjIDAndDlg is also
 * registered here, covering its id and graph.
 */
#include "dialog/runtime/DlgEvent.h"

#include "core/memory/MacHeap.h"
#include "dialog/Dlg.h"
#include "meta/description/MetaClassDescription_Typed.h"

void* DlgEvent::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void DlgEvent::operator delete(void* block) { MacHeap::Free(block); }

void* DlgEventQueue::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void DlgEventQueue::operator delete(void* block) { MacHeap::Free(block); }

void* ContextSavedState::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void ContextSavedState::operator delete(void* block) { MacHeap::Free(block); }

DlgEventQueue::DlgEventQueue(const DlgEventQueue& other) { *this = other; }

DlgEventQueue::~DlgEventQueue() { Clear(); }

DlgEventQueue& DlgEventQueue::operator=(const DlgEventQueue& other)
{
    if (this == &other)
        return *this;
    Clear();
    for (const DlgEvent* event = other.mEvents.mpHead; event; event = event->mpNext) {
        // The source is already ordered, so posting its events in sequence reproduces its order
        // exactly.
        DlgEvent* copy = PostEvent(DlgEvent::EventT(event->mType), event->mPriority);
        if (copy)
            copy->mProps.ImportKeysValuesAndParents(event->mProps, false, false, Handle<PropertySet>());
    }
    return *this;
}

DlgEvent* DlgEventQueue::PostEvent(DlgEvent::EventT type, int priority)
{
    DlgEvent* event = new DlgEvent(type, priority);
    // Because new is noexcept, a refused allocation returns null and leaves the queue unchanged.
    if (!event)
        return nullptr;
    DlgEvent* before = mEvents.mpHead;
    // For example, with queued priorities 2000, 100, 100, posting 100 walks past all three and
    // appends at the end, while posting 2000 stops before the first 100.
    while (before && before->mPriority >= priority)
        before = before->mpNext;
    LinkedListBase<DlgEvent, 0>::iterator at(before);
    mEvents.insert(at, event);
    return event;
}

bool DlgEventQueue::PopFrontEvent()
{
    DlgEvent* front = mEvents.mpHead;
    if (!front)
        return false;
    mEvents.remove(front);
    delete front;
    return true;
}

void DlgEventQueue::Clear()
{
    while (PopFrontEvent()) {
    }
}

void DlgObjIDAndDlg::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    ZQ_META_MEMBER(pDesc, m[0], DlgObjIDAndDlg, mID, 0);
    ZQ_META_MEMBER(pDesc, m[1], DlgObjIDAndDlg, mDlg, 0);
}
