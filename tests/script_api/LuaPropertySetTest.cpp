// The PropertySet collection from Lua: keys read through parents, written, made and copied; the
// parents ("globals") listed and tested; and key callbacks added once, found, removed, called with
// the key's value, and removing themselves or clearing their set while a pass delivers them.

#include "script_api/ScriptApiTestHelpers.h"

#include "meta/props/PropertySet.h"

#include <algorithm>
#include <map>

namespace {

class LuaPropertySetTest : public zqtest::ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        AddSet("grand.prop", &mGrand);
        AddSet("parent.prop", &mParent);
        AddSet("child.prop", &mChild);
        Handle<PropertySet> grand("grand.prop");
        Handle<PropertySet> parent("parent.prop");
        mParent->AddParent(grand, false);
        mChild->AddParent(parent, false);
        mGrand->SetKeyValue<int>(Symbol("Deep"), 1);
        mParent->SetKeyValue<int>(Symbol("Shared"), 1);
        mParent->SetKeyValue<int>(Symbol("Inherited"), 2);
        mChild->SetKeyValue<int>(Symbol("Shared"), 5);
        mChild->SetKeyValue<int>(Symbol("Own"), 3);
        PropertySet::UpdatePropertyChanges();
        Clear();
    }
    void TearDown() override
    {
        PropertySet::UpdatePropertyChanges();
        ScriptApiTest::TearDown();
    }
    // Runs the code, then the frame's delivery of key changes.
    std::string Deliver(const std::string& code)
    {
        const std::string out = Run(code);
        PropertySet::UpdatePropertyChanges();
        return out;
    }

    PropertySet* mGrand = nullptr;
    PropertySet* mParent = nullptr;
    PropertySet* mChild = nullptr;
};

TEST_F(LuaPropertySetTest, QueriesSearchTheParentsAsAsked)
{
    const struct {
        const char* mCode;
        const char* mExpected;
    } cases[] = {
        {"return PropertyExists('child', 'Inherited'), PropertyExists('child', 'Inherited', false)", "true,false"},
        {"return PropertyExists('missing', 'Own'), PropertyGet('missing', 'Own'), PropertyGet('child', 'Nowhere')",
         "false,nil,nil"},
        {"return PropertyGet('child', 'Inherited'), PropertyGet('child', 'Shared'), PropertyGet('child', 'Deep')",
         "2,5,1"},
        {"return PropertyIsLocal('child', 'Own'), PropertyIsLocal('child', 'Inherited')", "true,false"},
        // Shared is held by the set and its parent: counted twice, listed once.
        {"return PropertyNumKeys('child'), PropertyNumKeys('child', true), #PropertyGetKeys('child')", "2,5,4"},
        {"return PropertyNumKeys('missing'), PropertyGetKeys('missing')", "nil,nil"},
        {"return PropertyHasGlobal('child', 'grand'), PropertyHasGlobal('child', 'grand', false)", "true,false"},
        {"return #PropertyGetGlobals('child'), PropertyHasGlobal('child', 'missing')", "1,false"},
        {"return PropertyGetKeyType('child', 'Nowhere'), PropertyGetKeyType('child', 'Own') ~= nil", "nil,true"},
        {"return PropertyGetValuePropertySet('child', 'Inherited') == PropertyGetGlobals('child')[1]", "true"},
        {"return PropertyGetKeyPropertySet('child', 'Shared') == PropertyGetGlobals('child')[1]", "true"},
        {"return PropertyGetValuePropertySet('child', 'Nowhere'), PropertyGetKeyPropertySet('child', 'Nowhere')",
         "nil,nil"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.mCode), c.mExpected) << c.mCode;
    Clear();
    EXPECT_EQ(Run("return PropertyKeys('missing')"), "nil");
    EXPECT_EQ(Run("return select('#', PropertyGetGlobals('missing'))"), "0");
    EXPECT_EQ(LinesIn("ScriptError"), (std::vector<std::string>{"Property object is nil.", "Property object is nil."}));
}

