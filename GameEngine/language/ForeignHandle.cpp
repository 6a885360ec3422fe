#include "language/ForeignHandle.h"

#include "core/text/Symbol.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"

namespace {

struct ForeignKind {
    const char* mpHandleName;
    const char* mpClassName;
};
// Indexed by ForeignHandleKind, so entries must stay in enum order.
constexpr ForeignKind kKinds[eForeignHandle_Count] = {
    {"Handle<Animation>", "Animation"},
    {"Handle<SoundData>", "SoundData"},
    {"Handle<Dlg>", "Dlg"},
};

// On write, only the handle's object name goes out; on read, an empty name leaves the handle
// untouched.
template <ForeignHandleKind K>
MetaOpResult StandInSerialize(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    HandleBase* handle = static_cast<HandleBase*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    String name;
    if (stream->IsWrite()) {
        name = handle->GetObjectName();
        stream->serialize_String(name);
    } else {
        stream->serialize_String(name);
        if (!name.empty())
            ForeignHandleSet(*handle, K, name);
    }
    return eMetaOp_Succeed;
}

template <ForeignHandleKind K>
MetaClassDescription* StandIn()
{
    static MetaClassDescription sDesc;
    static MetaMemberDescription sBase;
    static MetaOperationDescription sOps[4];
    if (sDesc.IsInitialized())
        return &sDesc;
    sDesc.mClassFlags |= kMetaClass_Intrinsic | kMetaClass_Handle;
    sDesc.Initialize(kKinds[K].mpHandleName);
    sDesc.mClassSize = int32_t(sizeof(HandleBase));
    sDesc.mpFunctionTable = MetaClassDescription_Typed<HandleBase>::GetVTable();
    MetaAddMember<HandleBase>(&sDesc, &sBase, "Baseclass_HandleBase", 0, kMetaMember_BaseClass);
    InstallMetaOperation(&sDesc, sOps[0], eMetaOpSerialize, &StandInSerialize<K>);
    InstallMetaOperation(&sDesc, sOps[1], eMetaOpObjectState, &HandleBase::MetaOperation_ObjectState);
    InstallMetaOperation(&sDesc, sOps[2], eMetaOpEquivalence, &HandleBase::MetaOperation_Equivalence);
    InstallMetaOperation(&sDesc, sOps[3], eMetaOpGetObjectName, &HandleBase::MetaOperation_GetObjectName);
    return &sDesc;
}

}  // namespace

MetaClassDescription* ForeignHandleClass(ForeignHandleKind kind)
{
    if (MetaClassDescription* found = MetaClassDescription::FindMetaClassDescription(Symbol(kKinds[kind].mpHandleName)))
        return found;
    switch (kind) {
    case eForeignHandle_Animation:
        return StandIn<eForeignHandle_Animation>();
    case eForeignHandle_SoundData:
        return StandIn<eForeignHandle_SoundData>();
    // Dlg takes the default branch.
    default:
        return StandIn<eForeignHandle_Dlg>();
    }
}

MetaClassDescription* ForeignResourceClass(ForeignHandleKind kind)
{
    return MetaClassDescription::FindMetaClassDescription(Symbol(kKinds[kind].mpClassName));
}

void ForeignHandleSet(HandleBase& handle, ForeignHandleKind kind, const String& name)
{
    const MetaClassDescription* cls = ForeignResourceClass(kind);
    // Falls back to the class registered for the name's extension when the kind's class is not
    // described.
    if (!cls)
        cls = MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str());
    // A class alone is not enough: without the global object cache the name goes to the failed
    // record.
    if (cls && ObjCacheMgr::spGlobalObjCache) {
        handle.SetObject(name, cls);
        return;
    }
    // Nobody here can load it: keep the name in a record of its own that counts as missing.
    Ptr<HandleObjectInfo> record = HandleObjectInfo::Alloc(name, nullptr, nullptr);
    // The handle still reports this record's name, so a later write gives back the name that was
    // read.
    record->mFlags |= HandleObjectInfo::eLoadFailed;
    handle.SetObject(record.Get());
}
