// Property sets in streams (".prop" files), and the post-load queue that links loaded sets into
// their parents once the outermost load on the thread is done.
//
// Body of a set, after the members "mPropVersion", "mPropertyFlags" and "mParentList" (streamed
// member by member), in one length block:
//   int32 group count; per group: the value class (version 1: Symbol of its type name; version
//   0: the name as text), int32 key count, then per key its name (Symbol; version 0: text) and
//   its value as the class streams it.
//   A set whose flags carry 0x400 is followed, inside the block, by an embedded set that is read
//   and dropped.
// The writer writes version 1, one group per value class, keys in symbol order in each group.

#include "meta/props/PropertySet.h"

#include "core/containers/DCArrayNM.h"
#include "core/debug/ConsoleBase.h"
#include "core/memory/MacHeap.h"
#include "core/thread/TlsPtr.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

namespace {

struct PropertySetPostLoadQueue {
    int32_t mDepth = 0;
    // Entries of sets destroyed while queued are emptied, not erased: the queue may be mid-walk.
    List<Ptr<PropertySet>> mQueue;
};

TlsPtr<PropertySetPostLoadQueue>& PostLoadQueueSlot()
{
    static TlsPtr<PropertySetPostLoadQueue> sgPostLoadQueue;
    return sgPostLoadQueue;
}

PropertySetPostLoadQueue* PostLoadQueue() { return PostLoadQueueSlot().Get(); }

// Embedded sets inside embedded sets are read recursively; deeper than this is damage.
constexpr int kMaxEmbeddedDepth = 8;
thread_local int tEmbeddedDepth = 0;

enum Holding { eHolds, eCannotHold, eNoMemory };

// Whether values of class c can be made to read into (an abstract class cannot); running out of
// memory while trying says nothing about the class.
Holding CanHoldValues(const MetaClassDescription* c)
{
    if (!c->mpFunctionTable)
        return eHolds;  // no functions: zero bytes are its value (counted pointers)
    const int64_t failed = MacHeap::GetThreadFailedAllocationCount();
    void* probe = c->New();
    if (!probe)
        return MacHeap::GetThreadFailedAllocationCount() != failed ? eNoMemory : eCannotHold;
    c->Delete(probe);
    return eHolds;
}

bool SerializeSymbol(MetaStream* stream, Symbol& symbol) { return PerformMetaSerialize(stream, &symbol); }

// Writing: the own keys grouped by value class; groups in the order their class is first met.
bool WriteKeys(PropertySet* set, MetaStream* stream)
{
    struct Group {
        const MetaClassDescription* mpClass;
        int32_t mCount;
    };
    DCArrayNM<Group> groups;
    for (const PropertySet::KeyInfo& info : set->mKeyMap) {
        const MetaClassDescription* c = info.mValue.GetDescription();
        // A key without a value has nothing to write; a removed one (gone at the next modification
        // pass) is no longer the set's.
        if (!c || (info.mFlags & PropertySet::KeyInfo::eRemoved))
            continue;
        int g = 0;
        while (g < groups.mSize && groups[g].mpClass != c)
            ++g;
        if (g == groups.mSize)
            groups.Push_Back(Group{c, 0});
        ++groups[g].mCount;
    }
    bool ok = true;
    int32_t groupCount = groups.mSize;
    stream->serialize_int32(groupCount);
    for (const Group& group : groups) {
        Symbol className;
        group.mpClass->GetDescriptionSymbol(className);
        ok = SerializeSymbol(stream, className) && ok;
        int32_t keyCount = group.mCount;
        stream->serialize_int32(keyCount);
        for (PropertySet::KeyInfo& info : set->mKeyMap) {
            if (info.mValue.GetDescription() != group.mpClass || (info.mFlags & PropertySet::KeyInfo::eRemoved))
                continue;
            Symbol key = info.mKeyName;
            ok = SerializeSymbol(stream, key) && ok;
            const MetaOpResult result = PerformMetaOperation(info.mValue.GetData(), group.mpClass, nullptr,
                                                             eMetaOpSerialize, Meta::MetaOperation_Serialize, stream);
            // A value that refused to be written (a set that cannot be serialized) is missing from
            // the file: the write fails. Values of classes never streamed write nothing either way.
            if (result == eMetaOp_Fail ||
                (result == eMetaOp_Invalid && !(group.mpClass->mClassFlags & kMetaClass_NotSerialized))) {
                ok = false;
                stream->MarkBad(String("the value of a key of class \"" + group.mpClass->GetToolDescriptionName() +
                                       "\" could not be written")
                                    .c_str());
            }
        }
    }
    return ok;
}

// Reading one group's class: a Symbol, or for version 0 the type name as text.
const MetaClassDescription* ReadGroupClass(MetaStream* stream, bool textNames, bool& ok, String& shownName)
{
    if (!textNames) {
        Symbol name;
        ok = SerializeSymbol(stream, name) && ok;
        shownName = String((unsigned long long)name.GetCRC());
        return MetaClassDescription::FindMetaClassDescription(name);
    }
    String name;
    stream->serialize_String(name);
    shownName = name;
    String current = MetaClassDescription::SubstituteClassNames(name);
    const MetaClassDescription* c = MetaClassDescription::FindMetaClassDescription(Symbol(current));
    if (!c) {
        // Names written in their readable form ("Map<String, int, std::less<String> >").
        MetaClassDescription::MakeInternalTypeName(current);
        c = MetaClassDescription::FindMetaClassDescription(Symbol(current));
    }
    return c;
}

Symbol ReadKeyName(MetaStream* stream, bool textNames, bool& ok)
{
    if (!textNames) {
        Symbol key;
        ok = SerializeSymbol(stream, key) && ok;
        return key;
    }
    String text;
    stream->serialize_String(text);
    return Symbol(text);
}

enum ReadResult { eReadOk, eReadFailed, eReadUnknownClass };

ReadResult ReadKeys(PropertySet* set, MetaStream* stream)
{
    const bool textNames = set->mPropVersion == 0;
    bool ok = true;
    int32_t groupCount = 0;
    stream->serialize_int32(groupCount);
    if (groupCount < 0) {
        stream->MarkBad("a negative count of property value classes");
        return eReadFailed;
    }
    // A group takes at least its class name and its key count.
    if (!stream->CheckElementCount(groupCount, textNames ? 8 : 12))
        return eReadFailed;
    for (int g = 0; g < groupCount && !stream->IsBad(); ++g) {
        String shownName;
        const MetaClassDescription* c = ReadGroupClass(stream, textNames, ok, shownName);
        int32_t keyCount = 0;
        stream->serialize_int32(keyCount);
        if (stream->IsBad())
            break;
        const Holding holding = c ? CanHoldValues(c) : eCannotHold;
        if (holding == eNoMemory) {
            stream->MarkBad("no memory for a property value");
            return eReadFailed;
        }
        if (holding == eCannotHold) {
            // The rest of the set cannot be parsed: the file fails to load like any damaged one.
            stream->MarkBad(String("values of the unknown class \"" + shownName + "\"").c_str());
            return eReadUnknownClass;
        }
        if (keyCount < 0) {
            stream->MarkBad("a negative count of property keys");
            return eReadFailed;
        }
        const int keyBytes = (textNames ? 4 : 8) + ContainerMeta::MinimumStreamedBytes(c, stream);
        if (!stream->CheckElementCount(keyCount, keyBytes))
            return eReadFailed;
        for (int k = 0; k < keyCount && !stream->IsBad(); ++k) {
            const Symbol key = ReadKeyName(stream, textNames, ok);
            if (stream->IsBad())
                break;
            PropertySet::KeyInfo* info = set->GetKeyInfo(key, true, false);
            if (!info) {
                stream->MarkBad("no memory for a property key");
                break;
            }
            if (!info->SetValue(set, nullptr, c)) {
                stream->MarkBad("no memory for a property value");
                break;
            }
            if (PerformMetaOperation(info->mValue.GetData(), c, nullptr, eMetaOpSerialize,
                                     Meta::MetaOperation_Serialize, stream) == eMetaOp_Fail)
                ok = false;
        }
    }
    if (stream->IsBad())
        return eReadFailed;

    if (set->mPropertyFlags.Test(PropertySet::eEmbeddedSetFollows)) {
        if (tEmbeddedDepth >= kMaxEmbeddedDepth) {
            stream->MarkBad("embedded property sets nested too deep");
            return eReadFailed;
        }
        ++tEmbeddedDepth;
        PropertySet embedded;
        if (!PerformMetaSerialize(stream, &embedded))
            ok = false;
        embedded.Clear();
        --tEmbeddedDepth;
    }
    return ok && !stream->IsBad() ? eReadOk : eReadFailed;
}

void PostLoadStep(PropertySet* set)
{
    PropertySetPostLoadQueue* queue = PostLoadQueue();
    if (queue && queue->mDepth > 0) {
        if (!set->mPropertyFlags.Test(PropertySet::ePostLoadQueued)) {
            set->mPropertyFlags.Set(PropertySet::ePostLoadQueued);
            queue->mQueue.push_back(Ptr<PropertySet>(set));
        }
    } else {
        set->ParentsAddChild();
    }
}

}  // namespace

