// Whole starts and stops of the engine over a temporary game (LifecycleTestHelpers.h): the
// start-up order and where it stops, the start-up marker and safe mode, the usage statistics,
// the shell's answers, and the shutdown order. The expected orders are typed from the engine's
// documented start-up and shutdown steps, one entry per step of a subsystem still to come, with
// what the probes and the scripts show between them.

#include "LifecycleTestHelpers.h"

#include "Platforms/Linux/Platform.h"
#include "Platforms/Linux/SteamPlatform.h"
#include "core/CoreValueTypesMeta.h"
#include "dlg/DialogResource.h"
#include "game_state/GameLogic.h"
#include "game_state/Note.h"
#include "launcher/HeadlessLauncherView.h"
#include "launcher/Launcher.h"
#include "lifecycle/Application.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "resources/cache/CacheServices.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptServices.h"

#include <cstring>
#include <filesystem>

using namespace zqtest;

namespace {

typedef std::vector<std::string> Calls;

Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Before the data folders: the dialog system's reset and the input mapping.
const Calls kBeforeFolders = {"ResetDialog20Enabled", "PlatformInputMapperInitialize"};
// From the launcher to the sound system.
const Calls kLauncherToSound = {
    "LauncherGo(2)",       "InitializeAgentModules", "CursorInitialize",          "SaveLoadManagerInitialize",
    "GameLogicInitialize", "GameWindowCreate",       "RenderDeviceInitialize(0)", "SoundSystemInitialize"};
const Calls kClassicDialogs = {"DialogManagerInitialize", "DialogResourceInitialize", "DialogUIInitialize"};
const Calls kDialogGraphs = {"DlgManagerInitialize", "LanguageResProxyInitialize"};
const Calls kProject = {"print:project ran"};
const Calls kLanguageDatabase = {"LanguageDatabaseLoadGameLangDB"};

}  // namespace

