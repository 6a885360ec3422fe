// Start-up registration: what Meta::Initialize leaves in the class list, in which order the
// intrinsic handlers and the classes arrive, and shutdown followed by a second start-up.
//
// Names are written here in their internal form and hashed with Symbol (pinned against an
// independent CRC-64 by the symbol and type-name golden tests).

#include "meta/TypeRegistry.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperation.h"
#include "resources/cache/Handle.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Not in any start-up table: described on first use, like the handle-triggered classes.
class RegistryLazyResource {
public:
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc) { pDesc->mExtension = "lzyres"; }
};

}  // namespace

ZQ_META_CLASS_NAME(RegistryLazyResource);

namespace {

// Classes step 1 describes (their operations are installed there).
const char* const kIntrinsicClasses[] = {
    "bool",    "char",         "unsignedchar",     "short", "unsignedshort", "int",    "unsignedint",
    "long",    "unsignedlong", "unsignedlonglong", "float", "double",        "String", "DebugString",
    "Vector3", "Quaternion",
};

// Classes only step 2 asks for.
const char* const kStartupClasses[] = {
    "Color",
    "Polar",
    "Symbol",
    "Vector2",
    "UID::Generator",
    "UID::Owner",
    "StringFilter",
    "MovieCaptureInfo",
    "DCArray<bool>",
    "DCArray<Color>",
    "DCArray<DCArray<String>>",
    "DCArray<float>",
    "DCArray<int>",
    "DCArray<String>",
    "DCArray<Vector3>",
    "DCArray<Handle<PropertySet>>",
    "Map<String,bool,less<String>>",
    "Map<String,float,less<String>>",
    "Map<String,int,less<String>>",
    "Map<String,String,less<String>>",
    "Map<String,DCArray<String>,less<String>>",
    "Map<String,Vector3,less<String>>",
    "Map<Symbol,Symbol,less<Symbol>>",
    "Set<String,less<String>>",
};

// Resource classes and their handles (Initialize2), with the extension each class answers to.
const struct {
    const char* className;
    const char* handleName;
    const char* extension;  // null: none
} kResourceClasses[] = {
    {"PropertySet", "Handle<PropertySet>", "prop"},
};

uint64_t Hash(const char* internalName) { return Symbol(internalName).mCrc64; }

// The class list from the head, checked for rings and repeated names on the way.
std::vector<const MetaClassDescription*> ClassList()
{
    std::vector<const MetaClassDescription*> list;
    std::map<uint64_t, int> seen;
    for (const MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d;
         d = d->mpNextDescription) {
        EXPECT_EQ(0, seen[d->mNameHash]++) << "listed twice: " << d->mTypeName;
        list.push_back(d);
        if (list.size() > 100000) {
            ADD_FAILURE() << "the class list is a ring";
            break;
        }
    }
    return list;
}

class TypeRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        MetaClassDescription::Shutdown();
        Meta::Initialize();
    }
    // Leave a started registry for whatever runs next in this process.
    void TearDown() override { Meta::Initialize(); }
};

TEST_F(TypeRegistry, EveryRegisteredClassIsFoundByHashWithoutBeingAskedFor)
{
    std::vector<const char*> names(std::begin(kIntrinsicClasses), std::end(kIntrinsicClasses));
    names.insert(names.end(), std::begin(kStartupClasses), std::end(kStartupClasses));
    for (const auto& resource : kResourceClasses) {
        names.push_back(resource.className);
        names.push_back(resource.handleName);
    }
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const MetaClassDescription* desc = MetaClassDescription::FindMetaClassDescription(Hash(name));
        ASSERT_NE(nullptr, desc);
        EXPECT_EQ(name, std::string(desc->GetToolDescriptionName().c_str()));
        EXPECT_TRUE(desc->IsInitialized());
    }
    // Everything in the list answers its own hash (and nothing is listed twice).
    for (const MetaClassDescription* desc : ClassList())
        EXPECT_EQ(desc, MetaClassDescription::FindMetaClassDescription(desc->mNameHash)) << desc->mTypeName;
}

TEST_F(TypeRegistry, ExtensionsAreFoundWithoutRegardToCaseAndLazyClassesOnlyOnceDescribed)
{
    for (const auto& resource : kResourceClasses) {
        if (!resource.extension)
            continue;
        String upper(resource.extension);
        for (char& c : upper)
            c = char(toupper((unsigned char)c));
        const MetaClassDescription* desc = MetaClassDescription::FindMetaClassDescriptionByExtention(upper.c_str());
        ASSERT_NE(nullptr, desc) << upper;
        EXPECT_EQ(resource.className, std::string(desc->GetToolDescriptionName().c_str()));
    }
    for (const MetaClassDescription* desc : ClassList()) {
        if (!desc->mExtension)
            continue;
        String upper(desc->mExtension), lower(desc->mExtension);
        for (char& c : upper)
            c = char(toupper((unsigned char)c));
        for (char& c : lower)
            c = char(tolower((unsigned char)c));
        EXPECT_EQ(desc, MetaClassDescription::FindMetaClassDescriptionByExtention(upper.c_str())) << upper;
        EXPECT_EQ(desc, MetaClassDescription::FindMetaClassDescriptionByExtention(lower.c_str())) << lower;
    }

    // A class outside the tables has no extension lookup until a handle of it is first named.
    EXPECT_EQ(nullptr, MetaClassDescription::FindMetaClassDescriptionByExtention("lzyres"));
    EXPECT_EQ(nullptr, MetaClassDescription::FindMetaClassDescription(Hash("RegistryLazyResource")));
    Handle<RegistryLazyResource> handle;
    handle = String("first.lzyres");
    const MetaClassDescription* lazy = MetaClassDescription::FindMetaClassDescriptionByExtention("LzyRes");
    ASSERT_NE(nullptr, lazy);
    EXPECT_EQ(MetaClassDescription_Typed<RegistryLazyResource>::GetMetaClassDescription(), lazy);
    EXPECT_EQ(lazy, MetaClassDescription::FindMetaClassDescription(Hash("RegistryLazyResource")));
}

