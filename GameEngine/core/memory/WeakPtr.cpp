/*
 * Creates, counts and frees the slot an object shares with its weak pointers.
 */
#include "core/memory/WeakPtr.h"

ZQ_DEFINE_CLASS_GPOOL(WeakPointerSlot);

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
    // With weak pointers left, the slot stays and only forgets the object, so their Get returns
    // null from then on.
    if (slot->mWeakPointerCount != 0)
        slot->mpObj = nullptr;
    else
        delete slot;
}