TEST_F(LifecycleTest, StartUpRunsItsStepsInOrderAndStopsWhereItFails)
{
    const struct Case {
        const char* mName;
        std::function<void(LifecycleTest&)> mPrepare;
        bool mbStarts;
        Calls mCalls;
        std::string mMarker;  // after the start
    } cases[] = {
        {"classic dialogs", nullptr, true,
         Join({kBeforeFolders, kLauncherToSound, kProject, kClassicDialogs, kLanguageDatabase}), "false"},
        {"dialog graphs", [](LifecycleTest& t) { t.mServices.mbDialog20 = true; }, true,
         Join({kBeforeFolders, kLauncherToSound, kDialogGraphs, kProject, kDialogGraphs, kLanguageDatabase}), "false"},
        {"dialog graphs switched on by the project script",
         [](LifecycleTest& t) {
             t.mLog.mOnCall = [&t](const std::string& call) {
                 if (call == "print:project ran")
                     t.mServices.mbDialog20 = true;
             };
         },
         true, Join({kBeforeFolders, kLauncherToSound, kProject, kDialogGraphs, kLanguageDatabase}), "false"},
        {"a script's reset skips the launcher",
         [](LifecycleTest&) { GameEngine::SetResetCode(GameEngine::eResetCode_ScriptReset, true); }, true,
         Join({kBeforeFolders, Calls(kLauncherToSound.begin() + 1, kLauncherToSound.end()), kProject, kClassicDialogs,
               kLanguageDatabase}),
         "false"},
        {"a device that cannot start", [](LifecycleTest& t) { t.mServices.mbDeviceStarts = false; }, true,
         Join({kBeforeFolders,
               Calls(kLauncherToSound.begin(), kLauncherToSound.end() - 1),
               {"ProcessError(1)"},
               {"SoundSystemInitialize"},
               kProject,
               kClassicDialogs,
               kLanguageDatabase}),
         "false"},
        {"no game data",
         [](LifecycleTest& t) {
             std::filesystem::create_directories(t.Path("bare"));
             t.SetEnv("ZQ_RESOURCE_DIR", t.Path("bare"));
             ASSERT_EQ(chdir(t.Path("bare").c_str()), 0);
         },
         false, Join({kBeforeFolders, {"ProcessError(3)"}}), "true"},
        {"no project folder", [](LifecycleTest&) { RecordingPlatform::sbNoProjectFolder = true; }, false,
         kBeforeFolders, "true"},
        {"no sound", [](LifecycleTest& t) { t.mServices.mbSoundStarts = false; }, false,
         Join({kBeforeFolders, kLauncherToSound, {"ProcessError(2)"}}), "true"},
        {"the launcher closed", [](LifecycleTest& t) { t.mServices.mbLaunch = false; }, false,
         Join({kBeforeFolders, {"LauncherGo(2)"}}), "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        if (c.mPrepare)
            c.mPrepare(*this);
        mWidth = mHeight = -1.0f;
        EXPECT_EQ(Start(), c.mbStarts);
        EXPECT_EQ(mLog.mCalls, c.mCalls);
        EXPECT_EQ(Marker(), c.mMarker);
        if (c.mbStarts) {
            // Bits 0x70 go at the end of every start; the shell gets the stored window size.
            EXPECT_EQ(GameEngine::GetResetCode() & GameEngine::eResetCode_StartupBits, 0);
            EXPECT_EQ(mWidth, 800.0f);
            EXPECT_EQ(mHeight, 600.0f);
        } else {
            EXPECT_EQ(mWidth, -1.0f);  // untouched
        }
        Stop();
        EXPECT_EQ(spGameEngineObjects, nullptr);
        EXPECT_EQ(Platform::smInstance, nullptr);
        // Each case starts afresh: no marker, no stored preferences, the defaults.
        TearDown();
        SetUp();
    }
}

TEST_F(LifecycleTest, AnUnfinishedStartMakesTheNextOneSafe)
{
    mServices.mbSoundStarts = false;
    ASSERT_FALSE(Start());
    EXPECT_EQ(Marker(), "true");
    Stop();

    // Safe mode: the stored preferences are made anew, windowed.
    mServices.mbSoundStarts = true;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(GameEngine::sbSafeMode);
    EXPECT_TRUE(mConsole.Saw("Creating preferences!"));
    EXPECT_TRUE(mbWindowed);
    EXPECT_EQ(Marker(), "false");
    Stop();

    // The start after a finished one is not safe, and the file keeps "Windowed" true.
    mConsole.mLines.clear();
    mbWindowed = false;
    ASSERT_TRUE(Start());
    EXPECT_FALSE(GameEngine::sbSafeMode);
    EXPECT_FALSE(mConsole.Saw("Creating preferences!"));
    EXPECT_TRUE(mbWindowed);
}

TEST_F(LifecycleTest, UsageStatisticsAddUpOverRuns)
{
    // Five frames of 100 ms a run: 0.1 s each (the clock's milliseconds over 1000).
    auto Run = [this](int frames) {
        for (int i = 0; i < frames; ++i)
            Frame(100);
    };
    ASSERT_TRUE(Start());
    EXPECT_EQ(*LiveValue<int>("Usage Launch Count"), 1);
    EXPECT_EQ(std::string(*LiveValue<String>("Usage OS")), std::string(Linux_GetOSString()));
    EXPECT_EQ(std::string(*LiveValue<String>("Usage CPU")), std::string(Linux_GetCPUString()));
    Run(5);
    Stop();

    ASSERT_TRUE(Start());
    EXPECT_EQ(*LiveValue<int>("Usage Launch Count"), 2);
    EXPECT_EQ(*LiveValue<int>("Usage Shutdown Count"), 1);
    EXPECT_FLOAT_EQ(*LiveValue<float>("Usage Session Execution Time"), 0.5f);
    EXPECT_FLOAT_EQ(*LiveValue<float>("Usage Total Execution Time"), 0.5f);
    Run(3);
    Stop();

    ASSERT_TRUE(Start());
    EXPECT_EQ(*LiveValue<int>("Usage Launch Count"), 3);
    EXPECT_EQ(*LiveValue<int>("Usage Shutdown Count"), 2);
    EXPECT_FLOAT_EQ(*LiveValue<float>("Usage Session Execution Time"), 0.3f);
    EXPECT_FLOAT_EQ(*LiveValue<float>("Usage Total Execution Time"), 0.8f);
}

TEST_F(LifecycleTest, CountersNoSetDeclaresStartFromZeroAndAreNotSaved)
{
    std::filesystem::remove(Path("game/Pack/prefs_game.prop"));
    ASSERT_TRUE(Start());
    EXPECT_EQ(*LiveValue<int>("Usage Launch Count"), 1);
    Stop();
    ASSERT_TRUE(Start());
    EXPECT_EQ(*LiveValue<int>("Usage Launch Count"), 1);
}

TEST_F(LifecycleTest, TheShellsAnswers)
{
    // Without "Window Size" anywhere the shell gets 0 and 0; "Windowed" comes from the stored set.
    std::filesystem::remove(Path("game/Pack/prefs_gamewindow.prop"));
    mbWindowed = true;
    ASSERT_TRUE(Start());
    EXPECT_EQ(mWidth, 0.0f);
    EXPECT_EQ(mHeight, 0.0f);
    EXPECT_FALSE(mbWindowed);

    // A second start answers again and starts nothing.
    mLog.Clear();
    Live()->SetKeyValue<Vector2>(Symbol("Window Size"), Vector2(640.0f, 360.0f));
    Live()->SetKeyValue<bool>(Symbol("Windowed"), true);
    ASSERT_TRUE(GameEngine_Start("", nullptr, &mHeight, &mbWindowed));
    EXPECT_TRUE(mLog.mCalls.empty());
    EXPECT_EQ(mHeight, 360.0f);
    EXPECT_TRUE(mbWindowed);
    EXPECT_EQ(*LiveValue<int>("Usage Launch Count"), 1);

    // Window events reach the game window only when there is one.
    GameEngine_Event(0x200, 1, 2, 3);
    EXPECT_TRUE(mLog.mCalls.empty());
    mServices.mbWindow = true;
    GameEngine_Event(0x200, 1, 2, 3);
    EXPECT_EQ(mLog.mCalls, Calls{"GameWindowProcessMessage(512,1,2,3)"});
    mServices.mbWindow = false;

    // The window mode and sizes are the device's.
    EXPECT_TRUE(GameEngine_GetWindowed());
    const bool deviceWindowed = RenderDevice::mbWindowed;
    GameEngine_ToggleWindowed(true);
    EXPECT_EQ(RenderDevice::mbWindowed, !deviceWindowed);
    EXPECT_EQ(GameEngine_GetWindowed(), !deviceWindowed);
    GameEngine_ToggleWindowed(false);
    float width = 0.0f, height = 0.0f;
    GameEngine_GetWindowSize(&width, &height);
    EXPECT_EQ(Vector2(width, height), RenderDevice::mWindowSize);
    GameEngine_GetFullScreenSize(&width, &height);
    EXPECT_EQ(Vector2(width, height), RenderDevice::mFullScreenSize);
    GameEngine_GetWindowSize(nullptr, nullptr);
    GameEngine_ReInitializeDevice();
    EXPECT_TRUE(RenderDevice::mbReInitializeDevice);
}

TEST_F(LifecycleTest, TheCommandLineRunsUnlessItIsTheShellsOwn)
{
    // "Run " (with its blank) and one character are not commands: none is run, so none is named
    // as unknown.
    for (const char* line : {"Run ", "R", ""}) {
        SCOPED_TRACE(line);
        mConsole.mLines.clear();
        ASSERT_TRUE(Start(line));
        EXPECT_FALSE(mLog.Has("PlaybackControllerUpdatePlaybackControllers"));
        EXPECT_FALSE(mConsole.Saw("start-up command"));
        TearDown();
        SetUp();
    }
}

// Started by the shell, which runs the frames, a command that enters the engine's loop returns at
// once and the shell's frames are that loop: "Run" plays the boot script, "LoadScript" the script
// it names in its place. The shell's stop ends what ran.
TEST_F(LifecycleTest, UnderTheShellTheCommandsLoopIsTheShells)
{
    const struct {
        const char* mLine;
        const char* mScript;  // what the first frame with time prints
    } cases[] = {{"Run", "print:boot ran"}, {"LoadScript other.lua", "print:other ran"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mLine);
        Put("game/Pack/other.lua", "print(\"other ran\")\n");
        int frames = 0;
        // A loop of its own would run until quitting: it is asked to after 50 frames.
        mLog.mOnCall = [&frames](const std::string& call) {
            if (call == "PlaybackControllerUpdatePlaybackControllers" && ++frames == 50)
                GameEngine_RequestQuit();
        };
        ASSERT_TRUE(Start(c.mLine));
        EXPECT_EQ(frames, 0);
        for (int i = 0; i < 3; ++i)
            Frame(20);
        EXPECT_EQ(frames, 3);
        EXPECT_TRUE(mLog.Has(c.mScript));
        EXPECT_EQ(mLog.Has("print:boot ran"), std::string(c.mScript) == "print:boot ran");
        EXPECT_FALSE(mLog.Has("SceneShutdownAll"));
        Stop();
        EXPECT_TRUE(mLog.Has("SceneShutdownAll"));
        TearDown();
        SetUp();
    }
}

// A host that runs no frames of its own gets the engine's loop, which runs until quitting is
// requested (here after three frames) and then ends the scenes.
TEST_F(LifecycleTest, WithoutTheShellRunIsTheEnginesOwnLoop)
{
    int frames = 0;
    mLog.mOnCall = [&frames](const std::string& call) {
        if (call == "PlaybackControllerUpdatePlaybackControllers" && ++frames == 3)
            GameEngine_RequestQuit();
        if (call == "PlaybackControllerUpdatePlaybackControllers")
            Advance(20);
    };
    ASSERT_TRUE(GameEngineLifecycle::Initialize("Run"));
    ScriptManager::Load("_boot.lua", false);
    GameEngineLifecycle::Run("Run");
    EXPECT_EQ(frames, 3);
    EXPECT_TRUE(Application::mbQuit);
    EXPECT_TRUE(mLog.Has("print:boot ran"));
    EXPECT_TRUE(mLog.Has("SceneShutdownAll"));
    // The command line is gone: the command ran the loop without one.
    EXPECT_FALSE(GameEngine::GetRunningFromCommandLine());
}

TEST_F(LifecycleTest, ShutdownRunsItsStepsInOrder)
{
    ASSERT_TRUE(Start());
    GameEngine::SetShutdownLuaCallback("OnShutdown");
    mLog.Clear();
    Stop();
    const Calls withRecord = {"SceneShutdownAll",  // GameEngine_Stop
                              "print:shutdown callback",
                              "SceneShutdownAll",
                              "LanguageDatabaseReleaseGameLangDB",
                              "InputMapperShutdown",
                              "PlaybackControllerTerminateAll",
                              "LanguageResProxyShutdown",
                              "CursorReleaseCursorResources",
                              "PropertyChanges",
                              "DialogManagerDeleteAll",
                              "PropertyChanges",
                              "ActingPaletteClassDeleteAllPaletteClassStatus",
                              "DialogUIShutDown",
                              "DialogManagerShutdown",
                              "ActingShutdown",
                              "DlgManagerShutdown",
                              "GameLogicShutdown",
                              "StyleGuideShutdown",
                              "PlaybackControllerGarbageCollect",
                              "LanguageDatabaseShutdown",
                              "CameraShutdown",
                              "ShutdownAgentModules",
                              "SaveLoadManagerShutdown",
                              "CursorShutdown",
                              "PlaybackControllerGarbageCollect",
                              "EffectSkinningClearSkinCache",
                              "RenderDeviceShutdown",
                              "SoundSystemShutdown",
                              "NoteCategoriesClear",
                              "MailShutdown"};
    EXPECT_EQ(mLog.mCalls, withRecord);
    EXPECT_EQ(spGameEngineObjects, nullptr);
    EXPECT_EQ(Platform::smInstance, nullptr);
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    EXPECT_TRUE(Application::mbShutdown);

    // Without a record the record's steps are skipped; the rest still runs. With dialog graphs
    // live the classic dialogs are left alone.
    mLog.Clear();
    mServices.mbDialog20 = true;
    GameEngineLifecycle::Shutdown();
    const Calls withoutRecord = {"SceneShutdownAll",
                                 "LanguageDatabaseReleaseGameLangDB",
                                 "InputMapperShutdown",
                                 "PlaybackControllerTerminateAll",
                                 "CursorReleaseCursorResources",
                                 "PropertyChanges",
                                 "ActingPaletteClassDeleteAllPaletteClassStatus",
                                 "ActingShutdown",
                                 "DlgManagerShutdown",
                                 "GameLogicShutdown",
                                 "StyleGuideShutdown",
                                 "PlaybackControllerGarbageCollect",
                                 "LanguageDatabaseShutdown",
                                 "CameraShutdown",
                                 "ShutdownAgentModules",
                                 "SaveLoadManagerShutdown",
                                 "CursorShutdown",
                                 "PlaybackControllerGarbageCollect",
                                 "EffectSkinningClearSkinCache",
                                 "RenderDeviceShutdown",
                                 "SoundSystemShutdown",
                                 "NoteCategoriesClear",
                                 "MailShutdown"};
    EXPECT_EQ(mLog.mCalls, withoutRecord);
}

TEST_F(LifecycleTest, EveryRunStartsAndShutsDownTheApplicationPart)
{
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(Start());
        EXPECT_TRUE(Application::mbInitialized);
        EXPECT_FALSE(Application::mbShutdown);
        Stop();
        EXPECT_FALSE(Application::mbInitialized);
        EXPECT_TRUE(Application::mbShutdown);
    }
}

