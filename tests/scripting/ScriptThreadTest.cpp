// Script threads: timed sleeps on frame time, sleeping and waking in pairs, dialog waits, failing
// and dead threads and their clean-up, threads started from threads and during the frame's walk,
// command text, and waiting where no thread runs.  Test script functions join the Thread
// collection.
#include "scripting/LuaTestHelpers.h"
#include "scripting/ScriptHostTestHelpers.h"

#include "core/debug/Metrics.h"
#include "resources/cache/CacheServices.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"
#include "support/ServiceScope.h"

using zqtest::RunLua;
using zqtest::ScriptHostTest;

namespace {

// TSleep(seconds): a timed sleep.  TWait(): until woken.  TYield(): stays executing and runs
// again at the next walk.  TNoSleep(): marks the thread as not allowed to sleep.
int TSleep(lua_State* L)
{
    const float seconds = float(lua_tonumber(L, 1));
    lua_settop(L, 0);
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread, seconds);
    return ScriptManager::DoYield(L);
}

int TWait(lua_State* L)
{
    lua_settop(L, 0);
    ScriptManager::SleepThread(ScriptManager::smpExecutingThread);
    return ScriptManager::DoYield(L);
}

int TYield(lua_State* L)
{
    lua_settop(L, 0);
    return ScriptManager::DoYield(L);
}

int TNoSleep(lua_State*)
{
    if (ScriptManager::smpExecutingThread)
        ScriptManager::smpExecutingThread->mFlags.Set(ScriptObject::eMustNotSleep);
    return 0;
}

// TStart(function): starts the function as a thread of its own; answers whether the running
// thread was the same before and after.
int TStart(lua_State* L)
{
    ScriptObject* outer = ScriptManager::smpExecutingThread;
    lua_State* outerState = ScriptManager::smpExecutingState;
    lua_settop(L, 1);
    Ptr<ScriptObject> inner = ScriptManager::CreateThread(L, 1, false);
    const bool restored =
        ScriptManager::smpExecutingThread.Get() == outer && ScriptManager::smpExecutingState == outerState;
    lua_settop(L, 0);
    lua_pushboolean(L, restored && inner && inner.Get() != outer);
    return 1;
}

// TSleepAll(), TWakeAll(): every thread, the caller included.
int TSleepAll(lua_State*)
{
    ScriptManager::ThreadSleepAll();
    return 0;
}

int TWakeAll(lua_State*)
{
    ScriptManager::ThreadWakeAll();
    return 0;
}

const LuaFunctionRegObject sTSleepAll(gLuaCollectionLuaThread, TSleepAll, "TSleepAll");
const LuaFunctionRegObject sTWakeAll(gLuaCollectionLuaThread, TWakeAll, "TWakeAll");
const LuaFunctionRegObject sTSleep(gLuaCollectionLuaThread, TSleep, "TSleep");
const LuaFunctionRegObject sTWait(gLuaCollectionLuaThread, TWait, "TWait");
const LuaFunctionRegObject sTYield(gLuaCollectionLuaThread, TYield, "TYield");
const LuaFunctionRegObject sTNoSleep(gLuaCollectionLuaThread, TNoSleep, "TNoSleep");
const LuaFunctionRegObject sTStart(gLuaCollectionLuaThread, TStart, "TStart");

// Hooks that record the dialog waits.
// Answers for both dialog systems, into one log.
class DialogHooks : public ScriptDialogServices, public ScriptDlgServices {
public:
    bool AddDialogWait(ScriptObject&, int id) override
    {
        mLog.push_back("add dialog " + std::to_string(id));
        return true;
    }
    void RemoveDialogWait(ScriptObject&, int id) override { mLog.push_back("remove dialog " + std::to_string(id)); }
    bool AddDlgWait(ScriptObject&, int id) override
    {
        mLog.push_back("add dlg " + std::to_string(id));
        return id != mNotRunning;
    }
    void RemoveDlgWait(ScriptObject&, int id) override { mLog.push_back("remove dlg " + std::to_string(id)); }
    std::vector<std::string> mLog;
    int mNotRunning = -2;  // the graph id no running graph has
};

class ScriptThreadTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        ScriptManager::Initialize();
        ASSERT_NE(nullptr, State());
        mSavedFrameTime = Metrics::mFrameTime;
        RunLua(State(), "log = ''");
    }
    void TearDown() override
    {
        Metrics::mFrameTime = mSavedFrameTime;
        ScriptManager::sbAllowYield = true;
        ScriptHostTest::TearDown();
    }

    void Frame(float seconds)
    {
        Metrics::mFrameTime = seconds;
        ScriptManager::Update(seconds);
    }
    std::string Log() { return RunLua(State(), "return log"); }
    // The newest thread (threads are appended).
    static ScriptObject* Newest() { return ScriptObject::msThreadList.mpTail; }
    static int Threads() { return ScriptObject::msThreadList.size(); }

    float mSavedFrameTime = 0.0f;
};

TEST_F(ScriptThreadTest, ATimedSleepWakesInTheUpdateThatUsesItUpAndRunsThere)
{
    ScriptManager::Execute("log = log .. 'a' TSleep(0.5) log = log .. 'b'");
    ScriptObject* thread = Newest();
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(ScriptObject::eSleepingThread, thread->mType);
    EXPECT_TRUE(thread->mFlags.Test(ScriptObject::eSleepTimed));
    // Quarter seconds are exact in floats: the time left is 0.25, then exactly 0.
    Frame(0.25f);
    EXPECT_EQ("a", Log());
    EXPECT_FLOAT_EQ(0.25f, thread->mSleepTime);
    Frame(0.25f);
    EXPECT_EQ("ab", Log());
    // It returned, so it died, and that update's clean-up destroyed it.
    EXPECT_EQ(0, Threads());
}

TEST_F(ScriptThreadTest, ATimerLeftByAnEarlyWakeDoesNotEndTheNextSleep)
{
    ScriptManager::Execute("TSleep(1) log = log .. 'woken' TWait() log = log .. 'again'");
    ScriptObject* thread = Newest();
    ScriptManager::WakeThread(thread, 0);
    EXPECT_EQ("woken", Log());
    EXPECT_EQ(ScriptObject::eSleepingThread, thread->mType);
    EXPECT_FALSE(thread->mFlags.Test(ScriptObject::eSleepTimed));
    for (int i = 0; i < 5; ++i)
        Frame(0.5f);
    EXPECT_EQ("woken", Log());
    ScriptManager::WakeThread(thread, 0);
    EXPECT_EQ("wokenagain", Log());
}

TEST_F(ScriptThreadTest, EachSleepNeedsItsWake)
{
    ScriptManager::Execute("TWait() log = log .. 'sleeper'");
    ScriptObject* sleeper = Newest();
    ScriptManager::Execute("TYield() log = log .. 'runner'");
    ScriptObject* runner = Newest();
    ASSERT_EQ(ScriptObject::eExecutingThread, runner->mType);

    ScriptManager::ThreadSleepAll();
    EXPECT_EQ(2, sleeper->mWaitCount);
    EXPECT_EQ(1, runner->mWaitCount);
    EXPECT_EQ(ScriptObject::eSleepingThread, runner->mType);
    ScriptManager::ThreadWakeAll();
    // The runner woke and ran to its end; the sleeper still owes one wake.
    EXPECT_EQ("runner", Log());
    EXPECT_EQ(ScriptObject::eSleepingThread, sleeper->mType);
    EXPECT_EQ(1, sleeper->mWaitCount);
    ScriptManager::ThreadWakeAll();
    EXPECT_EQ("runnersleeper", Log());

    // A thread that puts everyone to sleep and wakes everyone, itself included, goes on running:
    // it is not resumed a second time, nor taken for dead.
    ScriptManager::Execute("TSleepAll() TWakeAll() TYield() log = log .. ' self'");
    EXPECT_EQ(ScriptObject::eExecutingThread, Newest()->mType);
    Frame(0.1f);
    EXPECT_EQ("runnersleeper self", Log());

    // Waking a thread that is not asleep does nothing.
    ScriptManager::Execute("TYield() log = log .. '!'");
    ScriptManager::WakeThread(Newest(), 0);
    EXPECT_EQ(ScriptObject::eExecutingThread, Newest()->mType);
    EXPECT_EQ(0, Newest()->mWaitCount);
}

