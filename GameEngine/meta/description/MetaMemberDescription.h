#pragma once
// Data members of a described class, and the named values of enumeration and flag members.

#include <cstdint>

class MetaClassDescription;

enum MetaMemberFlags : uint32_t {
    kMetaMember_NotSerialized = 0x1,
    kMetaMember_NoBlocking = 0x2,
    kMetaMember_BaseClass = 0x10,
    kMetaMember_EditorHide = 0x20,
    kMetaMember_EnumInt = 0x40,
    kMetaMember_HeapAllocated = 0x400,
    kMetaMember_AttachTo = 0x1000,
    kMetaMember_NoObjectState = 0x2000,
    kMetaMember_FlagSet = 0x40000,
    kMetaMember_ClassResolved = 0x10000000,
};

// One named value of an enumeration member (member flag 0x40).
class MetaEnumValue {
public:
    enum { kHeapAllocated = 0x400 };  // record and name came from the engine heap

    const char* mpEnumName = nullptr;
    uint32_t mFlags = 0;
    int32_t mEnumIntValue = 0;
    MetaEnumValue* mpNext = nullptr;
};

// One named bit mask of a flag-set member (member flag 0x40000).
class MetaFlagValue {
public:
    const char* mpFlagName = nullptr;
    uint32_t mFlagValue = 0;
    MetaFlagValue* mpNext = nullptr;
};

typedef MetaClassDescription* (*MetaClassDescriptionGetter)();

class MetaMemberDescription {
public:
    // The member's class; the getter runs on first use and its answer replaces it, which lets
    // classes refer to each other (and to themselves) through members.
    MetaClassDescription* GetMemberClassDescription() const
    {
        return (mMemberFlags & kMetaMember_ClassResolved) ? mpMemberDesc : ResolveMemberClass();
    }

    // Sets the getter and clears any earlier resolution (builders run again after Shutdown).
    void SetMemberClassGetter(MetaClassDescriptionGetter getter);

    // Named values. Each new value goes in front of the earlier ones, so a list runs from the
    // last declared value to the first.
    void AddEnumValue(MetaEnumValue* value, const char* name, int32_t number);
    void AddFlagValue(MetaFlagValue* value, const char* name, uint32_t mask);
    const MetaEnumValue* GetEnumValues() const;
    const MetaFlagValue* GetFlagValues() const;

    // Releases the value records and, for a member from the engine heap, the member itself.
    void Destroy();

    const char* mMemberName = nullptr;
    int32_t mOffset = 0;
    mutable uint32_t mMemberFlags = 0;
    MetaClassDescription* mpHostClass = nullptr;
    MetaMemberDescription* mpNextMember = nullptr;
    union {
        MetaEnumValue* mpEnumValues = nullptr;  // member flag 0x40
        MetaFlagValue* mpFlagValues;            // member flag 0x40000
    };
    union {
        mutable MetaClassDescriptionGetter mpGetMemberClass = nullptr;  // before resolution
        mutable MetaClassDescription* mpMemberDesc;                     // flag 0x10000000
    };

private:
    MetaClassDescription* ResolveMemberClass() const;
};
