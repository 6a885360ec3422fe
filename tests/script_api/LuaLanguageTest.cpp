// The Language and Localization script functions over a temporary game tree
// (tests/engine/EngineTestHelpers.h) holding the classic databases of
// tools/fixtures/make_language_fixtures.py as english.langdb and german.langdb, with the engine
// record, its preferences and a running Lua state: the game database chosen (by the function and by
// the start-up command), lines read and stripped, empty databases written and refused, and the
// localized folders switched.

#include "engine/EngineTestHelpers.h"

#include "core/containers/Set.h"
#include "core/thread/Thread.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageEngineServices.h"
#include "lifecycle/GameEngineCommand.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptManager.h"
#include "support/MemoryFileSysScope.h"

#include <fstream>
#include <sys/stat.h>

namespace {

// Fixture for the language tests. It builds a temporary game tree with the english and german
// databases and a Language folder, and a dialog-graph database only for german. It then starts the
// engine, the main thread and the script manager, and it registers the real language services for
// the test's lifetime.
class LuaLanguageTest : public zqtest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        for (const char* language : {"english", "german"})
            Put(std::string("game/Pack/") + language + ".langdb",
                zqtest::MemoryFileSysScope::ReadFixture(std::string("language/classic_") + language + ".langdb"));
        Put("game/Pack/Language/notes.txt", "where created databases go");
        // A packed game takes only languages that have dialog-graph databases.
        Put("game/Pack/lines_german.landb", "names only");
        // Start must succeed before threads and scripts are set up. ASSERT_TRUE ends SetUp at once
        // if it does not.
        ASSERT_TRUE(Start());
        Thread::InitMainThread();
        ScriptManager::Initialize();
    }
    void TearDown() override
    {
        // One test turns text pushing on. Resetting the flag here keeps it from carrying into the
        // next test.
        ScriptManager::smbPushValuesAsText = false;
        ScriptManager::Shutdown();
        // The databases are shut down after the script state is gone.
        LanguageDatabase::Shutdown();
        EngineTest::TearDown();
    }

    // Static because it reaches the state through ScriptManager::GetState rather than through
    // fixture members.
    static std::string Lua(const std::string& code) { return zqtest::RunLua(ScriptManager::GetState(), code.c_str()); }
    // The line of the loaded database, to change in memory.
    static LanguageResource* Line(const char* database, int id)
    {
        // Returns nullptr when the named database cannot be loaded through its handle.
        Handle<LanguageDatabase> db(database);
        return db.ObjectPointer() ? db.ObjectPointer()->GetResource(id).Get() : nullptr;
    }
    std::string FileText(const std::string& relative) const
    {
        std::ifstream in(Path(relative), std::ios::binary);
        if (!in)
            return "<none>";
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    LanguageEngineServices mReal;
    // Declared after mReal, so it is destroyed first and never points at destroyed services.
    zqtest::ServiceScope<EngineLanguageServices> mRealScope{&mReal};
};

TEST_F(LuaLanguageTest, GameDatabaseChosenByFunctionAndStartupCommand)
{
    // The kept argument 7 comes back ahead of the language, giving "7,german".
    EXPECT_EQ(Lua("LanguageSetDatabase('german') return LanguageGetCurLanguage(7)"), "7,german");
    // The preference stores the database file name, with ".langdb" added to the bare language
    // name.
    EXPECT_EQ(*Live()->GetKeyValue<String>(Symbol("Game Language Database"), true), String("german.langdb"));
    EXPECT_EQ(Lua("local db = LanguageGetDatabase() return IsScriptObject(db), LanguageGetTextFromID(db, 12)"),
              "true,Zwölf.");
    PropertySet::UpdatePropertyChanges();  // the german folder opens
    EXPECT_EQ(Lua("return LangGetCurLanguage()"), "german");

    // A database that cannot be had changes nothing.
    EXPECT_EQ(Lua("LanguageSetDatabase('missing') return LanguageGetCurLanguage()"), "german");

    // The start-up command reaches the function by its name, called directly.
    GameEngineCommand::Initilaize();
    DCArray<String> results;
    EXPECT_TRUE(GameEngineCommand::Execute("SetLanguageDatabase english.langdb", results));
    GameEngineCommand::Shutdown();

    EXPECT_EQ(Lua("return LanguageGetCurLanguage()"), "english");
    EXPECT_EQ(LanguageDatabase::GetGameLangDB().GetObjectName(), "english.langdb");

    // With the databases shut down, there is no game database: nil and an empty language.
    LanguageDatabase::Shutdown();
    EXPECT_EQ(Lua("return LanguageGetDatabase(), LanguageGetCurLanguage()"), "nil,");
}

