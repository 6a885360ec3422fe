/*
 * Makes fresh dialog ids, sends objects with ids through the engine heap, and describes ids, id
 * owners and task owners to the meta system. Generating ids handles an owner first and then its
 * members, so one call renews the ids below an object. Task owners keep their task id in the
 * stored form but add nothing to the tool panel.
 */
#include "dialog/DlgObjID.h"

#include "core/debug/UID.h"
#include "core/memory/MacHeap.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"

#include <ctime>
#include <unistd.h>

// The build fails if the null id's 64-bit value ever differs from this constant.
static_assert(DlgObjID::msNULL.mID.mCrc64 == 0x988D0903F713877Bull);

void DlgObjID::Generate()
{
    // The platform's unique texts are empty here, and one empty text for every id would give every
    // object of a graph the same id: a count of this process's ids, its start and its process id
    // stand in when there is no unique text.
    String text = GetSystemGUIDString();
    if (text.empty()) {
        // Both values are made once per process, and sCount is incremented before use, so the
        // first fallback text ends in 1. With process 4242 and start 5000, the texts run "dlg 4242
        // 5000 1", "dlg 4242 5000 2", and so on.
        static uint64_t sCount = 0;
        static const uint64_t sStart = [] {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            return uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec);
        }();
        text = String("dlg ") + String((unsigned long long)getpid()) + " " + String((unsigned long long)sStart) + " " +
               String((unsigned long long)++sCount);
    }
    // The id is the symbol of the text, whichever source produced it.
    mID = Symbol(text);
}

// Because this is noexcept, a null return makes the new-expression yield null without running a
// constructor.
void* DlgObjIDOwner::operator new(size_t size) noexcept { return MacHeap::Alloc(int(size)); }

void DlgObjIDOwner::operator delete(void* block) { MacHeap::Free(block); }

MetaClassDescription* DlgObjIDOwner::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgObjIDOwner>::GetMetaClassDescription();
}

MetaOpResult DlgObjIDOwner::MetaOperation_GenerateID(void* pObj, const MetaClassDescription* pClassDescription,
                                                     const MetaMemberDescription* pContextDescription, void* pUserData)
{
    // A null object fails before any id is touched.
    if (!pObj)
        return eMetaOp_Fail;
    static_cast<DlgObjIDOwner*>(pObj)->mDlgObjID.Generate();
    return PerformMetaOperationOnMembers(pObj, pClassDescription, pContextDescription, eMetaOpGenerateID,
                                         Meta::MetaOperation_GenerateID, pUserData);
}

MetaClassDescription* TaskOwner::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<TaskOwner>::GetMetaClassDescription();
}

MetaOpResult DlgMetaOperation_Nothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    return eMetaOp_Succeed;
}

void DlgObjID::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    ZQ_META_MEMBER(pDesc, m[0], DlgObjID, mID, 0);
}

void DlgObjIDOwner::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    // Installed on the owner's description, so id generation reaches Generate for each owner.
    static MetaOperationDescription sGenerate = {eMetaOpGenerateID, &MetaOperation_GenerateID, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], DlgObjIDOwner, mDlgObjID, 0);
    pDesc->InstallSpecializedMetaOperation(&sGenerate);
}

void TaskOwner::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    // The panel operation is replaced by one that does nothing, while serialization uses the
    // default.
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &DlgMetaOperation_Nothing, nullptr};
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &Meta::MetaOperation_Serialize, nullptr};
    ZQ_META_MEMBER(pDesc, m[0], TaskOwner, mTaskID, 0);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
}
