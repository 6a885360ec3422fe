/*
 * Provides the fallback handlers that callers pass to PerformMetaOperation when a class has none
 * of its own, plus helpers for walking a class's member list. The recursive defaults (Serialize,
 * ObjectState, Equivalence, GenerateID, CollectTyped, and ConvertFrom for containers) pass
 * themselves as the default again for each member. A tree of described objects is therefore walked
 * down until classes with their own handlers, such as the intrinsics, are reached. Serialize
 * checks version information before any member is streamed, and each member may open a block when
 * the stream uses blocking. Most of the other defaults just return a fixed result.
 */
#include "meta/ops/MetaOperationDefaults.h"

#include <cstring>
#include <set>

#include "core/containers/ContainerInterface.h"
#include "core/containers/DCArrayNM.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/stream/MetaStream.h"
#include "meta/stream/SerializedVersionInfo.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileInterface.h"
#include "resources/files/FileSysBase.h"

namespace {

// A null description counts as having no flags, so null classes and the null top-level context
// pass these checks.
inline bool HasClassFlag(const MetaClassDescription* c, uint32_t flag) { return c && (c->mClassFlags & flag) != 0; }

inline bool HasMemberFlag(const MetaMemberDescription* m, uint32_t flag) { return m && (m->mMemberFlags & flag) != 0; }

// The member lives mOffset bytes from the start of the object.
inline void* MemberAddress(void* pObj, const MetaMemberDescription* m) { return static_cast<char*>(pObj) + m->mOffset; }

inline const void* MemberAddress(const void* pObj, const MetaMemberDescription* m)
{
    return static_cast<const char*>(pObj) + m->mOffset;
}

// The description of the container interface, once some container was described.
const MetaClassDescription* ContainerInterfaceClass()
{
    // The lookup is repeated while nothing is found or while the cached class reports it is not
    // initialized, so calls made before any container is described return null without that null
    // sticking.
    static const MetaClassDescription* spFound = nullptr;
    if (!spFound || !spFound->IsInitialized())
        spFound = MetaClassDescription::FindMetaClassDescription(Symbol("ContainerInterface"));
    return spFound;
}

// "Need to implement" is said once per class and operation.
MetaOpResult ReportUnimplemented(const char* operation, const MetaClassDescription* c)
{
    // The message names the operation and the class's tool name (empty for a null class). The full
    // text is the key for reporting each message once, and the function always returns
    // eMetaOp_Fail.
    String text =
        String("Need to implement ") + operation + " for \"" + (c ? c->GetToolDescriptionName() : String()) + "\"";
    // Made after the first text, so it goes before the string heap at exit.
    static std::set<String> sReported;
    // insert reports false in second for a text already seen, so repeats are not logged.
    if (sReported.insert(text).second)
        ConsoleBase::Log(0) << text << "\n";
    return eMetaOp_Fail;
}

}  // namespace