TEST_F(ScriptThreadTest, DialogWaitsGoThroughTheHooksAndOneWakeDropsThem)
{
    DialogHooks hooks;
    zqtest::ServiceScope<ScriptDialogServices> dialogs(&hooks);
    zqtest::ServiceScope<ScriptDlgServices> dlgs(&hooks);
    struct Case {
        int dialog, dlg;
        const char* added;  // null: no sleep at all
        const char* removed;
    } cases[] = {
        {-1, -1, nullptr, nullptr},
        {4, -1, "add dialog 4", "remove dialog 4"},
        {-1, 9, "add dlg 9", "remove dlg 9"},
        {4, 9, "add dialog 4", "remove dialog 4"},  // the classic id wins; the graph's is not used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog * 100 + c.dlg);
        hooks.mLog.clear();
        ScriptManager::Execute("TYield() log = log .. 'x'");
        Ptr<ScriptObject> thread = Newest();
        ScriptManager::SleepThread(thread, c.dialog, c.dlg);
        if (!c.added) {
            EXPECT_EQ(ScriptObject::eExecutingThread, thread->mType);
            EXPECT_EQ(0, thread->mWaitCount);
            EXPECT_TRUE(hooks.mLog.empty());
            continue;
        }
        EXPECT_EQ(ScriptObject::eSleepingThread, thread->mType);
        EXPECT_EQ(std::vector<std::string>{c.added}, hooks.mLog);
        // The dialog's end wakes it; the wake drops the wait.
        if (c.dialog != -1)
            thread->DialogCompleted(c.dialog);
        else
            thread->DlgCompleted(c.dlg);
        EXPECT_EQ((std::vector<std::string>{c.added, c.removed}), hooks.mLog);
        EXPECT_EQ(-1, thread->mDialogWaitingOn);
        EXPECT_EQ(-1, thread->mDlgWaitingOn);
        EXPECT_EQ(ScriptObject::eDeadThread, thread->mType);  // it ran to its end
    }

    // A graph id that no running graph has: nothing would ever wake the thread, so it stays awake.
    hooks.mLog.clear();
    hooks.mNotRunning = 7;
    ScriptManager::Execute("TYield() log = log .. 'x'");
    Ptr<ScriptObject> thread = Newest();
    ScriptManager::SleepThread(thread, -1, 7);
    EXPECT_EQ(std::vector<std::string>{"add dlg 7"}, hooks.mLog);
    EXPECT_EQ(ScriptObject::eExecutingThread, thread->mType);
    EXPECT_EQ(0, thread->mWaitCount);
    EXPECT_EQ(-1, thread->mDlgWaitingOn);
}

TEST_F(ScriptThreadTest, DeadThreadsAreDestroyedOnceNobodyHoldsThem)
{
    const int objects = ScriptObject::sgSOCount;
    EXPECT_EQ((std::vector<std::string>{"1", "true"}), zqtest::Texts(ScriptManager::Execute("return 1, true")));
    Ptr<ScriptObject> held = Newest();
    ASSERT_TRUE(held);
    EXPECT_EQ(ScriptObject::eDeadThread, held->mType);

    // Reported at every frame's clean-up while held.
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_EQ(2u, mEntries.With("Dead thread still referenced! Refs: 1 id: ").size());
    EXPECT_EQ(1, Threads());
    held = nullptr;
    Frame(0.1f);
    EXPECT_EQ(0, Threads());
    EXPECT_EQ(objects, ScriptObject::sgSOCount);
    EXPECT_EQ(2u, mEntries.With("Dead thread still referenced!").size());
}

TEST_F(ScriptThreadTest, AThreadStartedFromAThreadRestoresTheOuterOne)
{
    EXPECT_EQ((std::vector<std::string>{"true", "true"}),
              zqtest::Texts(ScriptManager::Execute("local inner = TStart(function() TWait() end) "
                                                   "return inner, TStart(function() return 1 end)")));
    EXPECT_EQ(nullptr, ScriptManager::smpExecutingThread.Get());
    EXPECT_EQ(nullptr, ScriptManager::smpExecutingState);
}

TEST_F(ScriptThreadTest, ThreadsMadeDuringTheWalkRunInIt)
{
    // The outer thread, resumed by the walk, starts one that yields once; the walk reaches the
    // new thread (appended behind it) and runs its second part in the same update.
    ScriptManager::Execute("TYield() TStart(function() log = log .. 'b1' TYield() log = log .. 'b2' end) "
                           "log = log .. 'a'");
    EXPECT_EQ("", Log());
    Frame(0.1f);
    EXPECT_EQ("b1ab2", Log());
    EXPECT_EQ(0, Threads());
}

