// Class descriptions and meta operations of HandleBase and of the cache record.

#include "resources/cache/HandleMetaOps.h"

#include "core/CoreValueTypesMeta.h"
#include "core/text/CRC32.h"
#include "resources/cache/ObjCacheMgr.h"

// Installs HandleBase's seven operations and nothing else: no members and no class flags are set
// here. The operation descriptions are static so that they outlive this call, which hands them to
// pDesc.
void HandleBase::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sOps[7];
    InstallMetaOperation(pDesc, sOps[0], eMetaOpSerialize, &MetaOperation_Serialize);
    InstallMetaOperation(pDesc, sOps[1], eMetaOpConvertFrom, &MetaOperation_ConvertFrom);
    InstallMetaOperation(pDesc, sOps[2], eMetaOpObjectState, &MetaOperation_ObjectState);
    InstallMetaOperation(pDesc, sOps[3], eMetaOpLoadDependantResources, &MetaOperation_LoadDependentResources);
    InstallMetaOperation(pDesc, sOps[4], eMetaOpGetObjectName, &MetaOperation_GetObjectName);
    InstallMetaOperation(pDesc, sOps[5], eMetaOpEquivalence, &MetaOperation_Equivalence);
    InstallMetaOperation(pDesc, sOps[6], eMetaOpFromString, &MetaOperation_FromString);
}

// Only a record in the cache is written by name: one registered from memory has no file to
// come back from. A name read is looked up with the class of its extension.
MetaOpResult HandleBase::MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                 void* pUserData)
{
    HandleBase* handle = static_cast<HandleBase*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWrite()) {
        HandleObjectInfo* record = handle->mpHandleObjectInfo;
        // A handle with no record, or with a record lacking eInCache, writes the empty string, and
        // the read branch below skips an empty string.
        String name = record && record->TestFlag(HandleObjectInfo::eInCache) ? record->mObjectName : String();
        stream->serialize_String(name);
    } else {
        String name;
        stream->serialize_String(name);
        // An empty name leaves the handle as it was instead of clearing it, so reading what a
        // memory-only record wrote keeps whatever the handle held before.
        if (!name.empty())
            handle->SetObject(name,
                              MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str()));
    }
    return eMetaOp_Succeed;
}

MetaOpResult HandleBase::MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                                   const MetaMemberDescription* pContextDescription, void* pUserData)
{
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    // A source of any handle class has its HandleBase part assigned directly, so no new lookup
    // runs. Handle<T>'s own conversion does run a new lookup, under T's class.
    if (info->mpFromObjDescription && info->mpFrom && (info->mpFromObjDescription->mClassFlags & kMetaClass_Handle))
        *static_cast<HandleBase*>(pObj) = *static_cast<const HandleBase*>(info->mpFrom);
    else
        Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
    return eMetaOp_Succeed;
}

MetaOpResult HandleBase::MetaOperation_ObjectState(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    const HandleObjectInfo* record = static_cast<HandleBase*>(pObj)->mpHandleObjectInfo;
    Meta::ObjectStateInfo* info = static_cast<Meta::ObjectStateInfo*>(pUserData);
    // Only the record's name is folded into the running CRC, not the loaded object. A handle with
    // no record leaves mState unchanged, just as an empty name would.
    if (record)
        info->mState =
            CRC32(info->mState, record->mObjectName.data(), static_cast<uint32_t>(record->mObjectName.size()));
    return eMetaOp_Succeed;
}

