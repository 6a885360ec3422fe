// Script enumerations: the value type, its operations and the descriptions of the enumerations
// scripts define.
#include "scripting/ScriptEnum.h"

#include "core/memory/MacHeap.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"

#include <cstddef>
#include <cstring>
#include <new>

// A ScriptEnum holds nothing but its mCurValue string, so the descriptions made below can copy
// ScriptEnum's class size and function table.
static_assert(sizeof(ScriptEnum) == sizeof(String));

namespace {

const ScriptEnum* AsEnum(const void* p) { return static_cast<const ScriptEnum*>(p); }

// Compares the current value strings. A null other value compares unequal but still succeeds; only
// missing user data fails.
MetaOpResult Equivalence(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    Meta::EquivalenceInfo* info = static_cast<Meta::EquivalenceInfo*>(pUserData);
    if (!info)
        return eMetaOp_Fail;
    const ScriptEnum* a = AsEnum(pObj);
    const ScriptEnum* b = AsEnum(info->mpOther);
    info->mbEqual = a && b && a->mCurValue == b->mCurValue;
    return eMetaOp_Succeed;
}

// Copies the current value into the String the user data points at. With a null object or null
// user data nothing is written, yet the result is still success.
MetaOpResult ToString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    if (pObj && pUserData)
        *static_cast<String*>(pUserData) = AsEnum(pObj)->mCurValue;
    return eMetaOp_Succeed;
}

// Accepts any string as the value, not only a declared one.
MetaOpResult FromString(void* pObj, const MetaClassDescription*, const MetaMemberDescription*, void* pUserData)
{
    if (pObj && pUserData)
        static_cast<ScriptEnum*>(pObj)->mCurValue = *static_cast<const String*>(pUserData);
    return eMetaOp_Succeed;
}

// A class keeps the records it is given (linked, not copied): one set per description.
struct Operations {
    MetaOperationDescription mEquivalence;
    MetaOperationDescription mFromString;
    MetaOperationDescription mToString;
};

// Fills in the three records and links them into the description. Installing fresh records on a
// description that already has them is what Installed guards against.
void Install(MetaClassDescription* pDesc, Operations& ops)
{
    ops.mEquivalence.mId = eMetaOpEquivalence;
    ops.mEquivalence.mpOpFn = &Equivalence;
    ops.mFromString.mId = eMetaOpFromString;
    ops.mFromString.mpOpFn = &FromString;
    ops.mToString.mId = eMetaOpToString;
    ops.mToString.mpOpFn = &ToString;
    pDesc->InstallSpecializedMetaOperation(&ops.mEquivalence);
    pDesc->InstallSpecializedMetaOperation(&ops.mFromString);
    pDesc->InstallSpecializedMetaOperation(&ops.mToString);
}

bool Installed(const MetaClassDescription* pDesc)
{
    // A description counts as set up when its ToString handler is this file's function.
    return pDesc->GetOperationSpecialization(eMetaOpToString) == &ToString;
}

// What the animated values install on ScriptEnum's description (making mixers and computed values
// of script enumerations), which every enumeration of ScriptEnum values answers the same way.
struct AnimatedOperations {
    MetaOperationDescription mCreateAnimMixer;
    MetaOperationDescription mCreateComputedValue;
};

// Whether ScriptEnum's description has an animated operation that `pDesc` lacks.
bool LacksAnimatedOperations(const MetaClassDescription* pDesc)
{
    const MetaClassDescription* own = MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    for (int id : {int(eMetaOpCreateAnimMixer), int(eMetaOpCreateComputedValue)}) {
        if (own->GetOperationSpecialization(id) && !pDesc->GetOperationSpecialization(id))
            return true;
    }
    return false;
}

// Gives `pDesc` the handlers of ScriptEnum's animated operations that it lacks.
void InstallAnimated(MetaClassDescription* pDesc, AnimatedOperations& ops)
{
    const MetaClassDescription* own = MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    const struct {
        int mId;
        MetaOperationDescription* mpRecord;
    } records[] = {{eMetaOpCreateAnimMixer, &ops.mCreateAnimMixer},
                   {eMetaOpCreateComputedValue, &ops.mCreateComputedValue}};
    for (const auto& record : records) {
        MetaOperation handler = own->GetOperationSpecialization(record.mId);
        // Skips an id ScriptEnum lacks, one pDesc already answers, or a record already in use, so
        // each record is linked at most once.
        if (!handler || pDesc->GetOperationSpecialization(record.mId) || record.mpRecord->mpOpFn)
            continue;
        record.mpRecord->mId = record.mId;
        record.mpRecord->mpOpFn = handler;
        pDesc->InstallSpecializedMetaOperation(record.mpRecord);
    }
}

