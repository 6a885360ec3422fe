#pragma once
// Ptr<T>: a raw pointer that tells the pointed-to class whenever a reference
// is taken or dropped.  T supplies a free PtrModifyRefCount(T*, int), found by
// argument-dependent lookup; whether it counts or deletes is T's own choice.

#include "meta/ops/PtrMeta.h"  // the one description every Ptr<T> shares (light)

template <class T>
class Ptr {
public:
    Ptr() : mpData(nullptr) {}
    Ptr(T* p) : mpData(nullptr) { Assign(p); }
    Ptr(const Ptr& other) : mpData(nullptr) { Assign(other.mpData); }
    template <class U>
    Ptr(const Ptr<U>& other) : mpData(nullptr)
    {
        Assign(other.Get());
    }
    ~Ptr() { Assign(nullptr); }

    Ptr& operator=(const Ptr& other)
    {
        Assign(other.mpData);
        return *this;
    }
    Ptr& operator=(T* p)
    {
        Assign(p);
        return *this;
    }

    // The new reference is taken before the old one is dropped, so
    // assigning an object to the Ptr that already holds it is safe.
    void Assign(const T* p)
    {
        T* pNew = const_cast<T*>(p);
        if (pNew)
            PtrModifyRefCount(pNew, 1);
        T* pOld = mpData;
        mpData = pNew;
        if (pOld)
            PtrModifyRefCount(pOld, -1);
    }

    // Destroys the object without going through the reference count.
    void DeleteObject()
    {
        T* p = mpData;
        mpData = nullptr;
        delete p;
    }

    T* Get() const { return mpData; }
    T* operator->() const { return mpData; }
    T& operator*() const { return *mpData; }
    operator T*() const { return mpData; }

private:
    T* mpData;
};
