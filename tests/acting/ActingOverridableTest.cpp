// Overridable acting values: the chain of owners (guide, class, palette, resource) with each level
// inheriting what it does not set, copies and assignment, DuplicateSelf's choice of parent, and the
// owner's stream (the marker, an owner with nothing of its own, the older form without the marker).

#include "acting/Acting.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "support/MemoryCacheScope.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

class ActingOverridableTest : public ::testing::Test {
protected:
    // Each test gets a fresh memory cache scope here, and it is reset at tear-down, so the files
    // one test writes (owner.bin, in.bin, old.bin) are gone before the next test starts.
    void SetUp() override { mMemory.emplace(); }
    void TearDown() override { mMemory.reset(); }

    // Counts only the keys held in the owner's own set, because GetKeys is passed false, the same
    // flag the tests use for local lookups. It answers -1 when there is no set, so a missing set
    // is told apart from an empty one.
    static int OwnKeyCount(const ActingOverridablePropOwner& owner)
    {
        if (!owner.mpOverridableValues)
            return -1;
        Set<Symbol> keys;
        owner.mpOverridableValues->GetKeys(keys, false);
        return int(keys.size());
    }
    // Counts the parent sets attached to the owner's own set, or answers -1 when there is no set.
    static int ParentCount(const ActingOverridablePropOwner& owner)
    {
        return owner.mpOverridableValues ? int(owner.mpOverridableValues->mParentList.size()) : -1;
    }
    // Looks the priority up through the parent chain (true), so the value may be inherited. The
    // owner must already have a set, because mpOverridableValues is dereferenced unchecked.
    static const int* Priority(const ActingOverridablePropOwner& owner)
    {
        return owner.mpOverridableValues->GetKeyValue<int>(Acting::kPriorityKey, true);
    }

    // Serializes the owner into the in-memory file `name` and returns the stored bytes. A failed
    // step is only recorded by EXPECT, and the bytes are returned regardless.
    std::string WriteOwner(ActingOverridablePropOwner& owner, const char* name = "owner.bin")
    {
        MetaStream stream;
        EXPECT_TRUE(stream.Open(name, eMetaStream_Write, 0));
        EXPECT_EQ(PerformMetaOperation(&owner, OwnerClass(), nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                       &stream),
                  eMetaOp_Succeed);
        EXPECT_TRUE(stream.Close());
        return mMemory->mpData->mFiles[name];
    }
    // Stores the bytes as in.bin, replacing any earlier in.bin, and runs the serialize operation
    // in read mode. It answers Fail only if the file cannot be opened, otherwise the operation's
    // own result. Unlike the shared Read helper, it does not check whether the stream went bad.
    MetaOpResult ReadOwner(const std::string& bytes, ActingOverridablePropOwner& owner)
    {
        mMemory->AddFile("in.bin", bytes);
        MetaStream stream;
        if (!stream.Open("in.bin", eMetaStream_Read, 0))
            return eMetaOp_Fail;
        const MetaOpResult result = PerformMetaOperation(&owner, OwnerClass(), nullptr, eMetaOpSerialize,
                                                         Meta::MetaOperation_Serialize, &stream);
        stream.Close();
        return result;
    }
    static MetaClassDescription* OwnerClass()
    {
        return MetaClassDescription_Typed<ActingOverridablePropOwner>::GetMetaClassDescription();
    }

    // Held in an optional so that the scope is built in SetUp, once per test, rather than when the
    // fixture object is constructed.
    std::optional<zqtest::MemoryCacheScope> mMemory;
};

