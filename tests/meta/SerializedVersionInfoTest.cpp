// Class version records and the version CRC.
//
// Golden CRCs are worked out with Python's zlib.crc32, apart from the engine:
//   w = lambda *parts: functools.reduce(lambda c, p: zlib.crc32(p, c), parts, 0)
//   I = struct.pack("<I", 0x2144DF1C)      # an intrinsic number: w(b"\0" * 4)
//   S = struct.pack("<I", 0xFFFFFFFF)      # String:             w(b"\xff" * 4)
//   enumeration: w(b"\xff" * 4, b"mVal", I)                               = 0x2F18D0DE
//   Pair:        w(b"\xff" * 4, b"mA", I, b"mB", S)                       = 0x241772C9
//   Pair with class flag 0x2: w(b"\0" * 4, b"mA", I, b"mB", S)           = 0x3753C663
//   Outer:       w(b"\xff" * 4, b"Baseclass_Pair", le32(Pair), b"mC", I)  = 0xA707D3BE

#include "meta/stream/SerializedVersionInfo.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaClassDescription_Typed.h"

#include <gtest/gtest.h>

namespace {

struct VersionEnum : EnumBase {
    int mVal;
    static void InternalGetMetaClassDescription(MetaClassDescription* d)
    {
        static MetaMemberDescription sVal, sBase;
        static MetaEnumValue sOne;
        MetaDescribeEnumeration<VersionEnum>(d, &sVal, &sBase);
        sVal.AddEnumValue(&sOne, "always", 1);
    }
};

// Hand-made classes whose members each test can rename and flag.
MetaClassDescription gPair, gOuter, gSkipped;
MetaMemberDescription gPairA, gPairB, gOuterBase, gOuterC, gOuterHidden;
MetaClassDescription* GetPair() { return &gPair; }
MetaClassDescription* GetSkipped() { return &gSkipped; }
MetaClassDescription* GetInt() { return MetaClassDescription_Typed<int>::GetMetaClassDescription(); }
MetaClassDescription* GetString() { return MetaClassDescription_Typed<String>::GetMetaClassDescription(); }

void AddMember(MetaClassDescription* host, MetaMemberDescription* member, const char* name,
               MetaClassDescriptionGetter getter, uint32_t flags, int32_t offset)
{
    member->mMemberName = name;
    member->mOffset = offset;
    member->mMemberFlags = flags;
    member->SetMemberClassGetter(getter);
    host->AddMember(member);
}

class VersionInfo : public ::testing::Test {
protected:
    void SetUp() override { MetaClassDescription::Shutdown(); }
    void TearDown() override { MetaClassDescription::Shutdown(); }

    // Pair {int mA; String mB}; Outer : Pair {int mC; hidden float}; Skipped is not serialized.
    static void Build(uint32_t pairFlags = 0, const char* pairMemberA = "mA", uint32_t pairFlagsA = 0,
                      const char* hiddenName = "mHidden")
    {
        gPair.Initialize("Pair");
        gPair.mClassFlags |= pairFlags;
        gPair.mClassSize = 40;
        AddMember(&gPair, &gPairA, pairMemberA, &GetInt, pairFlagsA, 0);
        AddMember(&gPair, &gPairB, "mB", &GetString, 0, 8);

        gSkipped.Initialize("Skipped");
        gSkipped.mClassFlags |= kMetaClass_NotSerialized;

        gOuter.Initialize("Outer");
        gOuter.mClassSize = 64;
        AddMember(&gOuter, &gOuterBase, "Baseclass_Pair", &GetPair, kMetaMember_BaseClass, 0);
        AddMember(&gOuter, &gOuterC, "mC", &GetInt, 0, 40);
        AddMember(&gOuter, &gOuterHidden, hiddenName, &GetSkipped, 0, 44);
    }

    static uint32_t Crc(const MetaClassDescription* desc)
    {
        return SerializedVersionInfo::RetrieveCompiledVersionInfo(desc)->mVersionCrc;
    }
};

}  // namespace

