// Palettes and their gestures, palette classes and their groups: defaults, editing, copies, the
// streams with their repairs and lines, and the group's idle transition time.

#include "ActingDataTestHelpers.h"

#include "acting/ActingPalette.h"
#include "acting/ActingPaletteClass.h"
#include "meta/ops/PerformMeta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects the resource names in list order, indexing up to mSize, as the comparisons below
// expect.
std::vector<std::string> PaletteResourceNames(const ActingPalette& palette)
{
    std::vector<std::string> names;
    for (int i = 0; i < palette.mResourcePtrs.mSize; ++i)
        names.push_back(palette.mResourcePtrs[i]->mResource.GetName().c_str());
    return names;
}

// Collects the group names in list order.
std::vector<std::string> GroupNames(const ActingPaletteClass& paletteClass)
{
    std::vector<std::string> names;
    for (int i = 0; i < paletteClass.mPaletteGroupPtrs.mSize; ++i)
        names.push_back(paletteClass.mPaletteGroupPtrs[i]->mName.c_str());
    return names;
}

class ActingPaletteTest : public zqtest::ActingDataTest {};
// This fixture has no engine record, so a palette built here finds no live preferences to read.
class ActingPaletteNoPrefsTest : public zqtest::SceneTest {};

TEST_F(ActingPaletteNoPrefsTest, WithoutPreferencesTheFirstDelayIsZero)
{
    ActingPalette palette;
    // With no preference values, the first-action delay range keeps its default-constructed value.
    EXPECT_EQ(palette.mFirstActionDelayRange, TRange<float>());
    EXPECT_EQ(palette.mName, "please enter palette name");
    EXPECT_EQ(palette.mActiveDuring.mVal, ActingPalette::EnumActiveDuring::eTalking);
    EXPECT_EQ(palette.mTimeBetweenActions, TRange<float>(2.0f, 10.0f));
    EXPECT_EQ(palette.mGroupMembershipUID, -1);
    // The int constructor sets only the group membership id.
    EXPECT_EQ(ActingPalette(4).mGroupMembershipUID, 4);
}

TEST_F(ActingPaletteTest, ANewPaletteTakesTheTalkingDelaysFromThePreferences)
{
    // Both keys are set before the palette is constructed, because the constructor is where the
    // palette reads them.
    SetPreference(Acting::kTalkingDefaultMinInitialDelayKey, 0.5f);
    SetPreference(Acting::kTalkingDefaultMaxInitialDelayKey, 1.5f);
    ActingPalette palette;
    EXPECT_EQ(palette.mFirstActionDelayRange, TRange<float>(0.5f, 1.5f));
}

TEST_F(ActingPaletteTest, ResourcesAreAddedRemovedIgnoringCaseAndInheritValues)
{
    ActingPalette palette;
    // The priority is set before any resource is added. Each resource still finds it through the
    // palette, the parent of its set.
    palette.SetPriority(12);
    palette.AddResource("wave.anm");
    palette.AddResource("nod.chore");
    // Adding does not merge names that differ only in case, so "wave.anm" appears twice.
    palette.AddResource("WAVE.anm");
    const Handle<PropertySet> nod = palette.mResourcePtrs[1]->GetOverridableValuesHandle();
    EXPECT_EQ(*nod->GetKeyValue<int>(Acting::kPriorityKey, true), 12);  // from the palette
    // Removing a name that is not present leaves the list unchanged.
    palette.RemoveResource("nothing.anm");
    // (the cache keeps resource names in lower case)
    EXPECT_EQ(PaletteResourceNames(palette), (std::vector<std::string>{"wave.anm", "nod.chore", "wave.anm"}));
    // Removal ignores case, so "Wave.ANM" takes out both wave entries.
    palette.RemoveResource("Wave.ANM");
    EXPECT_EQ(PaletteResourceNames(palette), (std::vector<std::string>{"nod.chore"}));
}

