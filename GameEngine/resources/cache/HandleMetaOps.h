#pragma once
// Class descriptions and meta operations of the typed handles. In a stream every handle is the
// resource name as one string; the empty string stands for no resource.
//
// Included at the end of Handle.h: the descriptions are built wherever a handle class is first
// described.

#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"

template <class T>
void Handle<T>::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription sBaseClass;
    static MetaOperationDescription sOps[7];
    pDesc->mClassFlags |= kMetaClass_Intrinsic | kMetaClass_Handle;
    MetaAddBaseClass<Handle<T>, HandleBase>(pDesc, &sBaseClass, "Baseclass_HandleBase");
    InstallMetaOperation(pDesc, sOps[0], eMetaOpSerialize, &Handle<T>::MetaOperation_Serialize);
    InstallMetaOperation(pDesc, sOps[1], eMetaOpObjectState, &HandleBase::MetaOperation_ObjectState);
    InstallMetaOperation(pDesc, sOps[2], eMetaOpEquivalence, &HandleBase::MetaOperation_Equivalence);
    InstallMetaOperation(pDesc, sOps[3], eMetaOpConvertFrom, &Handle<T>::MetaOperation_ConvertFrom);
    InstallMetaOperation(pDesc, sOps[4], eMetaOpLoadDependantResources,
                         &HandleBase::MetaOperation_LoadDependentResources);
    InstallMetaOperation(pDesc, sOps[5], eMetaOpGetObjectName, &HandleBase::MetaOperation_GetObjectName);
    InstallMetaOperation(pDesc, sOps[6], eMetaOpFromString, &Handle<T>::MetaOperation_FromString);
}

// Writes the name whether or not the record is in the cache; reading a name looks it up with
// T's class, and the empty string leaves the handle as it was.
template <class T>
MetaOpResult Handle<T>::MetaOperation_Serialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*,
                                                void* pUserData)
{
    Handle<T>* handle = static_cast<Handle<T>*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWrite()) {
        String name = handle->GetObjectName();
        stream->serialize_String(name);
    } else {
        String name;
        stream->serialize_String(name);
        if (!name.empty())
            handle->SetObject(name, GetClass());
    }
    return eMetaOp_Succeed;
}

// From text: a lookup with T's class. From any handle class: a new lookup of the source's name
// with T's class, so a name registered under another class gives the not-found record.
template <class T>
MetaOpResult Handle<T>::MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                                  const MetaMemberDescription* pContextDescription, void* pUserData)
{
    Handle<T>* handle = static_cast<Handle<T>*>(pObj);
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    const MetaClassDescription* from = info->mpFromObjDescription;
    if (from && info->mpFrom) {
        if (from == MetaClassDescription_Typed<String>::GetMetaClassDescription()) {
            *handle = Handle<T>(*static_cast<const String*>(info->mpFrom));
            return eMetaOp_Succeed;
        }
        if (from->mClassFlags & kMetaClass_Handle) {
            *handle = Handle<T>(static_cast<const HandleBase*>(info->mpFrom)->GetObjectName());
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

template <class T>
MetaOpResult Handle<T>::MetaOperation_FromString(void* pObj, const MetaClassDescription* pClassDescription,
                                                 const MetaMemberDescription* pContextDescription, void* pUserData)
{
    return HandleBase::MetaOperation_FromString(pObj, pClassDescription, pContextDescription, pUserData);
}

template <class T>
void HandleLock<T>::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaOperationDescription sOps[6];
    pDesc->mClassFlags |= kMetaClass_Intrinsic;
    InstallMetaOperation(pDesc, sOps[0], eMetaOpSerialize, &HandleLock<T>::MetaOperation_Serialize);
    InstallMetaOperation(pDesc, sOps[1], eMetaOpObjectState, &HandleBase::MetaOperation_ObjectState);
    InstallMetaOperation(pDesc, sOps[2], eMetaOpToString, &HandleLock<T>::MetaOperation_ToString);
    InstallMetaOperation(pDesc, sOps[3], eMetaOpFromString, &HandleLock<T>::MetaOperation_FromString);
    InstallMetaOperation(pDesc, sOps[4], eMetaOpEquivalence, &HandleBase::MetaOperation_Equivalence);
    InstallMetaOperation(pDesc, sOps[5], eMetaOpConvertFrom, &HandleLock<T>::MetaOperation_ConvertFrom);
}

// As HandleBase (only cached records are written by name). A name read moves the lock to the
// new record, so the handle holds exactly one lock whatever it held before; the empty string
// leaves it as it was.
template <class T>
MetaOpResult HandleLock<T>::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                    const MetaMemberDescription* pContextDescription, void* pUserData)
{
    HandleLock<T>* handle = static_cast<HandleLock<T>*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (stream->IsWrite())
        return HandleBase::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, pUserData);
    String name;
    stream->serialize_String(name);
    if (!name.empty()) {
        HandleBase found;
        found.SetObject(name, MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str()));
        handle->Assign(found.mpHandleObjectInfo);
    }
    return eMetaOp_Succeed;
}

template <class T>
MetaOpResult HandleLock<T>::MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    HandleLock<T>* handle = static_cast<HandleLock<T>*>(pObj);
    const Meta::ConvertFromInfo* info = static_cast<const Meta::ConvertFromInfo*>(pUserData);
    const MetaClassDescription* from = info->mpFromObjDescription;
    if (from && info->mpFrom) {
        if (from == MetaClassDescription_Typed<String>::GetMetaClassDescription()) {
            *handle = HandleLock<T>(*static_cast<const String*>(info->mpFrom));
            return eMetaOp_Succeed;
        }
        if (from == MetaClassDescription_Typed<Handle<T>>::GetMetaClassDescription()) {
            *handle = *static_cast<const Handle<T>*>(info->mpFrom);
            return eMetaOp_Succeed;
        }
    }
    return Meta::MetaOperation_ConvertFrom(pObj, pClassDescription, pContextDescription, pUserData);
}

// A lookup with T's class; " (empty)" is a name like any other here.
template <class T>
MetaOpResult HandleLock<T>::MetaOperation_FromString(void* pObj, const MetaClassDescription*,
                                                     const MetaMemberDescription*, void* pUserData)
{
    *static_cast<HandleLock<T>*>(pObj) = HandleLock<T>(*static_cast<const String*>(pUserData));
    return eMetaOp_Succeed;
}

template <class T>
MetaOpResult HandleLock<T>::MetaOperation_ToString(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    *static_cast<String*>(pUserData) = static_cast<HandleLock<T>*>(pObj)->GetObjectName();
    return eMetaOp_Succeed;
}
