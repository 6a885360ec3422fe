// The web view front end under Qt's offscreen platform: real pages of tests/data/launcher/
// script the bridge object, and Launcher::Go answers what they asked. A page that finds a wrong
// answer never launches; the alarm then ends the program instead of a hung test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>

#include <string>

#include "core/thread/Thread.h"
#include "launcher/Launcher.h"
#include "launcher/qt/LauncherQt.h"
#include "resources/files/DirectoryiPhone.h"
#include "resources/files/FileSysBase.h"
#include "scripting/ScriptManager.h"
#include "support/ConsoleCapture.h"

namespace zqtest {
namespace {

class LauncherQtTest : public ::testing::Test {
protected:
    // The game data home: tests/data/launcher/<game>/, whose "Launcher" folder holds the pages.
    void Start(const char* game)
    {
        const std::string folder = std::string(ZQ_TEST_DATA_DIR) + "/launcher/" + game + "/";
        mpData = new DirectoryiPhone();
        mpData->Init(folder.c_str(), true, kFileROM);
        mpFileSys->AddDirectory(mpData, true);
        mpFileSys->SetHomeDirectory(FileSysBase::kHomeGameData, mpData);
    }

    void SetUp() override
    {
        alarm(60);
        // Qt takes the locale of the environment as it starts; the engine keeps "C".
        setenv("LC_ALL", "C.UTF-8", 1);
        mpSavedConsole = ConsoleBase::pgCon;
        mpConsole = new ConsoleBase;
        ConsoleBase::pgCon = mpConsole;
        mpConsole->AddCallback(&mLines);
        mpSavedFileSys = FileSysBase::pgFileSys;
        mpFileSys = new FileSysBase;
        FileSysBase::pgFileSys = mpFileSys;
        Thread::InitMainThread();
        LauncherQt::Install();
    }

    void TearDown() override
    {
        Launcher::InstallFrontEnd(nullptr);
        ScriptManager::Shutdown();
        mpFileSys->Shutdown();
        delete mpData;
        delete mpFileSys;
        FileSysBase::pgFileSys = mpSavedFileSys;
        mpConsole->RemoveCallback(&mLines);
        delete mpConsole;
        ConsoleBase::pgCon = mpSavedConsole;
        EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
        unsetenv("LC_ALL");
        alarm(0);
    }

    ConsoleBase* mpConsole = nullptr;
    ConsoleBase* mpSavedConsole = nullptr;
    LineRecorder mLines;
    FileSysBase* mpFileSys = nullptr;
    FileSysBase* mpSavedFileSys = nullptr;
    DirectoryiPhone* mpData = nullptr;
};

// load: launches on load. lua: checks a Lua request's answer (a quote, a backslash and a line
// end inside) and the ExecuteLua slot. slot: calls Go, which must answer false without making a
// second application. nav: goes to a second page, where the bridge still answers.
class LauncherQtPageTest : public LauncherQtTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LauncherQtPageTest, ThePageLaunches)
{
    Start(GetParam());
    EXPECT_TRUE(Launcher::Go(2));
    EXPECT_FALSE(Launcher::IsRunning());
    EXPECT_FALSE(mLines.Saw("refused"));
    EXPECT_FALSE(mLines.Saw("page: "));
}

INSTANTIATE_TEST_SUITE_P(Pages, LauncherQtPageTest, ::testing::Values("load", "lua", "slot", "nav"));

TEST_F(LauncherQtTest, RemoteAndOutsideAddressesAreRefused)
{
    Start("refuse");
    EXPECT_TRUE(Launcher::Go(2));
    // The remote image is stopped by the view itself (local pages reach no remote address; the
    // page checks that it failed); the script's request reaches the access manager.
    for (const char* line :
         {"refused to load \"http://127.0.0.1:9/request.txt\"", "refused to go to \"http://127.0.0.1:9/page.html\""}) {
        EXPECT_TRUE(mLines.Saw(line)) << line;
    }
    for (const char* file : {"outside.png", "outside.css"}) {
        const std::string url = "file://" + std::string(ZQ_TEST_DATA_DIR) + "/launcher/refuse/" + file;
        EXPECT_TRUE(mLines.Saw("refused to load \"" + url + "\"")) << url;
    }
    EXPECT_FALSE(mLines.Saw("style.css"));
}

// A game without launcher pages starts straight into the game: no web view opens.
TEST_F(LauncherQtTest, AMissingFirstPageOpensNoWindowAndStartsTheGame)
{
    Start("load");
    EXPECT_TRUE(Launcher::Go(3));
    EXPECT_TRUE(mLines.Saw("Launcher: no page \"finish.html\""));
}

}  // namespace
}  // namespace zqtest
