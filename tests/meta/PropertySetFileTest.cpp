// Property sets in ".prop" files: the written layout, version 0 files, loading through the
// object cache with the post-load queue, and damaged files.
//
// The fixtures come from tools/fixtures/make_prop_fixtures.py (tests/data/prop/), which lays the streams
// out by hand from the documented form with its own CRC-64 and Python's CRC-32; see its notes
// for the layout and the version table each file carries.

#include "support/PropertySetTestHelpers.h"
#include "support/StreamTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "meta/stream/SerializedVersionInfo.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Stands in for the texture class that version 0 files name by its retired name "D3DTexture".
struct PropTestTexture {
    int mValue = 0;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sValue;
        ZQ_META_MEMBER(pDesc, sValue, PropTestTexture, mValue, 0);
    }
};

// An object holding a property set by value, as a scene's agent entries do.
struct PropTestHolder {
    String mName;
    PropertySet mProps;
    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc)
    {
        static MetaMemberDescription sName, sProps;
        ZQ_META_MEMBER(pDesc, sName, PropTestHolder, mName, 0);
        ZQ_META_MEMBER(pDesc, sProps, PropTestHolder, mProps, 0);
    }
};

}  // namespace

ZQ_META_CLASS_NAME_AS(PropTestTexture, "ZqTexture");
ZQ_META_CLASS_NAME(PropTestHolder);

using namespace zqtest;

