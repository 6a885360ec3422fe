/*
 * Handle<T> is a HandleBase that resolves names with T's meta class and returns the object cast to
 * T. Every way of assigning goes through SetObject, so the new record's handle count is taken
 * before the old one is dropped. HandleLock<T> adds a lock count on the record it points at: it is
 * taken on construction from a name and on assignment, and dropped before each re-point and in
 * Clear and the destructor, so the lock count follows the record held. The MetaClassName
 * specialisations give both templates their type names for the meta system.
 */
#pragma once
// Typed resource handles. Handle<T> is a HandleBase that looks names up with T's class and
// hands out T pointers; HandleLock<T> also holds one lock count on its record, which keeps the
// object from being unloaded while the lock handle points at it.

#include "meta/description/MetaClassDescription_Typed.h"
#include "resources/cache/HandleBase.h"

template <class T>
class Handle : public HandleBase {
public:
    Handle() = default;
    // Accepts an integer null constant; the value is ignored and the handle starts empty.
    Handle(int) {}  // a null constant: empty
    Handle(const Handle& other) : HandleBase(other) {}
    Handle(const HandleBase& other) : HandleBase(other) {}
    Handle(HandleObjectInfo* record) : HandleBase(record) {}
    Handle(const Ptr<HandleObjectInfo>& record) : HandleBase(record) {}
    // Looks the name up in the global object cache under T's class; with no cache the handle stays
    // empty.
    Handle(const String& name) { SetObject(name, GetClass()); }
    // A null C string is looked up as the empty name.
    Handle(const char* name) { SetObject(String(name ? name : ""), GetClass()); }
    // A record outside the cache for an object made elsewhere; the flag is not consulted.
    Handle(const T* object, const String& name, bool)
    {
        SetObject(HandleObjectInfo::Alloc(name, GetClass(), const_cast<T*>(object)).Get());
    }

    Handle& operator=(const Handle& other)
    {
        SetObject(other.mpHandleObjectInfo);
        return *this;
    }
    Handle& operator=(const HandleBase& other)
    {
        SetObject(other.mpHandleObjectInfo);
        return *this;
    }
    Handle& operator=(const Ptr<HandleObjectInfo>& record)
    {
        SetObject(record.Get());
        return *this;
    }
    Handle& operator=(const String& name)
    {
        SetObject(name, GetClass());
        return *this;
    }

    // A plain static_cast of the record's object pointer: the record's class is not checked
    // against T here.
    T* ObjectPointer() const { return static_cast<T*>(GetHandleObjectPointer()); }
    T* operator->() const { return ObjectPointer(); }
    operator Ptr<T>() const { return Ptr<T>(ObjectPointer()); }

    // By name: bytes over the shorter length, then the shorter first; case counts.
    bool operator<(const Handle& other) const { return GetObjectName() < other.GetObjectName(); }

    // T's meta class description, the class passed with every name lookup this template makes.
    static const MetaClassDescription* GetClass() { return MetaClassDescription_Typed<T>::GetMetaClassDescription(); }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
};

template <class T>
class HandleLock : public Handle<T> {
public:
    HandleLock() = default;
    HandleLock(const String& name) : Handle<T>(name) { Lock(); }
    HandleLock(const char* name) : Handle<T>(name) { Lock(); }
    // Starts empty so Assign's unlock touches nothing, then takes the other handle's record and
    // one more lock count on it.
    HandleLock(const HandleLock& other) : Handle<T>() { *this = other; }
    // Clear drops the lock count first, while this handle still holds its handle count on the
    // record.
    ~HandleLock() { Clear(); }

    HandleLock& operator=(const Handle<T>& other) { return Assign(other.mpHandleObjectInfo); }
    HandleLock& operator=(const HandleLock& other) { return Assign(other.mpHandleObjectInfo); }
    HandleLock& operator=(const Ptr<HandleObjectInfo>& record) { return Assign(record.Get()); }

    void Clear()
    {
        Unlock();
        HandleBase::Clear();
    }

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);
    static MetaOpResult MetaOperation_Serialize(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                void*);
    static MetaOpResult MetaOperation_ConvertFrom(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*);
    static MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void*);
    static MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*);

private:
    // Unlocks the old record before re-pointing and locks the new one after; assigning the record
    // already held drops and retakes one lock count, leaving it unchanged.
    HandleLock& Assign(HandleObjectInfo* record)
    {
        Unlock();
        HandleBase::SetObject(record);
        Lock();
        return *this;
    }
    void Lock()
    {
        if (this->mpHandleObjectInfo)
            this->mpHandleObjectInfo->ModifyLockCount(1);
    }
    void Unlock()
    {
        if (this->mpHandleObjectInfo)
            this->mpHandleObjectInfo->ModifyLockCount(-1);
    }
};

template <class T>
struct MetaClassName<Handle<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        // The meta type name is Handle with T's name as its one argument.
        builder.Begin("Handle");
        builder.template Arg<T>();
        builder.End();
    }
};

template <class T>
struct MetaClassName<HandleLock<T>> {
    static void Append(MetaTypeNameBuilder& builder)
    {
        builder.Begin("HandleLock");
        builder.template Arg<T>();
        builder.End();
    }
};

#include "resources/cache/HandleMetaOps.h"
