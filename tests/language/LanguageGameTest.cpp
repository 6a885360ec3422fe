// The game language of the dialog graphs and the active localizations, over a temporary game tree
// (tests/engine/EngineTestHelpers.h) with the language folder's own engine services in place.

#include "engine/EngineTestHelpers.h"

#include "core/containers/Set.h"
#include "language/LanguageDB.h"
#include "language/LanguageEngineServices.h"
#include "language/LanguageResProxy.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"

namespace {

// A platform that runs from packed data or from loose files as the test says, put in place for
// single calls (the tree's platform runs from its "Pack" folder).
class LangPackPlatform : public Platform_Linux {
public:
    explicit LangPackPlatform(bool packed) : mbPacked(packed) {}
    bool IsRunningFromPack() override { return mbPacked; }
    bool mbPacked;
};

class LanguageGame : public zqtest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Two localizations that are not languages, beside the tree's french, german and extras.
        Put("game/Pack/Localized/a/x.txt", "a");
        Put("game/Pack/Localized/b/x.txt", "b");
        mLanguage.mbDialog20 = true;
    }

    static std::string GameLanguage()
    {
        const String* value = Live()->GetKeyValue<String>(Symbol("Game Language"), true);
        return value ? std::string(value->c_str()) : "<none>";
    }
    static bool IsOpen(const char* name)
    {
        const Set<String>* open = Live()->GetKeyValue<Set<String>>(Symbol("Open Localizations"), true);
        return open && open->count(String(name));
    }
    static void SetLanguage(const String& language, bool packed = false)
    {
        LangPackPlatform platform(packed);
        Platform* before = Platform::smInstance;
        Platform::smInstance = &platform;
        LanguageDB::SetGameLanguage(language);
        Platform::smInstance = before;
    }

    LanguageEngineServices mReal;
    zqtest::ServiceScope<EngineLanguageServices> mRealScope{&mReal};
};

TEST_F(LanguageGame, SetGameLanguageStoresEnablesAndResets)
{
    ASSERT_TRUE(Start());
    const struct {
        const char* asked;
        const char* stored;
        bool folder;  // a localized folder was enabled
    } cases[] = {
        {"", "english", false},
        {"German", "german", true},
        {"italian", "italian", false},
        {"FRENCH", "french", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        mLines.mLines.clear();
        SetLanguage(c.asked);
        EXPECT_EQ(GameLanguage(), c.stored);
        EXPECT_EQ(LanguageDB::GetGameLanguage(), c.stored);
        EXPECT_EQ(mLines.Saw(std::string("Enabled Localized directory ")), c.folder);
        if (c.folder) {
            EXPECT_TRUE(mLines.Saw(std::string("Localized/") + c.stored + "/"));
            EXPECT_TRUE(IsOpen(c.stored));
        }
    }
    // The reset keeps only the game language among the open languages.
    EXPECT_TRUE(IsOpen("french"));
    EXPECT_FALSE(IsOpen("german"));

    // From packed data a language needs a database file of its own.
    SetLanguage("German", true);
    EXPECT_EQ(GameLanguage(), "english");
}

TEST_F(LanguageGame, PackedDataWithTheLanguagesDatabase)
{
    Put("game/Pack/intro_german.landb", "db");
    ASSERT_TRUE(Start());
    SetLanguage("German", true);
    EXPECT_EQ(GameLanguage(), "german");
    SetLanguage("French", true);  // english.langdb and french.langdb are classic databases
    EXPECT_EQ(GameLanguage(), "english");
}

TEST_F(LanguageGame, ActiveLanguageNeedsALocalizedFolder)
{
    ASSERT_TRUE(Start());
    SetLanguage("french");
    EXPECT_EQ(LanguageDB::GetActiveLanguage(), "french");
    SetLanguage("italian");
    EXPECT_EQ(LanguageDB::GetActiveLanguage(), "english");
    // Not lower-cased or defaulted on the way out.
    Live()->SetKeyValue<String>(Symbol("Game Language"), String("Klingon"));
    EXPECT_EQ(LanguageDB::GetGameLanguage(), "Klingon");
}

// The enabled localizations that are not languages become flags in name order, registered on
// first sight; the language enters only through the language byte; the 25th name gets a warning.
TEST_F(LanguageGame, ActiveLocalizationsRegisterEnabledNames)
{
    ASSERT_TRUE(Start());
    SetLanguage("german");
    Set<String> enabled;
    enabled.insert("b");
    enabled.insert("a");
    enabled.insert("german");
    GameEngine::SetEnabledLocalizations(enabled);

    LanguageDB db;
    EXPECT_EQ(db.GetActiveLocalizations()->Word(), 0x302u);
    EXPECT_EQ(db.mRegistry.LocalizationToFlagIndex("a"), 0);
    EXPECT_EQ(db.mRegistry.LocalizationToFlagIndex("b"), 1);
    EXPECT_EQ(db.mRegistry.LocalizationToFlagIndex("german"), -1);

    // A registry that already knows b keeps its index; a takes the lowest free one.
    LanguageDB other;
    other.mRegistry.Register("b");
    EXPECT_EQ(other.GetActiveLocalizations()->Word(), 0x100u /* b */ | 0x200u /* a */ | 2u);

    // No index left: the names are left out with a warning each.
    LanguageDB full;
    for (int i = 0; i < 24; ++i)
        full.mRegistry.Register(String("n") + String(i));
    mLines.mLines.clear();
    EXPECT_EQ(full.GetActiveLocalizations()->Word(), 2u);
    EXPECT_TRUE(mLines.Saw("Warning, unable to find registration for localization \"a\" in the given "
                           "localization registry"));
    EXPECT_TRUE(mLines.Saw("localization \"b\""));
}

// The sample game's database (tools/fixtures/make_language_fixtures.py from demo/src/lines.txt, the
// bytes the sample's builder writes) read through the cache; its line, held by a reference, speaks
// the game language the preferences name, switched through the preference's callback.
TEST_F(LanguageGame, SampleLineFollowsTheGameLanguage)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/language/demo.landb", std::ios::binary);
    Put("game/Pack/demo.landb", std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    ASSERT_TRUE(Start());
    Handle<LanguageDB> database("demo.landb");
    ASSERT_NE(database.ObjectPointer(), nullptr);
    const LanguageResProxy line(LanguageRes::ConstructID(1, 1, 1));
    SetLanguage("english");
    EXPECT_EQ(line.GetText(true, false), "Welcome to the sample.");
    EXPECT_EQ(line.GetPrefix(true, false), "GUIDE");
    // From loose files: packed data would want a database named for the language.
    LangPackPlatform loose(false);
    Platform* before = Platform::smInstance;
    Platform::smInstance = &loose;
    Live()->SetKeyValue<String>(Symbol("Game Language"), String("german"));
    Platform::smInstance = before;
    EXPECT_EQ(GameLanguage(), "german");
    EXPECT_EQ(line.GetText(true, false), "Willkommen im Beispiel.");
}

}  // namespace
