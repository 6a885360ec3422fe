/*
 * Defines the condition classes' runtime factories and meta descriptions, and gives
 * DlgConditionSet deep copying, ownership and its own stored form. Copying goes through
 * CopyCondition, which rebuilds each condition from its concrete class description so that the
 * copy keeps the source's dynamic type; the set then owns each copy and deletes it in Clear.
 * Writing stores a count and then each condition through its DlgCondition base. Reading clears the
 * set first and appends conditions until the count is reached or one fails. ID generation runs the
 * GenerateID meta operation on each condition under its own class description.
 */
#include "dialog/DlgConditionSet.h"

#include "dialog/DlgChild.h"
#include "dialog/runtime/DlgConditionInstance.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"

// A pure virtual destructor still needs a body, because every derived destructor calls it.
DlgCondition::~DlgCondition() = default;

MetaClassDescription* DlgCondition::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgCondition>::GetMetaClassDescription();
}

// Gives each concrete condition class a CreateInstance that allocates the matching runtime, bound
// weakly to this condition, and a getter for its own typed class description.
#define ZQ_DLG_CONDITION_CLASS_DEFINE(Class, Instance)                                                                 \
    DlgConditionInstance* Class::CreateInstance() { return new Instance(WeakPtr<DlgCondition>(this)); }                \
    MetaClassDescription* Class::GetMetaClassDescription() const                                                       \
    {                                                                                                                  \
        return MetaClassDescription_Typed<Class>::GetMetaClassDescription();                                           \
    }

ZQ_DLG_CONDITION_CLASS_DEFINE(DlgConditionRule, DlgConditionInstanceRule)
ZQ_DLG_CONDITION_CLASS_DEFINE(DlgConditionInput, DlgConditionInstanceInput)
ZQ_DLG_CONDITION_CLASS_DEFINE(DlgConditionTime, DlgConditionInstanceTime)

namespace {

// A condition of its own with the same content, made as the source's class makes its objects.
DlgCondition* CopyCondition(const DlgCondition* source)
{
    if (!source)
        return nullptr;
    const MetaClassDescription* concrete = source->GetMetaClassDescription();
    // The block is sized from the concrete class description, so it fits the derived object and
    // not just a DlgCondition.
    void* block = DlgObjIDOwner::operator new(size_t(concrete->mClassSize));
    if (!block)
        return nullptr;
    // Runs the concrete class's copy constructor in the raw block. GetMetaClassObjPointer yields
    // the most-derived object's address, which is the address the description's copy expects.
    concrete->CopyConstruct(block, source->GetMetaClassObjPointer());
    // Moves the pointer from the concrete object to its DlgCondition subobject, which is what the
    // set stores and later deletes.
    return static_cast<DlgCondition*>(
        concrete->CastToBase(block, MetaClassDescription_Typed<DlgCondition>::GetMetaClassDescription()));
}

}  // namespace

// mConditions starts empty here, so the Clear inside assignment has nothing to delete.
DlgConditionSet::DlgConditionSet(const DlgConditionSet& other) { *this = other; }

DlgConditionSet& DlgConditionSet::operator=(const DlgConditionSet& other)
{
    // Without this guard, Clear would delete the very conditions about to be copied.
    if (this == &other)
        return *this;
    Clear();
    for (const Ptr<DlgCondition>& condition : other.mConditions) {
        // Null entries and failed copies are skipped, so the copy can be shorter: a source of [A,
        // null, B] yields [A', B'].
        if (DlgCondition* copy = CopyCondition(condition.Get()))
            mConditions.Push_Back(Ptr<DlgCondition>(copy));
    }
    return *this;
}

DlgConditionSet::~DlgConditionSet() { Clear(); }

MetaClassDescription* DlgConditionSet::GetMetaClassDescription() const
{
    return MetaClassDescription_Typed<DlgConditionSet>::GetMetaClassDescription();
}

void DlgConditionSet::Clear()
{
    // Pointers to conditions count nothing, so each one must be deleted explicitly before the
    // array forgets it.
    for (Ptr<DlgCondition>& condition : mConditions)
        condition.DeleteObject();
    mConditions.Clear();
}

