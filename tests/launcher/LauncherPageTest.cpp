// Running a launcher on the headless view: the first page of each mode, loading pages, the
// view's set-up, the cursor, and which view answers.
#include "launcher/LauncherTestHelpers.h"

#include "engine/GameEngine.h"

namespace zqtest {
namespace {

TEST_F(LauncherTest, EachModeShowsItsFirstPage)
{
    const std::pair<int, const char*> modes[] = {
        {2, "success.html"}, {3, "finish.html"}, {4, "finish2.html"}, {0, "index.html"},
        {1, "index.html"},   {5, "index.html"},  {-2, "index.html"},
    };
    for (const char* page : {"success.html", "finish.html", "finish2.html", "index.html"})
        AddPage(page, std::string("<p>") + page + "</p>");
    for (const auto& [mode, page] : modes) {
        SCOPED_TRACE(mode);
        mFrontEnd.mView = HeadlessLauncherView();
        EXPECT_TRUE(Run([](HeadlessLauncherView& view) { view.WriteRequest("command=launch"); }, mode));
        ASSERT_EQ(View().mHtmlLoads.mSize, 1);
        EXPECT_EQ(S(View().mHtmlLoads[0]), std::string("<p>") + page + "</p>");
    }
}

// A game without a first page has no launcher: the start goes on at once and the front end opens
// no window (the headless view launches by itself, with the Lua state started). A page that is
// there but empty is a broken launcher: the start ends, with its line.
TEST_F(LauncherTest, AMissingFirstPageStartsTheGameAndAnEmptyOneEndsTheStart)
{
    const struct {
        const char* mText;  // null: no page
        bool mbLaunch;
    } cases[] = {{nullptr, true}, {"", false}, {"\r\n\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mText ? c.mText : "missing");
        mpData->mFiles.clear();
        if (c.mText)
            AddPage("success.html", c.mText);
        mFrontEnd = TestFrontEnd();
        mEntries.mEntries.clear();
        sCursor.clear();
        ScriptManager::Shutdown();
        bool ran = false;
        EXPECT_EQ(Run([&](HeadlessLauncherView&) { ran = true; }), c.mbLaunch);
        EXPECT_FALSE(ran);
        EXPECT_FALSE(View().mbShown);
        EXPECT_EQ(mFrontEnd.mOpened, c.mbLaunch ? 0 : 1);
        EXPECT_EQ(mFrontEnd.mClosed, mFrontEnd.mOpened);
        EXPECT_EQ(SawLine("Launcher: no page \"success.html\" to show"), !c.mbLaunch);
        if (c.mbLaunch)
            EXPECT_NE(ScriptManager::GetState(), nullptr);
        EXPECT_EQ(sCursor, c.mbLaunch ? (std::vector<bool>{true, false}) : std::vector<bool>{});
    }
}

TEST_F(LauncherTest, PagesLoseTrailingLineEndsAndLargePagesLoadWhole)
{
    AddPage("success.html", "<p>one</p>\n\r\n");
    std::string large = "<p>" + std::string(2 * 1024 * 1024, 'x') + "</p>";
    AddPage("large.html", large + "\n");
    EXPECT_TRUE(Run([](HeadlessLauncherView& page) {
        page.WriteRequest("nav=large.html");
        page.WriteRequest("command=launch");
    }));
    ASSERT_EQ(View().mHtmlLoads.mSize, 2);
    EXPECT_EQ(S(View().mHtmlLoads[0]), "<p>one</p>");
    EXPECT_EQ(S(View().mHtmlLoads[1]), large);
    EXPECT_FALSE(GameEngine::IsTempBufferLocked());
}

TEST_F(LauncherTest, TheViewIsSetUpOnceAndTheBridgeAddedForEveryPage)
{
    AddPage("success.html", "<p>first</p>");
    AddPage("second.html", "<p>second</p>");
    int bridgeAddsBeforeNav = 0;
    EXPECT_TRUE(Run([&](HeadlessLauncherView& page) {
        bridgeAddsBeforeNav = page.mBridgeAdds;
        page.WriteRequest("nav=second.html");
        page.CallOnSetTitle("Another title");
        page.WriteRequest("command=launch");
    }));
    const HeadlessLauncherView& view = View();
    EXPECT_EQ(view.mInitializeCount, 1);
    EXPECT_EQ(view.mSettings.mWidth, 700);
    EXPECT_EQ(view.mSettings.mHeight, 483);
    EXPECT_EQ(S(view.mSettings.mFontFamily), "Verdana");
    EXPECT_EQ(view.mSettings.mFontPoints, 16);
    EXPECT_TRUE(view.mSettings.mbFontBold);
    EXPECT_TRUE(view.mSettings.mbJavaScript);
    EXPECT_TRUE(view.mSettings.mbPrivateBrowsing);
    EXPECT_FALSE(view.mSettings.mbLocalContentCanReachRemote);
    // The game data home is the memory directory "data/".
    EXPECT_EQ(S(view.mSettings.mAllowedFolder), "data/Launcher/");
    EXPECT_EQ(S(view.mBaseURL), "file:///data/Launcher/");
    EXPECT_EQ(S(view.mIconURL), "file:///data/Launcher/images/gameapp.png");
    EXPECT_EQ(S(view.mBridgeName), "VyxLauncherObject");
    EXPECT_TRUE(view.mbFocused);
    EXPECT_EQ(S(view.mTitle), "Another title");
    EXPECT_GE(bridgeAddsBeforeNav, 1);
    EXPECT_EQ(view.mBridgeAdds, bridgeAddsBeforeNav + 1);
}

TEST_F(LauncherTest, AnAbsoluteFolderMakesAThreeSlashURL)
{
    Launcher launcher("/games/demo/Pack/Launcher\\", 2, View());
    EXPECT_EQ(S(launcher.GetBaseURL()), "file:///games/demo/Pack/Launcher/");
}

TEST_F(LauncherTest, TheCursorShowsWhileTheLoopRuns)
{
    AddPage("success.html", "<p>first</p>");
    std::vector<bool> during;
    EXPECT_TRUE(Run([&](HeadlessLauncherView& page) {
        during = sCursor;
        page.WriteRequest("command=launch");
    }));
    EXPECT_EQ(during, std::vector<bool>{true});
    EXPECT_EQ(sCursor, (std::vector<bool>{true, false}));
}

TEST_F(LauncherTest, ThePagesGoSlotCannotStartASecondLauncher)
{
    AddPage("success.html", "<p>first</p>");
    bool second = true;
    bool running = false;
    EXPECT_TRUE(Run([&](HeadlessLauncherView& page) {
        running = Launcher::IsRunning();
        second = page.CallGo(3);
        page.WriteRequest("command=launch");
    }));
    EXPECT_TRUE(running);
    EXPECT_FALSE(second);
    EXPECT_EQ(mFrontEnd.mOpened, 1);
    EXPECT_TRUE(SawLine("Launcher: a launcher is already running"));
    EXPECT_FALSE(Launcher::IsRunning());
}

// Without a front end, or with the start setting, the headless view launches by itself: the
// Lua state is started, no page is needed, the installed front end is not asked.
TEST_F(LauncherTest, TheHeadlessViewAnswersLaunchByItself)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ScriptManager::Shutdown();
        if (round == 0)
            Launcher::InstallFrontEnd(nullptr);
        else
            setenv(Launcher::kViewVariable, "headless", 1);
        EXPECT_TRUE(Launcher::Go(2));
        EXPECT_NE(ScriptManager::GetState(), nullptr);
        EXPECT_EQ(sCursor, (std::vector<bool>{true, false}));
        sCursor.clear();
        Launcher::InstallFrontEnd(&mFrontEnd);
    }
    EXPECT_EQ(mFrontEnd.mOpened, 0);

    // Any other value leaves the installed front end in charge.
    setenv(Launcher::kViewVariable, "window", 1);
    AddPage("success.html", "<p>first</p>");
    EXPECT_FALSE(Run([](HeadlessLauncherView& page) { page.CloseWindow(); }));
    EXPECT_EQ(mFrontEnd.mOpened, 1);
}

}  // namespace
}  // namespace zqtest