TEST_F(LifecycleTest, OddInputOverRepeatedStartsLeavesNothingBehind)
{
    CacheEngineServices* const cacheEngine = &CacheEngineServices::Get();
    CacheScriptServices* const cacheScript = &CacheScriptServices::Get();
    CacheRenderServices* const cacheRender = &CacheRenderServices::Get();
    const std::string longLine(100000, 'x');
    const std::string longName(2000, 'n');
    const char* const lines[] = {"",
                                 " \t\r\n",
                                 "'",
                                 "\"SetLanguageDatabase",
                                 "SetLanguageDatabase",
                                 "LoadScript",
                                 "SetLanguageDatabase 'english\") os.exit(1) --'",
                                 longLine.c_str(),
                                 "NoSuch/\\/ \"\" ''"};
    int round = 0;
    for (const char* line : lines) {
        SCOPED_TRACE(std::string(line).substr(0, 40));
        // Every other round without any default set: no "Window Size", no usage keys.
        if (++round % 2 == 0) {
            for (const char* name : {"prefs_audio.prop", "prefs_gamewindow.prop", "prefs_general.prop",
                                     "prefs_platform.prop", "prefs_game.prop"})
                std::filesystem::remove(Path(std::string("game/Pack/") + name));
        }
        ASSERT_TRUE(Start(line));
        for (void (*set)(const char*) : {&GameEngine::SetGameName, &GameEngine::SetFriendlyGameName,
                                         &GameEngine::SetSaveDataGameName, &GameEngine::SetSaveDataComment})
            set(longName.c_str());
        EXPECT_EQ(std::strlen(GameEngine::mGameName), sizeof(GameEngine::mGameName) - 1);
        EXPECT_EQ(std::strlen(GameEngine::mSaveDataComment), sizeof(GameEngine::mSaveDataComment) - 1);
        Frame(16);
        Frame(16);
        Stop();

        EXPECT_EQ(spGameEngineObjects, nullptr);
        EXPECT_EQ(Platform::smInstance, nullptr);
        EXPECT_EQ(ConsoleBase::pgCon, nullptr);
        EXPECT_EQ(ScriptManager::GetState(), nullptr);
        EXPECT_EQ(&CacheEngineServices::Get(), cacheEngine);
        EXPECT_EQ(&CacheScriptServices::Get(), cacheScript);
        EXPECT_EQ(&CacheRenderServices::Get(), cacheRender);
        // The defaults again.
        EXPECT_FALSE(ScriptSceneServices::IsInstalled());
        EXPECT_FALSE(ScriptInputServices::IsInstalled());
        EXPECT_EQ(Marker(), "false");
        // The user folder holds the preferences and nothing half written.
        EXPECT_EQ(CountEntries("data/Vexmor Games/game"), 1);
        EXPECT_TRUE(Exists(kUserPrefs));
        TearDown();
        SetUp();
    }
}

