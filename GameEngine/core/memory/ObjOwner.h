#pragma once
// Named object attachments.  An owner keeps records of (name, class
// description, object) in order of addition and deletes every attached
// object, newest first, when it dies.  An attachment is found by its class
// and name; adding does not look for duplicates.
//
// Attached objects are deleted through their class description, so they
// must come from that description's New (or from the class's own operator
// new), as GetObjData's created objects do.  Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/memory/GPool.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"

class ObjOwner {
public:
    class ObjData : public ListNode<ObjData, 0> {
    public:
        Symbol mName;
        MetaClassDescription* mpObjDescription;
        void* mpObj;

        ZQ_DECLARE_CLASS_GPOOL(ObjOwner::ObjData)
    };

    ObjOwner() {}
    // A copy starts with no attachments: each owner deletes its own.
    ObjOwner(const ObjOwner&) {}
    ObjOwner& operator=(const ObjOwner&) { return *this; }
    virtual ~ObjOwner();

    template <class T>
    T* AddObjData(T* obj, const Symbol& name)
    {
        AddRecord(name, MetaClassDescription_Typed<T>::GetMetaClassDescription(), obj);
        return obj;
    }

    // Attaches under a name made from the object's address.
    template <class T>
    T* AddObjDataAnon(T* obj)
    {
        return AddObjData(obj, AnonName(obj));
    }

    // The first attachment of class T with the name; with `create`, one is
    // made through T's description when there is none.
    template <class T>
    T* GetObjData(const Symbol& name, bool create)
    {
        MetaClassDescription* desc = MetaClassDescription_Typed<T>::GetMetaClassDescription();
        ObjData* record = FindRecord(desc, name);
        if (record && record->mpObj)
            return static_cast<T*>(record->mpObj);
        if (!create)
            return nullptr;
        T* obj = static_cast<T*>(desc->New());
        if (!obj)
            return nullptr;
        if (record)
            record->mpObj = obj;  // fill the empty record rather than add another
        else
            AddObjData(obj, name);
        return obj;
    }

    template <class T>
    void DestroyObjData(const Symbol& name)
    {
        if (ObjData* record = FindRecord(MetaClassDescription_Typed<T>::GetMetaClassDescription(), name))
            DestroyRecord(record);
    }

    void FreeOwnedObjects();

    static Symbol AnonName(const void* obj);

    const LinkedListBase<ObjData, 0>& GetObjDataList() const { return mObjDataList; }

private:
    void AddRecord(const Symbol& name, MetaClassDescription* desc, void* obj);
    ObjData* FindRecord(const MetaClassDescription* desc, const Symbol& name) const;
    void DestroyRecord(ObjData* record);

    LinkedListBase<ObjData, 0> mObjDataList;
};