TEST_F(ScriptThreadTest, AThreadThatMustNotSleepSaysSoAndSleeps)
{
    ScriptManager::Execute("TNoSleep() TWait() log = 'after'");
    EXPECT_EQ(1u, mEntries.With("This thread is not allowed to sleep!").size());
    EXPECT_EQ("ScriptError", mEntries.With("This thread is not allowed to sleep!")[0].mCategory);
    EXPECT_EQ(ScriptObject::eSleepingThread, Newest()->mType);
}

// A thread that fails ends, and its error reaches the console as a script error, whether it
// fails as it starts or once woken; one that simply ends says nothing.
TEST_F(ScriptThreadTest, AFailingThreadWritesItsErrorAndDies)
{
    struct Case {
        const char* text;
        bool wake;         // woken once after it starts
        const char* line;  // what the console line holds; null: no line
    };
    // ("error" only writes its text here: a failure is a run-time error.)
    const Case cases[] = {
        {"log = 'a' local t = nil; t.x = 1", false,
         "Script thread: [string \"log = 'a' local t = nil; t.x = 1\"]:1: attempt to index local 't' (a nil value)"},
        {"TWait() log = 'b' missing()", true, "]:1: attempt to call global 'missing' (a nil value)"},
        {"TWait() log = 'c'", true, nullptr},
        {"log = 'd' return 1, 2", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        mEntries.mEntries.clear();
        RunLua(State(), "log = ''");
        const int top = lua_gettop(State());
        ScriptManager::Execute(c.text);
        ScriptObject* thread = Newest();
        if (c.wake) {
            EXPECT_EQ(ScriptObject::eSleepingThread, thread->mType);
            EXPECT_TRUE(mEntries.With("Script thread").empty());
            ScriptManager::WakeThread(thread, 0);
        }
        EXPECT_EQ(top, lua_gettop(State()));
        EXPECT_NE("", Log());
        EXPECT_EQ(ScriptObject::eDeadThread, thread->mType);
        const std::vector<zqtest::ConsoleEntry> lines = mEntries.With("Script thread");
        if (!c.line) {
            EXPECT_TRUE(lines.empty());
            continue;
        }
        ASSERT_EQ(1u, lines.size());
        EXPECT_NE(std::string::npos, lines[0].mText.find(c.line)) << lines[0].mText;
        EXPECT_EQ("ScriptError", lines[0].mCategory);
        EXPECT_EQ(0, lines[0].mLevel);
        Frame(0.0f);  // the dead thread goes
    }
}

TEST_F(ScriptThreadTest, WakingPassesValuesToTheSleeper)
{
    ScriptManager::Execute("local a, b = TWait() log = tostring(a) .. ',' .. tostring(b)");
    lua_State* G = State();
    const int top = lua_gettop(G);
    lua_pushnumber(G, 4);
    lua_pushstring(G, "five");
    ScriptManager::WakeThread(Newest(), 2);
    EXPECT_EQ("4,five", Log());
    // The values stay where they were.
    EXPECT_EQ(top + 2, lua_gettop(G));
    lua_settop(G, top);
}

TEST_F(ScriptThreadTest, CommandText)
{
    struct Case {
        const char* text;
        std::vector<std::string> results;
        int kind;  // of the thread it made; 0: none made
    } cases[] = {
        {"return 2, false", {"2", "false"}, ScriptObject::eDeadThread},
        {"TWait()", {}, ScriptObject::eSleepingThread},
        {"local t = nil; return t.x",
         {"[string \"local t = nil; return t.x\"]:1: attempt to index local 't' (a nil value)"},
         ScriptObject::eDeadThread},
        {"this is not lua", {"FAILED"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const int threads = Threads();
        mEntries.mEntries.clear();
        EXPECT_EQ(c.results, zqtest::Texts(ScriptManager::Execute(c.text)));
        if (c.kind) {
            ASSERT_EQ(threads + 1, Threads());
            EXPECT_EQ(c.kind, Newest()->mType);
            // A command that fails answers its error and writes it, as any failing thread does.
            const size_t lines = c.results.size() == 1 && c.results[0].find("attempt") != std::string::npos;
            EXPECT_EQ(lines, mEntries.mEntries.size());
        } else {
            EXPECT_EQ(threads, Threads());
            ASSERT_EQ(1u, mEntries.mEntries.size());
            EXPECT_EQ("Command \"this is not lua\" failed to compile.", mEntries.mEntries[0].mText);
            EXPECT_EQ("ScriptOutput", mEntries.mEntries[0].mCategory);
        }
    }
    EXPECT_EQ(0, lua_gettop(State()));

    // While waiting is barred (the loading screen's callback) a sleeper is dead at once.
    CacheScriptServices::Get().RunLoadingCallback("log = 'loading' TWait() log = 'never'");
    EXPECT_EQ("loading", Log());
    EXPECT_EQ(ScriptObject::eDeadThread, Newest()->mType);
    EXPECT_TRUE(ScriptManager::sbAllowYield);

    ScriptManager::Shutdown();
    EXPECT_EQ(0u, ScriptManager::Execute("return 1").mSize);
    EXPECT_EQ(0, Threads());
}

TEST_F(ScriptThreadTest, WaitingWhereNoThreadRunsWritesALineAndGoesOn)
{
    // A plain call on the main state: lua_yield would raise there.
    EXPECT_EQ("went on", RunLua(State(), "TWait() TYield() return 'went on'"));
    EXPECT_EQ(2u, mEntries.With("DoYield: no script thread is running, nothing waits.").size());
    EXPECT_EQ("ScriptError", mEntries.With("DoYield:")[0].mCategory);

    // Engine calls while waiting is barred are plain calls: no thread is made.
    ScriptManager::sbAllowYield = false;
    lua_State* G = State();
    const int threads = Threads();
    RunLua(G, "function f(x) log = log .. x TWait() log = log .. '!' end");
    lua_getglobal(G, "f");
    lua_pushstring(G, "plain");
    ScriptManager::Execute(G, lua_gettop(G) - 1);
    EXPECT_EQ(threads, Threads());
    EXPECT_EQ("plain!", Log());
    lua_settop(G, 0);

    // No thread, no sleep.
    ScriptManager::SleepThread(nullptr);
    ScriptManager::SleepThread(nullptr, 1.0f);
    ScriptManager::WakeThread(nullptr, 0);
}

// The game stops: threads asleep on a wake, a dialog or a timer, or about to run again, end where
// they are; what would have woken them, and the timers' walk, run none of their code (a thread
// woken then would act on a world being torn down). Their waits are dropped. The next state starts
// with threads that wake again.
TEST_F(ScriptThreadTest, EndedThreadsNeverRunAgain)
{
    DialogHooks hooks;
    zqtest::ServiceScope<ScriptDialogServices> dialogs(&hooks);
    zqtest::ServiceScope<ScriptDlgServices> dlgs(&hooks);
    ScriptManager::Execute("TWait() log = log .. 'woken'");
    ScriptObject* waiting = Newest();
    ScriptManager::Execute("TSleep(0.1) log = log .. 'timer'");
    ScriptManager::Execute("TYield() log = log .. 'yielded'");
    ScriptManager::Execute("TYield() log = log .. 'dialog'");
    Ptr<ScriptObject> dialog = Newest();
    ScriptManager::SleepThread(dialog, 4, -1);

    ScriptManager::EndThreads();
    EXPECT_EQ((std::vector<std::string>{"add dialog 4", "remove dialog 4"}), hooks.mLog);
    ScriptManager::WakeThread(waiting, 0);
    ScriptManager::ThreadWakeAll();
    dialog->DialogCompleted(4);
    Frame(0.2f);
    EXPECT_EQ("", Log());
    for (ScriptObject* thread = ScriptObject::msThreadList.mpHead; thread; thread = thread->mpNext)
        EXPECT_EQ(ScriptObject::eDeadThread, thread->mType);

    dialog = nullptr;  // the state's shutdown deletes every thread
    ScriptManager::Initialize();
    RunLua(State(), "log = ''");
    ScriptManager::Execute("TWait() log = log .. 'again'");
    ScriptManager::WakeThread(Newest(), 0);
    EXPECT_EQ("again", Log());
}

TEST_F(ScriptThreadTest, ShutdownDestroysEveryThread)
{
    ScriptManager::Execute("TWait()");
    ScriptManager::Execute("TSleep(3)");
    ScriptManager::Execute("TYield()");
    EXPECT_EQ(3, Threads());
    ScriptManager::Shutdown();
    EXPECT_EQ(0, Threads());
    EXPECT_TRUE(ScriptObject::msObjectList.empty());
}

}  // namespace
