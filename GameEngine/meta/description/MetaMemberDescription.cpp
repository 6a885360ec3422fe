/*
 * Member records of a class description. A record finds its member's class through a getter,
 * stores the result and marks it resolved. SetMemberClassGetter clears that mark. Enum values and
 * flag values are kept in singly linked lists whose getters return them only while the matching
 * member flag is set. Destroy releases those lists, then frees the record or resets it.
 */
#include "meta/description/MetaMemberDescription.h"

#include "core/memory/MacHeap.h"

MetaClassDescription* MetaMemberDescription::ResolveMemberClass() const
{
    MetaClassDescriptionGetter getter = mpGetMemberClass;
    // A member without a getter stays unresolved: it has no class to resolve to.
    if (!getter)
        return nullptr;
    // The getter runs on every call; the result is stored and the record is marked resolved.
    mpMemberDesc = getter();
    mMemberFlags |= kMetaMember_ClassResolved;
    return mpMemberDesc;
}

void MetaMemberDescription::SetMemberClassGetter(MetaClassDescriptionGetter getter)
{
    mpGetMemberClass = getter;
    mMemberFlags &= ~uint32_t(kMetaMember_ClassResolved);
}

void MetaMemberDescription::AddEnumValue(MetaEnumValue* value, const char* name, int32_t number)
{
    value->mpEnumName = name;
    value->mEnumIntValue = number;
    // New values are pushed at the head, so the list reads in reverse order of adding: adding A,
    // then B, puts B first.
    value->mpNext = mpEnumValues;
    mpEnumValues = value;
    mMemberFlags |= kMetaMember_EnumInt;
}

void MetaMemberDescription::AddFlagValue(MetaFlagValue* value, const char* name, uint32_t mask)
{
    value->mpFlagName = name;
    value->mFlagValue = mask;
    value->mpNext = mpFlagValues;
    mpFlagValues = value;
    mMemberFlags |= kMetaMember_FlagSet;
}

const MetaEnumValue* MetaMemberDescription::GetEnumValues() const
{
    return (mMemberFlags & kMetaMember_EnumInt) ? mpEnumValues : nullptr;
}

const MetaFlagValue* MetaMemberDescription::GetFlagValues() const
{
    return (mMemberFlags & kMetaMember_FlagSet) ? mpFlagValues : nullptr;
}

void MetaMemberDescription::Destroy()
{
    // A record set as an enumeration has its flag list left alone: only one of the two lists is
    // walked.
    if (mMemberFlags & kMetaMember_EnumInt) {
        for (MetaEnumValue* value = mpEnumValues; value;) {
            MetaEnumValue* next = value->mpNext;
            // A heap value owns its name and is freed with it; a static value is reset to its
            // defaults.
            if (value->mFlags & MetaEnumValue::kHeapAllocated) {
                MacHeap::Free(const_cast<char*>(value->mpEnumName));
                MacHeap::Free(value);
            } else {
                *value = MetaEnumValue();
            }
            value = next;
        }
    } else if (mMemberFlags & kMetaMember_FlagSet) {
        for (MetaFlagValue* value = mpFlagValues; value;) {
            MetaFlagValue* next = value->mpNext;
            *value = MetaFlagValue();
            value = next;
        }
    }
    // A heap record frees itself and returns at once, so it must not be touched afterwards; a
    // static record is cleared field by field.
    if (mMemberFlags & kMetaMember_HeapAllocated) {
        MacHeap::Free(this);
        return;
    }
    mMemberName = nullptr;
    mOffset = 0;
    mMemberFlags = 0;
    mpHostClass = nullptr;
    mpNextMember = nullptr;
    mpEnumValues = nullptr;
    mpGetMemberClass = nullptr;
}
