// The data folders over a temporary game (EngineTestHelpers.h): the search order, a pack that
// holds no data, switching localizations, the available localizations, sub-projects and the
// tool-and-user-space count.

#include "EngineTestHelpers.h"

#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "meta/ops/ContainerMetaOps.h"

#include <fstream>
#include <iterator>

using namespace zqtest;

namespace {

// Replaces the whole set stored under the preference, then pushes the property changes out. The
// tests rely on that push to switch localizations before they look for files.
void OpenLocalizations(std::initializer_list<const char*> names)
{
    Set<String> set;
    for (const char* name : names)
        set.insert(name);
    GameEngine::GetPreferencesSet()->SetKeyValue<Set<String>>(Symbol("Open Localizations"), set);
    PropertySet::UpdatePropertyChanges();
}

}  // namespace

// Checks the order the file system searches its folders in, and that a name present in several
// folders is answered by the earliest one.
TEST_F(EngineTest, ResourcesAreFoundInTheUserLocalizedGameAndProjectFolders)
{
    // The user folder gets its own which.txt, which should win over the copies the fixture puts in
    // the localized, pack and project folders.
    Put(std::string(kUserFolder) + "which.txt", "user");
    Put("game/Pack/Localized/only_localized.txt", "localized");
    Put("game/only_project.txt", "project");
    ASSERT_TRUE(Start());
    std::vector<std::string> order;
    // Walks the file system's folder chain from its first folder through each mpNext. The
    // resulting order is the search order that Find below depends on.
    for (FileSys_Directory* dir = FileSysBase::pgFileSys->GetFirstDirectory(); dir; dir = dir->mpNext)
        order.push_back(S(dir->GetDirectoryName()));
    // User first, then the localized folder, then the pack, then the project folder.
    EXPECT_EQ(order, (std::vector<std::string>{Path(kUserFolder), Path("game/Pack/Localized/"), Path("game/Pack/"),
                                               Path("game/")}));
    // which.txt exists in all four folders, so the user copy answers.
    EXPECT_EQ(Find("which.txt"), "user");
    EXPECT_EQ(Find("only_localized.txt"), "localized");
    // The preference sets live only in the pack, so lookup falls through the earlier folders to
    // reach them.
    EXPECT_EQ(Find("prefs_audio.prop"), PrefsFixture("prefs_audio.prop"));
    EXPECT_EQ(Find("only_project.txt"), "project");
    EXPECT_EQ(FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeUser), Path(kUserFolder));
    EXPECT_EQ(FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeProject), Path("game/"));
    EXPECT_EQ(FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeGameData), Path("game/Pack/"));
    // Start registers exactly three system folders.
    EXPECT_EQ(spGameEngineObjects->mSystemDirectories.size(), 3u);
    // The user's files are plain files.
    EXPECT_EQ(GameEngine::GetUserSpaceArchive(), nullptr);
}