TEST_F(LuaPropertySetTest, WritesMakeLocalKeysOnlyForKeysThatExist)
{
    // A key only the parent holds is written into the set itself.
    EXPECT_EQ(Run("PropertySet('child', 'Inherited', 7) return PropertyIsLocal('child', 'Inherited'), "
                  "PropertyGet('parent', 'Inherited')"),
              "true,2");
    EXPECT_TRUE(mChild->mPropertyFlags.Test(PropertySet::eScriptChanged));
    // A key found nowhere is not made.
    Clear();
    EXPECT_EQ(Run("PropertySet('child', 'Nowhere', 1) return PropertyExists('child', 'Nowhere')"), "false");
    // The line names the key as the script wrote it; a key given as a number is its text.
    Run("PropertySet('child', 12, 1)");
    EXPECT_EQ(mEntries.With("not found in property set").size(), 2u);
    EXPECT_EQ(mEntries.With("Key \"Nowhere\" not found in property set").size(), 1u);
    EXPECT_EQ(mEntries.With("Key \"12\" not found in property set").size(), 1u);

    // PropertyMakeLocal: false for a local key and (the mend) for one that exists nowhere.
    EXPECT_EQ(Run("return PropertyMakeLocal('child', 'Own'), PropertyMakeLocal('child', 'Nowhere'), "
                  "PropertyMakeLocal('child', 'Deep'), PropertyIsLocal('child', 'Deep'), PropertyGet('child', 'Deep')"),
              "false,false,true,true,1");
    EXPECT_FALSE(mChild->ExistKey(Symbol("Nowhere"), true));

    Clear();
    const struct {
        const char* mCode;
        const char* mExpected;
        const char* mLine;
    } creates[] = {
        {"PropertyCreate('child', 'Made', 'int', 4) return PropertyGet('child', 'Made')", "4", nullptr},
        {"PropertyCreate('child', 'Plain', 'int') return PropertyGet('child', 'Plain')", "0", nullptr},
        {"PropertyCreate('child', 'Bad', 'NoSuchType', 1) return PropertyExists('child', 'Bad')", "false",
         "Type name \"NoSuchType\" is invalid."},
        {"PropertyCreate('child', 'Who', 'Agent') return PropertyExists('child', 'Who')", "false",
         "Type name \"Agent\" names a class a property set cannot hold."},
        {"PropertyCreate('child', 'Where', 'Scene') return PropertyExists('child', 'Where')", "false",
         "Type name \"Scene\" names a class a property set cannot hold."},
    };
    for (const auto& c : creates) {
        Clear();
        EXPECT_EQ(Run(c.mCode), c.mExpected) << c.mCode;
        const std::vector<std::string> lines = LinesIn("ScriptError");
        if (c.mLine)
            EXPECT_EQ(lines, std::vector<std::string>{c.mLine}) << c.mCode;
        else
            EXPECT_TRUE(lines.empty()) << c.mCode;
    }

    Run("PropertyDontSaveInSaveGames('child')");
    EXPECT_FALSE(mChild->mPropertyFlags.Test(PropertySet::eScriptChanged));
    EXPECT_TRUE(mChild->mPropertyFlags.Test(PropertySet::eDontSaveInSaveGames));
    Run("PropertyRemove('child', 'Own') PropertyClearGlobals('child')");
    EXPECT_FALSE(mChild->ExistKey(Symbol("Own"), false));
    EXPECT_TRUE(mChild->mParentList.empty());

    // Imports: the local form copies own keys only, the other the ancestors' keys and parents too.
    AddSet("copy.prop");
    AddSet("full.prop");
    Run("PropertyImportLocalKeyValues('copy', 'parent') PropertyImportKeyValues('full', 'parent')");
    EXPECT_EQ(Run("return PropertyGet('copy', 'Inherited'), PropertyExists('copy', 'Deep'), "
                  "PropertyIsLocal('full', 'Deep'), PropertyHasGlobal('full', 'grand')"),
              "2,false,true,true");
}

TEST_F(LuaPropertySetTest, KeyCallbacksAreAddedOnceAndCalledWithTheKeysValue)
{
    Run("calls = {} function seen(key, value) calls[#calls + 1] = tostring(value) end");
    Clear();
    // The same function twice, and by name after by value: one callback, two lines.
    Run("PropertyAddKeyCallback('child', 'Own', seen) PropertyAddKeyCallback('child', 'Own', seen) "
        "PropertyAddKeyCallback('child', 'Own', 'seen')");
    EXPECT_EQ(LinesIn("ScriptError"), (std::vector<std::string>{"Callback for key \"\" could not be added.",
                                                                "Callback for key \"\" could not be added."}));
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Own'), PropertyHasKeyCallback('child', 'Own', seen), "
                  "PropertyHasKeyCallback('child', 'Own', print), PropertyHasKeyCallback('child', 'Shared')"),
              "true,true,false,false");
    Deliver("PropertySet('child', 'Own', 9)");
    EXPECT_EQ(Run("return table.concat(calls, ' ')"), "9");

    // A callback registered by name keeps the function the global held then.
    Run("calls = {} function named(key, value) calls[#calls + 1] = 'first' end "
        "PropertyAddKeyCallback('child', 'Shared', 'named') "
        "function named(key, value) calls[#calls + 1] = 'second' end");
    Deliver("PropertySet('child', 'Shared', 6)");
    EXPECT_EQ(Run("return table.concat(calls, ' ')"), "first");

    // PropertyClearKeyCallbacks leaves them; removing one that is not there says so.
    Run("PropertyClearKeyCallbacks('child')");
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Own')"), "true");
    Clear();
    Run("PropertyRemoveKeyCallback('child', 'Own', seen) PropertyRemoveKeyCallback('child', 'Own', seen)");
    EXPECT_EQ(mEntries.With("Failed to remove callback.").size(), 1u);
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Own')"), "false");
    Run("PropertyClearKeys('child')");
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Shared')"), "false");
}