// Loads the resource, then, with its object locked, whatever that object depends on.
MetaOpResult HandleBase::MetaOperation_LoadDependentResources(void* pObj, const MetaClassDescription*,
                                                              const MetaMemberDescription*, void*)
{
    HandleObjectInfo* record = static_cast<HandleBase*>(pObj)->mpHandleObjectInfo;
    // An empty file name makes Load use the record's own name. A handle without a record fails
    // rather than succeeding vacuously.
    if (!record || !record->Load(String()))
        return eMetaOp_Fail;
    // The lock keeps Unload from deleting this object while its dependencies load and possibly run
    // memory management. Going from 0 to 1 also sends the object its ResourceLock operation.
    record->ModifyLockCount(1);
    void* object = record->GetHandleObjectPointer();
    const MetaOpResult result =
        object ? PerformMetaOperation(object, record->mpClassDescription, nullptr, eMetaOpLoadDependantResources,
                                      Meta::MetaOperation_LoadDependantResources, nullptr)
               : eMetaOp_Fail;
    // The lock is released on every path after it was taken, including when the object is missing.
    record->ModifyLockCount(-1);
    // Any result but a failure, including results other than success, is reported as success.
    return result != eMetaOp_Fail ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult HandleBase::MetaOperation_GetObjectName(void* pObj, const MetaClassDescription*,
                                                     const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = static_cast<HandleBase*>(pObj)->GetObjectName();
    return eMetaOp_Succeed;
}

MetaOpResult HandleBase::MetaOperation_Equivalence(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    // A null mpOther compares unequal without calling EqualTo.
    info->mbEqual =
        info->mpOther && static_cast<HandleBase*>(pObj)->EqualTo(*static_cast<const HandleBase*>(info->mpOther));
    return eMetaOp_Succeed;
}

// " (empty)" empties the handle; any other text is looked up with the class of its extension.
MetaOpResult HandleBase::MetaOperation_FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void* pUserData)
{
    HandleBase* handle = static_cast<HandleBase*>(pObj);
    const String& text = *static_cast<const String*>(pUserData);
    // The comparison is exact, leading space included, so "(empty)" without the space is looked up
    // as a resource name.
    if (text == " (empty)")
        *handle = kEmptyHandle;
    else
        handle->SetObject(text, nullptr);
    return eMetaOp_Succeed;
}

// Four fields are described by offset: the name, the flags, the handle count and the lock count.
// The object pointer, class, frame stamps and sizes are not described.
void HandleObjectInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sMembers[4];
    static MetaOperationDescription sOps[4];
    ZQ_META_MEMBER(pDesc, sMembers[0], HandleObjectInfo, mObjectName, 0);
    MetaAddMember<Flags>(pDesc, &sMembers[1], "mFlags", ZQ_META_OFFSET(HandleObjectInfo, mFlags));
    MetaAddMember<int>(pDesc, &sMembers[2], "mHandleCount", ZQ_META_OFFSET(HandleObjectInfo, mHandleCount));
    MetaAddMember<int>(pDesc, &sMembers[3], "mLockCount", ZQ_META_OFFSET(HandleObjectInfo, mLockCount));
    InstallMetaOperation(pDesc, sOps[0], eMetaOpScriptLock, &MetaOperation_ScriptLock);
    InstallMetaOperation(pDesc, sOps[1], eMetaOpScriptUnlock, &MetaOperation_ScriptUnlock);
    InstallMetaOperation(pDesc, sOps[2], eMetaOpToString, &MetaOperation_ToString);
    InstallMetaOperation(pDesc, sOps[3], eMetaOpGetObjectName, &MetaOperation_GetObjectName);
}

MetaOpResult HandleObjectInfo::MetaOperation_ScriptLock(void* pObj, const MetaClassDescription*,
                                                        const MetaMemberDescription*, void*)
{
    HandleObjectInfo* record = static_cast<HandleObjectInfo*>(pObj);
    // The increment bypasses ModifyHandleCount, so it never raises sReadyToFlushCount. It raises
    // the delete counter only when the count goes from -1 to 0.
    if (++record->mHandleCount == 0)
        ++sReadyToDeleteCount;
    return eMetaOp_Succeed;
}

MetaOpResult HandleObjectInfo::MetaOperation_ScriptUnlock(void* pObj, const MetaClassDescription*,
                                                          const MetaMemberDescription*, void*)
{
    // Going through ModifyHandleCount means a drop to 1 on a cached record with no loaded object
    // requests a flush pass. A drop to 0 requests garbage collection.
    static_cast<HandleObjectInfo*>(pObj)->ModifyHandleCount(-1);
    return eMetaOp_Succeed;
}

MetaOpResult HandleObjectInfo::MetaOperation_ToString(void* pObj, const MetaClassDescription*,
                                                      const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = static_cast<HandleObjectInfo*>(pObj)->mObjectName;
    return eMetaOp_Succeed;
}

MetaOpResult HandleObjectInfo::MetaOperation_GetObjectName(void* pObj, const MetaClassDescription*,
                                                           const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = String("Cached Object: ") + static_cast<HandleObjectInfo*>(pObj)->mObjectName;
    return eMetaOp_Succeed;
}