namespace {

std::string Fixture(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/prop/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const kFixtures[] = {
    "basic.prop",           "base.prop",          "child.prop",
    "text_names.prop",      "queue_bits.prop",    "embedded.prop",
    "embedded_nested.prop", "unknown_class.prop", "truncated.prop",
    "huge_groups.prop",     "huge_keys.prop",     "negative_keys.prop",
    "huge_parents.prop",    "embedded_deep.prop", "self_parent.prop",
    "loop_a.prop",          "loop_b.prop",        "cannot_serialize.prop",
};

class PropertySetFileTest : public PropertySetTest {
protected:
    void SetUp() override
    {
        PropertySetTest::SetUp();
        MetaClassDescription_Typed<PropTestTexture>::GetMetaClassDescription();
        MetaClassDescription_Typed<Symbol>::GetMetaClassDescription();
        MetaClassDescription_Typed<Flags>::GetMetaClassDescription();
        for (const char* name : kFixtures)
            mpData->mFiles[name] = Fixture(name);
    }

    // Reads fixture `name` into `set` straight from a stream (no cache record).
    MetaOpResult ReadInto(const char* name, PropertySet& set)
    {
        MetaStream stream;
        if (!stream.Open(name, eMetaStream_Read, 0))
            return eMetaOp_Fail;
        MetaOpResult result =
            PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                                 eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        EXPECT_FALSE(stream.IsBad()) << name;
        EXPECT_EQ(stream.GetBytesLeft(), 0) << name;
        stream.Close();
        return result;
    }

    // Writes `set`; the body and the version table must be those of fixture `name`.
    void ExpectWritesFixture(PropertySet& set, const char* name)
    {
        const std::string fixture = Fixture(name);
        uint32_t entries = 0;
        memcpy(&entries, fixture.data() + 4, 4);
        const std::string body = fixture.substr(8 + 12 * entries);
        MetaStream stream;
        ASSERT_TRUE(stream.Open("data/written.prop", eMetaStream_Write, 0));
        EXPECT_TRUE(PerformMetaSerialize(&stream, &set));
        const std::string written = CollectedBody(stream);
        EXPECT_TRUE(written == body) << "body differs from " << name;
        ASSERT_EQ(stream.mVersionInfo.mSize, int(entries));
        for (int i = 0; i < int(entries); ++i) {
            uint64_t hash = 0;
            uint32_t crc = 0;
            memcpy(&hash, fixture.data() + 8 + 12 * i, 8);
            memcpy(&crc, fixture.data() + 16 + 12 * i, 4);
            EXPECT_EQ(stream.mVersionInfo[i].mTypeSymbolCrc, hash) << i;
            EXPECT_EQ(stream.mVersionInfo[i].mVersionCrc, crc) << i;
        }
        EXPECT_TRUE(stream.Close());
    }
};

void ExpectBasicKeys(PropertySet& set)
{
    ASSERT_NE(set.GetKeyValue<int>(K("Count"), false), nullptr);
    EXPECT_EQ(*set.GetKeyValue<int>(K("Count"), false), 7);
    EXPECT_EQ(*set.GetKeyValue<int>(K("Level"), false), -2);
    EXPECT_EQ(*set.GetKeyValue<String>(K("Name"), false), "lantern");
    EXPECT_EQ(*set.GetKeyValue<float>(K("Radius"), false), 1.5f);
    Set<Symbol> keys;
    set.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 4u);
}

TEST_F(PropertySetFileTest, AWrittenSetIsVersionOneGroupedByValueClass)
{
    PropertySet set;
    set.SetKeyValue(K("Radius"), 1.5f);
    set.SetKeyValue(K("Name"), String("lantern"));
    set.SetKeyValue(K("Count"), 7);
    set.SetKeyValue(K("Level"), -2);
    Handle<PropertySet> base("base.prop");
    set.AddParent(base, false);
    EXPECT_EQ(set.mPropVersion, 0);
    ExpectWritesFixture(set, "basic.prop");
    EXPECT_EQ(set.mPropVersion, 1);
    set.ClearParents();
}

TEST_F(PropertySetFileTest, AVersionOneFileReadsBackAndWritesTheSameBytes)
{
    PropertySet set;
    EXPECT_EQ(ReadInto("basic.prop", set), eMetaOp_Succeed);
    EXPECT_EQ(set.mPropVersion, 1);
    ExpectBasicKeys(set);
    ASSERT_EQ(set.mParentList.size(), 1u);
    EXPECT_EQ(set.mParentList.front().GetObjectName(), "base.prop");
    // Read with no load open: linked to the parent at once.
    EXPECT_EQ(*set.GetKeyValue<String>(K("Colour"), true), "red");
    EXPECT_EQ(set.mParentList.front().ObjectPointer()->mChildList.size(), 1u);
    ExpectWritesFixture(set, "basic.prop");
    set.ClearParents();
}

TEST_F(PropertySetFileTest, VersionZeroNamesClassesAndKeysAsText)
{
    PropertySet set;
    EXPECT_EQ(ReadInto("text_names.prop", set), eMetaOp_Succeed);
    EXPECT_EQ(set.mPropVersion, 0);
    EXPECT_EQ(*set.GetKeyValue<int>(K("count"), false), 7);  // keys hash without regard to case
    EXPECT_EQ(*set.GetKeyValue<int>(K("Level"), false), -2);
    EXPECT_EQ(*set.GetKeyValue<String>(K("Name"), false), "lantern");
    ASSERT_NE(set.GetKeyValue<PropTestTexture>(K("Skin"), false), nullptr);  // "D3DTexture" is "ZqTexture"
    EXPECT_EQ(set.GetKeyValue<PropTestTexture>(K("Skin"), false)->mValue, 33);
}

TEST_F(PropertySetFileTest, FlagBitsOfTheRunningEngineAndEmbeddedSetsAreNotTaken)
{
    PropertySet queued;
    EXPECT_EQ(ReadInto("queue_bits.prop", queued), eMetaOp_Succeed);
    EXPECT_EQ(queued.mPropertyFlags.mFlags, 0x100);

    PropertySet embedding;
    EXPECT_EQ(ReadInto("embedded.prop", embedding), eMetaOp_Succeed);
    EXPECT_EQ(*embedding.GetKeyValue<int>(K("Count"), false), 2);
    EXPECT_FALSE(embedding.ExistKey(K("Ghost"), true));

    PropertySet nested;
    EXPECT_EQ(ReadInto("embedded_nested.prop", nested), eMetaOp_Succeed);
}

TEST_F(PropertySetFileTest, TheLiveSetThatCannotBeSerializedIsLeftAlone)
{
    PropertySet set;
    set.mPropertyFlags.Set(PropertySet::eCannotSerialize);
    set.SetKeyValue(K("k"), 1);
    MetaStream stream;
    ASSERT_TRUE(stream.Open("data/prefs.prop", eMetaStream_Write, 0));
    const int before = stream.Tell();
    EXPECT_EQ(PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
              eMetaOp_Invalid);
    EXPECT_EQ(stream.Tell(), before);
    EXPECT_EQ(mLines.CountOf("Cannot serialize \""), 1);
    stream.Close();
}

// Flag 0x800 is the engine's mark on its live preferences: a file that carries it does not pass it
// on, so the set it gives can be written again.
TEST_F(PropertySetFileTest, TheCannotSerializeBitIsNotTakenFromAFile)
{
    PropertySet set;
    EXPECT_EQ(ReadInto("cannot_serialize.prop", set), eMetaOp_Succeed);
    EXPECT_EQ(set.mPropertyFlags.mFlags, 0x100);
    EXPECT_EQ(*set.GetKeyValue<int>(K("Count"), false), 3);
    MetaStream stream;
    ASSERT_TRUE(stream.Open("data/rewritten.prop", eMetaStream_Write, 0));
    EXPECT_EQ(PerformMetaOperation(&set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                                   eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
              eMetaOp_Succeed);
    EXPECT_TRUE(stream.Close());
    EXPECT_EQ(mLines.CountOf("Cannot serialize"), 0);
}

// An object whose member set cannot be written: the whole write fails, with a line, and the file
// it would have replaced keeps its old bytes.
TEST_F(PropertySetFileTest, AMemberSetThatCannotBeWrittenFailsTheWriteAndTheOldFileStays)
{
    MetaClassDescription* holderClass = MetaClassDescription_Typed<PropTestHolder>::GetMetaClassDescription();
    mpData->mFiles["holder.hld"] = "the old bytes";
    PropTestHolder holder;
    holder.mName = "keeper";
    holder.mProps.SetKeyValue(K("Count"), 4);
    holder.mProps.mPropertyFlags.Set(PropertySet::eCannotSerialize);
    MetaStream stream;
    ASSERT_TRUE(stream.Open("data/holder.hld", eMetaStream_Write, 0));
    EXPECT_EQ(
        PerformMetaOperation(&holder, holderClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream),
        eMetaOp_Fail);
    EXPECT_FALSE(stream.Close());
    EXPECT_EQ(mpData->mFiles["holder.hld"], "the old bytes");
    EXPECT_EQ(mLines.CountOf("Cannot serialize"), 1);
    EXPECT_EQ(mLines.CountOf("not written"), 1);

    // Once the set can be written, so can its holder.
    holder.mProps.mPropertyFlags.Clear(PropertySet::eCannotSerialize);
    MetaStream again;
    ASSERT_TRUE(again.Open("data/holder.hld", eMetaStream_Write, 0));
    EXPECT_EQ(
        PerformMetaOperation(&holder, holderClass, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &again),
        eMetaOp_Succeed);
    EXPECT_TRUE(again.Close());
    EXPECT_NE(mpData->mFiles["holder.hld"], "the old bytes");
}

TEST_F(PropertySetFileTest, LoadingLinksTheSetIntoItsParents)
{
    Handle<PropertySet> child("child.prop");
    PropertySet* set = child.ObjectPointer();
    ASSERT_NE(set, nullptr);
    Handle<PropertySet> base("base.prop");
    ASSERT_TRUE(base.Loaded());
    ASSERT_EQ(base.ObjectPointer()->mChildList.size(), 1u);
    EXPECT_EQ(base.ObjectPointer()->mChildList.front().Get(), set);
    EXPECT_EQ(base.GetHandleObjectInfo()->mLockCount, 1);  // a set with children stays loaded
    EXPECT_EQ(child.GetHandleObjectInfo()->mLockCount, 0);
    EXPECT_EQ(*set->GetKeyValue<String>(K("Colour"), true), "blue");
    EXPECT_EQ(*set->GetKeyValue<float>(K("Radius"), true), 4.0f);
    EXPECT_EQ(set->mPropertyFlags.mFlags, 0);
}

TEST_F(PropertySetFileTest, ALoadScopeDefersLinkingAndHoldsALockMeanwhile)
{
    PropertySet::DelayPostLoadOperations();
    Handle<PropertySet> child("child.prop");
    PropertySet* set = child.ObjectPointer();
    ASSERT_NE(set, nullptr);
    HandleObjectInfo* base = HandleBase(mpCache->FindCachedObject("base.prop")).GetHandleObjectInfo();
    EXPECT_TRUE(base == nullptr || base->mpHandleObject == nullptr);  // not linked, so not loaded
    EXPECT_EQ(child.GetHandleObjectInfo()->mLockCount, 1);
    EXPECT_TRUE(set->mPropertyFlags.Test(PropertySet::ePostLoadQueued | PropertySet::ePostLoadLocked));
    PropertySet::CompletePostLoadOperations();

    EXPECT_EQ(child.GetHandleObjectInfo()->mLockCount, 0);
    EXPECT_EQ(set->mPropertyFlags.mFlags, 0);
    Handle<PropertySet> baseHandle("base.prop");
    ASSERT_TRUE(baseHandle.Loaded());
    EXPECT_EQ(baseHandle.ObjectPointer()->mChildList.size(), 1u);
    EXPECT_EQ(baseHandle.GetHandleObjectInfo()->mLockCount, 1);
    EXPECT_EQ(baseHandle.ObjectPointer()->mPropertyFlags.mFlags, 0);
}

// A set naming itself as a parent, or a pair naming each other, is refused the link that would
// close the loop, with a line, whether or not a load scope defers the linking: no set becomes its
// own child or ancestor, and no lock outlives the load.
TEST_F(PropertySetFileTest, ParentLinksThatWouldCloseALoopAreRefused)
{
    for (bool scope : {false, true}) {
        SCOPED_TRACE(scope ? "in a load scope" : "no load scope");
        mLines.mLines.clear();
        if (scope)
            PropertySet::DelayPostLoadOperations();
        Handle<PropertySet> self("self_parent.prop"), a("loop_a.prop");
        PropertySet* selfSet = self.ObjectPointer();
        PropertySet* aSet = a.ObjectPointer();
        if (scope)
            PropertySet::CompletePostLoadOperations();
        ASSERT_NE(selfSet, nullptr);
        ASSERT_NE(aSet, nullptr);
        Handle<PropertySet> b("loop_b.prop");
        PropertySet* bSet = b.ObjectPointer();
        ASSERT_NE(bSet, nullptr);

        EXPECT_TRUE(selfSet->mParentList.empty());
        EXPECT_TRUE(selfSet->mChildList.empty());
        EXPECT_EQ(self.GetHandleObjectInfo()->mLockCount, 0);
        // a keeps b, the link met first; b's link back to a is refused.
        ASSERT_EQ(aSet->mParentList.size(), 1u);
        EXPECT_EQ(aSet->mParentList.front().GetObjectName(), "loop_b.prop");
        EXPECT_TRUE(bSet->mParentList.empty());
        ASSERT_EQ(bSet->mChildList.size(), 1u);
        EXPECT_TRUE(aSet->mChildList.empty());
        EXPECT_EQ(a.GetHandleObjectInfo()->mLockCount, 0);
        EXPECT_EQ(*aSet->GetKeyValue<int>(K("B"), true), 2);
        EXPECT_EQ(bSet->GetKeyValue<int>(K("A"), true), nullptr);
        EXPECT_EQ(mLines.CountOf("as a parent: the link would close a loop"), 2);
        EXPECT_EQ(mLines.CountOf("is its own ancestor"), 0);

        // Nothing but its handle holds the set that named itself: the cache can unload it.
        mpCache->UnloadAllUnloadable();
        EXPECT_EQ(self.GetHandleObjectInfo()->mpHandleObject, nullptr);
    }
}

TEST_F(PropertySetFileTest, DamagedFilesFailToLoadWithALine)
{
    for (const char* name : {"truncated.prop", "huge_groups.prop", "huge_keys.prop", "negative_keys.prop",
                             "huge_parents.prop", "embedded_deep.prop", "unknown_class.prop"}) {
        SCOPED_TRACE(name);
        mLines.mLines.clear();
        Handle<PropertySet> handle(name);
        EXPECT_EQ(handle.ObjectPointer(), nullptr);
        EXPECT_TRUE(handle.LoadFailed());
        EXPECT_EQ(mLines.CountOf("is damaged"), 1);
    }
    // Nothing was left queued or linked: a later load still links its set.
    Handle<PropertySet> child("child.prop");
    ASSERT_NE(child.ObjectPointer(), nullptr);
    EXPECT_EQ(Handle<PropertySet>("base.prop").ObjectPointer()->mChildList.size(), 1u);
}

}  // namespace