TEST_F(LuaPropertySetTest, MultiKeyCallbacksCoverEveryKeyThenAndMayLeaveMidPass)
{
    Run("calls = {} function seen(key, value) calls[#calls + 1] = tostring(value) end "
        "PropertyAddMultiKeyCallback('child', nil, seen)");
    // Every key of the set and its ancestors then; a key added later gets none.
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Own'), PropertyHasKeyCallback('child', 'Deep'), "
                  "PropertyHasKeyCallback('child', 'Inherited')"),
              "true,true,true");
    Run("PropertyCreate('child', 'Later', 'int', 1)");
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Later')"), "false");
    Clear();
    // Each key without the callback (Later) is a miss of its own.
    Run("PropertyRemoveMultiKeyCallback('child', nil, seen)");
    EXPECT_EQ(mEntries.With("Failed to remove callback.").size(), 1u);
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Own')"), "false");

    // Callbacks that remove themselves, or clear their whole set, while the pass delivers them.
    Run("calls = {} "
        "function leave(key, value) calls[#calls + 1] = 'leave' PropertyRemoveKeyCallback('child', 'Own', leave) end "
        "function wipe(key, value) calls[#calls + 1] = 'wipe' PropertyClearKeys('child') end "
        "PropertyAddKeyCallback('child', 'Own', leave) PropertyAddKeyCallback('child', 'Own', wipe) "
        "PropertyAddKeyCallback('child', 'Shared', wipe)");
    Deliver("PropertySet('child', 'Own', 11) PropertySet('child', 'Shared', 12)");
    EXPECT_EQ(Run("return calls[1]"), "leave");
    EXPECT_EQ(Run("return PropertyHasKeyCallback('child', 'Own'), PropertyExists('child', 'Own', false)"),
              "false,false");
    Deliver("PropertySet('child', 'Inherited', 1)");
}

// Every class the program registers, through a key's life: made, read, written back, made local in
// a child, imported into another set and removed. A class whose values cannot be made by default or
// copied (an abstract class, one without a copy) is refused; any other is held. The sanitizers
// watch each step.
TEST_F(LuaPropertySetTest, EveryRegisteredClassIsHeldOrRefusedThroughAKeysLife)
{
    PropertySet* kid = nullptr;
    AddSet("probe.prop");
    AddSet("kid.prop", &kid);
    AddSet("copy.prop");
    Handle<PropertySet> probe("probe.prop");
    kid->AddParent(probe, false);
    const struct {
        const char* mName;
        bool mbHeld;
    } kKnown[] = {
        {"int", true},
        {"DCArray<int>", true},
        {"Map<String,int,less<String>>", true},
        {"Rule", true},
        {"PropertySet", true},
        {"Handle<PropertySet>", true},
        {"Agent", false},
        {"Scene", false},
        {"ContainerInterface", false},
        {"Camera", false},
        {"PlaybackController", false},
        {"DialogItemInstance", false},
    };
    // Names first (lookups reorder the list being walked), with those above that nothing has
    // described yet.
    std::vector<std::string> names;
    for (const MetaClassDescription* d = MetaClassDescription::spFirstMetaClassDescription; d; d = d->mpNextDescription)
        names.push_back(d->GetToolDescriptionName().c_str());
    ASSERT_GT(names.size(), 100u);
    for (const auto& k : kKnown) {
        if (std::find(names.begin(), names.end(), k.mName) == names.end())
            names.push_back(k.mName);
    }
    std::map<std::string, bool> held;
    for (const std::string& name : names) {
        Clear();
        lua_pushstring(State(), name.c_str());
        lua_setglobal(State(), "name");
        const std::string result =
            Run("PropertyCreate('probe', 'k', name) local made = PropertyExists('probe', 'k', false) "
                "local v = PropertyGet('probe', 'k') PropertySet('probe', 'k', v) PropertyMakeLocal('kid', 'k') "
                "PropertyImportKeyValues('copy', 'probe') PropertyRemove('kid', 'k') PropertyRemove('copy', 'k') "
                "PropertyRemove('probe', 'k') v = nil collectgarbage() "
                "return made, PropertyExists('probe', 'k'), PropertyExists('copy', 'k')");
        held[name] = result == "true,false,false";
        if (!held[name]) {
            EXPECT_EQ(result, "false,false,false") << name;
            EXPECT_EQ(LinesIn("ScriptError"),
                      std::vector<std::string>{"Type name \"" + name + "\" names a class a property set cannot hold."})
                << name;
        }
    }
    for (const auto& k : kKnown)
        EXPECT_EQ(held[k.mName], k.mbHeld) << k.mName;
}

}  // namespace
