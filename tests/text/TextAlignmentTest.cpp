// Alignment names to values, case-sensitive, an unknown name with its console line; the
// styled-text key names; the description.

#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "support/MemoryFileSysScope.h"
#include "text/TextAlignmentType.h"

#include <gtest/gtest.h>

namespace {

// Runs the from-string meta operation registered for TextAlignmentType on the value in place and
// returns its success or failure code, so a test can check both the code and what was left in the
// value.
MetaOpResult FromString(TextAlignmentType& value, const char* text)
{
    // The operation takes its text argument as a String pointer, so the C string is wrapped in a
    // local that lives until the call returns.
    String name(text);
    return PerformMetaOperation(&value, MetaClassDescription_Typed<TextAlignmentType>::GetMetaClassDescription(),
                                nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &name);
}

}  // namespace

TEST(TextAlignmentTest, NamesGiveTheirBitValues)
{
    // Called before any description is looked up, as each test here that uses the registry does.
    Meta::Initialize();
    const struct {
        const char* name;
        int value;
    } kCases[] = {{"Centered", 2}, {"Left Justified", 1}, {"Right Justified", 4},
                  {"Top", 8},      {"Middle", 16},        {"Bottom", 32},
                  {"None", 0}};
    for (const auto& c : kCases) {
        // Starting from 99, which no name gives, shows that each name writes its own value; for
        // "None" the 0 can only come from that write.
        TextAlignmentType value(99);
        EXPECT_EQ(FromString(value, c.name), eMetaOp_Succeed) << c.name;
        EXPECT_EQ(value.mAlignmentType, c.value) << c.name;
    }
    EXPECT_EQ(TextAlignmentType().mAlignmentType, 0);
}

// An unknown name keeps the value, quotes the text on the console and fails.
TEST(TextAlignmentTest, UnknownNamesKeepTheValue)
{
    Meta::Initialize();
    // Wrong case, a trailing space, the empty string and a prefix of "Left Justified" all fail, so
    // a name must match exactly.
    for (const char* name : {"centered", "Centered ", "", "Left"}) {
        // A fresh in-memory file system on each pass, so CountOf sees only the line for this name.
        zqtest::MemoryFileSysScope files;
        TextAlignmentType value(16);
        EXPECT_EQ(FromString(value, name), eMetaOp_Fail) << name;
        EXPECT_EQ(value.mAlignmentType, 16);
        EXPECT_EQ(files.mLines.CountOf(std::string("Attempt to set unknown text alignment type \"") + name + "\""), 1);
    }
}

TEST(TextAlignmentTest, KeysAndDescription)
{
    EXPECT_EQ(TextTarget::msColorKey, String("color"));
    EXPECT_EQ(TextTarget::msBoldKey, String("bold"));
    EXPECT_EQ(TextTarget::msItalicKey, String("italic"));
    EXPECT_EQ(TextTarget::msSizeKey, String("size"));
    EXPECT_EQ(TextTarget::msStyleIDKey, String("style id"));
    EXPECT_EQ(TextTarget::msStyleOnlyKey, String("style only"));
    EXPECT_EQ(TextTarget::msStyleRangeKey, String("style range"));
    // The description lists exactly one member, and both editor operations succeed even when
    // called with null object and data pointers.
    const MetaClassDescription* desc = MetaClassDescription_Typed<TextAlignmentType>::GetMetaClassDescription();
    ASSERT_NE(desc->mpFirstMember, nullptr);
    EXPECT_STREQ(desc->mpFirstMember->mMemberName, "mAlignmentType");
    EXPECT_EQ(desc->mpFirstMember->mpNextMember, nullptr);
    EXPECT_EQ(desc->GetOperationSpecialization(eMetaOpAddToPanel)(nullptr, desc, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(desc->GetOperationSpecialization(eMetaOpAddToPropertyBrowser)(nullptr, desc, nullptr, nullptr),
              eMetaOp_Succeed);
}