ZQ_META_CLASS_NAME(VersionEnum);

TEST_F(VersionInfo, ReferenceValues)
{
    struct Case {
        const MetaClassDescription* desc;
        uint32_t crc;
        bool blocked;
    };
    Build();
    const Case cases[] = {
        {MetaClassDescription_Typed<int>::GetMetaClassDescription(), 0x2144DF1C, false},
        {MetaClassDescription_Typed<bool>::GetMetaClassDescription(), 0x2144DF1C, false},
        {MetaClassDescription_Typed<double>::GetMetaClassDescription(), 0x2144DF1C, false},
        {MetaClassDescription_Typed<String>::GetMetaClassDescription(), 0xFFFFFFFF, true},
        {MetaClassDescription_Typed<SerializedVersionInfo>::GetMetaClassDescription(), 0xFFFFFFFF, true},
        {MetaClassDescription_Typed<VersionEnum>::GetMetaClassDescription(), 0x2F18D0DE, true},
        {&gPair, 0x241772C9, true},
        {&gOuter, 0xA707D3BE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desc->mTypeName);
        const SerializedVersionInfo* info = SerializedVersionInfo::RetrieveCompiledVersionInfo(c.desc);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->mVersionCrc, c.crc);
        EXPECT_EQ(info->mbBlocked, c.blocked);
        EXPECT_EQ(info->mTypeSymbolCrc, c.desc->mNameHash);
        EXPECT_EQ(info->mSize, c.desc->mClassSize);
        EXPECT_TRUE(info->mName.empty());
        EXPECT_EQ(c.desc->mpVersionInfo, info);
    }
}

TEST_F(VersionInfo, MemberEntriesListTheSerializedMembers)
{
    Build(0, "mA", kMetaMember_NoBlocking);
    const SerializedVersionInfo* outer = SerializedVersionInfo::RetrieveCompiledVersionInfo(&gOuter);
    ASSERT_EQ(outer->mMembers.mSize, 2);  // the member of a non-serialized class is left out
    const SerializedVersionInfo::MemberDesc& base = outer->mMembers[0];
    EXPECT_EQ(base.mName, "Baseclass_Pair");
    EXPECT_EQ(base.mTypeSymbolCrc, Symbol("Pair").mCrc64);
    EXPECT_TRUE(base.mbBlocked);
    EXPECT_EQ(base.mSize, 40);
    EXPECT_EQ(base.mMemberVersionCrc, 0x241772C9u);  // member flag 0x2 leaves the CRC alone
    EXPECT_EQ(outer->mMembers[1].mName, "mC");
    EXPECT_FALSE(outer->mMembers[1].mbBlocked);  // int has class flag 0x2
    EXPECT_EQ(outer->mMembers[1].mMemberVersionCrc, 0x2144DF1Cu);

    const SerializedVersionInfo* pair = SerializedVersionInfo::RetrieveCompiledVersionInfo(&gPair);
    ASSERT_EQ(pair->mMembers.mSize, 2);
    EXPECT_FALSE(pair->mMembers[0].mbBlocked);  // member flag 0x2
    EXPECT_TRUE(pair->mMembers[1].mbBlocked);
    EXPECT_EQ(pair->mMembers[1].mTypeSymbolCrc, Symbol("String").mCrc64);
    EXPECT_EQ(pair->mMembers[1].mSize, int32_t(sizeof(String)));

    // Asked again: the same record.
    EXPECT_EQ(SerializedVersionInfo::RetrieveCompiledVersionInfo(&gOuter), outer);
    EXPECT_EQ(SerializedVersionInfo::RetrieveCompiledVersionInfo(nullptr), nullptr);

    // A copy carries every field and its own member array.
    SerializedVersionInfo copy(*outer);
    EXPECT_EQ(copy.mVersionCrc, outer->mVersionCrc);
    ASSERT_EQ(copy.mMembers.mSize, 2);
    EXPECT_EQ(copy.mMembers[0].mName, "Baseclass_Pair");
    EXPECT_NE(copy.mMembers.mpStorage, outer->mMembers.mpStorage);
}

