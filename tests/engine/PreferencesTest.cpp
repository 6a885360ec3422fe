// The preferences over a temporary game (EngineTestHelpers.h): the chain built at the first
// start and after an unfinished one, the bound callbacks, saving, the language chosen from the
// user's locale, and damaged preference files.
//
// The default sets and the expected saved file come from tools/fixtures/make_prop_fixtures.py, which
// lays the streams out by hand (prefs/saved_prefs.prop: the stored set after
// AnUndeclaredKeyIsNotSavedAndTheFileIsTheOneExpected's changes, scrambled).

#include "EngineTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "core/containers/Set.h"
#include "meta/ops/ContainerMetaOps.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

using namespace zqtest;

namespace {

std::vector<std::string> ParentNames(PropertySet* set)
{
    std::vector<std::string> names;
    for (const Handle<PropertySet>& parent : set->mParentList)
        names.push_back(S(parent.GetObjectName()));
    return names;
}

const std::vector<std::string> kDefaultSets = {"prefs_audio.prop", "prefs_gamewindow.prop", "prefs_general.prop",
                                               "prefs_platform.prop"};

}  // namespace

TEST_F(EngineTest, TheFirstStartWritesTheFileAndBuildsTheChain)
{
    Put("game/Pack/prefs_broken.prop", "not a property set");  // skipped
    ASSERT_TRUE(Start());
    EXPECT_TRUE(mLines.Saw("Creating preferences!"));
    EXPECT_TRUE(Exists(std::string(kUserFolder) + "prefs.prop"));
    EXPECT_FALSE(Exists("game/Pack/prefs.prop"));
    EXPECT_FALSE(Exists("game/prefs.prop"));

    // The stored set holds what the new file held; its parents are the default sets by name.
    PropertySet* stored = Stored();
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->GetKeyValue<bool>(Symbol("Windowed"), false), nullptr);
    EXPECT_FALSE(*stored->GetKeyValue<bool>(Symbol("Windowed"), false));
    EXPECT_EQ(ParentNames(stored), kDefaultSets);
    EXPECT_EQ(ParentNames(Live()), std::vector<std::string>{"game_prefs.prop"});

    // Live, stored, defaults: the first default set by name hides the later ones.
    EXPECT_EQ(*Live()->GetKeyValue<float>(Symbol("Volume Music"), true), 0.5f);
    EXPECT_EQ(*Live()->GetKeyValue<Vector2>(Symbol("Window Size"), true), Vector2(800.0f, 600.0f));
    // Written into the defaults at every start.
    EXPECT_EQ(*Live()->GetKeyValue<Vector2>(Symbol("Fullscreen Size"), true), Vector2(1024.0f, 768.0f));
    EXPECT_FALSE(*Live()->GetKeyValue<bool>(Symbol("Enable Subtitles"), true));
    // Every callback ran once with its value.
    EXPECT_EQ(GameEngine::mUserMusicVolume, 0.5f);
    EXPECT_EQ(GameEngine::mMixMusic, 0.25f);
    EXPECT_EQ(GameEngine::GetTextSecondsPerLetter(), 0.05f);
    EXPECT_EQ(GameEngine::GetTextMinSeconds(), 1.0f);
    EXPECT_NE(std::find(mLanguage.mCalls.begin(), mLanguage.mCalls.end(), "subtitles off"), mLanguage.mCalls.end());
    // Pinned in the cache.
    EXPECT_TRUE(
        ObjCacheMgr::spGlobalObjCache->FindCachedObject("game_prefs.prop")->TestFlag(HandleObjectInfo::eNotUnloadable));

    // The next start reads the file instead.
    Restart();
    EXPECT_FALSE(mLines.Saw("Creating preferences!"));
    EXPECT_EQ(ParentNames(Stored()), kDefaultSets);
}

TEST_F(EngineTest, AStartAfterAnUnfinishedOneRebuildsThePreferencesWindowed)
{
    ASSERT_TRUE(Start());
    Live()->SetKeyValue<float>(Symbol("Volume Music"), 0.1f);
    EXPECT_TRUE(GameEngine::SavePrefs(true));
    Restart();
    EXPECT_EQ(*Stored()->GetKeyValue<float>(Symbol("Volume Music"), false), 0.1f);

    // The file the safe-mode start does not read is kept beside it first.
    const std::string user = kUserFolder;
    const std::string saved = Read(user + "prefs.prop");
    ASSERT_FALSE(saved.empty());
    GameEngine::sbSafeMode = true;
    Restart();
    EXPECT_TRUE(mLines.Saw("The damaged preferences are kept as \"" + Path(user) + "prefs.prop.damaged\""));
    EXPECT_TRUE(Read(user + "prefs.prop.damaged") == saved);
    EXPECT_TRUE(mLines.Saw("Creating preferences!"));
    EXPECT_TRUE(*Stored()->GetKeyValue<bool>(Symbol("Windowed"), false));
    EXPECT_TRUE(*Live()->GetKeyValue<bool>(Symbol("Windowed"), true));
    // Every stored preference is dropped.
    EXPECT_EQ(Stored()->GetKeyValue<float>(Symbol("Volume Music"), false), nullptr);
    EXPECT_EQ(*Live()->GetKeyValue<float>(Symbol("Volume Music"), true), 0.5f);
}