TEST_F(ActingPaletteTest, AStreamedPaletteIsMarkedAndAppendsItsResources)
{
    ActingPalette source;
    source.mName = "hands";
    source.AddResource("wave.anm");
    source.AddResource("nod.chore")->SetFadeInOut(0.25f);
    // Writing also sets eStreamed on the source palette.
    const std::string bytes = Write(source, "palette.bin");
    EXPECT_EQ(source.mFlags.mFlags & ActingPalette::eStreamed, ActingPalette::eStreamed);

    ActingPalette back;
    // `back` already has a priority and one resource. Reading appends after "first.anm" instead of
    // replacing it, and the read resources inherit `back`'s priority 3.
    back.SetPriority(3);
    back.AddResource("first.anm");
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.mName, "hands");
    EXPECT_EQ(back.mFlags.mFlags & ActingPalette::eStreamed, ActingPalette::eStreamed);
    EXPECT_EQ(PaletteResourceNames(back), (std::vector<std::string>{"first.anm", "wave.anm", "nod.chore"}));
    PropertySet* nod = back.mResourcePtrs[2]->GetOverridableValues();
    ASSERT_NE(nod, nullptr);
    EXPECT_EQ(*nod->GetKeyValue<float>(Acting::kFadeTimeKey, false), 0.25f);
    EXPECT_EQ(*nod->GetKeyValue<int>(Acting::kPriorityKey, true), 3);  // from the palette
}

TEST_F(ActingPaletteTest, CopiesOwnTheirResourcesAndDuplicatesTakeNewIds)
{
    UID::Generator generator;
    generator.miNextUniqueID = 20;
    // The source is on the heap so it can be deleted before the checks. That shows neither the
    // copy nor the duplicate depends on the source's resources.
    ActingPalette* source = new ActingPalette(2);
    source->miUniqueID = 5;
    source->mName = "arms";
    source->AddResource("point.anm")->SetPriority(9);

    ActingPalette copy(*source);  // a copy must not share resources with its source
    ActingPalette destination;
    destination.mFlags.mFlags = 0x10;
    destination.AddResource("old.anm");
    // DuplicateSelf replaces old.anm with point.anm and takes id 20 from the generator, which
    // moves on to 21. The copy constructor instead kept id 5.
    source->DuplicateSelf(destination, generator, Handle<PropertySet>());
    delete source;

    for (ActingPalette* palette : {&copy, &destination}) {
        EXPECT_EQ(palette->mName, "arms");
        EXPECT_EQ(palette->mGroupMembershipUID, 2);
        EXPECT_EQ(PaletteResourceNames(*palette), (std::vector<std::string>{"point.anm"}));
        EXPECT_EQ(*palette->mResourcePtrs[0]->GetOverridableValues()->GetKeyValue<int>(Acting::kPriorityKey, false), 9);
    }
    EXPECT_EQ(copy.miUniqueID, 5);
    EXPECT_EQ(destination.miUniqueID, 20);
    EXPECT_EQ(generator.miNextUniqueID, 21);
    EXPECT_EQ(destination.mFlags.mFlags, 0x10);  // its own flags stay
}