TEST_F(TypeRegistry, IntrinsicHandlersArriveBeforeAnyOtherClassIsDescribed)
{
    // The list is in reverse order of building (each description goes to the head) until a
    // lookup moves one, so take positions before any lookup.
    const std::vector<const MetaClassDescription*> list = ClassList();
    std::map<uint64_t, size_t> position;  // 0 = built first
    for (size_t i = 0; i < list.size(); ++i)
        position[list[i]->mNameHash] = list.size() - 1 - i;
    size_t lastIntrinsic = 0;
    for (const char* name : kIntrinsicClasses) {
        ASSERT_TRUE(position.count(Hash(name))) << name;
        lastIntrinsic = std::max(lastIntrinsic, position[Hash(name)]);
    }
    for (const char* name : kStartupClasses) {
        ASSERT_TRUE(position.count(Hash(name))) << name;
        EXPECT_GT(position[Hash(name)], lastIntrinsic) << name << " was described before the intrinsics";
    }

    // One handler of each installer, on one of its types: a missing installer shows here.
    const struct {
        const char* className;
        int id;
    } installed[] = {
        {"String", eMetaOpSerialize},        {"int", eMetaOpToString},       {"float", eMetaOpFromString},
        {"bool", eMetaOpMouseWheel},         {"double", eMetaOpObjectState}, {"String", eMetaOpEquivalence},
        {"Quaternion", eMetaOpInterpolate},  {"int", eMetaOpConvertFrom},    {"short", eMetaOpComparison},
        {"unsignedlong", eMetaOpArithmetic},
    };
    for (const auto& op : installed) {
        const MetaClassDescription* desc = MetaClassDescription::FindMetaClassDescription(Hash(op.className));
        ASSERT_NE(nullptr, desc) << op.className;
        EXPECT_NE(nullptr, desc->GetOperationSpecialization(op.id)) << op.className << " op " << op.id;
    }
}

TEST_F(TypeRegistry, ShutdownEmptiesTheListAndASecondStartUpRebuildsIt)
{
    const size_t before = ClassList().size();
    MetaClassDescription* generator = MetaClassDescription::FindMetaClassDescription(Hash("UID::Generator"));
    ASSERT_NE(nullptr, generator);

    MetaClassDescription::Shutdown();
    EXPECT_EQ(nullptr, MetaClassDescription::spFirstMetaClassDescription);
    EXPECT_EQ(nullptr, MetaClassDescription::FindMetaClassDescription(Hash("UID::Generator")));
    EXPECT_EQ(nullptr, MetaClassDescription::FindMetaClassDescription(Hash("int")));

    Meta::Initialize();
    EXPECT_EQ(before, ClassList().size());
    EXPECT_EQ(generator, MetaClassDescription::FindMetaClassDescription(Hash("UID::Generator")));
    // Handlers are back too: an int prints through its intrinsic ToString.
    int value = 42;
    String text;
    EXPECT_EQ(eMetaOp_Succeed, PerformMetaOperation(&value, MetaClassDescription_Typed<int>::GetMetaClassDescription(),
                                                    nullptr, eMetaOpToString, nullptr, &text));
    EXPECT_EQ("42", text);
}

TEST_F(TypeRegistry, StringFilterIsDescribedWithItsOneMember)
{
    const MetaClassDescription* desc = MetaClassDescription::FindMetaClassDescription(Hash("StringFilter"));
    ASSERT_NE(nullptr, desc);
    const MetaMemberDescription* member = desc->mpFirstMember;
    ASSERT_NE(nullptr, member);
    EXPECT_STREQ("mFilterStrings", member->mMemberName);
    EXPECT_EQ(0, member->mOffset);
    EXPECT_EQ(nullptr, member->mpNextMember);
    EXPECT_EQ(MetaClassDescription::FindMetaClassDescription(Hash("Set<String,less<String>>")),
              member->GetMemberClassDescription());
}

TEST_F(TypeRegistry, StartingTwiceChangesNothing)
{
    const std::vector<const MetaClassDescription*> first = ClassList();
    Meta::Initialize();
    EXPECT_EQ(first, ClassList());
}

}  // namespace
