// Style guides and the override map: construction from the preferences, classes found by name
// before alternate name, the stream with its older layout and repairs, dependent resources, the
// override map's lookups, and damaged guides and maps.

#include "ActingDataTestHelpers.h"

#include "acting/ActingCommand.h"
#include "acting/StyleGuide.h"
#include "support/Mutations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixture for the guide and map tests. Test bodies rely on ActingDataTest for the object cache
// (mpCache), registered files (AddFile, Fixture), preferences, Read/Write and the captured log
// lines in mLines.
class StyleGuideTest : public zqtest::ActingDataTest {
protected:
    // A guide in the object cache under `name`, with classes of the given names.
    StyleGuide* CachedGuide(const char* name, std::initializer_list<const char*> classes)
    {
        // The guide is placed in the cache under `name`, so a Handle<StyleGuide> of that name
        // resolves to this object. The command test relies on this for MAX.style and
        // bob_winter.style.
        StyleGuide* guide = NewObject<StyleGuide>();
        for (const char* className : classes)
            guide->AddPaletteClass(true)->mName = className;
        mpCache->AddCachedObject<StyleGuide>(name, guide);
        return guide;
    }
    // Names come back in mPaletteClassPtrs order, so comparing against a vector also checks class
    // order, not just membership.
    static std::vector<std::string> ClassNames(const StyleGuide& guide)
    {
        std::vector<std::string> names;
        for (int i = 0; i < guide.mPaletteClassPtrs.mSize; ++i)
            names.push_back(guide.mPaletteClassPtrs[i]->mName.c_str());
        return names;
    }
    // The preference always names demo.sgm. A fixture's bytes are registered under that name
    // whatever the fixture is called, so winter.sgm is read as demo.sgm. With null, the preference
    // names a file that was never added.
    void UseOverrideMap(const char* fixture)
    {
        SetPreference(Symbol(StyleGuideMapper::msStyleMapPropKey), String("demo.sgm"));
        if (fixture)
            AddFile("demo.sgm", Fixture(fixture));
    }
};

// Uses the plain scene fixture, so no acting preferences are set and a new guide has nothing to
// seed from.
class StyleGuideNoPrefsTest : public zqtest::SceneTest {};

TEST_F(StyleGuideNoPrefsTest, WithoutPreferencesANewGuideKeepsTheZeroValues)
{
    StyleGuide guide;
    // The overridable set exists even without preferences; the lookups that follow pass false and
    // read only the guide's own keys.
    PropertySet* values = guide.GetOverridableValues();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(*values->GetKeyValue<int>(Acting::kPriorityKey, false), 0);
    EXPECT_EQ(*values->GetKeyValue<float>(Acting::kFadeTimeKey, false), 0.0f);
    EXPECT_EQ(guide.GetScaleRange(), TRange<float>());
    // -1 means the guide has no default class until one is added.
    EXPECT_EQ(guide.mDefPaletteClassID, -1);
    EXPECT_TRUE(guide.mbGeneratesLookAts);
}

TEST_F(StyleGuideTest, ANewGuideIsSeededFromThePreferencesAndSeenByItsClasses)
{
    // Only priority and scale range are set here; the fade time falls back to 0.25 and the
    // contribution range comes out as 1 to 1 without a preference.
    SetPreference(Acting::kAnimPriorityDefKey, 44);
    SetPreference(Acting::kAnimScaleRangeDefKey, TRange<float>(0.5f, 1.5f));
    StyleGuide guide;
    PropertySet* values = guide.GetOverridableValues();
    EXPECT_EQ(*values->GetKeyValue<int>(Acting::kPriorityKey, false), 44);
    EXPECT_EQ(*values->GetKeyValue<float>(Acting::kFadeTimeKey, false), 0.25f);  // the fallback
    EXPECT_EQ(guide.GetScaleRange(), TRange<float>(0.5f, 1.5f));
    EXPECT_EQ(guide.GetContributionRange(), TRange<float>(1.0f, 1.0f));

    // A guide value is seen by a resource three levels down.
    ActingPaletteClass* paletteClass = guide.AddPaletteClass(true);
    // The chain runs guide, class, palette, resource. Passing true to GetKeyValue lets the
    // resource read 44 through its parents.
    ActingResource* resource = paletteClass->AddPalette()->AddResource("wave.anm");
    EXPECT_EQ(*resource->GetOverridableValuesHandle()->GetKeyValue<int>(Acting::kPriorityKey, true), 44);
    EXPECT_EQ(guide.mDefPaletteClassID, paletteClass->miUniqueID);
    guide.AddPaletteClass(true);
    EXPECT_EQ(guide.mDefPaletteClassID, paletteClass->miUniqueID);  // only the first becomes default
}

