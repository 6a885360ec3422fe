// The Thread collection on the host's script threads, with frame times the test chooses: one table
// of steps (Lua run from outside any thread, then a script update of a frame), each followed by
// the log the scripts wrote, and the console lines each case must write.  It covers sleeping for
// a time, for no time and until woken (twice asleep, twice woken), yielding, the waking and
// killing functions and what they leave alone, the queries, a thread that kills itself, the lines
// of a thread not allowed to sleep, and the waits that no thread can make: in "EnginePostUpdate"
// (called without a thread) and inside pcall or a metamethod, where each returns at once with a
// line instead of raising or sleeping for ever.

#include "script_api/ScriptApiTestHelpers.h"

#include "core/debug/Metrics.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "playback/PlaybackController.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

using zqtest::ScriptApiTest;

namespace {

PlaybackController* spController = nullptr;

// WaitOnTheController(): the wait of a script function on the test's controller.
int WaitOnTheController(lua_State* L)
{
    ScriptCall call(L, "WaitOnTheController");
    return call.WaitOnController(spController);
}

class ThreadFunctionsTest : public ScriptApiTest {
protected:
    void SetUp() override
    {
        ScriptApiTest::SetUp();
        mFrameTime = Metrics::mFrameTime;
    }
    void TearDown() override
    {
        Metrics::mFrameTime = mFrameTime;
        GameEngineLifecycle::SetDoPostUpdateScriptCall(false);
        ScriptManager::Shutdown();
        for (PlaybackController* controller : Controllers())
            delete controller;
        spController = nullptr;
        ScriptApiTest::TearDown();
    }
    static std::vector<PlaybackController*> Controllers()
    {
        std::vector<PlaybackController*> all;
        for (PlaybackController* controller : PlaybackController::msPlaybackControllerList)
            all.push_back(controller);
        return all;
    }
    // A fresh state with the log, its writer L(text) and the test's wait.
    void Restart()
    {
        ScriptManager::Initialize();
        Run("log = '' function L(text) log = log .. text end");
        lua_register(State(), "WaitOnTheController", WaitOnTheController);
        Clear();
    }
    void Frame(float seconds)
    {
        Metrics::mFrameTime = seconds;
        ScriptManager::Update(seconds);
    }
    std::string Log() { return Run("return log"); }

