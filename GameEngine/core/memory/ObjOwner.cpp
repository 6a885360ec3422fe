#include "core/memory/ObjOwner.h"

#include <cstdint>
#include <cstdio>

ZQ_DEFINE_CLASS_GPOOL(ObjOwner::ObjData);

ObjOwner::~ObjOwner() { FreeOwnedObjects(); }

Symbol ObjOwner::AnonName(const void* obj)
{
    // Every bit of the address, so no two live objects share a name.
    char text[32];
    snprintf(text, sizeof(text), "anon%08llX", (unsigned long long)(uintptr_t)obj);
    return Symbol(text);
}

void ObjOwner::AddRecord(const Symbol& name, MetaClassDescription* desc, void* obj)
{
    ObjData* record = new ObjData;
    record->mName = name;
    record->mpObjDescription = desc;
    record->mpObj = obj;
    mObjDataList.push_back(record);
}

ObjOwner::ObjData* ObjOwner::FindRecord(const MetaClassDescription* desc, const Symbol& name) const
{
    for (ObjData* record : mObjDataList) {
        if (record->mpObjDescription == desc && record->mName == name)
            return record;
    }
    return nullptr;
}

void ObjOwner::DestroyRecord(ObjData* record)
{
    // Unlinked first: the object's destructor may look at its owner.
    mObjDataList.remove(record);
    if (record->mpObj)
        record->mpObjDescription->Delete(record->mpObj);
    delete record;
}

void ObjOwner::FreeOwnedObjects()
{
    while (ObjData* last = mObjDataList.mpTail)
        DestroyRecord(last);
}