// The context argument is ignored, and each member that has a class gets the operation with that
// member as its context. Only eMetaOp_Fail counts against the result. A failure doesn't stop the
// loop, so every member is visited. A null class succeeds without doing anything.
MetaOpResult PerformMetaOperationOnMembers(void* pObj, const MetaClassDescription* pClassDescription,
                                           const MetaMemberDescription*, int id, MetaOperation defaultHandler,
                                           void* pUserData)
{
    bool ok = true;
    if (!pClassDescription)
        return eMetaOp_Succeed;
    for (const MetaMemberDescription* m = pClassDescription->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* memberClass = m->GetMemberClassDescription();
        if (!memberClass)
            continue;
        if (PerformMetaOperation(MemberAddress(pObj, m), memberClass, m, id, defaultHandler, pUserData) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

bool PerformMeta_Comparison(const MetaClassDescription* pClassDescription, void* a, void* b, int test)
{
    // All three result flags start false. If the handler writes none of them (the default only
    // reports the class), every test returns false.
    Meta::ComparisonInfo info = {false, false, false, b};
    PerformMetaOperation(a, pClassDescription, nullptr, eMetaOpComparison, Meta::MetaOperation_Comparison, &info);
    // The tests are 0 equal, 1 less, 2 greater, 3 less or equal and 4 greater or equal; any other
    // number returns false.
    switch (test) {
    case 0:
        return info.mbEqual;
    case 1:
        return info.mbLess;
    case 2:
        return info.mbGreater;
    case 3:
        return info.mbEqual || info.mbLess;
    case 4:
        return info.mbEqual || info.mbGreater;
    default:
        return false;
    }
}

namespace Meta {

// The info owns the array it allocates and deletes it in the destructor. mFlags starts with no
// options, so only exact class matches are collected.
CollectTypedInfo::CollectTypedInfo(const MetaClassDescription* pWanted)
    : mpObjects(new DArray<void*>()), mpWantedDescription(pWanted), mFlags(0)
{
}

CollectTypedInfo::~CollectTypedInfo() { delete mpObjects; }

// --- the simple ones -----------------------------------------------------------------

MetaOpResult MetaOperation_AddToCache(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    // Returns not handled: callers see eMetaOp_Invalid, not a failure.
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_AddToChore(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    // Succeeds without doing anything.
    return eMetaOp_Succeed;
}

MetaOpResult MetaOperation_AddToChoreInst(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

MetaOpResult MetaOperation_CreateAnimMixer(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

MetaOpResult MetaOperation_FromString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

MetaOpResult MetaOperation_LoadDependantResources(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                  void*)
{
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_PrepareToArchive(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

MetaOpResult MetaOperation_ScriptLock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_ScriptUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_ToString(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

MetaOpResult MetaOperation_GetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                         void* pUserData)
{
    // Writes a placeholder name when given a String, yet still returns eMetaOp_Fail.
    if (pUserData)
        *static_cast<String*>(pUserData) = "Zq Object";
    return eMetaOp_Fail;
}

MetaOpResult MetaOperation_ResourceUnlock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_ResourceLock(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Invalid;
}

MetaOpResult MetaOperation_CreateComputedValue(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Fail;
}

MetaOpResult MetaOperation_ExistsResource(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                          void* pUserData)
{
    ExistsResourceInfo* info = static_cast<ExistsResourceInfo*>(pUserData);
    // Without a file system the resource counts as missing. The operation itself always succeeds,
    // and the answer is in mbExists.
    info->mbExists = FileSysBase::pgFileSys && FileSysBase::pgFileSys->ExistResource(info->mName);
    return eMetaOp_Succeed;
}

MetaOpResult MetaOperation_Comparison(void*, const MetaClassDescription* pClassDescription,
                                      const MetaMemberDescription*, void*)
{
    // Only logs the report; the info's result flags are left untouched.
    return ReportUnimplemented("MetaOperation_Comparison", pClassDescription);
}

MetaOpResult MetaOperation_Arithmetic(void*, const MetaClassDescription* pClassDescription,
                                      const MetaMemberDescription*, void*)
{
    return ReportUnimplemented("MetaOperation_Arithmetic", pClassDescription);
}

MetaOpResult MetaOperation_GenerateID(void* pObj, const MetaClassDescription* pClassDescription,
                                      const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // Passes itself as the default, so the members of members without a GenerateID handler are
    // visited in turn. Where no class has a handler, the walk just succeeds.
    return PerformMetaOperationOnMembers(pObj, pClassDescription, pContextDescription, eMetaOpGenerateID,
                                         MetaOperation_GenerateID, pUserData);
}

// Both functions have empty bodies.
void MetaAllocHandleObjectInfo_Initialize() {}
void MetaCreateKeyFramedValue_InitializeIntrinsics() {}

// --- Serialize --------------------------------------------------------------------------

MetaOpResult BeginSerialize(const MetaClassDescription* pClassDescription,
                            const MetaMemberDescription* pContextDescription, MetaStream* stream)
{
    // Every streamed object is a chance to keep the loading screen alive, on streams opened while
    // there is a render device to show it.
    if (!stream || stream->ReportsProgress())
        ObjCacheMgr::ShowProgress();
    // Progress is shown before this check, so even a call with a null stream reaches ShowProgress.
    if (!pClassDescription || !stream)
        return eMetaOp_Fail;
    // Excluded classes or members return eMetaOp_Invalid with nothing read or written. The member
    // loop checks the same flags first, so a flagged member never reaches here through it.
    if (HasClassFlag(pClassDescription, kMetaClass_NotSerialized) ||
        HasMemberFlag(pContextDescription, kMetaMember_NotSerialized))
        return eMetaOp_Invalid;

    // A version set on the class wins over the compiled one; either may be null.
    SerializedVersionInfo* version = pClassDescription->mpVersionInfo
                                         ? pClassDescription->mpVersionInfo
                                         : SerializedVersionInfo::RetrieveCompiledVersionInfo(pClassDescription);
    if (stream->IsWrite()) {
        // On write, the class's type and version CRCs are recorded in the stream; without version
        // info nothing is recorded.
        if (version)
            stream->AddVersion(version->mTypeSymbolCrc, version->mVersionCrc);
    } else {
        // On read, the stream must already hold an entry for the class's name hash, and the
        // entry's version CRC must match this build's. A missing entry or a mismatch marks the
        // stream bad and fails before any member is read.
        const MetaStream::MetaVersionInfo* entry = stream->GetStreamVersion(pClassDescription->mNameHash);
        if (!entry) {
            stream->mErrorFlags |= MetaStream::kErrorBad;
            ConsoleBase::Log(0) << "(\"" << stream->mFileName << "\") "
                                << "Version information \"" << pClassDescription->GetToolDescriptionName()
                                << "\" not found.\n";
            return eMetaOp_Fail;
        }
        if (!version || entry->mVersionCrc != version->mVersionCrc) {
            ConsoleBase::Log(0) << "Need to remap " << stream->mFullName << "\n";
            stream->mErrorFlags |= MetaStream::kErrorBad;
            return eMetaOp_Fail;
        }
    }
    return eMetaOp_Succeed;
}

namespace {

// Out of the member loop's way: a failure's message is built only when one happens, and its
// strings do not weigh on the code every member runs through.
[[gnu::cold, gnu::noinline]] void ReportUnwrittenMember(const MetaClassDescription* memberClass,
                                                        const MetaMemberDescription* m, MetaStream* stream)
{
    // A null member gives an empty name in the message.
    const String what = String("the member \"") + (m ? m->mMemberName : "") + "\" of class \"" +
                        memberClass->GetToolDescriptionName() + "\" could not be written";
    stream->MarkBad(what.c_str());
}

// One member as the default Serialize streams it, inline in the default's member loop: every
// member of every streamed object passes here, and a call per member costs a quarter of a read.
[[gnu::always_inline]] inline bool SerializeOneMember(void* pMember, MetaClassDescription* memberClass,
                                                      const MetaMemberDescription* m, MetaStream* stream,
                                                      MetaOperation handler = nullptr)
{
    // A skipped member counts as success and opens no block.
    if (!memberClass || HasClassFlag(memberClass, kMetaClass_NotSerialized) ||
        HasMemberFlag(m, kMetaMember_NotSerialized))
        return true;
    // A block opens only when the stream uses blocking and neither the class nor the member opts
    // out. EndBlock below pairs with it on every path, including failure.
    const bool blocked = stream->HasBlocking() && !HasClassFlag(memberClass, kMetaClass_NoBlocking) &&
                         !HasMemberFlag(m, kMetaMember_NoBlocking);
    if (blocked)
        stream->BeginBlock();
    // The class's own handler, else the default: what PerformMetaOperation would run.
    if (!handler)
        handler = memberClass->FindOperationHandler(eMetaOpSerialize);
    // A handler passed in skips the lookup. Otherwise the choice matches PerformMetaOperation's,
    // with MetaOperation_Serialize as the default.
    if (!handler)
        handler = MetaOperation_Serialize;
    const MetaOpResult result = handler(pMember, memberClass, m, stream);
    // On read, eMetaOp_Invalid still counts as success; only eMetaOp_Fail fails.
    bool ok = result != eMetaOp_Fail;
    // A member that writes nothing (it refused, eMetaOp_Invalid) or fails leaves the file without
    // it: the whole write fails and the stream keeps the old file.
    if (stream->IsWrite() && result != eMetaOp_Succeed) {
        ok = false;
        ReportUnwrittenMember(memberClass, m, stream);
    }
    if (blocked)
        stream->EndBlock();
    return ok;
}

}  // namespace

// Calls the same member step out of line. A non-null handler replaces the class's lookup.
bool SerializeMember(void* pMember, MetaClassDescription* memberClass, const MetaMemberDescription* m,
                     MetaStream* stream, MetaOperation handler)
{
    return SerializeOneMember(pMember, memberClass, m, stream, handler);
}

MetaOpResult MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    // An eMetaOp_Invalid from BeginSerialize passes through unchanged, so an excluded object
    // reports not handled rather than failing, and its members are never touched.
    const MetaOpResult begun = BeginSerialize(pClassDescription, pContextDescription, stream);
    if (begun != eMetaOp_Succeed)
        return begun;
    bool ok = true;
    // Members are streamed in the order of the class's member list. A failed member doesn't stop
    // the loop.
    for (const MetaMemberDescription* m = pClassDescription->mpFirstMember; m; m = m->mpNextMember)
        if (!SerializeOneMember(MemberAddress(pObj, m), m->GetMemberClassDescription(), m, stream))
            ok = false;
    // Data that ran out or lied about its lengths is a failure, whatever the members said.
    if (stream->IsRead() && stream->IsBad())
        ok = false;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

// --- Load --------------------------------------------------------------------------------

MetaOpResult MetaOperation_Load(void*, const MetaClassDescription* pClassDescription, const MetaMemberDescription*,
                                void* pUserData)
{
    // The outputs are reset first, so a failed open leaves no stale object in the request.
    LoadInfo* request = static_cast<LoadInfo*>(pUserData);
    request->mpObject = nullptr;
    request->mbLoaded = false;
    MetaStream stream;
    if (stream.Open(request->mName, eMetaStream_Read, 0)) {
        // mSize first takes the position just after opening, then becomes the bytes serialization
        // consumed: position 100 after Open and 1600 after reading gives 1500.
        request->mSize = stream.Tell();
        // The new object is stored in the request before serializing and stays there whatever
        // serialization returns. mbLoaded only says serialization ran; errors show only through
        // IsBad below.
        void* object = pClassDescription ? pClassDescription->New() : nullptr;
        request->mpObject = object;
        if (object) {
            PerformMetaOperation(object, pClassDescription, nullptr, eMetaOpSerialize, MetaOperation_Serialize,
                                 &stream);
            request->mSize = stream.Tell() - request->mSize;
            request->mbLoaded = true;
        } else {
            ConsoleBase::Log(0) << "Load"
                                << ": cannot make an object for \"" << request->mName << "\".\n";
            stream.Close();
            return eMetaOp_Fail;
        }
        stream.Close();
    }
    // Reached after a load and after a failed Open alike. A bad stream calls the file system's
    // corrupt-file handler and fails. Otherwise the result is success, even when nothing opened,
    // in which case mpObject stays null.
    if (stream.IsBad()) {
        if (FileSysBase::pgFileSys)
            FileSysBase::pgFileSys->HandleCorruptFile();
        return eMetaOp_Fail;
    }
    return eMetaOp_Succeed;
}

// --- ObjectState ---------------------------------------------------------------------------

MetaOpResult MetaOperation_ObjectState(void* pObj, const MetaClassDescription* pClassDescription,
                                       const MetaMemberDescription* pContextDescription, void* pUserData)
{
    ObjectStateInfo* info = static_cast<ObjectStateInfo*>(pUserData);
    // Excluded objects add nothing to the digest and still succeed.
    if (HasClassFlag(pClassDescription, kMetaClass_NoObjectState) ||
        HasMemberFlag(pContextDescription, kMetaMember_NoObjectState))
        return eMetaOp_Succeed;
    if (info->mbVerbose)
        ConsoleBase::Log(0) << "State\n";
    bool ok = true;
    // A null class visits no members. Flagged members are skipped here before any call, just as
    // flagged objects are at the top.
    for (const MetaMemberDescription* m = pClassDescription ? pClassDescription->mpFirstMember : nullptr; m;
         m = m->mpNextMember) {
        MetaClassDescription* memberClass = m->GetMemberClassDescription();
        if (!memberClass || HasClassFlag(memberClass, kMetaClass_NoObjectState) ||
            HasMemberFlag(m, kMetaMember_NoObjectState))
            continue;
        // Passes itself as the default, so classes without an ObjectState handler are digested
        // through their members down to the intrinsic leaves.
        if (PerformMetaOperation(MemberAddress(pObj, m), memberClass, m, eMetaOpObjectState, MetaOperation_ObjectState,
                                 info) == eMetaOp_Fail)
            ok = false;
    }
    if (info->mbVerbose) {
        ConsoleBase& con = ConsoleBase::Log(0);
        con << "State after - " << (pClassDescription ? pClassDescription->GetToolDescriptionName() : String());
        if (pContextDescription)
            con << ":" << (pContextDescription->mMemberName ? pContextDescription->mMemberName : "");
        // The state is logged as a signed 32-bit number.
        con << " - " << (int32_t)info->mState << "\n";
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

// --- Equivalence -----------------------------------------------------------------------------

// Member by member, so padding, pointers inside strings and other bytes no
// member covers never make two equal values differ. A class without members
// (and without a handler of its own) is compared by its bytes.
MetaOpResult MetaOperation_Equivalence(void* pObj, const MetaClassDescription* pClassDescription,
                                       const MetaMemberDescription*, void* pUserData)
{
    EquivalenceInfo* info = static_cast<EquivalenceInfo*>(pUserData);
    // With a missing class, object or other side, only pointer identity decides mbEqual (two nulls
    // are equal), and the result is eMetaOp_Fail.
    if (!pClassDescription || !pObj || !info->mpOther) {
        info->mbEqual = pObj == info->mpOther;
        return eMetaOp_Fail;
    }
    if (!pClassDescription->mpFirstMember) {
        // Compares mClassSize bytes. As in the case above, it returns eMetaOp_Fail while mbEqual
        // carries the answer.
        info->mbEqual = memcmp(pObj, info->mpOther, (size_t)pClassDescription->mClassSize) == 0;
        return eMetaOp_Fail;
    }
    for (const MetaMemberDescription* m = pClassDescription->mpFirstMember; m; m = m->mpNextMember) {
        MetaClassDescription* memberClass = m->GetMemberClassDescription();
        if (!memberClass)
            continue;
        // Each member gets a fresh info that starts unequal, so a member handler that writes no
        // answer counts as different. The first unequal member ends the walk.
        EquivalenceInfo memberInfo = {false, MemberAddress(info->mpOther, m)};
        PerformMetaOperation(MemberAddress(pObj, m), memberClass, m, eMetaOpEquivalence, MetaOperation_Equivalence,
                             &memberInfo);
        if (!memberInfo.mbEqual) {
            info->mbEqual = false;
            return eMetaOp_Succeed;
        }
    }
    // Every member with a class matched. Members without a class are not compared.
    info->mbEqual = true;
    return eMetaOp_Succeed;
}

// --- ConvertFrom ---------------------------------------------------------------------------------

MetaOpResult MetaOperation_ConvertFrom(void* pObj, const MetaClassDescription* pClassDescription,
                                       const MetaMemberDescription*, void* pUserData)
{
    ConvertFromInfo* info = static_cast<ConvertFromInfo*>(pUserData);
    const MetaClassDescription* fromClass = info->mpFromObjDescription;
    // Fails without touching pObj when any input is missing.
    if (!pClassDescription || !fromClass || !pObj || !info->mpFrom)
        return eMetaOp_Fail;

    const MetaClassDescription* containerClass = ContainerInterfaceClass();
    // The container path needs both sides to derive from the container interface, and each side is
    // reached through its own CastToBase.
    if (containerClass && fromClass->IsDerivedFrom(containerClass) &&
        pClassDescription->IsDerivedFrom(containerClass)) {
        ContainerInterface* from =
            static_cast<ContainerInterface*>(fromClass->CastToBase(info->mpFrom, containerClass));
        ContainerInterface* to = static_cast<ContainerInterface*>(pClassDescription->CastToBase(pObj, containerClass));
        if (!from || !to)
            return eMetaOp_Fail;
        MetaClassDescription* fromKeyClass = from->GetContainerKeyClassDescription();
        MetaClassDescription* toKeyClass = to->GetContainerKeyClassDescription();
        MetaClassDescription* fromDataClass = from->GetContainerDataClassDescription();
        MetaClassDescription* toDataClass = to->GetContainerDataClassDescription();
        // Keys or values are converted only when the classes differ and the destination names a
        // class. Otherwise the source's own key or element is added as it is.
        const bool convertKeys = fromKeyClass != toKeyClass && toKeyClass;
        const bool convertValues = fromDataClass != toDataClass && toDataClass;
        // Every element is converted before any is added: an element that cannot be converted
        // fails the whole conversion and leaves the destination as it was.
        struct Converted {
            void* mpKey;
            void* mpValue;
        };
        // Holds each source index's new key and value; a null entry means the source's own is
        // used.
        DCArrayNM<Converted> converted;
        bool ok = true;
        const int count = from->GetNumberOfElements();
        // The loop stops at the first failure. An element whose conversion failed is still pushed,
        // so its temporaries are freed below with the rest.
        for (int i = 0; ok && i < count; ++i) {
            Converted c = {nullptr, nullptr};
            if (convertKeys) {
                ConvertFromInfo keyInfo = {from->GetKey(i), fromKeyClass};
                c.mpKey = toKeyClass->New();
                ok = c.mpKey && PerformMetaOperation(c.mpKey, toKeyClass, nullptr, eMetaOpConvertFrom,
                                                     MetaOperation_ConvertFrom, &keyInfo) != eMetaOp_Fail;
            }
            if (ok && convertValues) {
                ConvertFromInfo valueInfo = {from->GetElement(i), fromDataClass};
                c.mpValue = toDataClass->New();
                ok = c.mpValue && PerformMetaOperation(c.mpValue, toDataClass, nullptr, eMetaOpConvertFrom,
                                                       MetaOperation_ConvertFrom, &valueInfo) != eMetaOp_Fail;
            }
            // When the push itself fails, the temporaries are freed here, since the array never
            // held them.
            if (!converted.Push_Back(c)) {
                ok = false;
                if (c.mpValue)
                    toDataClass->Delete(c.mpValue);
                if (c.mpKey)
                    toKeyClass->Delete(c.mpKey);
            }
        }
        // If anything failed, this pass only frees temporaries and adds nothing. Otherwise each
        // element is added at its source index i, and its converted temporaries are deleted right
        // after AddElement returns. Elements with a null value are not added.
        for (int i = 0; i < converted.mSize; ++i) {
            const Converted& c = converted[i];
            if (ok) {
                const void* key = c.mpKey ? c.mpKey : from->GetKey(i);
                void* value = c.mpValue ? c.mpValue : from->GetElement(i);
                if (value)
                    to->AddElement(i, key, value, toDataClass);
            }
            if (c.mpValue)
                toDataClass->Delete(c.mpValue);
            if (c.mpKey)
                toKeyClass->Delete(c.mpKey);
        }
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }

    // This is the only conversion outside containers. int to short keeps the low 16 bits, so 70000
    // becomes 4464 and 40000 becomes -25536.
    if (pClassDescription == MetaClassDescription_Typed<short>::GetMetaClassDescription() &&
        fromClass == MetaClassDescription_Typed<int>::GetMetaClassDescription()) {
        *static_cast<short*>(pObj) = (short)*static_cast<const int*>(info->mpFrom);
        return eMetaOp_Succeed;
    }
    // Every other pair of classes fails.
    return eMetaOp_Fail;
}

// --- CollectTyped -----------------------------------------------------------------------------------

static void AppendCollected(DArray<void*>* array, void* pObj)
{
    // When the array is full, Resize is called with the current size, or 8 when the array is
    // empty. If Resize fails, the object is not collected and the walk goes on.
    if (array->mSize == array->mCapacity && !array->Resize(array->mSize > 0 ? array->mSize : 8))
        return;
    array->mpStorage[array->mSize++] = pObj;
}

MetaOpResult MetaOperation_CollectTyped(void* pObj, const MetaClassDescription* pClassDescription,
                                        const MetaMemberDescription* pContextDescription, void* pUserData)
{
    CollectTypedInfo* info = static_cast<CollectTypedInfo*>(pUserData);
    // An exact match is collected and its members are not searched, so objects nested inside a
    // match are not found.
    if (pClassDescription == info->mpWantedDescription) {
        AppendCollected(info->mpObjects, pObj);
        return eMetaOp_Succeed;
    }
    // With kCollectDerived, a derived object is collected as a pointer to its wanted base part,
    // which may differ from pObj.
    if ((info->mFlags & CollectTypedInfo::kCollectDerived) && pClassDescription &&
        pClassDescription->IsDerivedFrom(info->mpWantedDescription)) {
        AppendCollected(info->mpObjects, pClassDescription->CastToBase(pObj, info->mpWantedDescription));
        return eMetaOp_Succeed;
    }
    // Anything else is searched member by member, with this same handler as the default.
    return PerformMetaOperationOnMembers(pObj, pClassDescription, pContextDescription, eMetaOpCollectTyped,
                                         MetaOperation_CollectTyped, pUserData);
}

}  // namespace Meta