// A script-defined enumeration in one engine-heap block that engine shutdown frees through its
// description (kMetaClass_HeapAllocated): the description first, its member and its operations.
struct EnumDescription {
    MetaClassDescription mDesc;
    MetaMemberDescription mCurValue;
    Operations mOperations;
    AnimatedOperations mAnimated;
};
// With the description at offset zero, the block's address is the description's address, so
// freeing through the description releases the member and operation records with it.
static_assert(offsetof(EnumDescription, mDesc) == 0);

}  // namespace

void ScriptEnum::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    // The member record is static because the description keeps a link to it for the whole
    // program.
    static MetaMemberDescription sCurValue;
    ZQ_META_MEMBER(pDesc, sCurValue, ScriptEnum, mCurValue, 0);
}

// Sets up ScriptEnum's own description on every call, then the given one. The given one gets
// ToString, FromString and Equivalence in records of its own unless they are already installed,
// plus the animated handlers it lacks. Records for such a description come from the engine heap
// and are never freed; a failed allocation leaves the description without them.
void ScriptEnum::InitializeSpecilizations(MetaClassDescription* pDesc)
{
    MetaClassDescription* own = MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    static Operations sOwnOperations;
    Install(own, sOwnOperations);
    own->mClassFlags |= kMetaClass_ScriptEnum;
    if (!pDesc || pDesc == own)
        return;
    // A description made elsewhere: its records live as long as the program.
    if (!Installed(pDesc)) {
        Operations* ops = static_cast<Operations*>(MacHeap::Alloc(int(sizeof(Operations))));
        if (ops)
            Install(pDesc, *new (ops) Operations());
    }
    if (LacksAnimatedOperations(pDesc)) {
        AnimatedOperations* ops = static_cast<AnimatedOperations*>(MacHeap::Alloc(int(sizeof(AnimatedOperations))));
        if (ops)
            InstallAnimated(pDesc, *new (ops) AnimatedOperations());
    }
}

MetaClassDescription* ScriptEnum::FindEnumDescription(const String& enumName)
{
    String internalName = String("ScriptEnum:") + enumName;  // found by the hash of the internal name
    MetaClassDescription::MakeInternalTypeName(internalName);
    // Answers null when no description of that name has been made yet.
    return MetaClassDescription::FindMetaClassDescription(Symbol(internalName));
}

// Adds the name to the first member, which for descriptions made here is mCurValue, always passing
// 0 as the third argument. Example: "Open" takes a 5-byte copy including its terminator. No check
// is made for an existing name. When either allocation fails, nothing is added and the answer is
// false.
bool ScriptEnum::AddEnumValue(MetaClassDescription* pDesc, const String& value)
{
    MetaMemberDescription* member = pDesc ? pDesc->mpFirstMember : nullptr;
    if (!member)
        return false;
    const int size = int(value.length()) + 1;
    char* name = static_cast<char*>(MacHeap::Alloc(size));
    void* block = MacHeap::Alloc(int(sizeof(MetaEnumValue)));
    if (!name || !block) {
        MacHeap::Free(name);
        MacHeap::Free(block);
        return false;
    }
    std::memcpy(name, value.c_str(), size_t(size));
    MetaEnumValue* entry = new (block) MetaEnumValue();
    entry->mFlags = MetaEnumValue::kHeapAllocated;
    member->AddEnumValue(entry, name, 0);
    return true;
}

MetaClassDescription* ScriptEnum::GetEnumDescription(const String& enumName)
{
    const String typeName = String("ScriptEnum:") + enumName;
    // An existing description of the name is returned as it is, so asking twice yields one
    // description.
    if (MetaClassDescription* found = FindEnumDescription(enumName))
        return found;
    const MetaClassDescription* own = MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    void* block = MacHeap::Alloc(int(sizeof(EnumDescription)));
    if (!block)
        return nullptr;
    // A failed allocation answers null, with nothing made.
    EnumDescription* made = new (block) EnumDescription();
    MetaClassDescription* desc = &made->mDesc;
    desc->mClassFlags |= kMetaClass_HeapAllocated | kMetaClass_ScriptEnum;
    desc->Initialize(typeName.c_str());
    desc->mClassSize = own->mClassSize;
    // Shares ScriptEnum's size and function table, so every script enumeration's values are
    // handled through ScriptEnum's own functions.
    desc->mpFunctionTable = own->mpFunctionTable;
    MetaAddMember<String>(desc, &made->mCurValue, "mCurValue", ZQ_META_OFFSET(ScriptEnum, mCurValue));
    Install(desc, made->mOperations);
    InstallAnimated(desc, made->mAnimated);
    // Traced for a new description: Installed finds this file's ToString, and InstallAnimated has
    // just copied every animated handler ScriptEnum has. Nothing is therefore lacking, and this
    // call allocates nothing for the new description.
    InitializeSpecilizations(desc);
    return desc;
}
