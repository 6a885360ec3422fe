// Style-guide references: class ids checked against the guide, the override map followed once (a
// default class to the other guide's default, other classes by name ignoring case, no match asking
// again), references stored by class position upgraded while reading, and copies.

#include "ActingDataTestHelpers.h"

#include "acting/StyleGuide.h"
#include "acting/StyleGuideRef.h"

#include <gtest/gtest.h>

namespace {

class StyleGuideRefs : public zqtest::ActingDataTest {
protected:
    void SetUp() override
    {
        ActingDataTest::SetUp();
        for (const char* name : {"moods.style", "moods_winter.style", "moods.sgm"})
            AddFile(name, Fixture(name));
        SetPreference(Symbol(StyleGuideMapper::msStyleMapPropKey), String("moods.sgm"));
    }
    static int ClassID(const char* guide, const char* name)
    {
        return Handle<StyleGuide>(guide).ObjectPointer()->FindPaletteClass(name)->miUniqueID;
    }
    static StyleGuideRef RefTo(const char* guide, const char* className)
    {
        StyleGuideRef ref;
        ref.mhStyleGuide = Handle<StyleGuide>(guide);
        ref.SetPaletteClassUID(ClassID(guide, className));
        return ref;
    }
};

TEST_F(StyleGuideRefs, TheOverrideMapMovesAReferenceOnceToTheDefaultOrTheClassOfItsName)
{
    struct Case {
        const char* mClass;
        const char* mGuideAfter;
        const char* mClassAfter;
        bool mOverridden;
    };
    const Case cases[] = {
        {"Sad", "moods_winter.style", "Cold", true},     // the default, to the other's default
        {"Happy", "moods_winter.style", "happy", true},  // by name, ignoring case
        {"Angry", "moods.style", "Angry", false},        // no such class there: stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mClass);
        StyleGuideRef ref = RefTo("moods.style", c.mClass);
        ref.mPaletteClassGroupUID = 3;
        // The map puts each guide in the other's place: a second call would move the reference back.
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(ref.GetStyleGuide().GetObjectName(), String(c.mGuideAfter));
            EXPECT_EQ(ref.mOverridden, c.mOverridden);
            ASSERT_TRUE(ref.GetPaletteClass());
            EXPECT_EQ(ref.GetPaletteClass()->mName, String(c.mClass == c.mClassAfter ? c.mClass : c.mClassAfter));
            EXPECT_EQ(ref.mPaletteClassGroupUID, 3);  // the group id moves along unchanged
        }
    }

    // Without a match the map is asked again next time: a class added meanwhile is found.
    StyleGuideRef angry = RefTo("moods.style", "Angry");
    angry.GetStyleGuide();
    ActingPaletteClass* added = Handle<StyleGuide>("moods_winter.style").ObjectPointer()->AddPaletteClass(false);
    added->mName = "ANGRY";
    EXPECT_EQ(angry.GetStyleGuide().GetObjectName(), String("moods_winter.style"));
    EXPECT_EQ(angry.mPaletteClassUID, added->miUniqueID);
    EXPECT_TRUE(angry.mOverridden);
}

TEST_F(StyleGuideRefs, UnknownIdsAndUnloadableGuidesLeaveTheReferenceUnresolved)
{
    StyleGuideRef ref;
    ref.mhStyleGuide = Handle<StyleGuide>("moods.style");
    ref.SetPaletteClassUID(42);
    EXPECT_EQ(ref.mPaletteClassUID, -1);
    EXPECT_EQ(mEntries
                  .With("SetPaletteClassUID: Warning, palette class with id \"42\" does not exist in style "
                        "guide \"moods.style\".  Setting to uninitialized...")
                  .size(),
              1u);
    EXPECT_FALSE(ref.GetPaletteClass());

    StyleGuideRef missing;
    missing.mhStyleGuide = Handle<StyleGuide>("nobody.style");
    missing.SetPaletteClassUID(42);  // nothing to check against: kept
    EXPECT_EQ(missing.mPaletteClassUID, 42);
    EXPECT_FALSE(missing.GetPaletteClass());
    EXPECT_EQ(missing.GetStyleGuide().GetObjectName(), String("nobody.style"));
    EXPECT_FALSE(missing.mOverridden);
}

