#include "game_state/SaveLoadManager.h"

#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"

Handle<PropertySet> SaveLoadManager::GetRuntimeProperties(const String& name)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return Handle<PropertySet>();
    const MetaClassDescription* setClass = Handle<PropertySet>::GetClass();
    Ptr<HandleObjectInfo> record = cache->FindCachedObject(name);
    HandleObjectInfo* found = record.Get();
    if (found == HandleBase::kNotFound.GetHandleObjectInfo())
        found = nullptr;
    // Another kind of resource under that name is none of ours.
    if (found && found->mpClassDescription != setClass)
        return Handle<PropertySet>();
    if (!found || !found->mpHandleObject) {
        PropertySet* set = new PropertySet();
        set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        if (found) {
            found->SetHandleObjectPointer(set);
        } else {
            found = cache->AddCachedObject<PropertySet>(name, set).Get();
            if (!found || found == HandleBase::kNotFound.GetHandleObjectInfo()) {
                delete set;
                return Handle<PropertySet>();
            }
        }
    }
    found->LockAsNotUnloadable(true);
    return Handle<PropertySet>(found);
}

void SaveLoadManager::ReleaseRuntimeProperties(Handle<PropertySet>& handle)
{
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record || record == HandleBase::kNotFound.GetHandleObjectInfo())
        return;
    record->LockAsNotUnloadable(false);
    record->mFrameLastUsed = -1;  // as a record never used
}