    float mFrameTime = 0.0f;
};

// Steps: the code runs from outside any thread (none: nothing), then a frame of that many seconds
// (below 0: none); the log after the step.
struct Step {
    const char* mCode;
    float mFrame;
    const char* mLog;
};
constexpr float kNoFrame = -1.0f;

TEST_F(ThreadFunctionsTest, ThreadsSleepWakeYieldAndDieAsAskedFrameByFrame)
{
    const struct Case {
        const char* mName;
        std::vector<Step> mSteps;
        std::vector<const char*> mLines;  // pieces of console lines, each written
    } cases[] = {
        {"Sleep(0) and a negative sleep wake at the next update",
         {{"ThreadStart(function() L('a') Sleep(0) L('b') Sleep(-2) L('c') end)", kNoFrame, "a"},
          {nullptr, 0.016f, "ab"},
          {nullptr, 0.016f, "abc"}},
         {}},
        {"a timed sleep counts frame time down",
         {{"ThreadStart(function() L('a') Sleep(0.05) L('b') end)", 0.02f, "a"},
          {nullptr, 0.02f, "a"},
          {nullptr, 0.02f, "ab"}},
         {}},
        {"Yield gives up the rest of the frame",
         {{"ThreadStart(function() L('a') Yield() L('b') Yield() L('c') end)", kNoFrame, "a"},
          {nullptr, 0.016f, "ab"},
          {nullptr, 0.016f, "abc"}},
         {}},
        {"asleep twice, a thread needs two wakes, and runs on at once inside the second",
         {{"t = ThreadStart(function() L('a') ThreadSleep(GetCurrentThread()) L('b') ThreadSleep(GetCurrentThread()) "
           "Yield() L('c') end)",
           0.016f, "ab"},
          {"ThreadWake(t) L(tostring(ThreadIsSleeping(t)))", 0.016f, "abtrue"},
          {"ThreadWake(t) L('|')", kNoFrame, "abtruec|"}},
         {}},
        {"a wake on an executing or dead thread does nothing",
         {{"t = ThreadStart(function() L('a') Yield() L('b') Yield() L('c') end) ThreadWake(t)", kNoFrame, "a"},
          {nullptr, 0.016f, "ab"},
          {nullptr, 0.016f, "abc"},
          {"ThreadWake(t) L(tostring(ThreadIsRunning(t)))", 0.016f, "abcfalse"}},
         {}},
        {"a wake ends a wait on a controller before the controller ends",
         {{"t = ThreadStart(function() L('a') WaitOnTheController() L('b') WaitOnTheController() L('c') end)", 0.016f,
           "a"},
          {"ThreadWake(t)", kNoFrame, "ab"},
          {"EndTheController()", kNoFrame, "abc"}},
         {}},
        {"ThreadSleepAll and ThreadWakeAll, the caller included",
         {{"t1 = ThreadStart(function() Yield() L('1') end) t2 = ThreadStart(function() ThreadSleepAll() Yield() "
           "L('2') end)",
           0.016f, ""},
          {"ThreadWakeAll()", kNoFrame, "12"}},
         {}},
        {"a kill with the flag cleans up at once; without it, or with a third argument, at the update",
         {{"a = ThreadStart(function() Yield() end) b = ThreadStart(function() Yield() end) "
           "c = ThreadStart(function() Yield() end) local n = GetNumExecutingThreads() "
           "ThreadKill(a, true) L(n - GetNumExecutingThreads()) ThreadKill(b) L(n - GetNumExecutingThreads()) "
           "ThreadKill(c, true, 1) L(n - GetNumExecutingThreads()) L(TypeName(b))",
           0.016f, "111DeadThread"},
          {"L(GetNumExecutingThreads())", kNoFrame, "111DeadThread0"}},
         {}},
        {"a thread that kills itself with clean-up runs on to its yield and no further",
         {{"ThreadStart(function() L('a') ThreadKill(GetCurrentThread(), true) L('b') Yield() L('c') end)", 0.016f,
           "ab"},
          {nullptr, 0.016f, "ab"}},
         {"Dead thread still referenced! Refs: "}},
        {"ThreadIsRunning looks for the first running thread; a first nil is false",
         {{"done = ThreadStart(function() end) live = ThreadStart(function() Yield() end) "
           "L(tostring(ThreadIsRunning(done))) L(tostring(ThreadIsRunning(nil, live))) "
           "L(tostring(ThreadIsRunning(done, live))) L(tostring(ThreadIsRunning()))",
           kNoFrame, "falsefalsetruefalse"}},
         {}},
        {"GetNumExecutingThreads counts sleeping threads and threads killed in this update",
         {{"s = ThreadStart(function() Sleep(10) end) k = ThreadStart(function() Yield() end) ThreadKill(k) "
           "L(GetNumExecutingThreads())",
           0.016f, "2"},
          {"L(',' .. GetNumExecutingThreads())", kNoFrame, "2,1"}},
         {}},
        {"Yield outside any thread returns its arguments; GetCurrentThread there is nil",
         {{"local a, b = Yield(1, 'x') L(a .. b .. tostring(GetCurrentThread()))", kNoFrame, "1xnil"}},
         {}},
        {"a thread not allowed to sleep sleeps and yields all the same, with lines",
         {{"ThreadStart(function() ThreadAllowSleep(GetCurrentThread(), false) L('a') Sleep(0) L('b') Yield() L('c') "
           "ThreadAllowSleep(GetCurrentThread(), true) Yield() L('d') end)",
           0.016f, "ab"},
          {nullptr, 0.016f, "abc"},
          {nullptr, 0.016f, "abcd"}},
         {"]:1This thread is not allowed to sleep!"}},
        {"ThreadStart without a function, and ThreadKill of an object that is no thread",
         {{"L(select('#', ThreadStart(1))) ThreadKill(sym) L(tostring(ThreadIsRunning(sym)))", kNoFrame, "0false"}},
         {"Parameter is not a function!", "Parameter is not a thread!", "ThreadIsRunning: argument 1 is not a thread"}},
        {"Sleep in EnginePostUpdate, called without a thread, returns at once",
         {{"function EnginePostUpdate() L('p') Sleep(1) L('q') end SetDoPostUpdateScriptCall(true) PostUpdate()",
           kNoFrame, "pq"}},
         {"Sleep: no script thread can wait here"}},
        {"a wait inside pcall or a metamethod of a thread returns at once; the thread goes on",
         {{"ThreadStart(function() L('a') L(tostring(pcall(Sleep, 1))) "
           "local t = setmetatable({}, {__index = function() Yield() return 'm' end}) L(t.x) Yield() L('z') end)",
           kNoFrame, "atruem"},
          {nullptr, 0.016f, "atruemz"}},
         {"Sleep: no script thread can wait here", "Yield: no script thread can wait here"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        Restart();
        spController = new PlaybackController();
        spController->SetLength(10.0f);
        spController->Play();
        lua_register(State(), "EndTheController", [](lua_State*) {
            spController->DoPlaybackEndAndComplete();
            return 0;
        });
        lua_register(State(), "PostUpdate", [](lua_State*) {
            GameEngineLifecycle::DoPostUpdateScriptCall();
            return 0;
        });
        ScriptManager::PushObject(State(), Symbol("not a thread"));
        lua_setglobal(State(), "sym");
        for (const Step& step : c.mSteps) {
            if (step.mCode) {
                EXPECT_EQ(Run(step.mCode).rfind("error: ", 0), std::string::npos) << step.mCode;
            }
            if (step.mFrame >= 0.0f)
                Frame(step.mFrame);
            EXPECT_EQ(Log(), step.mLog) << (step.mCode ? step.mCode : "a frame");
        }
        for (const char* piece : c.mLines)
            EXPECT_FALSE(mEntries.With(piece).empty()) << piece;
        if (c.mLines.empty()) {
            EXPECT_TRUE(LinesIn("ScriptError").empty());
        }
        GameEngineLifecycle::SetDoPostUpdateScriptCall(false);
    }
}

}  // namespace