TEST_F(StyleGuideTest, ClassesAreFoundByOwnNameFirstIgnoringCase)
{
    StyleGuide guide;
    ActingPaletteClass* angry = guide.AddPaletteClass(true);
    angry->mName = "Angry";
    angry->mAlternateNames.Push_Back(String("Happy"));
    ActingPaletteClass* happy = guide.AddPaletteClass(false);
    happy->mName = "Happy";
    happy->mAlternateNames.Push_Back(String("glad"));
    struct {
        const char* name;
        ActingPaletteClass* found;
    } const cases[] = {{"ANGRY", angry}, {"happy", happy}, {"GLAD", happy}, {"sad", nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(guide.FindPaletteClass(c.name).Get(), c.found) << c.name;
}

TEST_F(StyleGuideTest, AGuideRoundTripsAndListsWhatItNeeds)
{
    StyleGuide guide;
    ActingPaletteClass* calm = guide.AddPaletteClass(true);
    calm->mName = "Calm";
    ActingPaletteGroup* group = calm->GetDefaultActingPaletteGroup();
    group->mIdle.SetFileName("calm_idle.anm");
    group->mTalkingIdle.SetFileName("calm_talk.anm");
    group->mTransitionIn.SetFileName("calm_in.chore");
    calm->AddPalette()->AddResource("calm_gesture.anm");
    guide.AddPaletteClass(false)->mName = "Tense";
    const std::string bytes = Write(guide, "hero.style");
    // Writing marks the source guide with the current-layout flag.
    EXPECT_EQ(guide.mFlags.mFlags & StyleGuide::eCurrentLayout, StyleGuide::eCurrentLayout);

    const int before = Acting::sWritebackRequests;
    StyleGuide back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(ClassNames(back), (std::vector<std::string>{"Calm", "Tense"}));
    // Class ids and the next id survive the round trip, so references stored by id stay valid
    // after a reload.
    EXPECT_EQ(back.mDefPaletteClassID, calm->miUniqueID);
    EXPECT_EQ(back.mPaletteClassPtrs[1]->miUniqueID, guide.mPaletteClassPtrs[1]->miUniqueID);
    EXPECT_EQ(back.miNextUniqueID, guide.miNextUniqueID);
    // The older-layout fields (class list and default index) stay empty on a current-layout read,
    // and no writeback is requested.
    EXPECT_EQ(back.mPaletteClasses.mSize, 0);
    EXPECT_EQ(back.mDefPaletteClassIndex, -1);
    EXPECT_EQ(Acting::sWritebackRequests, before);

    Set<String> names;
    // The dependent names arrive in a Set, hence sorted. The talking idle calm_talk.anm is
    // expected to be absent from the list.
    EXPECT_EQ(PerformMetaOperation(&back, MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription(), nullptr,
                                   eMetaOpGetDependentResources, nullptr, &names),
              eMetaOp_Succeed);
    std::vector<std::string> listed;
    for (const String& name : names)
        listed.push_back(name.c_str());
    EXPECT_EQ(listed, (std::vector<std::string>{"calm_gesture.anm", "calm_idle.anm", "calm_in.chore"}));

    // Writing again gives the same bytes.
    EXPECT_EQ(Write(back, "again.style"), bytes);
}

// The guide of current.style as the engine makes it.
void BuildCalmGuide(StyleGuide& guide)
{
    // The steps and their order decide the written bytes: resources are expected at [0] the .anm
    // and [1] the .chore. Any change here breaks the byte comparison against current.style.
    ActingPaletteClass* calm = guide.AddPaletteClass(true);
    calm->mName = "Calm";
    ActingPaletteGroup* group = calm->GetDefaultActingPaletteGroup();
    group->mIdle.SetFileName("calm_idle.anm");
    group->mTalkingIdle.SetFileName("calm_talk.anm");
    ActingPalette* palette = calm->AddPalette();
    palette->mName = "gestures";
    palette->AddResource("calm_wave.anm");
    palette->AddResource("calm_nod.chore");
}

TEST_F(StyleGuideTest, TheWriterReproducesTheGeneratedGuide)
{
    StyleGuide built;
    BuildCalmGuide(built);
    const std::string fixture = Fixture("current.style");
    // The bytes must equal the fixture exactly; the same check on the re-read guide at the end
    // shows reading loses nothing the writer emits.
    EXPECT_TRUE(Write(built, "built.style") == fixture);

    const int before = Acting::sWritebackRequests;
    StyleGuide read;
    ASSERT_TRUE(Read(fixture, read, "current.style"));
    EXPECT_EQ(Acting::sWritebackRequests, before);
    ASSERT_EQ(ClassNames(read), (std::vector<std::string>{"Calm"}));
    const ActingPaletteClass& calm = *read.mPaletteClassPtrs[0];
    EXPECT_EQ(read.mDefPaletteClassID, calm.miUniqueID);
    EXPECT_EQ(calm.GetDefaultActingPaletteGroup()->mIdle.GetName(), "calm_idle.anm");
    EXPECT_EQ(calm.GetDefaultActingPaletteGroup()->mTalkingIdle.GetName(), "calm_talk.anm");
    ASSERT_EQ(calm.mPalettePtrs.mSize, 1);
    const ActingPalette& palette = *calm.mPalettePtrs[0];
    ASSERT_EQ(palette.mResourcePtrs.mSize, 2);
    EXPECT_TRUE(palette.mResourcePtrs[0]->mResource.mhAnim.GetObjectName() == "calm_wave.anm");
    EXPECT_TRUE(palette.mResourcePtrs[1]->mResource.mhChore.GetObjectName() == "calm_nod.chore");
    // The read guide carries priority 30, the same value each class of the generated guides is
    // expected to inherit below.
    EXPECT_EQ(*read.GetOverridableValues()->GetKeyValue<int>(Acting::kPriorityKey, false), 30);
    EXPECT_TRUE(Write(read, "again.style") == fixture);
}

TEST_F(StyleGuideTest, GeneratedGuidesAreUpgradedAndRepaired)
{
    struct {
        const char* file;
        std::vector<std::string> classes;
        std::vector<int> ids;  // 0: any new id of at least 1
        // defaultClass indexes the classes as read, e.g. 1 for older.style means Angry.
        int defaultClass;      // index of the default class
        bool writeback;
        std::vector<std::string> lines;
    } const cases[] = {
        {"older.style",
         {"Calm", "Angry", "Sad"},
         {5, 6, 7},
         1,
         true,
         {"Updated StyleGuide: \"older.style\" to most recent version."}},
        {"class_id_zero.style",
         {"Calm", "Nobody"},
         {1, 3},
         0,
         false,
         {"Warning: While serializing ActingPaletteClass \"Nobody\", unique ID not found.  Updating..."}},
        {"default_index_7.style",
         {"Calm", "Angry"},
         {1, 2},
         0,
         true,
         {"Warning, invalid default palette class specified for StyleGuide \"default_index_7.style\".  Setting "
          "default to be ActingPaletteClass \"Calm\"",
          "Updated StyleGuide: \"default_index_7.style\" to most recent version."}},
        {"no_default.style",
         {"Calm", "Angry"},
         {1, 2},
         0,
         true,
         {"Warning, no default palette class specified for StyleGuide \"no_default.style\".  Setting default to be "
          "ActingPaletteClass \"Calm\""}},
        {"class_repairs.style",
         {"Empty", "Stray"},
         {1, 2},
         0,
         true,
         {"Updated Acting Palette Class: \"Empty\" to most recent version.",
          "Updated Acting Palette Class: \"Stray\" to most recent version."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Log lines are cleared per case so Saw only sees this read's messages.
        mLines.mLines.clear();
        const int before = Acting::sWritebackRequests;
        StyleGuide guide;
        ASSERT_TRUE(Read(Fixture(c.file), guide, c.file));
        EXPECT_EQ(ClassNames(guide), c.classes);
        // Bounded by both sizes so a short read is reported by the name check above instead of
        // indexing past the end.
        for (size_t i = 0; i < c.ids.size() && i < size_t(guide.mPaletteClassPtrs.mSize); ++i) {
            EXPECT_EQ(guide.mPaletteClassPtrs[int(i)]->miUniqueID, c.ids[i]);
            // Every class inherits from the guide.
            EXPECT_EQ(*guide.mPaletteClassPtrs[int(i)]->GetOverridableValuesHandle()->GetKeyValue<int>(
                          Acting::kPriorityKey, true),
                      30);
        }
        EXPECT_EQ(guide.mDefPaletteClassID, guide.mPaletteClassPtrs[c.defaultClass]->miUniqueID);
        // After an upgrade the older-layout fields are emptied, as in a current read.
        EXPECT_EQ(guide.mPaletteClasses.mSize, 0);
        EXPECT_EQ(guide.mDefPaletteClassIndex, -1);
        EXPECT_EQ(Acting::sWritebackRequests > before, c.writeback);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(mLines.Saw(line)) << line;
        // no_default.style still requests a writeback but must not log the version-update message.
        if (std::string(c.file) == "no_default.style") {
            EXPECT_FALSE(mLines.Saw("Updated StyleGuide"));
        }
    }

    // The repaired classes: a fresh default group, and the stray palette in the default group.
    StyleGuide repaired;
    // Read again to inspect what the repair built.
    ASSERT_TRUE(Read(Fixture("class_repairs.style"), repaired, "class_repairs.style"));
    const ActingPaletteClass& empty = *repaired.mPaletteClassPtrs[0];
    ASSERT_EQ(empty.mPaletteGroupPtrs.mSize, 1);
    // The class with no groups gets exactly one group, and that group becomes its default.
    EXPECT_EQ(empty.mDefaultPaletteGroupID, empty.mPaletteGroupPtrs[0]->miUniqueID);
    const ActingPaletteClass& stray = *repaired.mPaletteClassPtrs[1];
    // The palette with no valid group is assigned to the class's default group.
    EXPECT_EQ(stray.mPalettePtrs[0]->mGroupMembershipUID, stray.mDefaultPaletteGroupID);
}

TEST_F(StyleGuideTest, DependentResourcesLoadAndMissingGesturesAreNamed)
{
    StyleGuide guide;
    ActingPaletteClass* calm = guide.AddPaletteClass(true);
    // The operation still succeeds with the talking idle unloadable, and no line names it.
    calm->GetDefaultActingPaletteGroup()->mTalkingIdle.SetFileName("no_talk.anm");  // not loaded
    MetaClassDescription* guideClass = MetaClassDescription_Typed<StyleGuide>::GetMetaClassDescription();
    EXPECT_EQ(PerformMetaOperation(&guide, guideClass, nullptr, eMetaOpLoadDependantResources,
                                   Meta::MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Succeed);
    EXPECT_FALSE(mLines.Saw("no_talk.anm"));

    // A gesture that cannot load makes the operation fail and is named in the log.
    calm->AddPalette()->AddResource("missing_wave.anm");
    EXPECT_EQ(PerformMetaOperation(&guide, guideClass, nullptr, eMetaOpLoadDependantResources,
                                   Meta::MetaOperation_LoadDependantResources, nullptr),
              eMetaOp_Fail);
    EXPECT_TRUE(mLines.Saw("\"missing_wave.anm\": Failed to load all dependant resources."));
}

TEST_F(StyleGuideTest, DamagedGuidesFailWithALineAndNoCrash)
{
    StyleGuide guide;
    for (const char* name : {"Calm", "Angry", "Sad"}) {
        ActingPaletteClass* paletteClass = guide.AddPaletteClass(true);
        paletteClass->mName = name;
        paletteClass->AddPalette()->AddResource("gesture.anm");
        // An empty-named extra group per class puts group data in the bytes, so mutations can also
        // hit it.
        paletteClass->AddActingPaletteGroup(String())->mIdle.SetFileName("idle.anm");
    }
    const std::string bytes = Write(guide, "three.style");
    int failed = 0;
    // Every mutated copy is read into a fresh guide. The test needs no crash on any copy and at
    // least one reported failure.
    for (const std::string& damaged : zqtest::Mutations(bytes, 400, 1600, 51)) {
        StyleGuide reader;
        if (!Read(damaged, reader))
            ++failed;
    }
    EXPECT_GT(failed, 0);
}

// --- the override map ----------------------------------------------------------------------------

TEST_F(StyleGuideTest, TheOverrideMapReplacesTheGuidesItNames)
{
    // winter.sgm's pairs are served as demo.sgm.
    UseOverrideMap("winter.sgm");
    struct {
        const char* guide;
        const char* replacement;  // "" for an empty handle
    } const cases[] = {{"bob.style", "bob_winter.style"}, {"max.style", ""}, {"other.style", ""}};
    for (const auto& c : cases) {
        const Handle<StyleGuide> found = StyleGuideMapper::GetOverriddenStyle(Handle<StyleGuide>(c.guide));
        EXPECT_EQ(std::string(found.IsEmpty() ? "" : found.GetObjectName().c_str()), c.replacement) << c.guide;
    }
    // The preference is set, so the missing-preference warning must not appear.
    EXPECT_FALSE(mLines.Saw("style guide map not specified"));
}

TEST_F(StyleGuideTest, MapsReadTheirPairsTheLastOfAKeyWinning)
{
    struct {
        const char* file;
        bool ok;
        int count;
    } const cases[] = {
        {"winter.sgm", true, 2}, {"empty.sgm", true, 0}, {"repeated.sgm", true, 1}, {"huge_count.sgm", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        StyleGuideMapper mapper;
        EXPECT_EQ(Read(Fixture(c.file), mapper), c.ok);
        if (c.ok) {
            EXPECT_EQ(int(mapper.mStyleGuideMap.size()), c.count);
        }
    }
    StyleGuideMapper repeated;
    ASSERT_TRUE(Read(Fixture("repeated.sgm"), repeated));
    EXPECT_EQ(repeated.mStyleGuideMap.ValueAtKey(Handle<StyleGuide>("bob.style"))->GetObjectName(), "bob_winter.style");
    // Results are ignored: each damaged map only has to be read without crashing.
    for (const std::string& damaged : zqtest::Mutations(Fixture("winter.sgm"), 200, 800, 7)) {
        StyleGuideMapper reader;
        Read(damaged, reader);
    }
}

TEST_F(StyleGuideTest, AMissingMapIsSilentAndAMissingPreferenceWarnsEveryTime)
{
    // With no preference each lookup warns again, so two calls give two lines.
    EXPECT_TRUE(StyleGuideMapper::GetOverriddenStyle(Handle<StyleGuide>("bob.style")).IsEmpty());
    StyleGuideMapper::GetOverriddenStyle(Handle<StyleGuide>("bob.style"));
    EXPECT_EQ(mLines.CountOf("warning: style guide map not specified in prefs"), 2);
    // Once the preference is set, a missing map file adds no warning and still yields an empty
    // handle, so the count stays 2.
    UseOverrideMap(nullptr);  // the preference names a file that is not there
    EXPECT_TRUE(StyleGuideMapper::GetOverriddenStyle(Handle<StyleGuide>("bob.style")).IsEmpty());
    EXPECT_EQ(mLines.CountOf("warning: style guide map not specified in prefs"), 2);
}

// --- commands against real guides -------------------------------------------------------------------

TEST_F(StyleGuideTest, CommandsFindClassesInTheSpeakersGuideAndTheOverrideFirst)
{
    UseOverrideMap("winter.sgm");
    // Cached under MAX.style while the speaker below is MAX: the lookup finds the guide from the
    // speaker's name.
    StyleGuide* max = CachedGuide("MAX.style", {"Happy"});
    max->mPaletteClassPtrs[0]->mAlternateNames.Push_Back(String("cheerful"));
    CachedGuide("bob_winter.style", {"Cold"});

    // "cheerful" matches an alternate name, but the parameter stores the class's own name, Happy.
    ActingCommand cheerful("very cheerful", "MAX");
    EXPECT_TRUE(cheerful.mbAccepted);
    EXPECT_EQ(cheerful.mCommandParams[ActingCommand::msKeyPalClass], "Happy");  // the class's own name

    // bob.style does not exist, but the map's replacement does: its classes count, while the
    // parameter keeps the word as written.
    ActingCommand cold("act COLD", "bob");
    EXPECT_TRUE(cold.mbAccepted);
    EXPECT_EQ(cold.mCommandParams[ActingCommand::msKeyPalClass], "COLD");
    // A speaker with neither a guide nor a map entry has no classes to match, so the command is
    // rejected.
    ActingCommand none("act cold", "nobody");
    EXPECT_FALSE(none.mbAccepted);
}

// The sample game's files (the builder writes these bytes; tools/demo/check_demo.py compares them):
// the hero's guide with the mood Calm, and the map the default preferences name.
TEST_F(StyleGuideTest, TheSampleGamesGuideAndMapLoad)
{
    AddFile("hero.style", Fixture("hero.style"));
    UseOverrideMap("demo.sgm");
    Handle<StyleGuide> hero("hero.style");
    StyleGuide* guide = hero.ObjectPointer();
    ASSERT_NE(guide, nullptr);
    ASSERT_EQ(ClassNames(*guide), (std::vector<std::string>{"Calm"}));
    // The lowercase lookup relies on case-insensitive matching.
    const ActingPaletteGroup* group = guide->FindPaletteClass("calm")->GetDefaultActingPaletteGroup();
    EXPECT_EQ(group->mIdle.GetName(), "hero_idle.anm");
    EXPECT_EQ(group->mTalkingIdle.GetName(), "hero_talk.anm");
    EXPECT_EQ(*guide->GetOverridableValues()->GetKeyValue<int>(Acting::kPriorityKey, false), 0);

    const Handle<StyleGuide> replacement = StyleGuideMapper::GetOverriddenStyle(Handle<StyleGuide>("sidekick.style"));
    // The map's replacement for sidekick.style is the very object loaded as hero.style, not a
    // copy.
    EXPECT_EQ(replacement.ObjectPointer(), guide);
    // The sidekick has no guide of its own: its moods are the hero's.
    ActingCommand command("very calm", "sidekick");
    EXPECT_TRUE(command.mbAccepted);
}

}  // namespace