TEST_F(EngineTest, AnUndeclaredKeyIsNotSavedAndTheFileIsTheOneExpected)
{
    ASSERT_TRUE(Start());
    PropertySet* live = Live();
    live->SetKeyValue<bool>(Symbol("Windowed"), true);
    live->SetKeyValue<float>(Symbol("Volume Music"), 0.25f);
    live->SetKeyValue<Vector2>(Symbol("Window Size"), Vector2(1280.0f, 720.0f));
    live->SetKeyValue<String>(Symbol("Game Language Database"), String("french.langdb"));
    Set<String> localizations;
    localizations.insert("french");
    localizations.insert("extras");
    live->SetKeyValue<Set<String>>(Symbol("Open Localizations"), localizations);
    live->SetKeyValue<int>(Symbol("Made Up By A Script"), 5);

    EXPECT_TRUE(GameEngine::SavePrefs(true));
    EXPECT_EQ(Stored()->GetKeyValue<int>(Symbol("Made Up By A Script"), true), nullptr);
    EXPECT_TRUE(Read(std::string(kUserFolder) + "prefs.prop") == PrefsFixture("saved_prefs.prop"))
        << "the saved file differs from prefs/saved_prefs.prop";
    // The cache's quick save of the live set goes the same way.
    EXPECT_TRUE(spGameEngineObjects->mhPreferences.QuickSave());
    EXPECT_TRUE(Read(std::string(kUserFolder) + "prefs.prop") == PrefsFixture("saved_prefs.prop"));
    EXPECT_EQ(CountEntries(kUserFolder), 1);  // no temporary file left
}

TEST_F(EngineTest, ChangedVolumesReachTheEngineWhenChangesAreDelivered)
{
    ASSERT_TRUE(Start());
    Live()->SetKeyValue<float>(Symbol("Volume Music"), 0.3f);
    Live()->SetKeyValue<float>(Symbol("Audio Mix Voice"), 0.6f);
    EXPECT_EQ(GameEngine::mUserMusicVolume, 0.5f);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(GameEngine::mUserMusicVolume, 0.3f);
    EXPECT_EQ(GameEngine::mMixVoice, 0.6f);

    // A value of another class (a hand-edited file) reaches no setter.
    Live()->SetKeyValue<String>(Symbol("Volume Music"), String("loud"));
    Live()->SetKeyValue<int>(Symbol("Open Localizations"), 3);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(GameEngine::mUserMusicVolume, 0.3f);
}

TEST_F(EngineTest, AFrenchUserGetsTheFrenchDatabaseAndItsLocalization)
{
    SetEnv("LANG", "fr_FR.UTF-8");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(mLines.Saw("Enabling language database \"french.langdb\" to match system language setting "
                           "\"french\"."));
    // The defaults' database first, then the system language's.
    const std::vector<std::string> expected = {"database english.langdb", "database french.langdb"};
    std::vector<std::string> databases;
    for (const std::string& call : mLanguage.mCalls) {
        if (call.rfind("database ", 0) == 0)
            databases.push_back(call);
    }
    ASSERT_GE(databases.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(databases.begin(), databases.begin() + 2), expected);
    EXPECT_EQ(*Live()->GetKeyValue<String>(Symbol("Game Language Database"), false), "french.langdb");
    const Set<String>* open = Live()->GetKeyValue<Set<String>>(Symbol("Open Localizations"), false);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->size(), 1u);
    EXPECT_EQ(open->count("french"), 1u);
    EXPECT_TRUE(mLines.Saw("Enabled localization: \"french\""));
    EXPECT_EQ(Find("line.txt"), "bonjour");
    EXPECT_EQ(Find("bonus.txt"), "<none>");
}

TEST_F(EngineTest, TheSystemLanguageWithoutADatabaseOrWithDialogGraphs)
{
    SetEnv("LANG", "de_DE.UTF-8");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(mLines.Saw("Warning, unable to find language database \"german.langdb\" to match system language "
                           "setting \"german\"."));
    EXPECT_EQ(*Live()->GetKeyValue<String>(Symbol("Game Language Database"), true), "english.langdb");

    mLanguage.mbDialog20 = true;
    mLanguage.mCalls.clear();
    SetEnv("LANG", "fr_FR");
    GameEngine::ImportSystemPrefs();
    EXPECT_EQ(mLanguage.mCalls, std::vector<std::string>{"language french"});
}

TEST_F(EngineTest, AnUnreadablePreferenceFileGivesALineAndAnEmptyStoredSet)
{
    const std::string saved = PrefsFixture("saved_prefs.prop");
    const struct {
        const char* mpCase;
        std::string mData;
    } cases[] = {
        {"truncated", saved.substr(0, saved.size() - 40)},
        {"garbage", std::string("not a stream at all, just some text")},
        {"empty", std::string()},
        {"a header only", saved.substr(0, 8)},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mpCase);
        Put(std::string(kUserFolder) + "prefs.prop", row.mData);
        mLines.mLines.clear();
        ASSERT_TRUE(Start());
        EXPECT_TRUE(mLines.Saw("Unable to read the preferences"));
        Set<Symbol> keys;
        Stored()->GetKeys(keys, false);
        EXPECT_TRUE(keys.empty());
        EXPECT_EQ(ParentNames(Stored()), kDefaultSets);
        EXPECT_EQ(*Live()->GetKeyValue<float>(Symbol("Volume Music"), true), 0.5f);
        Stop();
    }
}