TEST_F(ActingOverridableTest, AValueSetHighUpIsSeenThreeLevelsDown)
{
    ActingOverridablePropOwner guide, paletteClass, palette, resource;
    EXPECT_EQ(guide.mpOverridableValues, nullptr);  // made only when needed
    guide.CreateKeys();
    // CreateKeys fills the guide's own set with 7 keys, with priority 0 and a default range.
    EXPECT_EQ(OwnKeyCount(guide), 7);
    EXPECT_EQ(*Priority(guide), 0);
    EXPECT_EQ(guide.GetScaleRange(), TRange<float>());
    guide.SetPriority(40);
    guide.GetScaleRange() = TRange<float>(0.5f, 2.0f);

    // This builds the chain resource → palette → paletteClass → guide, each level parented to the
    // handle of the level above it.
    paletteClass.SetRuntimePropertyParent(guide.GetOverridableValuesHandle());
    palette.SetRuntimePropertyParent(paletteClass.GetOverridableValuesHandle());
    resource.SetRuntimePropertyParent(palette.GetOverridableValuesHandle());
    // The resource needs its own set before Priority is called, since Priority dereferences the
    // set. The 40 it then finds comes from the guide, three levels up.
    resource.CreateOverridableValuesPropertySet();
    EXPECT_EQ(*Priority(resource), 40);
    EXPECT_EQ(resource.GetScaleRange(), TRange<float>(0.5f, 2.0f));
    EXPECT_EQ(OwnKeyCount(resource), 0);  // found up the chain, not made locally

    // The middle overrides; writing through a found range changes the set that holds it.
    palette.SetPriority(7);
    EXPECT_EQ(*Priority(resource), 7);
    // Assigning through the reference from GetScaleRange on the resource changes the guide's
    // value. So the reference points into the set that holds the range, not into a local copy.
    resource.GetScaleRange().max = 3.0f;
    EXPECT_EQ(guide.GetScaleRange().max, 3.0f);
    // A range no level holds is made in the asking owner.
    ActingOverridablePropOwner lone;
    // `lone` has no parent and no set. Asking for the range makes both, which is why its own key
    // count goes from -1 to 1.
    EXPECT_EQ(lone.GetContributionRange(), TRange<float>());
    EXPECT_EQ(OwnKeyCount(lone), 1);
}

TEST_F(ActingOverridableTest, CopiesAndAssignmentTakeOwnValuesAndChooseTheParent)
{
    ActingOverridablePropOwner top, otherTop;
    // On a fresh owner, SetPriority alone is enough to give it a set holding the value.
    top.SetPriority(1);
    otherTop.SetPriority(2);
    ActingOverridablePropOwner source(top.GetOverridableValuesHandle());
    source.SetFadeInOut(0.75f);

    // The copy inherits priority 1 through `top` and holds the fade value as its one own key.
    ActingOverridablePropOwner copy(source);  // the parent and the own values
    EXPECT_EQ(OwnKeyCount(copy), 1);
    EXPECT_EQ(*Priority(copy), 1);
    EXPECT_EQ(*copy.mpOverridableValues->GetKeyValue<float>(Acting::kFadeTimeKey, false), 0.75f);

    ActingOverridablePropOwner target(otherTop.GetOverridableValuesHandle());
    target.SetPostDelay(9.0f);
    // After assignment the target has lost its post delay and holds only the source's fade value.
    // It keeps otherTop as its single parent, so the priority it finds is 2, not 1.
    target = source;  // the source's own values, the target's own parent
    EXPECT_EQ(OwnKeyCount(target), 1);
    EXPECT_FALSE(target.mpOverridableValues->ExistKey(Acting::kPostDelayKey, false));
    EXPECT_EQ(*Priority(target), 2);
    EXPECT_EQ(ParentCount(target), 1);

    // Assigning an owner with nothing of its own leaves none.
    ActingOverridablePropOwner empty;
    // Assigning from an owner with no set deletes the target's set rather than emptying it.
    target = empty;
    EXPECT_EQ(target.mpOverridableValues, nullptr);
}

