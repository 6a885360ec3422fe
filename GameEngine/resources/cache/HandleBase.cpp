/*
 * Keeps each handle's single record pointer and its handle count on that record in step, and
 * answers state questions from the record's object pointer and flags. kNotFound is a process-wide
 * handle on a record made by Initialize, flagged as not unloadable and as failed, and released by
 * Shutdown.
 */
#include "resources/cache/HandleBase.h"

#include "core/debug/ConsoleBase.h"
#include "resources/cache/ObjCacheMgr.h"

HandleBase HandleBase::kEmptyHandle;
HandleBase HandleBase::kNotFound;

void HandleBase::Clear()
{
    // The pointer is cleared before the count drops, so the handle never points at a record it no
    // longer counts.
    HandleObjectInfo* old = mpHandleObjectInfo;
    mpHandleObjectInfo = nullptr;
    if (old)
        old->ModifyHandleCount(-1);
}

void HandleBase::SetObject(HandleObjectInfo* record)
{
    // Counting the new record first keeps a record assigned to itself alive: its count goes 1 to 2
    // and back to 1 rather than through 0.
    if (record)
        record->ModifyHandleCount(1);
    HandleObjectInfo* old = mpHandleObjectInfo;
    mpHandleObjectInfo = record;
    if (old)
        old->ModifyHandleCount(-1);
}

void HandleBase::SetObject(const String& name, const MetaClassDescription* cls)
{
    if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache)
        SetObject(cache->RetrieveObject(name, cls).Get());
    else
        Clear();
}

void* HandleBase::GetHandleObjectPointer() const
{
    return mpHandleObjectInfo ? mpHandleObjectInfo->GetHandleObjectPointer() : nullptr;
}

const String& HandleBase::GetObjectName() const
{
    return mpHandleObjectInfo ? mpHandleObjectInfo->mObjectName : String::EmptyString;
}

const MetaClassDescription* HandleBase::GetHandleMetaClassDescription() const
{
    return mpHandleObjectInfo ? mpHandleObjectInfo->mpClassDescription : nullptr;
}

bool HandleBase::HasObject() const
{
    HandleObjectInfo* record = mpHandleObjectInfo;
    if (!record)
        return false;
    if (record->mpHandleObject)
        return true;
    // Checked in order: a present object, then flags that settle existence, then a failed load,
    // and only then a lookup through the record.
    if (record->TestFlag(HandleObjectInfo::eLoaded | HandleObjectInfo::eUnloaded | HandleObjectInfo::eExists))
        return true;
    if (record->TestFlag(HandleObjectInfo::eLoadFailed))
        return false;
    return record->CheckResourceExists();
}

bool HandleBase::LogIfMissing(const char* user) const
{
    HandleObjectInfo* record = mpHandleObjectInfo;
    if (!record || record->mObjectName.empty() || record->mpHandleObject || record->ResourceExists())
        return false;
    ConsoleBase::Log(0) << user << ": \"" << GetObjectName() << "\" is missing\n";
    return true;
}

bool HandleBase::Loaded() const
{
    HandleObjectInfo* record = mpHandleObjectInfo;
    if (!record || record->TestFlag(HandleObjectInfo::eLoadFailed))
        return false;
    if (!record->TestFlag(HandleObjectInfo::eInCache))
        return true;  // an object registered from memory counts as loaded
    return record->TestFlag(HandleObjectInfo::eLoaded);
}

bool HandleBase::LoadFailed() const
{
    return mpHandleObjectInfo && mpHandleObjectInfo->TestFlag(HandleObjectInfo::eLoadFailed);
}

bool HandleBase::EqualTo(const HandleBase& other) const
{
    HandleObjectInfo* a = mpHandleObjectInfo;
    HandleObjectInfo* b = other.mpHandleObjectInfo;
    // Two empty handles are equal; an empty and a non-empty handle are not.
    if (!a || !b)
        return a == b;
    // Two records holding the same object compare equal even when the records differ.
    if (a->mpHandleObject && b->mpHandleObject)
        return a->mpHandleObject == b->mpHandleObject;
    return a == b;
}

bool HandleBase::QuickSave() const { return mpHandleObjectInfo && mpHandleObjectInfo->QuickSave(); }

void HandleBase::Initialize()
{
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc(String(), nullptr, nullptr);
    record->mFlags |= HandleObjectInfo::eNotUnloadable | HandleObjectInfo::eLoadFailed;
    kNotFound.SetObject(record.Get());
}

void HandleBase::Shutdown()
{
    // The not-unloadable mark is taken off before the last handle count goes, so the record can be
    // released.
    if (HandleObjectInfo* record = kNotFound.mpHandleObjectInfo)
        record->LockAsNotUnloadable(false);
    kNotFound.Clear();
}
