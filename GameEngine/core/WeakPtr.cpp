/*
 * Shares one slot per object among its weak pointers. The object gets its slot on the first
 * AddRef, and the count tracks the weak holders. Whichever comes second, the object's destruction
 * or the last Release, frees the slot.
 */
#include "core/WeakPtr.h"

#include "core/MacHeap.h"

void* WeakPointerSlot::operator new(size_t size)
{
    return MacHeap::Alloc(int(size));
}

void WeakPointerSlot::operator delete(void* p)
{
    MacHeap::Free(p);
}

WeakPointerSlot* WeakPointerSlot::AddRef(WeakPointerID* obj)
{
    WeakPointerSlot* slot = obj->mpWeakPointerSlot;
    if (!slot) {
        slot = new WeakPointerSlot;
        slot->mpObj = obj;
        slot->mWeakPointerCount = 1;
        obj->mpWeakPointerSlot = slot;
    } else {
        ++slot->mWeakPointerCount;
    }
    return slot;
}

void WeakPointerSlot::Release(WeakPointerSlot* slot)
{
    if (--slot->mWeakPointerCount == 0 && !slot->mpObj)
        delete slot;
}

WeakPointerID::~WeakPointerID()
{
    WeakPointerSlot* slot = mpWeakPointerSlot;
    if (!slot)
        return;
    // Holders remain, so the object is nulled and they see it gone.
    if (slot->mWeakPointerCount != 0)
        slot->mpObj = nullptr;
    else
        delete slot;
}