MetaOpResult DlgConditionSet::MetaOperation_Serialize(void* pObj, const MetaClassDescription*,
                                                      const MetaMemberDescription*, void* pUserData)
{
    DlgConditionSet* set = static_cast<DlgConditionSet*>(pObj);
    MetaStream* stream = static_cast<MetaStream*>(pUserData);
    if (!set || !stream)
        return eMetaOp_Fail;
    if (stream->IsWrite()) {
        bool ok = true;
        // The count is the array size, written before the elements.
        ContainerMeta::WriteElementCount(stream, set->mConditions.mSize);
        for (Ptr<DlgCondition>& condition : set->mConditions)
            ok = WriteHeapObjPtrToBase<DlgCondition>(*stream, condition.Get()) && ok;
        return ok ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Reading replaces the contents, and the old conditions are deleted first.
    set->Clear();
    // A condition takes at least its class symbol.
    const int count = ContainerMeta::ReadElementCount(stream, 8);
    for (int i = 0; i < count; ++i) {
        // Stops at the first condition that cannot be read; the conditions read before it stay in
        // the set.
        DlgCondition* condition = ReadHeapObjPtrToBase<DlgCondition>(*stream, "a condition");
        if (!condition)
            break;
        set->mConditions.Push_Back(Ptr<DlgCondition>(condition));
    }
    return count >= 0 && !stream->IsBad() ? eMetaOp_Succeed : eMetaOp_Fail;
}

MetaOpResult DlgConditionSet::MetaOperation_GenerateID(void* pObj, const MetaClassDescription*,
                                                       const MetaMemberDescription*, void* pUserData)
{
    bool ok = true;
    // Null entries are skipped, and one failure does not stop IDs being generated for the rest.
    for (Ptr<DlgCondition>& condition : static_cast<DlgConditionSet*>(pObj)->mConditions) {
        if (condition &&
            PerformMetaOperation(condition->GetMetaClassObjPointer(), condition->GetMetaClassDescription(), nullptr,
                                 eMetaOpGenerateID, Meta::MetaOperation_GenerateID, pUserData) == eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

void DlgCondition::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // Static because the description is handed their addresses and must outlive this call.
    static MetaMemberDescription m[1];
    MetaAddBaseClass<DlgCondition, DlgObjIDOwner>(pDesc, &m[0], "Baseclass_DlgObjIDOwner");
}

void DlgConditionRule::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    MetaAddBaseClass<DlgConditionRule, DlgCondition>(pDesc, &m[0], "Baseclass_DlgCondition");
    // The rule is the only member a rule condition stores beyond its base.
    ZQ_META_MEMBER(pDesc, m[1], DlgConditionRule, mRule, 0);
}

void DlgConditionInput::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[1];
    MetaAddBaseClass<DlgConditionInput, DlgCondition>(pDesc, &m[0], "Baseclass_DlgCondition");
}

void DlgConditionTime::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[3];
    static MetaEnumValue sDurations[2];
    MetaAddBaseClass<DlgConditionTime, DlgCondition>(pDesc, &m[0], "Baseclass_DlgCondition");
    // The duration class is stored as an enum int, with the two named values below.
    ZQ_META_MEMBER(pDesc, m[1], DlgConditionTime, mDurationClass, kMetaMember_EnumInt);
    m[1].AddEnumValue(&sDurations[0], "eTimed", eTimed);
    m[1].AddEnumValue(&sDurations[1], "eIndefinitely", eIndefinitely);
    ZQ_META_MEMBER(pDesc, m[2], DlgConditionTime, mSeconds, 0);
}

void DlgConditionSet::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The set describes no members; its contents are read and written only through these two
    // specialized operations.
    static MetaOperationDescription sSerialize = {eMetaOpSerialize, &MetaOperation_Serialize, nullptr};
    static MetaOperationDescription sGenerate = {eMetaOpGenerateID, &MetaOperation_GenerateID, nullptr};
    pDesc->InstallSpecializedMetaOperation(&sSerialize);
    pDesc->InstallSpecializedMetaOperation(&sGenerate);
}