TEST_F(VersionInfo, WhatChangesTheCrc)
{
    struct Case {
        const char* what;
        uint32_t pairFlags;
        const char* memberA;
        uint32_t flagsA;
        const char* hidden;
        uint32_t pairCrc;  // golden where worked out above, else 0 (only compared with the base)
        bool pairChanges;
    };
    const Case cases[] = {
        {"as built", 0, "mA", 0, "mHidden", 0x241772C9, false},
        {"member flag 0x2", 0, "mA", kMetaMember_NoBlocking, "mHidden", 0x241772C9, false},
        {"member of a non-serialized class renamed", 0, "mA", 0, "mOther", 0x241772C9, false},
        {"class flag 0x2", kMetaClass_NoBlocking, "mA", 0, "mHidden", 0x3753C663, true},
        {"serialized member renamed", 0, "mAlpha", 0, "mHidden", 0, true},
    };
    Build();
    const uint32_t basePair = Crc(&gPair);
    const uint32_t baseOuter = Crc(&gOuter);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaClassDescription::Shutdown();
        Build(c.pairFlags, c.memberA, c.flagsA, c.hidden);
        const uint32_t pair = Crc(&gPair);
        if (c.pairCrc) {
            EXPECT_EQ(pair, c.pairCrc);
        }
        EXPECT_EQ(pair != basePair, c.pairChanges);
        // The containing class follows its member's class.
        EXPECT_EQ(Crc(&gOuter) != baseOuter, c.pairChanges);
    }
}

TEST_F(VersionInfo, NotSerializedMembersAndClassesAreLeftOut)
{
    // Only member flagged 0x1: the CRC of a memberless class with the same blocking.
    Build(0, "mA", kMetaMember_NotSerialized);
    gPair.mpFirstMember->mpNextMember->mMemberFlags |= kMetaMember_NotSerialized;
    const SerializedVersionInfo* pair = SerializedVersionInfo::RetrieveCompiledVersionInfo(&gPair);
    EXPECT_EQ(pair->mVersionCrc, 0xFFFFFFFFu);
    EXPECT_EQ(pair->mMembers.mSize, 0);

    // A class flagged 0x1 gets a zero record.
    const SerializedVersionInfo* skipped = SerializedVersionInfo::RetrieveCompiledVersionInfo(&gSkipped);
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(skipped->mVersionCrc, 0u);
    EXPECT_EQ(skipped->mTypeSymbolCrc, 0u);
    EXPECT_EQ(skipped->mSize, 0);
    EXPECT_EQ(skipped->mMembers.mSize, 0);

    // Through the operation, a member flagged 0x1 is refused as a whole.
    SerializedVersionInfo info;
    EXPECT_EQ(Meta::MetaOperation_SerializedVersionInfo(nullptr, &gOuter, &gOuterHidden, &info), eMetaOp_Succeed);
    gOuterC.mMemberFlags |= kMetaMember_NotSerialized;
    SerializedVersionInfo refused;
    EXPECT_EQ(Meta::MetaOperation_SerializedVersionInfo(nullptr, &gOuter, &gOuterC, &refused), eMetaOp_Invalid);
    EXPECT_EQ(refused.mVersionCrc, 0u);
}

TEST_F(VersionInfo, AClassReachingItselfEndsTheWalk)
{
    // A member whose class is its host (possible through containers of the host) must not
    // recurse for ever; the inner request sees the record being filled.
    Build();
    static MetaMemberDescription sLoop;
    AddMember(&gPair, &sLoop, "mLoop", &GetPair, 0, 16);
    const SerializedVersionInfo* info = SerializedVersionInfo::RetrieveCompiledVersionInfo(&gPair);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->mMembers.mSize, 3);
    EXPECT_EQ(info->mMembers[2].mMemberVersionCrc, 0u);
}