TEST_F(LuaLanguageTest, LinesReadByIdAndByFile)
{
    LanguageResource* twelve = Line("english.langdb", 12);
    ASSERT_NE(twelve, nullptr);
    twelve->mFlags.Set(LanguageResource::eLipsyncIgnoreText);
    const struct {
        const char* code;
        const char* result;
    } rows[] = {
        {"LanguageGetTextFromID('english', 12)", "Twelve."},
        {"LanguageGetTextFromID('english', 99)", ""},
        {"LanguageGetTextFromID('missing', 12)", ""},
        {"LanguageGetTextFromFile('english', 'guide_hello.wav')", "Hello there.\r\nWelcome aboard."},
        {"LanguageGetPrefixFromFile('english', 'guide_hello.anm')", "GUIDE"},
        {"LanguageGetIDFromFile('english', 'guide_hello.anm')", "1"},
        {"LanguageGetIDFromFile('english', '12_take2.wav')", "12"},  // the number the name starts with
        {"LanguageGetIDFromFile('english', 'nothing.wav')", "0"},
        {"LanguageGetPrefixFromFile('english', 'nothing.wav')", ""},
        {"LanguageGetRecordLipSyncIgnoreText('english', 12)", "true"},
        {"LanguageGetRecordLipSyncIgnoreText('english', 1)", "false"},
        {"LanguageGetRecordLipSyncIgnoreText('english', 99)", "false"},
        {"IsScriptObject(LanguageGetResource('english', 12))", "true"},
        {"LanguageGetResource('english', 99)", "nil"},
        {"LanguageGetResource('missing', 12)", "nil"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(Lua(std::string("return ") + row.code), row.result);
    }

    EXPECT_EQ(Lua("LanguageSetAnimationFile('english', 2, 'talk.anm')"), "");
    EXPECT_EQ(Line("english.langdb", 2)->GetAnimation().GetObjectName(), "talk.anm");
    EXPECT_EQ(Lua("LanguageDatabaseAdd('english', 'new', 'a.anm', 'a.wav') return LanguageGetIDFromFile('english', "
                  "'a.wav')"),
              "0");  // the database makes no new line
}

TEST_F(LuaLanguageTest, TextFromIdStripsCommentsAsAskedOrAsThePreferenceSays)
{
    LanguageResource* line = Line("english.langdb", 2);
    ASSERT_NE(line, nullptr);
    const Symbol strip(LanguageResource::msStripCommentsKey);
    // With no argument and no preference, bracketed and braced comments are removed and whitespace
    // is trimmed. An unclosed bracket stays. An explicit true or false overrides the preference, 0
    // leaves comments and 1 strips them.
    const struct {
        const char* text;
        const char* argument;  // the third argument, or "" for none
        int preference;        // -1 missing, else the key's value
        const char* result;
    } rows[] = {
        {"[smiles] Over there.", "", -1, "Over there."},
        {"Hello {wave} there [aside]", "", -1, "Hello there"},
        {"  padded\t\n", "", -1, "padded"},
        {"an [unclosed comment", "", -1, "an [unclosed comment"},
        {"[smiles] Over there.", ", false", -1, "[smiles] Over there."},
        {"[smiles] Over there.", "", 0, "[smiles] Over there."},
        {"[smiles] Over there.", "", 1, "Over there."},
        {"[smiles] Over there.", ", true", 0, "Over there."},
        {"[smiles] Over there.", ", nil", 0, "[smiles] Over there."},  // nil is no argument
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.text) + row.argument);
        line->mText = row.text;
        // The key is removed before each row, so one row's preference never carries into the next.
        Live()->RemoveKey(strip);
        if (row.preference >= 0)
            Live()->SetKeyValue<bool>(strip, row.preference == 1);
        EXPECT_EQ(Lua(std::string("return LanguageGetTextFromID('english', 2") + row.argument + ")"), row.result);
    }
}

