#include "core/ConsoleBase.h"
#include "core/UID.h"

#include <gtest/gtest.h>

TEST(UIDTest, GeneratorHandsOutIncreasingIds)
{
    UID::Generator gen;
    EXPECT_EQ(gen.GetNextUniqueID(true), 1);
    EXPECT_EQ(gen.GetNextUniqueID(false), 2);
    EXPECT_EQ(gen.GetNextUniqueID(false), 2);
    EXPECT_EQ(gen.GetNextUniqueID(true), 2);
    EXPECT_EQ(gen.GetNextUniqueID(true), 3);
    gen.Reset();
    EXPECT_EQ(gen.GetNextUniqueID(true), 1);
    EXPECT_EQ(UID::Generator::UninitUID(), -1);

    UID::Owner none;
    EXPECT_EQ(none.miUniqueID, -1);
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
    struct Case { int32_t next; int32_t first; int32_t second; const char* printed; } cases[] = {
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
