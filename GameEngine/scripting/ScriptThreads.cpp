// Script threads: making, resuming, sleeping, waking and destroying them, the frame's walk over
// them, command text, and the switch between threads and plain protected calls.
#include "core/containers/DCArray.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/memory/WeakPtr.h"
#include "scripting/ScriptManager.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lauxlib.h"
#include "lua.h"

#include <climits>

bool ScriptManager::sbAllowYield = true;

namespace {

// Saves the running thread and its state, and puts them back when the scope ends.
class ExecutingScope {
public:
    ExecutingScope() : mpState(ScriptManager::smpExecutingState), mpThread(ScriptManager::smpExecutingThread) {}
    ~ExecutingScope()
    {
        ScriptManager::smpExecutingState = mpState;
        ScriptManager::smpExecutingThread = mpThread;
    }
    ExecutingScope(const ExecutingScope&) = delete;
    ExecutingScope& operator=(const ExecutingScope&) = delete;

private:
    lua_State* mpState;
    Ptr<ScriptObject> mpThread;
};

int AbsoluteIndex(lua_State* L, int index)
{
    return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// The coroutine of a thread, pushed on L; null (with nil pushed) when the reference no longer
// holds one.
lua_State* PushCoroutine(lua_State* L, const ScriptObject* thread)
{
    lua_rawgeti(L, LUA_GLOBALSINDEX, thread->mThreadRef);
    return lua_tothread(L, -1);
}

// A coroutine that is running or has resumed another: not suspended, and with a call in progress
// (a finished or failed one has none).
bool Active(lua_State* co)
{
    lua_Debug ar;
    return lua_status(co) == 0 && lua_getstack(co, 0, &ar) != 0;
}

// After a resume of `co` whose success flag is at `flagIndex` of L and its first result above it:
// when the coroutine failed, its error goes to the console as any other script error, since the
// thread ends with it and nothing else reports it. A coroutine that simply ended says nothing.
void ReportThreadError(lua_State* L, lua_State* co, int flagIndex)
{
    if (!co || lua_status(co) <= LUA_YIELD || lua_gettop(L) < flagIndex + 1 || lua_toboolean(L, flagIndex))
        return;
    const int messageIndex = flagIndex + 1;
    const char* message = lua_isstring(L, messageIndex) ? lua_tostring(L, messageIndex) : nullptr;
    ConsoleBase& line = ConsoleBase::Log(0, "ScriptError");
    line << "Script thread: ";
    if (message)
        line << message;
    else
        line << "(error object is a " << luaL_typename(L, messageIndex) << " value)";
    line << "\n";
}

}  // namespace

Ptr<ScriptObject> ScriptManager::CreateThread(lua_State* L, int functionIndex, bool)
{
    if (!L || !spGlobalState)
        return nullptr;
    ExecutingScope scope;
    Ptr<ScriptObject> thread = CreateThreadPart1(L, functionIndex);
    if (thread)
        CreateThreadPart2(L, thread);
    return thread;
}

Ptr<ScriptObject> ScriptManager::CreateThreadPart1(lua_State* L, int functionIndex)
{
    functionIndex = AbsoluteIndex(L, functionIndex);
    const int argCount = lua_gettop(L) - functionIndex;
    if (argCount < 0 || !lua_checkstack(L, argCount + 4))
        return nullptr;

    lua_rawgeti(L, LUA_GLOBALSINDEX, wkCreateCoroutineId);
    lua_pushvalue(L, functionIndex);
    const int created = lua_pcall(L, 1, LUA_MULTRET, 0);
    lua_State* co = created == 0 ? lua_tothread(L, -1) : nullptr;
    if (!co) {
        // Not a function a coroutine can be made of (or wkCreateCoroutine is gone): no thread.
        lua_settop(L, functionIndex - 1);
        return nullptr;
    }

    Ptr<ScriptObject> thread = CreateScriptObject(nullptr, nullptr);
    if (!thread) {
        lua_settop(L, functionIndex - 1);
        return nullptr;
    }
    thread->SetType(ScriptObject::eExecutingThread);
    thread->mFunctionIndex = functionIndex;
    thread->mArgCount = argCount;
    lua_pushvalue(L, -1);
    thread->mThreadRef = luaL_ref(L, LUA_GLOBALSINDEX);

    const int coroutineIndex = lua_gettop(L);
    const int resumeIndex = coroutineIndex + 1;
    lua_rawgeti(L, LUA_GLOBALSINDEX, sLuaFunc_CoResume);
    lua_pushvalue(L, coroutineIndex);
    for (int i = 1; i <= argCount; ++i)
        lua_pushvalue(L, functionIndex + i);
    smpExecutingThread = thread;
    smpExecutingState = co;
    // The function, its arguments and what wkCreateCoroutine returned make way for
    // coroutine.resume, the coroutine and the arguments.
    for (int i = resumeIndex - functionIndex; i > 0; --i)
        lua_remove(L, functionIndex);
    return thread;
}

void ScriptManager::CreateThreadPart2(lua_State* L, ScriptObject* thread)
{
    const int functionIndex = thread->mFunctionIndex;
    lua_pcall(L, thread->mArgCount + 1, LUA_MULTRET, 0);
    lua_State* co = PushCoroutine(L, thread);
    const bool yielded = co && lua_status(co) == LUA_YIELD;
    lua_pop(L, 1);
    if (!yielded) {
        ReportThreadError(L, co, functionIndex);
        thread->SetType(ScriptObject::eDeadThread);
    }
    // coroutine.resume's success flag; what the thread yielded or returned stays above it.
    if (lua_gettop(L) >= functionIndex)
        lua_remove(L, functionIndex);
}

Ptr<ScriptObject> ScriptManager::CreateThread(const String& text)
{
    lua_State* G = spGlobalState;
    if (!G)
        return nullptr;
    const int top = lua_gettop(G);
    Ptr<ScriptObject> thread;
    if (luaL_loadstring(G, text.c_str()) == 0)
        thread = CreateThread(G, top + 1, false);
    lua_settop(G, top);
    return thread;
}

void ScriptManager::RunThread(ScriptObject* thread, int count)
{
    lua_State* G = spGlobalState;
    if (!G || !thread)
        return;
    ExecutingScope scope;
    Ptr<ScriptObject> hold = thread;
    const int top = lua_gettop(G);
    if (count < 0 || count > top)
        count = 0;
    GarbageCollect(0);
    if (!lua_checkstack(G, count + 3))
        return;
    lua_rawgeti(G, LUA_GLOBALSINDEX, wkResumeCoroutineId);
    lua_State* co = PushCoroutine(G, thread);
    if (co && Active(co)) {
        // Running now (it woke itself) or waiting on a thread it started: resuming would fail and
        // mark a live thread dead.  It goes on where it is.
        lua_settop(G, top);
        return;
    }
    for (int i = top - count + 1; i <= top; ++i)
        lua_pushvalue(G, i);
    if (co) {
        smpExecutingState = co;
        smpExecutingThread = thread;
        if (lua_pcall(G, count + 1, LUA_MULTRET, 0) == 0)
            ReportThreadError(G, co, top + 1);
    }
    if (!co || lua_status(co) != LUA_YIELD)
        thread->SetType(ScriptObject::eDeadThread);
    lua_settop(G, top);
}

void ScriptManager::Execute(lua_State* L, int functionIndex)
{
    if (sbAllowYield)
        CreateThread(L, functionIndex, false);
    else
        ExecuteNoThread(L, functionIndex);
}

const char* ScriptManager::ExecuteNoThread(lua_State* L, int functionIndex)
{
    if (!L)
        return nullptr;
    functionIndex = AbsoluteIndex(L, functionIndex);
    const int argCount = lua_gettop(L) - functionIndex;
    if (argCount < 0)
        return nullptr;
    if (lua_pcall(L, argCount, LUA_MULTRET, 0) == 0)
        return nullptr;
    const char* message = lua_tostring(L, -1);
    return message ? message : "";
}

int ScriptManager::DoYield(lua_State* L)
{
    if (!L)
        return 0;
    // Only the running thread's coroutine can yield; on the main state lua_yield would raise.
    const bool mainState = lua_pushthread(L) != 0;
    lua_pop(L, 1);
    if (mainState || !smpExecutingThread || L != smpExecutingState) {
        ConsoleBase::Log(0, "ScriptError")
            << GetCurrentLine(L) << ": DoYield: no script thread is running, nothing waits.\n";
        return 0;
    }
    return lua_yield(L, 0);
}

// --- sleeping and waking ---

void ScriptManager::SleepThread(Ptr<ScriptObject> thread)
{
    if (!thread)
        return;
    if (thread->mFlags.Test(ScriptObject::eMustNotSleep)) {
        lua_State* L = smpExecutingState ? smpExecutingState : spGlobalState;
        ConsoleBase::Log(0, "ScriptError") << GetCurrentLine(L) << "This thread is not allowed to sleep!\n";
    }
    const int kind = thread->mType;
    if (kind != ScriptObject::eExecutingThread && kind != ScriptObject::eSleepingThread)
        return;
    if (kind == ScriptObject::eExecutingThread) {
        // A new sleep: a timer left from a sleep that was woken early does not count any more.
        thread->mFlags.Clear(ScriptObject::eSleepTimed);
        thread->mSleepTime = 0.0f;
    } else if (!thread->mFlags.Test(ScriptObject::eSleepTimed)) {
        thread->mSleepTime = 0.0f;
    }
    ++thread->mWaitCount;
    thread->SetType(ScriptObject::eSleepingThread);
}

void ScriptManager::SleepThread(Ptr<ScriptObject> thread, float seconds)
{
    if (!thread)
        return;
    SleepThread(thread);
    thread->SetSleepTime(seconds);
}

void ScriptManager::SleepThread(Ptr<ScriptObject> thread, int dialogId, int dlgId)
{
    if (!thread || (dialogId == -1 && dlgId == -1))
        return;
    SleepThread(thread);
    if (dialogId == -1)
        thread->SetDlgWaitingOn(dlgId);
    else
        thread->SetDialogWaitingOn(dialogId);
}

void ScriptManager::SleepThread(Ptr<ScriptObject> thread, PlaybackController* controller)
{
    if (!thread || !controller)
        return;
    SleepThread(thread);
    if (thread->mType == ScriptObject::eSleepingThread && !thread->mpWaitController)
        ScriptPlaybackServices::Get().AddWaitController(*thread, controller);
}

void ScriptManager::WakeThread(ScriptObject* thread, int count)
{
    if (!thread || thread->mType != ScriptObject::eSleepingThread || sbThreadsEnded)
        return;
    if (thread->mWaitCount-- != 1)
        return;
    thread->DropWaits();
    thread->SetType(ScriptObject::eExecutingThread);
    RunThread(thread, count);
}

void ScriptManager::ThreadSleepAll()
{
    for (ScriptObject* thread = ScriptObject::msThreadList.mpHead; thread; thread = thread->mpNext)
        SleepThread(thread);
}

void ScriptManager::ThreadWakeAll()
{
    WeakPtr<ScriptObject> next = ScriptObject::msThreadList.mpHead;
    while (ScriptObject* thread = next) {
        next = thread->mpNext;
        WakeThread(thread, 0);
    }
}

void ScriptManager::EndThreads()
{
    sbThreadsEnded = true;
    for (ScriptObject* thread = ScriptObject::msThreadList.mpHead; thread; thread = thread->mpNext) {
        const bool alive =
            thread->mType == ScriptObject::eSleepingThread || thread->mType == ScriptObject::eExecutingThread;
        if (alive && thread != smpExecutingThread)
            thread->SetType(ScriptObject::eDeadThread);  // drops its waits
    }
}

void ScriptObject::SetDialogWaitingOn(int dialogId)
{
    mDialogWaitingOn = dialogId;
    if (ScriptDialogServices::Get().AddDialogWait(*this, dialogId))
        return;
    // No conversation has that id, so nothing would ever wake the thread: it stays awake.
    mDialogWaitingOn = -1;
    if (mType == eSleepingThread && mWaitCount > 0 && --mWaitCount == 0)
        SetType(eExecutingThread);
}

void ScriptObject::SetDlgWaitingOn(int dlgId)
{
    mDlgWaitingOn = dlgId;
    if (ScriptDlgServices::Get().AddDlgWait(*this, dlgId))
        return;
    // No graph runs under that id, so nothing would ever wake the thread: this sleep is undone.
    mDlgWaitingOn = -1;
    if (mType == eSleepingThread && mWaitCount > 0 && --mWaitCount == 0)
        SetType(eExecutingThread);
}

void ScriptObject::DialogCompleted(int) { ScriptManager::WakeThread(this, 0); }

void ScriptObject::DlgCompleted(int) { ScriptManager::WakeThread(this, 0); }

void ScriptObject::PlaybackCompleted(PlaybackController*) { ScriptManager::WakeThread(this, 0); }

void ScriptObject::DropWaits()
{
    if (mpWaitController)
        ScriptPlaybackServices::Get().ReleaseWaitController(*this);
    if (mDialogWaitingOn != -1)
        ScriptDialogServices::Get().RemoveDialogWait(*this, mDialogWaitingOn);
    if (mDlgWaitingOn != -1)
        ScriptDlgServices::Get().RemoveDlgWait(*this, mDlgWaitingOn);
    mDlgWaitingOn = -1;
    mDialogWaitingOn = -1;
}

// --- the frame's walk, clean-up and destruction ---

// Timed sleeps count down by the frame time and wake at 0; executing threads are resumed.  The
// next thread is read after the current one ran, so threads it made are visited too.
void ScriptManager::UpdateThreads()
{
    WeakPtr<ScriptObject> current = ScriptObject::msThreadList.mpHead;
    while (ScriptObject* thread = current) {
        if (thread->mType == ScriptObject::eSleepingThread && thread->mFlags.Test(ScriptObject::eSleepTimed)) {
            thread->mSleepTime -= Metrics::mFrameTime;
            if (thread->mSleepTime <= 0.0f) {
                thread->mSleepTime = 0.0f;
                thread->mFlags.Clear(ScriptObject::eSleepTimed);
                WakeThread(thread, 0);
            }
        } else if (thread->mType == ScriptObject::eExecutingThread) {
            RunThread(thread, 0);
        }
        thread = current;
        // Gone, or out of the thread list (its links lead elsewhere): the walk ends here.
        if (!thread || !thread->mFlags.Test(ScriptObject::eInThreadList))
            break;
        current = thread->mpNext;
    }
}

void ScriptManager::CleanUpThreads()
{
    for (ScriptObject* thread = ScriptObject::msThreadList.mpHead; thread;) {
        ScriptObject* next = thread->mpNext;
        if (thread->mType == ScriptObject::eDeadThread) {
            if (thread->mRefCount != 0)
                ConsoleBase::Log(0) << "Dead thread still referenced! Refs: " << thread->mRefCount
                                    << " id: " << thread->GetLabel() << "\n";
            else
                DestroyThread(thread);
        }
        thread = next;
    }
    GarbageCollect(0);
}

void ScriptManager::DestroyThread(ScriptObject* thread)
{
    if (!thread)
        return;
    thread->ReleaseThreadRef();
    thread->DropWaits();
    ReleaseScriptObject(thread);
}

void ScriptManager::DeleteAllScriptObjectsAndThreads()
{
    while (ScriptObject* object = ScriptObject::msObjectList.mpHead)
        delete object;
    while (ScriptObject* thread = ScriptObject::msThreadList.mpHead) {
        thread->SetType(ScriptObject::eDeadThread);
        DestroyThread(thread);
        if (ScriptObject::msThreadList.mpHead == thread)
            delete thread;  // still listed: nothing else will take it
    }
    ScriptPlaybackServices::Get().CollectUnreferencedControllers();
}

// --- command text ---

namespace {

// Whether the text compiles on a new coroutine of the state, which starts with no nested C calls.
bool CompilesWithRoom(lua_State* L, const String& text)
{
    lua_State* fresh = lua_newthread(L);
    const bool compiles = luaL_loadstring(fresh, text.c_str()) == 0;
    lua_pop(L, 1);
    return compiles;
}

}  // namespace

DCArray<String> ScriptManager::Execute(const String& text)
{
    DCArray<String> results;
    lua_State* L = smpExecutingThread && smpExecutingState ? smpExecutingState : spGlobalState;
    if (!L)
        return results;
    const int top = lua_gettop(L);
    lua_getglobal(L, "loadstring");
    lua_pushstring(L, text.c_str());
    const int status = lua_pcall(L, 1, 1, 0);
    if (status != 0 || !lua_isfunction(L, -1)) {
        // Text that compiles on a new coroutine, where Lua has all its room for nested calls, was
        // refused for the depth it is run at (text that runs DoString that runs DoString...).
        if (status == LUA_ERRMEM)
            ConsoleBase::Log(0, "ScriptOutput") << "Command \"" << text << "\" was not run: Lua has no memory left.\n";
        else if (CompilesWithRoom(L, text))
            ConsoleBase::Log(0, "ScriptOutput")
                << "Command \"" << text << "\" was not run: the limit of nested calls was reached.\n";
        else
            ConsoleBase::Log(0, "ScriptOutput") << "Command \"" << text << "\" failed to compile.\n";
        results.Push_Back(String("FAILED"));
    } else if (Ptr<ScriptObject> thread = CreateThread(L, top + 1, false)) {
        const int left = lua_gettop(L) - top;
        for (int i = top + 1; i <= top + left; ++i) {
            lua_getglobal(L, "tostring");
            lua_pushvalue(L, i);
            const char* value = lua_pcall(L, 1, 1, 0) == 0 ? lua_tostring(L, -1) : nullptr;
            results.Push_Back(String(value ? value : ""));
            lua_pop(L, 1);
        }
        if (left != 0 || !sbAllowYield)
            thread->SetType(ScriptObject::eDeadThread);
    }
    lua_settop(L, top);
    return results;
}

void ScriptManager::RunLoadingCallback(const String& text)
{
    const bool allowYield = sbAllowYield;
    sbAllowYield = false;
    // Scripts name the loading screen's function; a name alone (no call in it) is called as that
    // global function rather than run as a statement that cannot compile.
    Execute(text.empty() || text.find('(') != String::npos ? text : String(text + "()"));
    sbAllowYield = allowYield;
}