TEST_F(ActingOverridableTest, DuplicateSelfChoosesOneParentOrNone)
{
    ActingOverridablePropOwner a, b, source;
    a.SetPriority(1);
    b.SetPriority(2);
    source.SetPreDelay(0.25f);
    Handle<PropertySet> ha = a.GetOverridableValuesHandle(), hb = b.GetOverridableValuesHandle();

    // Each row fixes how many parents the destination's set has before duplication and whether b
    // is passed as the new parent. It then gives the parent count afterwards and the priority
    // found through those parents.
    struct {
        const char* name;
        int destinationParents;  // parents of the destination's set before; -1: no set, record = a
        bool newParent;          // duplicate under b
        int parentsAfter;
        int priorityAfter;  // 0: none found
    } const cases[] = {
        {"a loaded new parent wins", 1, true, 1, 2},
        {"the one parent of the set stays", 1, false, 1, 1},
        {"two parents leave none", 2, false, 0, 0},
        {"the record's parent stays", -1, false, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ActingOverridablePropOwner destination;
        if (c.destinationParents < 0) {
            // With no set at all, only the record's runtime parent points at a.
            destination.mhRuntimeParent = ha;
        } else {
            // This gives the destination a set whose one parent is a; the two-parent row adds b as
            // well.
            destination.SetRuntimePropertyParent(ha);
            destination.CreateOverridableValuesPropertySet();
            if (c.destinationParents == 2)
                destination.mpOverridableValues->AddParent(hb, false);
        }
        // Passing hb makes b the only parent, so priority 2 is found. Passing an empty handle
        // keeps a single existing parent, or the record's own parent when there is no set, so 1 is
        // found. With two parents, the duplicate gets no parent and finds no priority.
        source.DuplicateSelf(destination, c.newParent ? hb : Handle<PropertySet>());
        EXPECT_EQ(ParentCount(destination), c.parentsAfter);
        // In every row the source's own pre delay is copied into the destination's set.
        EXPECT_EQ(*destination.mpOverridableValues->GetKeyValue<float>(Acting::kPreDelayKey, false), 0.25f);
        const int* priority = Priority(destination);
        // Priority answers null when no level holds the key; the table writes that case as 0.
        EXPECT_EQ(priority ? *priority : 0, c.priorityAfter);
    }

    // A source without values of its own takes the destination's away.
    ActingOverridablePropOwner bare, destination;
    // Here the destination has a set of its own while `bare` has none. Duplicating therefore
    // removes the destination's set.
    destination.SetPriority(3);
    bare.DuplicateSelf(destination, Handle<PropertySet>());
    EXPECT_EQ(destination.mpOverridableValues, nullptr);
}

TEST_F(ActingOverridableTest, TheStreamStoresOnlyOwnValuesWithoutTheParent)
{
    ActingOverridablePropOwner parent;
    parent.SetPriority(30);
    ActingOverridablePropOwner owner(parent.GetOverridableValuesHandle());
    owner.SetFadeInOut(0.5f);
    owner.GetScaleRange() = TRange<float>(1.0f, 2.0f);
    const std::string bytes = WriteOwner(owner);
    EXPECT_EQ(ParentCount(owner), 1);  // attached again after writing

    ActingOverridablePropOwner back;
    ASSERT_EQ(ReadOwner(bytes, back), eMetaOp_Succeed);
    // Flag 0 marks a stream that carried own values. The read owner holds both of them, fade and
    // range, and no parent, because the parent is not stored.
    EXPECT_EQ(back.mSerializationFlags.mFlags, 0);
    EXPECT_EQ(OwnKeyCount(back), 2);
    EXPECT_EQ(ParentCount(back), 0);
    EXPECT_EQ(*back.mpOverridableValues->GetKeyValue<float>(Acting::kFadeTimeKey, false), 0.5f);
    EXPECT_EQ(back.GetScaleRange(), TRange<float>(1.0f, 2.0f));

    // Nothing of its own (no set, or one that only inherits): the marker and flag 1 alone, and
    // reading it makes no set.
    ActingOverridablePropOwner inheritsOnly(parent.GetOverridableValuesHandle());
    // The set exists but holds nothing locally, so it is written the same way as an owner with no
    // set.
    inheritsOnly.CreateOverridableValuesPropertySet();
    ActingOverridablePropOwner none;
    for (ActingOverridablePropOwner* source : {&inheritsOnly, &none}) {
        const std::string stored = WriteOwner(*source);
        ActingOverridablePropOwner reader;
        ASSERT_EQ(ReadOwner(stored, reader), eMetaOp_Succeed);
        EXPECT_EQ(reader.mSerializationFlags.mFlags, 1);
        EXPECT_EQ(reader.mpOverridableValues, nullptr);
    }
    // The form with the marker alone is shorter than one carrying values.
    EXPECT_LT(WriteOwner(none).size(), bytes.size());
}

TEST_F(ActingOverridableTest, AStreamWithoutTheMarkerIsReadAsTheSetAlone)
{
    // The older form: the property set where the marker would be.
    PropertySet* set = new PropertySet();
    set->SetKeyValue(Acting::kPriorityKey, 12);
    {
        MetaStream stream;
        ASSERT_TRUE(stream.Open("old.bin", eMetaStream_Write, 0));
        // The property set is written directly, not through an owner, so the stream has no owner
        // marker in front of it.
        PerformMetaOperation(set, MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription(), nullptr,
                             eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream);
        ASSERT_TRUE(stream.Close());
    }
    delete set;
    ActingOverridablePropOwner parent;
    parent.SetPriority(1);
    ActingOverridablePropOwner owner(parent.GetOverridableValuesHandle());
    // Reading the bare set as an owner still succeeds. It is taken as the owner's own values, and
    // the set is placed under the parent the owner already had.
    ASSERT_EQ(ReadOwner(mMemory->mpData->mFiles["old.bin"], owner), eMetaOp_Succeed);
    EXPECT_EQ(*owner.mpOverridableValues->GetKeyValue<int>(Acting::kPriorityKey, false), 12);
    EXPECT_EQ(ParentCount(owner), 1);  // the set is made under the owner's parent
}

// Owners written by tools/fixtures/make_acting_fixtures.py.
TEST_F(ActingOverridableTest, GeneratedOwnersReadAsStored)
{
    struct {
        const char* file;
        bool ok;
        int flags;
        int ownKeys;  // -1: no set
        int priority;
    } const cases[] = {
        {"owner_values.bin", true, 0, 3, 40},
        {"owner_inherited.bin", true, 1, -1, 0},
        {"owner_unmarked.bin", true, 1, 1, 12},  // the flags stay as the reader computed them
        {"owner_cut.bin", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ActingOverridablePropOwner owner;
        const std::string bytes = zqtest::MemoryFileSysScope::ReadFixture(std::string("acting/") + c.file);
        const MetaOpResult result = ReadOwner(bytes, owner);
        EXPECT_EQ(result == eMetaOp_Succeed, c.ok);
        // A failed read is only checked for failing; its flags and keys are not compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(owner.mSerializationFlags.mFlags, c.flags);
        EXPECT_EQ(OwnKeyCount(owner), c.ownKeys);
        // Priority is checked only when own keys exist, since Priority dereferences the set and
        // the inherited fixture leaves none.
        if (c.ownKeys > 0) {
            EXPECT_EQ(*Priority(owner), c.priority);
        }
    }
    // The values fixture is read a second time to check the fields that the table does not cover.
    ActingOverridablePropOwner owner;
    ReadOwner(zqtest::MemoryFileSysScope::ReadFixture("acting/owner_values.bin"), owner);
    EXPECT_EQ(owner.GetScaleRange(), TRange<float>(0.5f, 2.0f));
    EXPECT_EQ(*owner.mpOverridableValues->GetKeyValue<float>(Acting::kFadeTimeKey, false), 0.5f);
}

TEST_F(ActingOverridableTest, AStreamCutShortFailsWithoutACrash)
{
    ActingOverridablePropOwner owner;
    owner.SetPriority(4);
    owner.SetPostDelay(1.0f);
    const std::string bytes = WriteOwner(owner);
    // Every prefix from empty up to one byte short of the whole stream is read, so the reader
    // stops early at each possible point. The result is ignored.
    for (size_t length = 0; length < bytes.size(); ++length) {
        ActingOverridablePropOwner reader;
        ReadOwner(bytes.substr(0, length), reader);  // any answer; no crash, no leak
    }
}

}  // namespace
