// The folders the platform gives the engine: the user folder (its place and name), the game
// data folder ("Pack/" of the resource folder or of the working folder) and the project folder.

#include "PlatformTestHelpers.h"

#include "resources/files/DirectoryiPhone.h"

#include <sys/stat.h>

using namespace zqtest;

namespace {

// Returns the permission bits, including the setuid, setgid and sticky bits, or -1 when stat
// fails, so a missing folder never compares equal to 0700.
int ModeOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

}  // namespace

TEST_F(PlatformTest, UserFolderPlaceAndName)
{
    // Each row builds one environment: the resource folder, an optional save-folder file,
    // XDG_DATA_HOME, whether HOME is set, the folder expected and a console line to look for.
    const struct {
        const char* mpCase;
        const char* mpResource;    // below mRoot
        const char* mpSaveFolder;  // the save-folder file's text, null: none
        const char* mpDataHome;    // XDG_DATA_HOME: null unset, else below mRoot unless it starts with '!'
        bool mbHome;
        const char* mpExpected;  // below mRoot; null: no folder
        const char* mpLine;      // a console line that must be seen
    } cases[] = {
        {"save folder line with CRLF", "games/Lantern", "Lantern Tales\r\n", "data", true,
         "data/Vexmor Games/Lantern Tales/", nullptr},
        {"only the first line counts", "games/Lantern", "First\nSecond\n", "data", true, "data/Vexmor Games/First/",
         nullptr},
        {"a way up is ignored", "games/Lantern", "../x\n", "data", true, "data/Vexmor Games/Lantern/",
         "Ignoring the folder name \"../x\""},
        {"a path is ignored", "games/Lantern", "a/b", "data", true, "data/Vexmor Games/Lantern/",
         "Ignoring the folder name"},
        {"an empty line is ignored", "games/Lantern", "\r\n", "data", true, "data/Vexmor Games/Lantern/",
         "Ignoring the folder name"},
        {"no .app: the last folder", "games/Lantern", nullptr, "data", true, "data/Vexmor Games/Lantern/", nullptr},
        {"an extension is dropped", "games/Lantern.v2", nullptr, "data", true, "data/Vexmor Games/Lantern/", nullptr},
        {"a bundle's name", "Apps/Tale.app/Contents/Resources", nullptr, "data", true, "data/Vexmor Games/Tale/",
         nullptr},
        {"relative XDG_DATA_HOME is ignored", "games/Lantern", nullptr, "!relative/data", true,
         "home/.local/share/Vexmor Games/Lantern/", nullptr},
        {"no HOME, XDG_DATA_HOME", "games/Lantern", nullptr, "data", false, "data/Vexmor Games/Lantern/", nullptr},
        {"no HOME, no XDG_DATA_HOME", "games/Lantern", nullptr, nullptr, false, nullptr,
         "Unable to find the user folder"},
        {"the folder cannot be made", "games/Lantern", nullptr, "blocker", true, nullptr,
         "Unable to make the user folder"},
    };
    // The rows run in order on shared folders, so each one first undoes what the row before left.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.mpCase);
        // Earlier rows' user folders and save-folder file are removed, because the platform would
        // otherwise find or reuse them.
        std::filesystem::remove_all(Path("data"));
        std::filesystem::remove_all(Path("home/.local"));
        std::filesystem::remove(Path(std::string(row.mpResource) + "/mac_save_folder.txt"));
        // "blocker" is a regular file, so the row that points XDG_DATA_HOME at it cannot make
        // folders below it.
        Put("blocker", "a file where a folder should be");
        if (row.mpSaveFolder)
            Put(std::string(row.mpResource) + "/mac_save_folder.txt", row.mpSaveFolder);
        // A '!' prefix is dropped and the rest is passed as given, which yields a relative path
        // for the row that expects it to be ignored.
        if (!row.mpDataHome)
            UnsetEnv("XDG_DATA_HOME");
        else if (row.mpDataHome[0] == '!')
            SetEnv("XDG_DATA_HOME", row.mpDataHome + 1);
        else
            SetEnv("XDG_DATA_HOME", Path(row.mpDataHome));
        if (row.mbHome)
            SetEnv("HOME", Path("home"));
        else
            UnsetEnv("HOME");
        // Clearing the recorded lines means Saw only matches messages from this row.
        mLines.mLines.clear();

        // MakePlatform deletes the previous row's platform, so each row's platform reads the
        // environment set just above.
        RecordingPlatform* platform = MakePlatform(row.mpResource);
        Ptr<FileSys_Directory> dir = platform->CreateUserDirectory();
        if (row.mpLine) {
            EXPECT_TRUE(mLines.Saw(row.mpLine));
        }
        // Rows with no expected folder check only for a null directory and an empty user folder
        // path.
        if (!row.mpExpected) {
            EXPECT_EQ(dir.Get(), nullptr);
            EXPECT_TRUE(platform->GetUserFolderPath().empty());
            continue;
        }
        ASSERT_NE(dir.Get(), nullptr);
        EXPECT_EQ(dir->GetDirectoryName(), Path(row.mpExpected));
        EXPECT_EQ(platform->GetUserFolderPath(), Path(row.mpExpected));
        // The user folder is typed kFileFlash, unlike the game folder's kFileROM.
        EXPECT_EQ(dir->GetFileType(), kFileFlash);
        // The folder and the maker's folder are the user's alone.
        EXPECT_EQ(ModeOf(Path(row.mpExpected)), 0700);
        // For "data/<maker>/<game>/", the first parent_path only drops the trailing slash, giving
        // ".../<game>". The second gives "data/<maker>", the maker's folder.
        EXPECT_EQ(ModeOf(std::filesystem::path(Path(row.mpExpected)).parent_path().parent_path().string()), 0700);
        // The caller owns the directory CreateUserDirectory returns and deletes it here.
        delete dir.Get();
    }
}