// Opening and closing localizations follows the "Open Localizations" preference once property
// changes are pushed. Names are matched without regard to case.
TEST_F(EngineTest, LocalizationsSwitchWithTheirPreference)
{
    ASSERT_TRUE(Start());
    // The defaults name "english", which has no folder here.
    EXPECT_TRUE(mLines.Saw("Failed to enable localization: \"english\""));
    // With only the missing "english" open, the french line.txt is unreachable.
    EXPECT_EQ(Find("line.txt"), "<none>");

    // Clears the captured console lines so the checks below see only what this switch logs.
    mLines.mLines.clear();
    OpenLocalizations({"french", "extras", "klingon"});
    EXPECT_TRUE(mLines.Saw("Enabled localization: \"french\""));
    EXPECT_TRUE(mLines.Saw("Enabled localization: \"extras\""));
    // A name with no folder under Localized is reported as a failure, while the names that have
    // one are still enabled.
    EXPECT_TRUE(mLines.Saw("Failed to enable localization: \"klingon\""));
    EXPECT_EQ(Find("line.txt"), "bonjour");
    EXPECT_EQ(Find("bonus.txt"), "bonus");
    // german was not in the set, so its file stays hidden.
    EXPECT_EQ(Find("g.txt"), "<none>");

    // An empty set closes every named localization at once.
    OpenLocalizations({});
    EXPECT_EQ(Find("line.txt"), "<none>");
    EXPECT_EQ(Find("bonus.txt"), "<none>");
    EXPECT_EQ(Find("which.txt"), "localized");  // the folder itself stays on

    // Stores the name lowercased into the preference set, as the count of "german" below shows.
    // The folder only appears after the next push of property changes.
    GameEngine::EnabledLocalizedData("German", true);
    const Set<String>* open =
        GameEngine::GetPreferencesSet()->GetKeyValue<Set<String>>(Symbol("Open Localizations"), false);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->count("german"), 1u);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(Find("g.txt"), "hallo");
    // Disabling with a different case removes the same entry.
    GameEngine::EnabledLocalizedData("GERMAN", false);
    PropertySet::UpdatePropertyChanges();
    EXPECT_EQ(Find("g.txt"), "<none>");
}

// The game language database picks the open localisations, each written on a line of its own at
// level 0, a level printed without asking.
TEST_F(EngineTest, OpenLocalizationsPickedByTheDatabaseAreWrittenAtLevelZero)
{
    ASSERT_TRUE(Start());
    // A console callback that records each line's level beside its text. The recorded vector is
    // mutable because Call is const.
    struct LevelRecorder : FunctionBase {
        void Call(void* pArg, const MetaClassDescription*) const override
        {
            const TextBuffer::Line* line = static_cast<const TextBuffer::Line*>(pArg);
            mLines.push_back(std::to_string(line->mLevel) + " " + line->Text());
        }
        mutable std::vector<std::string> mLines;
    } recorder;
    // The recorder is registered only around the reset, so unrelated start-up lines are kept out,
    // and it is removed before it leaves scope.
    spGameEngineObjects->mConsole.AddCallback(&recorder);
    GameEngine::GetPreferencesSet()->SetKeyValue<String>(Symbol("Game Language Database"), String("french.langdb"));
    GameEngine::ResetAllLanguageLocalizations();
    spGameEngineObjects->mConsole.RemoveCallback(&recorder);
    // Exactly one line is written, the open localization "french", at level 0.
    EXPECT_EQ(recorder.mLines, std::vector<std::string>{"0 french"});
}

// Folders under Localized that the language services accept as language names go into the first
// map, and all others into the second. Each value says whether that entry is on.
TEST_F(EngineTest, AvailableLocalizationsAreSplitIntoLanguagesAndOthers)
{
    ASSERT_TRUE(Start());
    mLanguage.mGameLanguage = "French";
    OpenLocalizations({"extras"});
    Map<String, bool> languages, others;
    GameEngine::GetAvailableLocalizations(languages, others);
    // Only french and german: english has no folder here, so it is not listed.
    EXPECT_EQ(languages.size(), 2u);
    // On because it equals the game language set above, compared without case, rather than because
    // it is open.
    EXPECT_TRUE(languages["french"]);  // a language is on when it is the game's
    EXPECT_FALSE(languages["german"]);
    EXPECT_EQ(others.size(), 1u);
    // On because it was opened through the preference.
    EXPECT_TRUE(others["extras"]);

    // Either form of a name: bare, or a full path with either slash.
    const String localized = FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeGameData) + "Localized";
    // IsLocalizationEnabled accepts a bare name or a full folder path with either slash and either
    // case; a language counts as enabled when it is the game language.
    EXPECT_TRUE(GameEngine::IsLocalizationEnabled("extras"));
    EXPECT_TRUE(GameEngine::IsLocalizationEnabled(localized + "\\Extras\\"));
    EXPECT_TRUE(GameEngine::IsLocalizationEnabled(localized + "/extras/"));
    EXPECT_TRUE(GameEngine::IsLocalizationEnabled("FRENCH"));
    EXPECT_FALSE(GameEngine::IsLocalizationEnabled("german"));
    EXPECT_FALSE(GameEngine::IsLocalizationEnabled("nowhere"));
}

