// The PlaybackController collection from Lua on real controllers stepped by the frame's
// controller step (LifecycleServices), with script threads waiting on them: one table of waits
// (never played, completed, playing once, looping and ended by a kill, a fade-out, a fade-out of no
// time or on a silent controller, a wake; stopped or paused and still waiting), with the step's
// markers around it, so a thread woken by the step shows inside it; two threads waiting on one
// controller where the first woken kills the other; a wait inside pcall.  Then the setters and
// readers as one table of Lua checks, and every controller function handed an agent and the table
// of a controller that is gone.

#include "core/debug/Metrics.h"
#include "core/thread/Thread.h"
#include "lifecycle/LifecycleServices.h"
#include "playback/PlaybackController.h"
#include "scene/Agent.h"
#include "scene/SceneTestHelpers.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include <string>
#include <vector>

namespace {

// NewController(length [, name]): a stopped controller of that length, as scripts get one.
int NewTestController(lua_State* L)
{
    PlaybackController* controller = new PlaybackController();
    controller->SetLength(float(lua_tonumber(L, 1)));
    if (lua_isstring(L, 2))
        controller->SetName(Symbol(lua_tostring(L, 2)));
    ScriptManager::PushObject(L, controller, ScriptPlaybackServices::Get().GetControllerClass());
    return 1;
}

// Flags(controller): the controller's flag word.
int ControllerFlagWord(lua_State* L)
{
    Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, 1, false);
    void* controller = object ? object->GetObjectPtr(ScriptPlaybackServices::Get().GetControllerClass()) : nullptr;
    lua_pushnumber(L, controller ? float(static_cast<PlaybackController*>(controller)->mFlags.mFlags) : -1.0f);
    return 1;
}

class LuaPlaybackControllerTest : public zqtest::SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        Thread::GetTempBuffer();  // the waits yield only with it
        mpScene = NewScene("stage.scene");
        mpGuy = NewAgent("Guy", mpScene);
        mFrameTime = Metrics::mFrameTime;
        lua_register(State(), "NewController", NewTestController);
        lua_register(State(), "Flags", ControllerFlagWord);
        Run("log = '' function L(text) log = log .. text end");
        Clear();
    }
    void TearDown() override
    {
        Metrics::mFrameTime = mFrameTime;
        ScriptManager::Shutdown();
        SceneTest::TearDown();
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        for (PlaybackController* controller : all)
            delete controller;
    }
    std::string Run(const std::string& code) { return zqtest::RunLua(State(), code.c_str()); }
    // One frame: the controllers stepped by 1/60 s between the markers "<" and ">", then the scripts.
    void Frame()
    {
        const float step = 1.0f / 60.0f;
        Metrics::mFrameTime = step;
        Run("L('<')");
        LifecycleServices::Get().PlaybackControllerUpdatePlaybackControllers(step, step);
        Run("L('>')");
        ScriptManager::Update(step);
    }
    std::string Log() { return Run("return log"); }

    Scene* mpScene = nullptr;
    Agent* mpGuy = nullptr;
    float mFrameTime = 0.0f;
};