TEST_F(PlatformTest, GameDataIsThePackFolderOfTheResourceOrWorkingFolder)
{
    Put("game/Pack/prefs_general.prop", "x");
    RecordingPlatform* platform = MakePlatform("game");
    // IsRunningFromPack stays false until CreateGameDirectory has found a Pack folder.
    EXPECT_FALSE(platform->IsRunningFromPack());
    Ptr<FileSys_Directory> dir = platform->CreateGameDirectory();
    ASSERT_NE(dir.Get(), nullptr);
    EXPECT_EQ(dir->GetDirectoryName(), Path("game/Pack/"));
    EXPECT_EQ(dir->GetFileType(), kFileROM);
    EXPECT_TRUE(dir->ExistFile("prefs_general.prop"));
    EXPECT_TRUE(platform->IsRunningFromPack());
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    // Finding the game data also makes the Pack folder the working folder. getcwd gives no
    // trailing slash, so one is added before comparing.
    EXPECT_EQ(std::string(cwd) + "/", Path("game/Pack/"));
    delete dir.Get();

    // No "Pack/" beside the executable: the working folder's, which becomes the resource folder.
    Put("work/Pack/a.txt", "a");
    // The fallback searches the working folder, so it must be set before CreateGameDirectory. Here
    // it replaces the game/Pack folder the first step switched into.
    ASSERT_EQ(chdir(Path("work").c_str()), 0);
    // "bare" has no Pack below it, which forces the search of the working folder.
    platform = MakePlatform("bare");
    dir = platform->CreateGameDirectory();
    ASSERT_NE(dir.Get(), nullptr);
    EXPECT_EQ(dir->GetDirectoryName(), Path("work/Pack/"));
    // The fallback also replaces the resource folder with the working folder, trailing slash
    // included.
    EXPECT_EQ(platform->GetResourceFolder(), Path("work/"));
    delete dir.Get();
}

namespace {

std::string sAlert;
// Joins the title and message as "title|message", so one comparison checks both and which argument
// each was passed as.
void RecordAlert(const char* message, const char* title) { sAlert = std::string(title) + "|" + message; }

}  // namespace

TEST_F(PlatformTest, NoGameDataGivesTheAlertAndNoFolder)
{
    // Both the working folder and the "bare" resource folder lack Pack, so neither place has game
    // data.
    std::filesystem::create_directories(Path("empty"));
    ASSERT_EQ(chdir(Path("empty").c_str()), 0);
    RecordingPlatform* platform = MakePlatform("bare");
    EXPECT_EQ(platform->CreateGameDirectory().Get(), nullptr);
    EXPECT_FALSE(platform->IsRunningFromPack());
    // Without the shell's message box, the console.
    EXPECT_TRUE(mLines.Saw("Vexmor Games: Unable to find game data"));

    LinuxPlatformCalls calls = Linux_GetPlatformCalls();
    calls.mpAlert = &RecordAlert;
    Linux_SetPlatformCalls(calls);
    sAlert.clear();
    // A second call repeats the search and reports again. The earlier failure is not cached, and
    // the alert call now takes the report in place of the console.
    EXPECT_EQ(platform->CreateGameDirectory().Get(), nullptr);
    EXPECT_EQ(sAlert, "Vexmor Games|Unable to find game data");
}

TEST_F(PlatformTest, TheProjectFolderIsTheResourceFolderAlone)
{
    // readme.txt beside Pack shows that the project directory is rooted at game/ itself.
    Put("game/readme.txt", "r");
    Put("game/Pack/a.txt", "a");
    RecordingPlatform* platform = MakePlatform("game");
    Ptr<FileSys_Directory> dir = platform->CreateProjectDirectory();
    ASSERT_NE(dir.Get(), nullptr);
    EXPECT_EQ(dir->GetDirectoryName(), Path("game/"));
    EXPECT_TRUE(dir->ExistFile("readme.txt"));
    // Although game/Pack exists, the project directory reports no subfolders.
    EXPECT_TRUE(dir->GetSubDirectoryList().empty());
    delete dir.Get();
}