TEST_F(ActingPaletteTest, EnumerationNamesAreExactAndUnknownOnesAreReported)
{
    struct {
        const char* text;
        bool ok;
        int value;
    } const cases[] = {{"always", true, 1}, {"listening", true, 3}, {"Talking", false, 2}, {"", false, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ActingPalette::EnumActiveDuring value;
        String text = c.text;
        EXPECT_EQ(PerformMetaOperation(
                      &value, MetaClassDescription_Typed<ActingPalette::EnumActiveDuring>::GetMetaClassDescription(),
                      nullptr, eMetaOpFromString, Meta::MetaOperation_FromString, &text) == eMetaOp_Succeed,
                  c.ok);
        EXPECT_EQ(value.mVal, c.value);
    }
    // A failed parse is reported on the console with the exact text that was given.
    EXPECT_TRUE(mLines.Saw("MetaOperation_FromString: EnumActiveDuring - Enum value \"Talking\" not found!"));

    ActingPalette::EnumEndRelativeTo end(7);
    String text;
    // 7 is not a value of EnumEndRelativeTo, so ToString fails and logs the line checked below.
    EXPECT_EQ(PerformMetaOperation(
                  &end, MetaClassDescription_Typed<ActingPalette::EnumEndRelativeTo>::GetMetaClassDescription(),
                  nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text),
              eMetaOp_Fail);
    EXPECT_TRUE(mLines.Saw("MetaOperation_Totring: EnumEndRelativeTo - Value \"7\" not found!"));
    end.mVal = 2;
    PerformMetaOperation(&end, MetaClassDescription_Typed<ActingPalette::EnumEndRelativeTo>::GetMetaClassDescription(),
                         nullptr, eMetaOpToString, Meta::MetaOperation_ToString, &text);
    EXPECT_EQ(text, "end");
}

// --- palette classes -----------------------------------------------------------------------------

TEST_F(ActingPaletteTest, ANewClassHasItsDefaultGroupAndNamesNewGroups)
{
    ActingPaletteClass paletteClass;
    ASSERT_EQ(paletteClass.mPaletteGroupPtrs.mSize, 1);
    const ActingPaletteGroup* group = paletteClass.mPaletteGroupPtrs[0];
    EXPECT_EQ(group->mName, "Default");
    // The default group takes id 1, and the class's default id points at it.
    EXPECT_EQ(group->miUniqueID, 1);
    EXPECT_EQ(group->mWeight, 1.0f);
    EXPECT_EQ(paletteClass.mDefaultPaletteGroupID, 1);
    // Group lookup by name ignores case; an unknown name yields a null handle.
    EXPECT_EQ(paletteClass.FindActingPaletteGroup("DEFAULT").Get(), group);
    EXPECT_EQ(paletteClass.FindActingPaletteGroup("none").Get(), nullptr);

    paletteClass.AddActingPaletteGroup("new group 1");
    // An empty name gets "New Group N". The expected names match the count of groups before each
    // add: 2, then 3.
    paletteClass.AddActingPaletteGroup(String());
    paletteClass.AddActingPaletteGroup(String());
    EXPECT_EQ(GroupNames(paletteClass),
              (std::vector<std::string>{"Default", "new group 1", "New Group 2", "New Group 3"}));

    // A stale default id falls back to the first group.
    paletteClass.mDefaultPaletteGroupID = 99;
    // An id that no group holds falls back to the group at index 0.
    EXPECT_EQ(paletteClass.GetDefaultActingPaletteGroup(), group);
    paletteClass.mDefaultPaletteGroupID = paletteClass.mPaletteGroupPtrs[2]->miUniqueID;
    EXPECT_EQ(paletteClass.GetDefaultActingPaletteGroup()->mName, "New Group 2");
}

TEST_F(ActingPaletteTest, AGroupUsesItsOwnTimeOnlyWhenSet)
{
    SetPreference(Acting::kStyleIdleTransitionTimeKey, 0.8f);
    struct {
        float override;
        float time;
        bool usedDefault;
    } const cases[] = {{0.0f, 0.0f, false}, {1.25f, 1.25f, false}, {-1.0f, 0.8f, true}, {-0.5f, 0.8f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.override);
        ActingPaletteGroup group;
        group.mIdleTransitionTimeOverride = c.override;
        // The flag starts opposite to the expected value, which proves the call writes it in both
        // cases.
        bool usedDefault = !c.usedDefault;
        EXPECT_EQ(group.GetIdleTransitionTime(usedDefault), c.time);
        EXPECT_EQ(usedDefault, c.usedDefault);
    }
}

TEST_F(ActingPaletteTest, ADuplicatedClassKeepsIdsAndContinuesTheGenerator)
{
    ActingPaletteClass source;
    source.mName = "Angry";
    source.mAlternateNames.Push_Back(String("mad"));
    // AddActingPaletteGroup returns the new group, so its idle file can be set directly.
    source.AddActingPaletteGroup("Loud")->mIdle.SetFileName("shout.anm");
    ActingPalette* palette = source.AddPalette();
    palette->AddResource("fist.anm");
    // The priority is set after the palette was added; the copy's palette still sees it at the end
    // of the test.
    source.SetPriority(50);

    UID::Generator guide;
    guide.miNextUniqueID = 8;
    ActingPaletteClass copy;
    // The copy starts with a palette of its own. Finding exactly one afterwards shows that
    // duplication replaces the copy's palettes.
    copy.AddPalette();
    source.DuplicateSelf(copy, guide, Handle<PropertySet>());
    EXPECT_EQ(copy.mName, "Angry");
    EXPECT_EQ(copy.mAlternateNames.mSize, 1);
    EXPECT_EQ(GroupNames(copy), GroupNames(source));
    for (int i = 0; i < source.mPaletteGroupPtrs.mSize; ++i)
        EXPECT_EQ(copy.mPaletteGroupPtrs[i]->miUniqueID, source.mPaletteGroupPtrs[i]->miUniqueID);
    EXPECT_EQ(copy.mPaletteGroupPtrs[1]->mIdle.GetName(), "shout.anm");
    ASSERT_EQ(copy.mPalettePtrs.mSize, 1);
    EXPECT_EQ(copy.mPalettePtrs[0]->miUniqueID, palette->miUniqueID);
    EXPECT_EQ(PaletteResourceNames(*copy.mPalettePtrs[0]), (std::vector<std::string>{"fist.anm"}));
    // Group ids, palette ids and the class's next id are carried over unchanged. Only the class id
    // itself is drawn from the generator, taking 8 and leaving it at 9.
    EXPECT_EQ(copy.miNextUniqueID, source.miNextUniqueID);
    EXPECT_EQ(copy.mDefaultPaletteGroupID, source.mDefaultPaletteGroupID);
    EXPECT_EQ(copy.miUniqueID, 8);
    EXPECT_EQ(guide.miNextUniqueID, 9);
    // The copy's palette inherits from the copy.
    EXPECT_EQ(*copy.mPalettePtrs[0]->GetOverridableValuesHandle()->GetKeyValue<int>(Acting::kPriorityKey, true), 50);
}

TEST_F(ActingPaletteTest, AClassStreamRoundTripsAndRepairsWhatIsMissing)
{
    ActingPaletteClass source;
    source.mName = "Calm";
    source.AddActingPaletteGroup("Sitting")->mTalkingIdle.SetFileName("talk.anm");
    source.AddPalette()->AddResource("breathe.anm");
    const std::string good = Write(source, "class.bin");
    // sWritebackRequests is sampled after writing, so it counts only what reading asks for. A
    // clean stream asks for nothing.
    const int before = Acting::sWritebackRequests;
    ActingPaletteClass back;
    ASSERT_TRUE(Read(good, back));
    EXPECT_EQ(GroupNames(back), (std::vector<std::string>{"Default", "Sitting"}));
    EXPECT_EQ(back.mPaletteGroupPtrs[1]->mTalkingIdle.GetName(), "talk.anm");
    EXPECT_EQ(back.miNextUniqueID, source.miNextUniqueID);
    EXPECT_EQ(Acting::sWritebackRequests, before);  // nothing to repair
    EXPECT_FALSE(mLines.Saw("Updated Acting Palette Class"));

    // Broken in memory, then written: on reading, the repairs and their lines.
    ActingPaletteClass broken;
    broken.mName = "Odd";
    // Three faults: a group with id 0, a default id that no group holds, and a palette with id 0
    // whose membership 55 names no group.
    broken.mPaletteGroupPtrs[0]->miUniqueID = 0;
    broken.mDefaultPaletteGroupID = 77;
    ActingPalette* lost = broken.AddPalette();
    lost->mName = "lost";
    lost->miUniqueID = 0;
    lost->mGroupMembershipUID = 55;
    const std::string damaged = Write(broken, "broken.bin");  // the repairs run on writing too
    // Sampled after the write, so only the read's request is counted.
    const int beforeRead = Acting::sWritebackRequests;
    ActingPaletteClass repaired;
    ASSERT_TRUE(Read(damaged, repaired));
    EXPECT_TRUE(mLines.Saw("Warning: While serializing ActingPalette \"lost\", unique ID not found.  Updating..."));
    EXPECT_TRUE(
        mLines.Saw("Warning: While serializing ActingPaletteGroup \"Default\", unique ID not found.  Updating..."));
    EXPECT_TRUE(mLines.Saw("MetaOperation_Serialize: Warning, no default palette group specified in "
                           "ActingPaletteClass \"Odd\", setting \"Default\" as default."));
    EXPECT_TRUE(mLines.Saw("Updated Acting Palette Class: \"Odd\" to most recent version."));
    // The three repairs together make a single writeback request.
    EXPECT_EQ(Acting::sWritebackRequests, beforeRead + 1);
    const int groupID = repaired.mPaletteGroupPtrs[0]->miUniqueID;
    EXPECT_GE(groupID, 1);
    EXPECT_EQ(repaired.mDefaultPaletteGroupID, groupID);
    EXPECT_GE(repaired.mPalettePtrs[0]->miUniqueID, 1);
    // The palette whose group was missing is moved into the repaired default group.
    EXPECT_EQ(repaired.mPalettePtrs[0]->mGroupMembershipUID, groupID);

    // A class stored without groups gets a fresh default group.
    ActingPaletteClass bare;
    bare.mName = "Bare";
    // The default group is deleted and the list emptied, so the written class has no groups at
    // all.
    delete bare.mPaletteGroupPtrs[0].Get();
    bare.mPaletteGroupPtrs.Clear();
    const std::string noGroups = Write(bare, "bare.bin");
    ActingPaletteClass filled;
    ASSERT_TRUE(Read(noGroups, filled));
    EXPECT_EQ(GroupNames(filled), (std::vector<std::string>{"Default"}));
    // On reading, the fresh group becomes the default, and the default id matches its id.
    EXPECT_EQ(filled.mDefaultPaletteGroupID, filled.mPaletteGroupPtrs[0]->miUniqueID);
}

}  // namespace