TEST_F(StyleGuideRefs, ReferencesByPositionAreUpgradedWhileReadingAndAskForWriteBack)
{
    struct Case {
        const char* mGuide;
        int mIndex;
        int mStoredID;
        const char* mClassAfter;  // or null: the id read stays
        bool mWarning;
    };
    const Case cases[] = {
        {"moods.style", 2, -1, "Angry", false},  // the third class
        {"moods.style", 7, -1, "Sad", true},     // out of range: the default
        {"nobody.style", 2, 5, nullptr, false},  // no guide: the id read stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mIndex);
        StyleGuideRef old;
        old.mhStyleGuide = Handle<StyleGuide>(c.mGuide);
        old.mPaletteClassUID = c.mStoredID;
        old.mPaletteClassIndex = c.mIndex;
        old.mPalettesUsed.Push_Back(true);
        old.mPalettesUsed.Push_Back(false);
        const std::string bytes = Write(old, "old.bin");
        mEntries.mEntries.clear();
        const int requests = Acting::sWritebackRequests;

        StyleGuideRef read;
        ASSERT_TRUE(Read(bytes, read));
        EXPECT_EQ(read.mPaletteClassIndex, -1);
        EXPECT_EQ(read.mPaletteClassUID, c.mClassAfter ? ClassID(c.mGuide, c.mClassAfter) : c.mStoredID);
        EXPECT_EQ(read.mPalettesUsed.mSize, 2);
        EXPECT_EQ(mEntries.With("Updated StyleGuideRef to most recent version.").size(), 1u);
        EXPECT_EQ(mEntries
                      .With("Warning, bad ActingPaletteClass index in StyleGuideRef object.  Using default "
                            "ActingPaletteClass")
                      .size(),
                  c.mWarning ? 1u : 0u);
        EXPECT_EQ(Acting::sWritebackRequests, requests + 1);
    }

    // A current reference reads back as written, silently.
    StyleGuideRef current = RefTo("moods.style", "Happy");
    current.mOverridden = true;
    StyleGuideRef read;
    mEntries.mEntries.clear();
    ASSERT_TRUE(Read(Write(current, "current.bin"), read));
    EXPECT_EQ(read.mPaletteClassUID, current.mPaletteClassUID);
    EXPECT_TRUE(read.mOverridden);
    EXPECT_EQ(read.mhStyleGuide.GetObjectName(), String("moods.style"));
    EXPECT_TRUE(mEntries.mEntries.empty());
}

TEST_F(StyleGuideRefs, CopiesKeepEveryStoredMember)
{
    StyleGuideRef ref = RefTo("moods.style", "Happy");
    ref.mPaletteClassGroupUID = 2;
    ref.mOverridden = true;
    ref.mPalettesUsed.Push_Back(true);
    StyleGuideRef copy(ref);
    StyleGuideRef assigned;
    assigned = ref;
    for (const StyleGuideRef* other : {&copy, &assigned}) {
        EXPECT_EQ(other->mhStyleGuide.GetObjectName(), String("moods.style"));
        EXPECT_EQ(other->mPaletteClassUID, ref.mPaletteClassUID);
        EXPECT_EQ(other->mPaletteClassGroupUID, 2);
        EXPECT_TRUE(other->mOverridden);
        EXPECT_EQ(other->mPaletteClassIndex, -1);
        ASSERT_EQ(other->mPalettesUsed.mSize, 1);
        EXPECT_TRUE(other->mPalettesUsed[0]);
    }
}

}  // namespace