TEST_F(LuaPlaybackControllerTest, AWaitEndsWhenThePlayEndsAndNotBefore)
{
    struct Case {
        const char* mName;
        const char* mSetup;  // makes c, before the thread starts waiting
        int mFramesBefore;
        const char* mAction;  // run after those frames ("" for none)
        int mFramesAfter;
        const char* mLog;  // "W": the thread woke
    };
    const Case cases[] = {
        {"never played: at once", "c = NewController(0.04)", 1, "", 0, "W<>"},
        {"completed: at once", "c = NewController(0.04) ControllerPlay(c) ControllerKill(c)", 1, "", 0, "W<>"},
        // Started (the first step only clears that), past the end at the fourth, woken at the fifth.
        {"once, inside the step that ends it", "c = NewController(0.04) ControllerPlay(c)", 6, "", 0, "<><><><><W><>"},
        {"looping: killed", "c = NewController(0.04) ControllerPlay(c) ControllerSetLooping(c, true)", 6,
         "ControllerKill(c)", 1, "<><><><><><>W<>"},
        {"looping: faded out", "c = NewController(0.04) ControllerPlay(c) ControllerSetLooping(c, true)", 3,
         "ControllerFadeOut(c, 0.02)", 4, "<><><><><><W><>"},
        // Completed without the end callbacks: the completion wakes the thread.
        {"looping: faded out in no time", "c = NewController(0.04) ControllerPlay(c) ControllerSetLooping(c, true)", 2,
         "ControllerFadeOut(c, 0)", 1, "<><>W<>"},
        {"silent: faded out", "c = NewController(0.04) ControllerPlay(c) ControllerSetContribution(c, 0)", 1,
         "ControllerFadeOut(c, 1)", 1, "<>W<>"},
        {"stopped: still waiting, until woken", "c = NewController(0.04) ControllerPlay(c)", 1,
         "ControllerStop(c) ControllerPause(c) ControllerStop(c)", 6, "<><><><><><><>"},
        {"paused: still waiting, until woken", "c = NewController(0.04) ControllerPlay(c) ControllerPause(c)", 6,
         "ThreadWake(thread)", 1, "<><><><><><>W<>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Run(std::string("log = '' ") + c.mSetup);
        Run("thread = ThreadStart(function() ControllerWait(c) L('W') end)");
        for (int i = 0; i < c.mFramesBefore; ++i)
            Frame();
        Run(c.mAction);
        for (int i = 0; i < c.mFramesAfter; ++i)
            Frame();
        EXPECT_EQ(Log(), c.mLog);
        Run("ThreadKill(thread) c = nil thread = nil");
        Clear();
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(LuaPlaybackControllerTest, TheFirstThreadWokenKillsTheOtherWaitingOnTheSameController)
{
    Run("c = NewController(0.04) ControllerPlay(c) "
        "first = ThreadStart(function() ControllerWait(c) L('1') ThreadKill(second) L('k') end) "
        "second = ThreadStart(function() ControllerWait(c) L('2') end)");
    for (int i = 0; i < 6; ++i)
        Frame();
    EXPECT_EQ(Log(), "<><><><><1k><>");
    EXPECT_EQ(Run("return ThreadIsRunning(second)"), "false");
}

TEST_F(LuaPlaybackControllerTest, AWaitInsidePcallReturnsWithTheFramesLine)
{
    Run("c = NewController(0.04) ControllerPlay(c) "
        "thread = ThreadStart(function() L(tostring(pcall(ControllerWait, c))) end)");
    EXPECT_EQ(Log(), "true");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ControllerWait: no script thread can wait here"), std::string::npos) << lines[0];
}

TEST_F(LuaPlaybackControllerTest, SettersAndReaders)
{
    // Each check is Lua that returns its finding as text; c is a fresh controller of length 4.
    struct Case {
        const char* mCode;
        const char* mResult;
    };
    const Case cases[] = {
        {"ControllerPlay(c) return ControllerIsPlaying(c), ControllerIsPaused(c)", "true,false"},
        {"ControllerPause(c) return ControllerIsPlaying(c), ControllerIsPaused(c)", "true,true"},
        {"ControllerPause(c) ControllerStop(c) return ControllerIsPlaying(c), ControllerIsPaused(c)", "false,false"},
        {"return ControllerIsPlaying(nil), ControllerIsPaused(nil), ControllerGetTime(nil), "
         "ControllerGetContribution(nil), ControllerGetLength(nil), ControllerGetParent(nil)",
         "false,false,0,0,nil,nil"},
        {"ControllerKill(nil) return ControllerGetLength(c)", "4"},
        {"ControllerSetLength(c, 2.5) return ControllerGetLength(c)", "2.5"},
        {"ControllerSetTimePercent(c, 0.5) return ControllerGetTime(c)", "2"},
        {"ControllerSetTime(c, 9) return ControllerGetTime(c), Flags(c) % 0x200000 >= 0x100000", "4,true"},
        {"ControllerSetLooping(c, true) ControllerSetTime(c, 9) return ControllerGetTime(c)", "1"},
        {"ControllerSetPriority(c, 2.9) local a = Priority(c) ControllerSetPriority(c, -2.9) return a, Priority(c)",
         "2,-2"},
        {"ControllerSetVolume(c, 0.25) local a = ControllerGetContribution(c) "
         "ControllerSetContribution(c, 0.5) return a, ControllerGetContribution(c)",
         "0.25,0.5"},
        // Fades from the present contribution; at once with no time, paused when asked.
        {"ControllerSetContribution(c, 0.8) ControllerFadeTo(c, 2, 0.5) return ControllerGetContribution(c)", "0.8"},
        {"ControllerPlay(c) ControllerFadeTo(c, 0, 0.5, true) return ControllerGetContribution(c), "
         "ControllerIsPaused(c)",
         "0.5,true"},
        {"ControllerFadeTo(c, 0, 0.5) return ControllerIsPaused(c)", "false"},
        {"ControllerSetContribution(c, 0.6) ControllerFadeIn(c, 1) return ControllerGetContribution(c), "
         "ControllerIsPlaying(c)",
         "0,true"},
        // The voice bit, by either name.
        {"ControllerSetLanguage(c, true) local a = Flags(c) % 0x4000 >= 0x2000 ControllerSetVoice(c, false) "
         "return a, Flags(c) % 0x4000 >= 0x2000",
         "true,false"},
        {"ControllerSetVoice(c, true) ControllerSetLanguage(c, false) return Flags(c) % 0x4000 >= 0x2000", "false"},
        {"ControllerSetMusic(c, true) ControllerSetAmbient(c, true) ControllerDrift(c, true) "
         "ControllerDisableTimeSync(c, true) ControllerSetEndPause(c, true) return Flags(c) % 0x100000 - Flags(c) % "
         "0x8000",
         "1015808"},  // 0x8000 + 0x10000 + 0x20000 + 0x40000 + 0x80000
        {"ControllerSetTimeScale(c, 3) return TimeScale(c)", "3"},
        // The newest of a name, by when it was made (c, renamed last, is the oldest).
        {"NewController(1, 'x') NewController(2, 'x') NewController(3, 'y') ControllerSetName(c, 'x') "
         "local newest = ControllerFind('x') return ControllerGetLength(newest), ControllerFind('none')",
         "2,nil"},
        // Killed after a play: it plays no more.
        {"ControllerPlay(c) ControllerKill(c) return ControllerIsPlaying(c)", "false"},
        {"return rawequal(ControllerGetParent(c), c), ControllerGetParent(c, false)", "true,nil"},
        {"return ControllerGetChore(c)", "nil"},
        {"ControllerSetScene(c, 'stage.scene') return SceneOf(c)", "stage.scene"},
        {"ControllerSetScene(c, 'nowhere.scene') return SceneOf(c)", ""},
    };
    lua_register(State(), "Priority", [](lua_State* L) {
        Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, 1, false);
        auto* controller =
            static_cast<PlaybackController*>(object->GetObjectPtr(ScriptPlaybackServices::Get().GetControllerClass()));
        lua_pushnumber(L, float(controller->GetPriority()));
        return 1;
    });
    lua_register(State(), "TimeScale", [](lua_State* L) {
        Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, 1, false);
        auto* controller =
            static_cast<PlaybackController*>(object->GetObjectPtr(ScriptPlaybackServices::Get().GetControllerClass()));
        lua_pushnumber(L, controller->mTimeScale);
        return 1;
    });
    lua_register(State(), "SceneOf", [](lua_State* L) {
        Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, 1, false);
        auto* controller =
            static_cast<PlaybackController*>(object->GetObjectPtr(ScriptPlaybackServices::Get().GetControllerClass()));
        PlaybackScene* scene = controller->GetScene();
        lua_pushstring(L, scene ? static_cast<Scene*>(scene)->mName.c_str() : "");
        return 1;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mCode);
        Run("c = NewController(4)");
        EXPECT_EQ(Run(c.mCode), c.mResult);
        Run("c = nil");
    }
}