TEST_F(LifecycleTest, TheRunningEngineAnswersTheCacheTheScriptHostAndThePlatform)
{
    ASSERT_TRUE(Start());
    EXPECT_TRUE(Metrics::mbUseTimeGetTime);
    // The object cache asks the engine record and the script host.
    EXPECT_TRUE(CacheEngineServices::IsInstalled());
    EXPECT_TRUE(CacheScriptServices::IsInstalled());
    EXPECT_EQ(CacheEngineServices::Get().GetPreferencesRecord(),
              spGameEngineObjects->mhPreferences.GetHandleObjectInfo());
    CacheScriptServices::Get().RunLoadingCallback("print('loading')");
    EXPECT_TRUE(mLog.Has("print:loading"));
    // The script host reads the live preferences (the engine record's, directly) and asks the
    // scenes and the input maps through their answers.
    EXPECT_EQ(GameEngine::GetPreferencesSet(), Live());
    EXPECT_TRUE(ScriptSceneServices::IsInstalled());
    EXPECT_TRUE(ScriptInputServices::IsInstalled());

    // Achievements start with the first frame after a script asked for them.
    Platform::smInstance->StartExternalPlatforms();
    EXPECT_FALSE(SteamPlatform::IsLoaded());
    Frame(16);
    EXPECT_TRUE(SteamPlatform::IsLoaded());

    // The platform stops the engine when the application terminates.
    EXPECT_EQ(Platform::smEngineCalls.mpStop, &GameEngine_Stop);
    Platform::smInstance->OnApplicationWillTerminate();
    EXPECT_EQ(spGameEngineObjects, nullptr);
    EXPECT_EQ(Platform::smInstance, nullptr);
}