TEST_F(EngineTest, WithoutAUserFolderNoPreferenceFileIsWrittenAnywhere)
{
    UnsetEnv("HOME");
    UnsetEnv("XDG_DATA_HOME");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(mLines.Saw("Creating preferences!"));
    EXPECT_TRUE(mLines.Saw("No user folder: the preferences are not saved"));
    EXPECT_FALSE(Exists("game/Pack/prefs.prop"));
    EXPECT_FALSE(Exists("game/prefs.prop"));
    EXPECT_FALSE(GameEngine::SavePrefs(true));
    // The chain stands on the defaults alone.
    EXPECT_EQ(ParentNames(Stored()), kDefaultSets);
    EXPECT_EQ(*Live()->GetKeyValue<float>(Symbol("Volume Music"), true), 0.5f);
}

// The next save replaces a file that could not be read; what it held is kept beside it first,
// whether its body or its header (which the stream reads on opening) is damaged.
class DamagedPrefsTest : public EngineTest, public ::testing::WithParamInterface<int> {
protected:
    static std::string Damaged(int kind)
    {
        if (kind == 0)
            return PrefsFixture("damaged_prefs.prop");
        return PrefsFixture("saved_prefs.prop").substr(0, kind == 1 ? 60 : 9);
    }
};
INSTANTIATE_TEST_SUITE_P(BodyAndHeader, DamagedPrefsTest, ::testing::Values(0, 1, 2));

TEST_P(DamagedPrefsTest, ADamagedPreferenceFileIsKeptBesideItBeforeASaveReplacesIt)
{
    const std::string damaged = Damaged(GetParam());
    const std::string user = kUserFolder;
    Put(user + "prefs.prop", damaged);
    ASSERT_TRUE(Start());
    EXPECT_TRUE(mLines.Saw("Unable to read the preferences"));
    EXPECT_TRUE(mLines.Saw("The damaged preferences are kept as \"" + Path(user) + "prefs.prop.damaged\""));
    Live()->SetKeyValue<float>(Symbol("Volume Music"), 0.1f);
    EXPECT_TRUE(GameEngine::SavePrefs(true));
    EXPECT_TRUE(Read(user + "prefs.prop.damaged") == damaged);

    // The saved file reads again, and the one copy stays as it was.
    Restart();
    EXPECT_FALSE(mLines.Saw("damaged"));
    EXPECT_EQ(*Stored()->GetKeyValue<float>(Symbol("Volume Music"), false), 0.1f);
    EXPECT_TRUE(Read(user + "prefs.prop.damaged") == damaged);
    EXPECT_EQ(CountEntries(user), 2);
}

// Root may write into any folder, so a read-only user folder is read-only only to another user:
// each case runs in a child process that drops to an unprivileged user when it is root, and
// answers the number of checks that failed as its exit status.
TEST_F(EngineTest, AReadOnlyUserFolderIsReportedAsNotWritable)
{
    const std::string user = kUserFolder;
    const std::string saved = PrefsFixture("saved_prefs.prop");
    const std::string line = "The user folder \"" + Path(user) + "\" is not writable: the preferences are not saved";
    auto run = [&](bool withFile) {
        std::filesystem::create_directories(Path(user));
        if (withFile)
            Put(user + "prefs.prop", saved);
        // The other user may enter the temporary tree, but not write into the user folder.
        if (chmod(mRoot.c_str(), 0755) != 0 || chmod(Path(user).c_str(), 0555) != 0)
            std::_Exit(90);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
            std::_Exit(91);
        int failed = 0;
        auto expect = [&](bool ok, const char* what) {
            if (!ok) {
                fprintf(stderr, "check failed: %s\n", what);
                ++failed;
            }
        };
        expect(Start(), "the start");
        expect(mLines.CountOf(line) == (withFile ? 0 : 1), "the folder named when the first file is made");
        expect(!mLines.Saw("Unable to open for writing"), "no line about the file");
        expect(!spGameEngineObjects->mhPreferences.QuickSave(), "the quick save fails");
        expect(mLines.CountOf(line) == (withFile ? 1 : 2), "the folder named when saving");
        expect(!mLines.Saw("could be found"), "no line about a missing file");
        expect(!mLines.Saw("Saved to"), "no line about a save");
        expect(withFile ? Read(user + "prefs.prop") == saved : !Exists(user + "prefs.prop"), "the file as it was");
        fflush(stderr);
        std::_Exit(failed);
    };
    EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "is not writable: the preferences are not saved")
        << "a first start";
    EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "is not writable: the preferences are not saved")
        << "a start with a prefs.prop";
}
