// Script enumerations: equivalence by exact text, the text round trip, the descriptions scripts
// define, and how scripts receive the values; and the scripting classes' type names, checked
// against tests/data/meta/type_names_scripting.txt (tools/fixtures/type_name_model.py, which hashes
// the names with a CRC-64 of its own).
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"

#include "meta/TypeRegistry.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptEnum.h"

#include <cstdio>

namespace {

// The description of the ScriptEnum type itself; each check below runs against it and against the
// per-name description from GetEnumDescription, so both must carry the same operations.
const MetaClassDescription* EnumClass() { return MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription(); }

// Runs the equivalence operation with `cls` as the description: `a` is the subject, `b` travels in
// the info record, and the result is the flag the operation writes back.
bool Equivalent(const MetaClassDescription* cls, const char* a, const char* b)
{
    ScriptEnum left, right;
    left.mCurValue = a;
    right.mCurValue = b;
    // The flag starts false, so an operation that succeeds without setting it reads as unequal.
    Meta::EquivalenceInfo info = {false, &right};
    EXPECT_EQ(eMetaOp_Succeed,
              PerformMetaOperation(&left, cls, nullptr, eMetaOpEquivalence, Meta::MetaOperation_Equivalence, &info));
    return info.mbEqual;
}

class ScriptEnumTest : public zqtest::ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        // Meta::Initialize runs after the host's set-up and before the first enum description is
        // asked for.
        Meta::Initialize();
        mpMood = ScriptEnum::GetEnumDescription("Mood");
        ASSERT_NE(nullptr, mpMood);
    }
    const MetaClassDescription* mpMood = nullptr;
};

TEST_F(ScriptEnumTest, EquivalenceIsTheSameTextCaseIncluded)
{
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {{"Happy", "Happy", true}, {"Happy", "happy", false}, {"Happy", "Happy ", false}, {"", "", true}};
    for (const MetaClassDescription* cls : {EnumClass(), mpMood}) {
        for (const Case& c : cases)
            EXPECT_EQ(c.equal, Equivalent(cls, c.a, c.b)) << cls->mTypeName << ": " << c.a << "/" << c.b;
    }
}

TEST_F(ScriptEnumTest, TextRoundTrip)
{
    for (const MetaClassDescription* cls : {EnumClass(), mpMood}) {
        ScriptEnum value;
        // The text holds a space, so the round trip must keep more than a single word.
        String in("Very Happy");
        EXPECT_EQ(eMetaOp_Succeed,
                  PerformMetaOperation(&value, cls, nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &in));
        String out;
        EXPECT_EQ(eMetaOp_Succeed,
                  PerformMetaOperation(&value, cls, nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &out));
        EXPECT_EQ(in, out);
    }
}

TEST_F(ScriptEnumTest, ScriptDefinedDescriptionsAndWhatScriptsReceive)
{
    EXPECT_STREQ("ScriptEnum:Mood", mpMood->mTypeName);
    EXPECT_EQ(mpMood, ScriptEnum::GetEnumDescription("Mood"));
    EXPECT_NE(mpMood, ScriptEnum::GetEnumDescription("Weather"));
    // A name with a space is accepted, and asking for it twice yields the same description
    // pointer.
    EXPECT_EQ(ScriptEnum::GetEnumDescription("Big Weather"), ScriptEnum::GetEnumDescription("Big Weather"));
    // Both descriptions are the size of one String, which is also the type of their mCurValue
    // member.
    EXPECT_EQ(int(sizeof(String)), mpMood->mClassSize);
    EXPECT_EQ(int(sizeof(String)), EnumClass()->mClassSize);
    ASSERT_NE(nullptr, mpMood->GetMemberDescription("mCurValue"));
    EXPECT_EQ(MetaClassDescription_Typed<String>::GetMetaClassDescription(),
              mpMood->GetMemberDescription("mCurValue")->GetMemberClassDescription());
    EXPECT_TRUE(mpMood->mClassFlags & kMetaClass_ScriptEnum);
    EXPECT_TRUE(EnumClass()->mClassFlags & kMetaClass_ScriptEnum);

    // Made elsewhere and handed over: the operations join it too.
    static MetaClassDescription foreign;
    // Static so the description outlives this test; the specialisations are installed twice, and
    // the checks that follow show equivalence still works after the second call.
    foreign.Initialize("ScriptEnum:Foreign");
    ScriptEnum::InitializeSpecilizations(&foreign);
    ScriptEnum::InitializeSpecilizations(&foreign);
    EXPECT_TRUE(Equivalent(&foreign, "a", "a"));
    EXPECT_FALSE(Equivalent(&foreign, "a", "A"));

    // Scripts receive the text.
    ScriptManager::Initialize();
    ScriptEnum value;
    value.mCurValue = "Sunny";
    // A ScriptEnum reaches Lua as its current text, readable with lua_tostring.
    ScriptManager::PushObject(State(), &value, mpMood);
    EXPECT_STREQ("Sunny", lua_tostring(State(), -1));
    // Empties the stack again once the pushed value has been checked.
    lua_settop(State(), 0);
}

TEST_F(ScriptEnumTest, ScriptingClassNamesMatchTheirGolden)
{
    FILE* file = std::fopen(ZQ_TEST_DATA_DIR "/meta/type_names_scripting.txt", "r");
    ASSERT_NE(nullptr, file);
    std::map<std::string, uint64_t> golden;
    char line[512];
    // Lines starting with '#' are skipped, as is any line not of the form name then a 0x-prefixed
    // hexadecimal hash; %255s keeps the name within its buffer.
    while (std::fgets(line, sizeof(line), file)) {
        char name[256];
        unsigned long long hash = 0;
        if (line[0] != '#' && std::sscanf(line, "%255s 0x%llx", name, &hash) == 2)
            golden[name] = hash;
    }
    std::fclose(file);
    const MetaClassDescription* classes[] = {EnumClass(),
                                             MetaClassDescription_Typed<LUAFunction>::GetMetaClassDescription()};
    // The file must list exactly as many names as there are classes here, so an extra golden entry
    // also fails.
    ASSERT_EQ(std::size(classes), golden.size());
    for (const MetaClassDescription* cls : classes) {
        // Each class is matched by its tool description name; its stored hash must equal the
        // golden one and must find the same description again through the hash lookup.
        const std::string name = cls->GetToolDescriptionName().c_str();
        ASSERT_TRUE(golden.count(name)) << name;
        EXPECT_EQ(golden[name], cls->mNameHash) << name;
        EXPECT_EQ(cls, MetaClassDescription::FindMetaClassDescription(cls->mNameHash)) << name;
    }
}

}  // namespace