TEST_F(LifecycleTest, WithTheDefaultServicesTheEngineRunsWithoutItsLaterSubsystems)
{
    // Nothing stands in for the subsystems still to come: their steps are skipped, sound and the
    // launcher do not stop the start. The device is real; without an OpenGL context it cannot
    // start, which is reported and does not stop the start either.
    ServiceScope<LifecycleServices> defaults(nullptr);
    ASSERT_TRUE(Start());
    EXPECT_EQ(mLog.mCalls, (Calls{"ProcessError(1)", "print:project ran"}));
    EXPECT_TRUE(mConsole.Saw("the device cannot start"));
    // The classic dialogs are the live system: their elements' default sets are made.
    EXPECT_NE(DialogItem::GetDefaultProps().ObjectPointer(), nullptr);
    mLog.Clear();
    Frame(16);
    Frame(16);
    EXPECT_EQ(mLog.mCalls, (Calls{"ProcessPending", "PropertyChanges", "print:boot ran", "PropertyChanges",
                                  "CallPeriodics", "ProcessPending", "CallPeriodics"}));
    // The game window is made at start-up; without a device its frames draw nothing.
    EXPECT_TRUE(GameEngineLifecycle::Loop());
    // The game logic's set is the runtime set named for it, with the preference naming its
    // defaults made empty; shutdown lets it go and empties the note categories.
    EXPECT_EQ(GameLogic::GetProperties().GetObjectName(), "runtime_game_logic.prop");
    EXPECT_NE(LiveValue<String>("Default Game Logic Properties"), nullptr);
    NoteCategory::AddCategory("Clues", Color::Red);
    Stop();
    EXPECT_TRUE(GameLogic::GetProperties().IsEmpty());
    EXPECT_TRUE(NoteCategory::msCategories.empty());
}

