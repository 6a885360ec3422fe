// The engine frame over a started engine (LifecycleTestHelpers.h): the updaters in their order,
// frames without time, the suspended loop, the window mode on frame 3, the post-update call, the
// paths of rendering, resuming, and exit requests after frames. The expected orders are typed
// from the engine's documented frame steps.

#include "LifecycleTestHelpers.h"

#include "core/CoreValueTypesMeta.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "resources/cache/HandleObjectInfo.h"
#include "scripting/ScriptManager.h"

#include <filesystem>

using namespace zqtest;

namespace {

typedef std::vector<std::string> Calls;

// A frame with time from the pending messages on, with the script update's output and the
// post-update call's in their places.
Calls UpdatedFrame(const Calls& scriptUpdate, const Calls& postUpdate)
{
    Calls calls = {"ProcessPending",           "PlaybackControllerUpdatePlaybackControllers",
                   "SoundSystemUpdate",        "PropertyChanges",
                   "InputMapperProcessEvents", "PropertyChanges",
                   "SceneUpdateScenes",        "AgentSetupNewAgents",
                   "SaveLoadManagerUpdate"};
    calls.insert(calls.end(), scriptUpdate.begin(), scriptUpdate.end());
    for (const char* call :
         {"PropertyChanges", "DialogManagerPeriodicCall", "PropertyChanges", "ChoreInstUpdateChoreInstances",
          "AnimationManagerUpdateAnimationManagers(-2)", "PropertyChanges", "NavCamUpdateNavCams", "MoverUpdateMovers",
          "TriggerUpdateTriggers", "CallPeriodics", "MoviePlayerUpdateMoviePlayers", "WalkAnimatorUpdateWalkAnimators"})
        calls.push_back(call);
    calls.insert(calls.end(), postUpdate.begin(), postUpdate.end());
    calls.push_back("PropertyChanges");
    calls.push_back("ScenesPrepareToRender");
    return calls;
}

Calls Prefix(const Calls& first, const Calls& rest)
{
    Calls all = first;
    all.insert(all.end(), rest.begin(), rest.end());
    return all;
}

}  // namespace

TEST_F(LifecycleTest, FramesRunTheirStepsInOrder)
{
    ASSERT_TRUE(Start());
    GameEngineLifecycle::SetDoPostUpdateScriptCall(true);
    const struct Step {
        const char* mName;
        std::function<void(LifecycleTest&)> mAction;
        Calls mCalls;
        int mFrameNumber;  // after the step
    } steps[] = {
        // The splash screens on frame 1; "_boot.lua" runs in the first script update, and the
        // post-update function it defines is called in the same frame.
        {"frame 1", [](LifecycleTest& t) { t.Frame(16); },
         Prefix({"RenderUtilityDisplaySplashScreens"}, UpdatedFrame({"print:boot ran"}, {"print:post update"})), 1},
        // No time: messages, the cache and the playback controllers only; nothing is drawn.
        {"frame 2 without time",
         [](LifecycleTest& t) { t.Frame(0); },
         {"ProcessPending", "PlaybackControllerUpdatePlaybackControllers"},
         2},
        // The stored window mode (false in the game's defaults) goes to the device on frame 3.
        {"frame 3", [](LifecycleTest& t) { t.Frame(16); },
         Prefix({"RenderDeviceSetWindowed(0)"}, UpdatedFrame({}, {"print:post update"})), 3},
        {"suspending",
         [](LifecycleTest&) { GameEngine_SuspendGameLoop(true); },
         {"MoviePlayerPauseAll(1)", "SoundPauseAll(1)", "SoundSystemMute(1)"},
         3},
        {"a suspended frame", [](LifecycleTest& t) { t.Frame(16); }, {}, 3},
        {"suspending again", [](LifecycleTest&) { GameEngine_SuspendGameLoop(true); }, {}, 3},
        {"resuming",
         [](LifecycleTest&) {
             GameEngine_SuspendGameLoop(false);
             GameEngine_SuspendGameLoop(false);
         },
         {"MoviePlayerPauseAll(0)", "SoundPauseAll(0)", "PlaybackControllerSetTimeJumpAll", "SoundSystemMute(0)"},
         3},
        // The message queued in the suspended frame waited for this one.
        {"frame 4", [](LifecycleTest& t) { t.Frame(16); },
         Prefix({"ProcessPending"}, UpdatedFrame({}, {"print:post update"})), 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mName);
        mLog.Clear();
        step.mAction(*this);
        EXPECT_EQ(mLog.mCalls, step.mCalls);
        EXPECT_EQ(Metrics::mFrameNum, step.mFrameNumber);
    }
    // Resuming delayed rendering by 4 frames; frame 4 spent one of them.
    EXPECT_EQ(RenderDevice::mRenderDelayFrames, 3);
}