TEST_F(LuaLanguageTest, CreateDatabaseWritesAnEmptyDatabaseOnce)
{
    // The lines are cleared so that Saw checks only this test's output.
    mLines.mLines.clear();
    // The created database goes under Pack/Language with ".langdb" added, and its bytes must match
    // the empty-database fixture.
    EXPECT_EQ(Lua("return LanguageCreateDatabase('fresh')"), "true");
    EXPECT_EQ(FileText("game/Pack/Language/fresh.langdb"),
              zqtest::MemoryFileSysScope::ReadFixture("language/written_classic_empty.langdb"));
    EXPECT_TRUE(mLines.Saw("Created \"fresh.langdb\"."));

    // Now it exists and loads.
    EXPECT_EQ(Lua("return LanguageCreateDatabase('fresh.txt')"), "false");
    EXPECT_TRUE(mLines.Saw("LanguageDatabase \"fresh.langdb\" already exists!"));

    // Names that would write outside the game's folders are refused, with a line each.
    for (const char* name : {"/tmp/abs", "\\\\abs", "../up", "Language/../../up", "C:drive"}) {
        SCOPED_TRACE(name);
        mLines.mLines.clear();
        EXPECT_EQ(Lua(std::string("return LanguageCreateDatabase([[") + name + "]])"), "false");
        EXPECT_TRUE(mLines.Saw("refuses the database name"));
        EXPECT_FALSE(mLines.Saw("Created"));
    }
    // stat must fail, proving that no file was written where the refused names point.
    struct stat info;
    EXPECT_NE(stat(Path("game/up.langdb").c_str(), &info), 0);
    EXPECT_NE(stat("/tmp/abs.langdb", &info), 0);
}

TEST_F(LuaLanguageTest, LocalizedFoldersSwitchedAndListed)
{
    const Symbol open("Open Localizations");
    // ClearAll also empties the "Open Localizations" set in the live preferences.
    EXPECT_EQ(Lua("LocalizationClearAll() return #LocalizationGetAll(), LocalizationGetEnabled('french')"), "0,false");
    EXPECT_EQ(Live()->GetKeyValue<Set<String>>(open, true)->size(), 0u);

    // Names match regardless of letter case, so 'FRENCH' enables french. German stays disabled
    // even though its database exists.
    EXPECT_EQ(Lua("LocalizationSetEnabled('FRENCH', true) LocalizationSetEnabled('extras', true) "
                  "return LocalizationGetEnabled('french'), LocalizationGetEnabled('extras'), "
                  "LocalizationGetEnabled('german'), LocalizationGetEnabled('nowhere')"),
              "true,true,false,false");
    // Once the folders are enabled, their files become findable.
    EXPECT_EQ(Find("bonus.txt"), "bonus");
    EXPECT_EQ(Lua("return table.concat(LocalizationGetAll(), ' ')"), "extras french");
    // Kept arguments come first; while values are pushed as text, each name is a result.
    EXPECT_EQ(Lua("return select('#', LocalizationGetAll(1, 2))"), "3");
    ScriptManager::smbPushValuesAsText = true;
    // With values pushed as text, each name comes back as its own result after the kept argument.
    EXPECT_EQ(Lua("return LocalizationGetAll(1)"), "1,extras,french");
    ScriptManager::smbPushValuesAsText = false;

    EXPECT_EQ(Lua("LocalizationSetEnabled('french', false) return LocalizationGetEnabled('french'), "
                  "table.concat(LocalizationGetAll(), ' ')"),
              "false,extras");
    EXPECT_EQ(Find("line.txt"), "<none>");
    // ClearAll returns its argument and closes extras, so bonus.txt is no longer found.
    EXPECT_EQ(Lua("return LocalizationClearAll(5)"), "5");
    EXPECT_EQ(Find("bonus.txt"), "<none>");
}

}  // namespace