MetaOpResult PropertySet::MetaOperation_Serialize(void* pObj, const MetaClassDescription* pClassDescription,
                                                  const MetaMemberDescription* pContextDescription, void* pUserData)
{
    PropertySet* set = static_cast<PropertySet*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (set->mPropertyFlags.Test(eCannotSerialize)) {
        ConsoleBase::Log(0) << "Cannot serialize \"" << set->GetHandle().GetObjectName() << "\".\n";
        return eMetaOp_Invalid;
    }
    if (stream->IsWrite()) {
        if (set->mPropVersion == 0)
            set->mPropVersion = 1;
    } else {
        set->mPropVersion = 0;
    }

    // The queue bits and the cannot-serialize mark describe this run of the engine: never taken
    // from or left to a file.
    const int engineBits = ePostLoadQueued | ePostLoadLocked | eCannotSerialize;
    const int ownBits = set->mPropertyFlags.mFlags & engineBits;
    set->mPropertyFlags.Clear(engineBits);
    bool ok = Meta::MetaOperation_Serialize(pObj, pClassDescription, pContextDescription, stream) != eMetaOp_Fail;
    set->mPropertyFlags.Clear(engineBits);
    set->mPropertyFlags.Set(ownBits);

    stream->BeginBlock();
    if (stream->IsWrite()) {
        ok = WriteKeys(set, stream) && ok;
    } else {
        // A value class nobody describes leaves the rest of the block unparsable: the stream is
        // marked bad, so the load fails and the object cache marks the record failed.
        ok = ReadKeys(set, stream) == eReadOk && ok;
    }
    stream->EndBlock();

    PostLoadStep(set);
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult PropertySet::MetaOperation_Load(void* pObj, const MetaClassDescription* pClassDescription,
                                             const MetaMemberDescription* pContextDescription, void* pUserData)
{
    DelayPostLoadOperations();
    const MetaOpResult result = Meta::MetaOperation_Load(pObj, pClassDescription, pContextDescription, pUserData);
    // A damaged file's set is thrown away by the caller: it must not be linked or stay queued.
    Meta::LoadInfo* request = static_cast<Meta::LoadInfo*>(pUserData);
    if (result == eMetaOp_Fail && request && request->mpObject)
        static_cast<PropertySet*>(request->mpObject)->LeavePostLoadQueue();
    CompletePostLoadOperations();
    return result;
}

MetaOpResult PropertySet::MetaOperation_AddToCache(void* pObj, const MetaClassDescription*,
                                                   const MetaMemberDescription*, void* pUserData)
{
    PropertySet* set = static_cast<PropertySet*>(pObj);
    set->SetHandleToSelf(Ptr<HandleObjectInfo>(static_cast<HandleObjectInfo*>(pUserData)));
    // Queued: the record stays locked (kept in memory) until the queue links the set.
    if (set->mPropertyFlags.Test(ePostLoadQueued) && !set->mPropertyFlags.Test(ePostLoadLocked) && set->mhSelf) {
        set->mPropertyFlags.Set(ePostLoadLocked);
        set->mhSelf->ModifyLockCount(1);
    }
    return eMetaOp_Succeed;
}

MetaOpResult PropertySet::MetaOperation_SetObjectName(void*, const MetaClassDescription*, const MetaMemberDescription*,
                                                      void*)
{
    return eMetaOp_Succeed;
}

void PropertySet::DelayPostLoadOperations()
{
    if (PropertySetPostLoadQueue* queue = PostLoadQueue())
        ++queue->mDepth;
}

void PropertySet::CompletePostLoadOperations()
{
    PropertySetPostLoadQueue* queue = PostLoadQueue();
    if (!queue)
        return;
    if (queue->mDepth == 1) {
        // Sets queued during this walk (parents loaded by ParentsAddChild) are reached too.
        for (auto it = queue->mQueue.begin(); it != queue->mQueue.end(); ++it) {
            PropertySet* set = it->Get();
            if (!set)
                continue;
            set->ParentsAddChild();
            if (set->mPropertyFlags.Test(ePostLoadLocked) && set->mhSelf)
                set->mhSelf->ModifyLockCount(-1);
            set->mPropertyFlags.Clear(ePostLoadQueued | ePostLoadLocked);
        }
        queue->mQueue.clear();
    }
    if (queue->mDepth > 0)
        --queue->mDepth;
}

void PropertySet::LeavePostLoadQueue()
{
    if (!mPropertyFlags.Test(ePostLoadQueued))
        return;
    if (PropertySetPostLoadQueue* queue = static_cast<PropertySetPostLoadQueue*>(PostLoadQueueSlot().PeekValue())) {
        for (Ptr<PropertySet>& entry : queue->mQueue) {
            if (entry.Get() == this)
                entry = nullptr;
        }
    }
    if (mPropertyFlags.Test(ePostLoadLocked) && mhSelf)
        mhSelf->ModifyLockCount(-1);
    mPropertyFlags.Clear(ePostLoadQueued | ePostLoadLocked);
}