// With no Localized folder, the search has only the user, pack and project folders, and nothing is
// listed as available.
TEST_F(EngineTest, AGameWithoutLocalizations)
{
    std::filesystem::remove_all(Path("game/Pack/Localized"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(FileSysBase::pgFileSys->GetDirectoryCount(), 3);
    mLanguage.mGameLanguage = "german";
    Map<String, bool> languages, others;
    GameEngine::GetAvailableLocalizations(languages, others);
    EXPECT_TRUE(languages.empty());
    EXPECT_TRUE(others.empty());
    // The game language still counts as enabled even though no folder for it exists.
    EXPECT_TRUE(GameEngine::IsLocalizationEnabled("german"));
    EXPECT_FALSE(GameEngine::IsLocalizationEnabled("extras"));
    mLines.mLines.clear();
    OpenLocalizations({"french"});
    // Opening a localization with no Localized folder logs nothing about localizations at all,
    // neither success nor failure.
    EXPECT_FALSE(mLines.Saw("localization"));
}

// With the pack folder gone, OpenGameData fails, reports error 3 to the platform, logs the line
// and registers no system folders.
TEST_F(EngineTest, NoGameDataIsErrorThree)
{
    std::filesystem::remove_all(Path("game/Pack"));
    ASSERT_EQ(chdir(mRoot.c_str()), 0);
    MakeRecord();
    EXPECT_FALSE(GameEngine::OpenGameData(mpPlatform->GetResourceFolder()));
    EXPECT_EQ(mpPlatform->mErrors, std::vector<int>{3});
    EXPECT_TRUE(mLines.Saw("Unable to find game data"));
    EXPECT_TRUE(spGameEngineObjects->mSystemDirectories.empty());
}

// An existing but empty pack folder fails the same way, with a line naming the folder, and leaves
// the file system with no folders.
TEST_F(EngineTest, AnEmptyPackFolderIsErrorThreeWithItsOwnLine)
{
    std::filesystem::remove_all(Path("game/Pack"));
    std::filesystem::create_directories(Path("game/Pack"));
    MakeRecord();
    EXPECT_FALSE(GameEngine::OpenGameData(mpPlatform->GetResourceFolder()));
    EXPECT_EQ(mpPlatform->mErrors, std::vector<int>{3});
    EXPECT_TRUE(mLines.Saw("Unable to find game data: the folder \"" + Path("game/Pack/") + "\" holds no pack"));
    EXPECT_TRUE(spGameEngineObjects->mSystemDirectories.empty());
    EXPECT_EQ(FileSysBase::pgFileSys->GetDirectoryCount(), 0);

    // One file is enough: a game may run from loose files.
    Put("game/Pack/which.txt", "game");
    // A single loose file in the pack now lets the same record open the game data.
    EXPECT_TRUE(GameEngine::OpenGameData(mpPlatform->GetResourceFolder()));
}

// A pack whose archives yield nothing (damaged ones) is no game data either: the same error, with
// a line of its own; one readable archive is enough.
TEST_F(EngineTest, APackOfDamagedArchivesOnlyIsErrorThreeWithItsOwnLine)
{
    // A known-good archive from the test data. The test depends on it being non-empty, so it
    // asserts that before building the damaged copies.
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/archive/v8.wkarch", std::ios::binary);
    const std::string readable((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(readable.empty());
    std::filesystem::remove_all(Path("game/Pack"));
    // Neither this hand-built file nor the truncated copy below is expected to be readable as an
    // archive.
    Put("game/Pack/game.wkarch", std::string("\x08\0\0\0\0\0\0\0", 8) + std::string(2048, '\x5a'));
    // A copy cut to a third of its length.
    Put("game/Pack/more.wkarch", readable.substr(0, readable.size() / 3));
    MakeRecord();
    EXPECT_FALSE(GameEngine::OpenGameData(mpPlatform->GetResourceFolder()));
    EXPECT_EQ(mpPlatform->mErrors, std::vector<int>{3});
    EXPECT_TRUE(
        mLines.Saw("Unable to find game data: no pack in the folder \"" + Path("game/Pack/") + "\" could be read"));
    // Stop shuts archives down and frees the record, so the retry below starts from a fresh record
    // and platform.
    Stop();

    // Added beside the two damaged files; one readable archive among them is enough, and no error
    // is reported.
    Put("game/Pack/readable.wkarch", readable);
    MakeRecord();
    EXPECT_TRUE(GameEngine::OpenGameData(mpPlatform->GetResourceFolder()));
    EXPECT_TRUE(mpPlatform->mErrors.empty());
}

// SetSubProject looks the name up among the project folder's subfolders sorted by name, matching
// without regard to case or a trailing slash. It writes the 1-based position into the low bits of
// the reset code.
TEST_F(EngineTest, ASubProjectIsRecordedByItsPositionInNameOrder)
{
    MakeRecord();
    for (const char* folder : {"subs/gamma/", "subs/alpha/", "subs/beta/"})
        std::filesystem::create_directories(Path(folder));
    const int before = GameEngine::smResetCode;
    // Before any project home folder is set, the call leaves the reset code untouched.
    GameEngine::SetSubProject("alpha");  // no project folder yet: nothing
    EXPECT_EQ(GameEngine::smResetCode, before);

    // The project home is a folder whose subfolders are gamma, alpha and beta; sorted, they become
    // alpha 1, beta 2, gamma 3.
    DirectoryiPhone* project = new DirectoryiPhone();
    project->Init(Path("subs/").c_str(), false, 0);
    GameEngine::AddSystemDirectory(project);
    FileSysBase::pgFileSys->SetHomeDirectory(FileSysBase::kHomeProject, project);
    // The low bits start at 7 so a replacement is visible, while the 0x10 and 0x300 bits show that
    // the rest is kept.
    GameEngine::smResetCode = 0x10 | 0x300 | 0x7;
    GameEngine::SetSubProject("beta");
    EXPECT_EQ(GameEngine::smResetCode, 0x10 | 0x300 | 2);
    GameEngine::SetSubProject("Gamma/");
    EXPECT_EQ(GameEngine::smResetCode, 0x10 | 0x300 | 3);
    // An unknown name leaves the previous position, 3, in place.
    GameEngine::SetSubProject("delta");
    EXPECT_EQ(GameEngine::smResetCode, 0x10 | 0x300 | 3);
    // smResetCode is a process-wide static, so it is restored for later tests.
    GameEngine::smResetCode = before;
}

// Enables are counted. Only the first enable and the last matching disable reach the platform: two
// enables and one disable give one switch, and the final disable gives the second.
TEST_F(EngineTest, TheUserSpaceStaysOnWhileAnyEnableIsOutstanding)
{
    MakeRecord();
    const int before = GameEngine::GetToolAndUserSpaceCount();
    GameEngine::EnableToolAndUserSpace(true);
    GameEngine::EnableToolAndUserSpace(true);
    GameEngine::EnableToolAndUserSpace(false);
    EXPECT_EQ(mpPlatform->mUserDirectorySwitches, std::vector<bool>{true});
    EXPECT_EQ(GameEngine::GetToolAndUserSpaceCount(), before + 1);
    GameEngine::EnableToolAndUserSpace(false);
    EXPECT_EQ(mpPlatform->mUserDirectorySwitches, (std::vector<bool>{true, false}));
    EXPECT_EQ(GameEngine::GetToolAndUserSpaceCount(), before);
}