// An agent, or the table of a controller that is gone, where a controller is read: the host's
// line, and the answer for a missing controller.
TEST_F(LuaPlaybackControllerTest, AnythingButAControllerCountsAsNone)
{
    ScriptManager::PushObject(State(), mpGuy, MetaClassDescription_Typed<Agent>::GetMetaClassDescription());
    lua_setglobal(State(), "guy");
    Run("gone = NewController(1)");
    lua_getglobal(State(), "gone");
    Ptr<ScriptObject> object = ScriptManager::GetScriptObject(State(), -1, false);
    lua_settop(State(), 0);
    delete static_cast<PlaybackController*>(object->GetObjectPtr(ScriptPlaybackServices::Get().GetControllerClass()));
    Clear();
    struct Case {
        const char* mCall;  // X stands for the argument
        const char* mResult;
    };
    const Case cases[] = {
        {"ControllerPlay(X)", ""},
        {"ControllerPause(X)", ""},
        {"ControllerStop(X)", ""},
        {"ControllerWait(X)", ""},
        {"ControllerFadeIn(X, 1)", ""},
        {"ControllerFadeOut(X, 1)", ""},
        {"ControllerFadeTo(X, 1, 1)", ""},
        {"ControllerSetTimeScale(X, 1)", ""},
        {"ControllerKill(X)", ""},
        {"ControllerGetLength(X)", "nil"},
        {"ControllerSetLength(X, 1)", ""},
        {"ControllerIsPlaying(X)", "false"},
        {"ControllerIsPaused(X)", "false"},
        {"ControllerSetVolume(X, 1)", ""},
        {"ControllerSetLooping(X, true)", ""},
        {"ControllerSetEndPause(X, true)", ""},
        {"ControllerGetTime(X)", "0"},
        {"ControllerSetTime(X, 1)", ""},
        {"ControllerSetTimePercent(X, 1)", ""},
        {"ControllerGetContribution(X)", "0"},
        {"ControllerSetContribution(X, 1)", ""},
        {"ControllerDisableTimeSync(X, true)", ""},
        {"ControllerSetVoice(X, true)", ""},
        {"ControllerSetMusic(X, true)", ""},
        {"ControllerSetAmbient(X, true)", ""},
        {"ControllerSetLanguage(X, true)", ""},
        {"ControllerSetName(X, 'x')", ""},
        {"ControllerDrift(X, true)", ""},
        {"ControllerSetPriority(X, 1)", ""},
        {"ControllerSetScene(X, 'stage.scene')", ""},
        {"ControllerGetChore(X)", "nil"},
        {"ControllerGetParent(X)", "nil"},
        {"SoundSetPitch(X, 2)", ""},
    };
    for (const char* argument : {"guy", "gone"}) {
        for (const Case& c : cases) {
            std::string call = c.mCall;
            call.replace(call.find('X'), 1, argument);
            SCOPED_TRACE(call);
            EXPECT_EQ(Run("return " + call), c.mResult);
            EXPECT_EQ(Lines().size(), 1u) << "the host's line";
            Clear();
        }
    }
}

}  // namespace
