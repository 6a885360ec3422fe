/*
 * Tests UID::Generator and UID::Owner: which ids the generator hands out and when, its wrap-around
 * with a console line, an owner taking an id at construction, their meta-class descriptions, and
 * casting an Owner base back to the object that holds it. The wrap test points ConsoleBase::pgCon
 * at a local console and restores the saved pointer at the end.
 */
#include "core/debug/UID.h"
#include "core/debug/ConsoleBase.h"
#include "meta/description/MetaClassDescription_Typed.h"

#include <gtest/gtest.h>

TEST(UIDTest, GeneratorHandsOutIncreasingIds)
{
    UID::Generator gen;
    EXPECT_EQ(gen.GetNextUniqueID(true), 1);
    // false returns the next id without taking it and true takes it, so 2 comes back three times
    // before 3.
    EXPECT_EQ(gen.GetNextUniqueID(false), 2);
    EXPECT_EQ(gen.GetNextUniqueID(false), 2);
    EXPECT_EQ(gen.GetNextUniqueID(true), 2);
    EXPECT_EQ(gen.GetNextUniqueID(true), 3);
    gen.Reset();
    EXPECT_EQ(gen.GetNextUniqueID(true), 1);
    EXPECT_EQ(UID::Generator::UninitUID(), -1);

    UID::Owner none;
    EXPECT_EQ(none.miUniqueID, -1);
    // Constructing from a generator takes its next id, 2, and advances the generator to 3.
    UID::Owner owner(gen);
    EXPECT_EQ(owner.miUniqueID, 2);
    EXPECT_EQ(gen.miNextUniqueID, 3);
    EXPECT_EQ(owner.GetMetaClassObjPointer(), static_cast<void*>(&owner));
    EXPECT_EQ(GetSystemGUIDString(), "");
}

TEST(UIDTest, WrapsWithAConsoleLine)
{
    ConsoleBase* saved = ConsoleBase::pgCon;
    ConsoleBase con;
    ConsoleBase::pgCon = &con;
    con.SetLevel(4);
    con.SetCategory("Render");  // the wrap line sets its own stamp

    const char* kWrapLine = "Wrapping unique ID generator around to beginning...\n";
    // 0x7FFFFFFE is still handed out, and the next call wraps to 1. 0x7FFFFFFF, 0 and negative
    // values restart at 1 at once. Each wrap prints one line, and 5 prints nothing.
    struct Case {
        int32_t next;
        int32_t first;
        int32_t second;
        const char* printed;
    } cases[] = {
        {0x7FFFFFFE, 0x7FFFFFFE, 1, kWrapLine},
        {0x7FFFFFFF, 1, 2, kWrapLine},
        {0, 1, 2, kWrapLine},  // out of range from a bad save
        {-7, 1, 2, kWrapLine},
        {5, 5, 6, ""},
    };
    for (const auto& c : cases) {
        UID::Generator gen;
        gen.miNextUniqueID = c.next;
        testing::internal::CaptureStderr();
        EXPECT_EQ(gen.GetNextUniqueID(true), c.first) << c.next;
        EXPECT_EQ(gen.GetNextUniqueID(true), c.second) << c.next;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.printed) << c.next;
    }
    EXPECT_EQ(con.GetTextBuffer().GetCurLine()->mLength, 1);
    ConsoleBase::pgCon = saved;
}

// An element whose id part is not at its start, as the derived classes of
// other subsystems are.
class UIDTestPad {
public:
    // The virtual destructor gives this first base a vtable, so the Owner part sits at a different
    // address from the element, as asserted below.
    virtual ~UIDTestPad() {}
    int mPad = 0;
};

class UIDTestElement : public UIDTestPad, public UID::Owner {
public:
    MetaClassDescription* GetMetaClassDescription() const override
    {
        return MetaClassDescription_Typed<UIDTestElement>::GetMetaClassDescription();
    }
    void* GetMetaClassObjPointer() const override { return const_cast<UIDTestElement*>(this); }
};
ZQ_META_CLASS_NAME_AS(UIDTestElement, "UIDTestElement");

TEST(UIDTest, DescribedWithTheirIdMembers)
{
    struct Case {
        MetaClassDescription* desc;
        const char* name;
        const char* member;
        uint32_t flags;
    } cases[] = {
        {MetaClassDescription_Typed<UID::Generator>::GetMetaClassDescription(), "UID::Generator", "miNextUniqueID", 0},
        {MetaClassDescription_Typed<UID::Owner>::GetMetaClassDescription(), "UID::Owner", "miUniqueID", 0x20},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.desc->mTypeName, c.name);
        ASSERT_NE(c.desc->mpFirstMember, nullptr);
        EXPECT_STREQ(c.desc->mpFirstMember->mMemberName, c.member);
        // Only Owner's member carries the 0x20 flag, and each description has exactly one int
        // member.
        EXPECT_EQ(c.desc->mpFirstMember->mMemberFlags & 0x20u, c.flags);
        EXPECT_EQ(c.desc->mpFirstMember->mpNextMember, nullptr);
        EXPECT_EQ(c.desc->mpFirstMember->GetMemberClassDescription(),
                  MetaClassDescription_Typed<int>::GetMetaClassDescription());
    }
    UID::Generator gen;
    EXPECT_EQ(gen.GetMetaClassDescription(), cases[0].desc);

    // Found through its id part, an element turns back into itself.
    UIDTestElement element;
    UID::Owner* part = &element;
    ASSERT_NE(static_cast<void*>(part), static_cast<void*>(&element));
    void* obj = part;
    const MetaClassDescription* desc = cases[1].desc;
    // Given the Owner part and its description, the cast is expected to move obj to the whole
    // element and swap desc for the element's description.
    cases[1].desc->CastToConcreteObject(obj, desc);
    EXPECT_EQ(obj, static_cast<void*>(&element));
    EXPECT_EQ(desc, MetaClassDescription_Typed<UIDTestElement>::GetMetaClassDescription());
}
