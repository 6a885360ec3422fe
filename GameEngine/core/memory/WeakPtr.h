#pragma once
// Weak pointers: a WeakPtr<T> reads null once its object has been destroyed.
// The object (derived from WeakPointerID) and its weak pointers share one
// pooled slot, made on the first weak reference and freed by whichever goes
// last: the object or its last weak pointer.  No locks: main thread only.

#include "core/memory/GPool.h"

#include <cstddef>
#include <cstdint>

class WeakPointerID;

class WeakPointerSlot {
public:
    WeakPointerID* mpObj;  // null once the object is destroyed
    int32_t mWeakPointerCount;

    ZQ_DECLARE_CLASS_GPOOL(WeakPointerSlot)

    // The slot of `obj` with one more weak reference (made on first use).
    static WeakPointerSlot* AddRef(WeakPointerID* obj);
    // Drops one weak reference; frees the slot when it was the last one and
    // the object is gone.
    static void Release(WeakPointerSlot* slot);
};

class WeakPointerID {
public:
    WeakPointerID() : mpWeakPointerSlot(nullptr) {}
    // A copy is another object: weak pointers to the original stay with it.
    WeakPointerID(const WeakPointerID&) : mpWeakPointerSlot(nullptr) {}
    WeakPointerID& operator=(const WeakPointerID&) { return *this; }
    virtual ~WeakPointerID();

    WeakPointerSlot* mpWeakPointerSlot;
};

template <class T>
class WeakPtr {
public:
    WeakPtr() : mpSlot(nullptr) {}
    WeakPtr(const T* p) : mpSlot(nullptr) { *this = p; }
    WeakPtr(const WeakPtr& other) : mpSlot(other.mpSlot)
    {
        if (mpSlot)
            ++mpSlot->mWeakPointerCount;
    }
    ~WeakPtr() { *this = nullptr; }

    WeakPtr& operator=(const T* p)
    {
        WeakPointerSlot* slot = nullptr;
        if (p)
            slot = WeakPointerSlot::AddRef(const_cast<T*>(p));
        WeakPointerSlot* old = mpSlot;
        mpSlot = slot;
        if (old)
            WeakPointerSlot::Release(old);
        return *this;
    }
    WeakPtr& operator=(const WeakPtr& other)
    {
        if (other.mpSlot)
            ++other.mpSlot->mWeakPointerCount;
        WeakPointerSlot* old = mpSlot;
        mpSlot = other.mpSlot;
        if (old)
            WeakPointerSlot::Release(old);
        return *this;
    }

    T* Get() const { return mpSlot ? static_cast<T*>(mpSlot->mpObj) : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    operator T*() const { return Get(); }

    WeakPointerSlot* GetSlot() const { return mpSlot; }

private:
    WeakPointerSlot* mpSlot;
};