namespace zqtest {
namespace {

// A front end whose headless view lets the test stand for the page.
class PageFrontEnd : public LauncherFrontEnd {
public:
    LauncherView* OpenView() override
    {
        mView = HeadlessLauncherView();
        mView.mOnEventLoop = [this](HeadlessLauncherView& view) {
            if (!mRequest.empty())
                view.WriteRequest(mRequest.c_str());
        };
        return &mView;
    }
    void CloseView(LauncherView*) override {}

    HeadlessLauncherView mView;
    std::string mRequest;
};

TEST_F(LifecycleTest, TheDefaultServicesShowTheGamesLauncher)
{
    // The launcher's first page, read from the game data's own folder.
    Put("game/Pack/Launcher/success.html", "<p>play</p>");
    PageFrontEnd frontEnd;
    LauncherFrontEnd* saved = Launcher::InstallFrontEnd(&frontEnd);
    ServiceScope<LifecycleServices> defaults(nullptr);
    for (const char* request : {"", "command=launch"}) {
        SCOPED_TRACE(request);
        frontEnd.mRequest = request;
        EXPECT_EQ(Start(), *request != '\0');
        EXPECT_EQ(Marker(), "false");
        ASSERT_EQ(frontEnd.mView.mHtmlLoads.mSize, 1);
        EXPECT_EQ(std::string(frontEnd.mView.mHtmlLoads[0].c_str()), "<p>play</p>");
        Stop();
    }
    Launcher::InstallFrontEnd(saved);
}

}  // namespace
}  // namespace zqtest
