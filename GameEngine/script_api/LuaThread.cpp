// The Thread collection of script functions: script threads (the host's coroutines with their
// script objects) started, yielded, put to sleep, woken, killed and asked about.  A thread
// argument is a script object read with the host's lines; nil is no thread, silently.

#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

bool IsThread(const ScriptObject* object)
{
    return object && (object->mType == ScriptObject::eExecutingThread ||
                      object->mType == ScriptObject::eSleepingThread || object->mType == ScriptObject::eDeadThread);
}

bool IsLive(const ScriptObject* object)
{
    return object &&
           (object->mType == ScriptObject::eExecutingThread || object->mType == ScriptObject::eSleepingThread);
}

// The thread at `index`; a script object of another kind is no thread, with a line.
Ptr<ScriptObject> ReadThread(ScriptCall& call, int index)
{
    Ptr<ScriptObject> object = call.ReadObject(index);
    if (object && !IsThread(object)) {
        call.Complain(index, "a thread");
        return nullptr;
    }
    return object;
}

// ThreadStart(function, ...): the function runs as a new thread at once, up to its first yield,
// with the values after it as its arguments; the thread's table (also when it ended already).
ZQ_SCRIPT_FUNCTION(Thread, ThreadStart)
{
    if (!lua_isfunction(L, 1)) {
        ScriptErrorConsole(0) << "Parameter is not a function!\n";
        call.Clear();
        return 0;
    }
    Ptr<ScriptObject> thread = ScriptManager::CreateThread(L, 1, true);
    call.Clear();
    return call.PushObject(thread);
}

ZQ_SCRIPT_FUNCTION(Thread, GetNumExecutingThreads) { return call.PushNumber(float(ScriptObject::msThreadList.size())); }

ZQ_SCRIPT_FUNCTION(Thread, GetCurrentThread) { return call.PushObject(ScriptManager::smpExecutingThread); }

// Yield(): the thread's work ends for this frame; it stays executing.
ZQ_SCRIPT_FUNCTION(Thread, Yield) { return call.YieldFrame(); }

// Sleep(seconds): the thread sleeps that long in frame time (0 or less: to the next update).
ZQ_SCRIPT_FUNCTION(Thread, Sleep)
{
    const float seconds = call.ReadNumber(1);
    call.Clear();
    return call.WaitSeconds(seconds, true);
}

// ThreadSleep(thread): sleeps until woken, without yielding: a thread that puts itself to sleep
// runs on to its next yield.
ZQ_SCRIPT_FUNCTION(Thread, ThreadSleep)
{
    Ptr<ScriptObject> thread = ReadThread(call, 1);
    call.Clear();
    if (thread)
        ScriptManager::SleepThread(thread);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Thread, ThreadWake)
{
    Ptr<ScriptObject> thread = ReadThread(call, 1);
    call.Clear();
    if (thread)
        ScriptManager::WakeThread(thread, 0);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Thread, ThreadSleepAll)
{
    ScriptManager::ThreadSleepAll();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Thread, ThreadWakeAll)
{
    ScriptManager::ThreadWakeAll();
    return call.Results();
}

// ThreadKill(thread [, clean up now]): the thread is dead and never resumed (a thread killing
// itself runs on to its next yield); the flag counts only when exactly two arguments are given.
ZQ_SCRIPT_FUNCTION(Thread, ThreadKill)
{
    if (lua_isnil(L, 1)) {
        call.Clear();
        return 0;
    }
    Ptr<ScriptObject> object = call.ReadObject(1);
    const bool cleanUp = call.Count() == 2 && call.ReadBoolean(2);
    call.Clear();
    if (IsThread(object)) {
        object->SetType(ScriptObject::eDeadThread);
        object = nullptr;  // the clean-up counts the references that remain
        if (cleanUp)
            ScriptManager::CleanUpThreads();
    } else if (object) {
        ScriptErrorConsole(0) << "Parameter is not a thread!\n";
    }
    return 0;
}

// ThreadIsRunning(thread, ...): whether any argument, up to the first that is, is an executing or
// sleeping thread; false when the first is nil.
ZQ_SCRIPT_FUNCTION(Thread, ThreadIsRunning)
{
    bool running = false;
    if (!call.IsAbsent(1)) {
        for (int i = 1; i <= call.Count() && !running; ++i)
            running = IsLive(ReadThread(call, i));
    }
    call.Clear();
    return call.PushBoolean(running);
}

ZQ_SCRIPT_FUNCTION(Thread, ThreadIsSleeping)
{
    Ptr<ScriptObject> thread = ReadThread(call, 1);
    call.Clear();
    return call.PushBoolean(thread && thread->mType == ScriptObject::eSleepingThread);
}

// ThreadAllowSleep(thread, allow): false marks the thread as one that must not sleep (it still
// does, with a line); true clears the mark.
ZQ_SCRIPT_FUNCTION(Thread, ThreadAllowSleep)
{
    Ptr<ScriptObject> thread = ReadThread(call, 1);
    const bool allow = call.ReadBoolean(2);
    call.Clear();
    if (thread) {
        if (allow)
            thread->mFlags.Clear(ScriptObject::eMustNotSleep);
        else
            thread->mFlags.Set(ScriptObject::eMustNotSleep);
    }
    return 0;
}

}  // namespace