TEST_F(LifecycleTest, TheWindowModeComesFromThePreferencesOnFrameThree)
{
    const struct {
        const char* mName;
        int mWindowed;  // -1: in no set
        const char* mCall;
    } cases[] = {{"windowed", 1, "RenderDeviceSetWindowed(1)"},
                 {"full screen", 0, "RenderDeviceSetWindowed(0)"},
                 {"missing", -1, "RenderDeviceSetWindowed(1)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        if (c.mWindowed < 0)
            std::filesystem::remove(Path("game/Pack/prefs_gamewindow.prop"));
        ASSERT_TRUE(Start());
        if (c.mWindowed >= 0)
            Live()->SetKeyValue<bool>(Symbol("Windowed"), c.mWindowed == 1);
        else if (spGameEngineObjects->mhStoredPreferences.ObjectPointer()->RemoveKey(Symbol("Windowed")))
            PropertySet::UpdatePropertyChanges();  // removed keys go when the changes are delivered
        ASSERT_EQ(LiveValue<bool>("Windowed") == nullptr, c.mWindowed < 0);
        mLog.Clear();
        for (int frame = 1; frame <= 5; ++frame)
            Frame(frame == 2 ? 0 : 16);  // a frame without time counts too
        EXPECT_EQ(mLog.Count(c.mCall), 1);
        // In the third frame: after two frames' playback updates.
        const Calls before = mLog.Between("", c.mCall);
        EXPECT_EQ(std::count(before.begin(), before.end(), "PlaybackControllerUpdatePlaybackControllers"), 2);
        TearDown();
        SetUp();
    }
}

TEST_F(LifecycleTest, ThePostUpdateCallNeedsTheFlagAndTheFunction)
{
    ASSERT_TRUE(Start());
    Frame(16);  // the boot script defines EnginePostUpdate and OtherPostUpdate
    const struct {
        bool mbFlag;
        const char* mFunction;
        const char* mExpected;  // null: no call
    } cases[] = {
        {false, "EnginePostUpdate", nullptr},
        {true, "EnginePostUpdate", "print:post update"},
        {true, "OtherPostUpdate", "print:other post update"},
        {true, "NoSuchFunction", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mFunction);
        GameEngineLifecycle::SetDoPostUpdateScriptCall(c.mbFlag);
        GameEngineLifecycle::mPostUpdateScriptCall = c.mFunction;
        mLog.Clear();
        mConsole.mLines.clear();
        Frame(16);
        EXPECT_EQ(mLog.Count("print:post update") + mLog.Count("print:other post update"), c.mExpected ? 1 : 0);
        if (c.mExpected) {
            EXPECT_TRUE(mLog.Has(c.mExpected));
        }
        EXPECT_FALSE(mConsole.Saw("does not exist"));
    }
}

TEST_F(LifecycleTest, RenderingTakesOneOfItsPaths)
{
    const Calls kDrawn = {"RenderDeviceClearAll",
                          "RenderDeviceBeginFrame",
                          "EffectsManagerPrepareToRender",
                          "GameRenderRenderFXNoAfterEffects(0)",
                          "RenderDeviceBeginScene",
                          "GameWindowRenderOverlay",
                          "RenderDeviceEndScene",
                          "RenderDevicePresent",
                          "GameWindowRenderOverlayPostEndScene",
                          "RenderDeviceEndFrame",
                          "EffectSkinningResetSkinCache",
                          "ScenesRenderEnd",
                          "RenderInstanceHeapFreeAll"};
    auto Without = [&kDrawn](std::initializer_list<const char*> left) {
        Calls calls;
        for (const std::string& call : kDrawn)
            if (std::find(left.begin(), left.end(), call) == left.end())
                calls.push_back(call);
        return calls;
    };
    auto With = [&kDrawn](const char* after, const char* call) {
        Calls calls = kDrawn;
        calls.insert(std::find(calls.begin(), calls.end(), after) + 1, call);
        return calls;
    };
    const struct Case {
        const char* mName;
        std::function<void(LifecycleTest&)> mPrepare;
        bool mbPresented;
        Calls mCalls;
        int mLockFrames;  // added to the cache's lock frame
        int mDelayAfter;
    } cases[] = {
        {"a re-initialisation only presents",
         [](LifecycleTest&) { GameEngine_ReInitializeDevice(); },
         true,
         {"RenderDevicePresent"},
         1,
         0},
        {"rendering disabled", [](LifecycleTest&) { RenderDevice::mbEnableRendering = false; }, false, {}, 0, 0},
        {"a delayed frame", [](LifecycleTest&) { RenderDevice::mRenderDelayFrames = 3; }, false, {}, 0, 2},
        {"no game window",
         [](LifecycleTest& t) {
             t.mServices.mbWindow = false;
             RenderDevice::mRenderDelayFrames = 0;
         },
         false,
         {},
         0,
         0},
        {"without after effects (pixel shaders 0)", nullptr, true, kDrawn, 1, 0},
        {"after effects",
         [](LifecycleTest& t) {
             RenderDevice::mPixelShaderVersion = 3;
             t.mServices.mbAfterEffects = true;
         },
         true,
         [&kDrawn] {
             Calls calls = kDrawn;
             *std::find(calls.begin(), calls.end(), "GameRenderRenderFXNoAfterEffects(0)") =
                 "GameRenderRenderFXAfterEffects";
             return calls;
         }(),
         1, 0},
        {"after effects that fail", [](LifecycleTest&) { RenderDevice::mPixelShaderVersion = 3; }, true,
         With("EffectsManagerPrepareToRender", "GameRenderRenderFXAfterEffects"), 1, 0},
        {"no scene", [](LifecycleTest& t) { t.mServices.mbBeginScene = false; }, true,
         Without({"GameWindowRenderOverlay", "RenderDeviceEndScene"}), 1, 0},
        {"a delay raised while drawing",
         [](LifecycleTest& t) {
             t.mLog.mOnCall = [](const std::string& call) {
                 if (call == "GameWindowRenderOverlay")
                     RenderDevice::mRenderDelayFrames = 2;
             };
         },
         false, Without({"RenderDevicePresent", "GameWindowRenderOverlayPostEndScene"}), 1, 0},
        {"a call from inside rendering",
         [](LifecycleTest& t) {
             t.mLog.mOnCall = [&t](const std::string& call) {
                 if (call == "GameWindowRenderOverlay")
                     t.mLog.mCalls.push_back(GameEngineLifecycle::RenderFX() ? "inner drew" : "inner refused");
             };
         },
         true, With("GameWindowRenderOverlay", "inner refused"), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        ResetEngineStatics();
        mServices.mbWindow = mServices.mbBeginScene = true;
        mServices.mbAfterEffects = false;
        if (c.mPrepare)
            c.mPrepare(*this);
        mLog.Clear();
        const int lockFrame = HandleObjectInfo::smCurrentLockFrame;
        EXPECT_EQ(GameEngineLifecycle::RenderFX(), c.mbPresented);
        EXPECT_EQ(mLog.mCalls, c.mCalls);
        EXPECT_EQ(HandleObjectInfo::smCurrentLockFrame - lockFrame, c.mLockFrames);
        EXPECT_EQ(RenderDevice::mRenderDelayFrames, c.mDelayAfter);
        mLog.mOnCall = nullptr;
    }
}

TEST_F(LifecycleTest, ResumingDelaysRenderingAndRestampsTheClocks)
{
    const struct {
        int mDelay;
        int mAfter;
    } cases[] = {{10, 10}, {2, 4}, {0, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mDelay);
        GameEngineLifecycle::SetSuspendGameLoop(true);
        Advance(5000);
        RenderDevice::mRenderDelayFrames = c.mDelay;
        GameEngineLifecycle::SetSuspendGameLoop(false);
        EXPECT_EQ(RenderDevice::mRenderDelayFrames, c.mAfter);
        // The loading screen's stamps are now, so its grace periods start again.
        for (const TimeStamp* stamp : {&sBootTime, &sLastLoadingCBTime, &sSetLoadingCBTime})
            EXPECT_EQ(stamp->Elapsed(), 0.0);
    }
}

TEST_F(LifecycleTest, TheShellsRequestsTakeEffectInTheNextFrames)
{
    ASSERT_TRUE(Start());
    mServices.mbWindow = true;

    // A re-initialisation: the frame updates everything and only presents.
    GameEngine_ReInitializeDevice();
    mLog.Clear();
    Frame(16);
    EXPECT_TRUE(mLog.Has("SoundSystemUpdate"));
    EXPECT_EQ(mLog.Between("ScenesPrepareToRender", ""), (Calls{"ScenesPrepareToRender", "RenderDevicePresent"}));
    RenderDevice::mbReInitializeDevice = false;

    // A reset requested while exits are forbidden waits; it is carried out after the first frame
    // in which they are allowed, also while the loop is suspended, and asks the shell to quit.
    GameEngine::msExitReset.SetAllowExit(false);
    GameEngine::msExitReset.Exit();
    GameEngine_SuspendGameLoop(true);
    mLog.Clear();
    Frame(16);
    EXPECT_FALSE(mLog.Has("PlatformReset"));
    GameEngine::msExitReset.SetAllowExit(true);
    Frame(16);
    EXPECT_EQ(mLog.mCalls, Calls{"PlatformReset"});
    EXPECT_TRUE(GameEngine_RequestedQuit());
    EXPECT_FALSE(GameEngine::msExitReset.GetExit());
}

TEST(PendingSystemMessagesTest, QueuedIdsRunTheirHandlersInOrderOnce)
{
    static std::vector<int> sRan;
    sRan.clear();
    PendingSystemMessages messages;
    messages.mHandlers[1] = [] { sRan.push_back(1); };
    messages.mHandlers[2] = [] {
        sRan.push_back(2);
        // Queued while the drain runs: it waits for the next one.
        PendingSystemMessages::msPending.mHandlers[3] = [] { sRan.push_back(3); };
        PendingSystemMessages::msPending.mQueue.Push_Back(3);
    };
    for (int id : {2, 9, 1, 2})  // 9 has no handler
        messages.mQueue.Push_Back(id);
    messages.ProcessPending();
    EXPECT_EQ(sRan, (std::vector<int>{2, 1, 2}));
    EXPECT_EQ(messages.mQueue.mSize, 0);
    EXPECT_TRUE(messages.mHandlers.empty());
    messages.ProcessPending();
    EXPECT_EQ(sRan.size(), 3u);

    sRan.clear();
    PendingSystemMessages::msPending.ProcessPending();
    EXPECT_EQ(sRan, (std::vector<int>{3, 3}));  // queued once by each run of handler 2
}
