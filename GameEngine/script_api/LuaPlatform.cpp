// The Platform collection of script functions: the platform object's services (the user space,
// achievements, the user's sign-in and context, the global data store shared by the games of the
// maker, the external platforms).  The calls that may answer later hand the platform the executing
// script thread and yield only when the platform put it to sleep; outside a script thread they
// return at once (the achievements call with nil), for no thread could be woken with the answer.

#include "Platforms/Linux/Platform.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

namespace {

Platform* LuaHelperPlatform() { return Platform::smInstance; }

ZQ_SCRIPT_FUNCTION(Platform, PlatformIsUserSpaceAvailable)
{
    call.Clear();
    Platform* platform = LuaHelperPlatform();
    return call.PushBoolean(platform && platform->IsUserSpaceAvailable());
}

ZQ_SCRIPT_FUNCTION(Platform, IsRunningFromPack)
{
    call.Clear();
    Platform* platform = LuaHelperPlatform();
    return call.PushBoolean(platform && platform->IsRunningFromPack());
}

// The stored value, or the empty text.
ZQ_SCRIPT_FUNCTION(Platform, PlatformGlobalData_Get)
{
    const String domain = call.ReadText(1);
    const String key = call.ReadText(2);
    call.Clear();
    String value;
    if (Platform* platform = LuaHelperPlatform())
        platform->GlobalData_Get(domain, key, value);
    return call.PushText(value);
}

// A string or a number is stored as its text; any other value stores nothing and gives false.
ZQ_SCRIPT_FUNCTION(Platform, PlatformGlobalData_Set)
{
    const String domain = call.ReadText(1);
    const String key = call.ReadText(2);
    const bool text = call.IsText(3);
    const String value = text ? call.ReadText(3) : String();
    call.Clear();
    Platform* platform = LuaHelperPlatform();
    return call.PushBoolean(text && platform && platform->GlobalData_Set(domain, key, value));
}

ZQ_SCRIPT_FUNCTION(Platform, PlatformSetUserContext)
{
    const String first = call.ReadText(1);
    const String second = call.ReadText(2);
    call.Clear();
    if (Platform* platform = LuaHelperPlatform())
        platform->SetUserContext(first, second);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Platform, PlatformUnlockAchievement)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (Platform* platform = LuaHelperPlatform())
        platform->UnlockAchievement(name);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Platform, PlatformResetStatsAndAchievements)
{
    const bool achievements = call.ReadBoolean(1);
    call.Clear();
    if (Platform* platform = LuaHelperPlatform())
        platform->PlatformResetStatsAndAchievements(achievements);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Platform, StartExternalPlatforms)
{
    call.Clear();
    if (Platform* platform = LuaHelperPlatform())
        platform->StartExternalPlatforms();
    return 0;
}

// The platform answers on the executing thread's stack (nil here), or later after putting the
// thread to sleep; outside a thread, or when the answer did not land on this call's stack, nil.
ZQ_SCRIPT_FUNCTION(Platform, PlatformGetAchievements)
{
    call.Clear();
    ScriptObject* thread = ScriptManager::smpExecutingThread;
    Platform* platform = LuaHelperPlatform();
    if (!thread || !platform || ScriptManager::smpExecutingState != L)
        return call.PushNil();
    platform->GetAchievements(thread);
    const int results = call.YieldIfSleeping();
    if (results == call.Results() && call.Results() == 0)
        return call.PushNil();
    return results;
}

ZQ_SCRIPT_FUNCTION(Platform, PlatformRequestSignIn)
{
    const bool request = call.ReadBoolean(1);
    call.Clear();
    ScriptObject* thread = ScriptManager::smpExecutingThread;
    Platform* platform = LuaHelperPlatform();
    if (!thread || !platform)
        return 0;
    platform->SetRequestSignIn(request, thread);
    return call.YieldIfSleeping();
}

ZQ_SCRIPT_FUNCTION(Platform, PlatformOpenAchivementUI)
{
    call.Clear();
    Platform* platform = LuaHelperPlatform();
    if (!ScriptManager::smpExecutingThread || !platform)
        return 0;
    platform->OpenAchivementUI();
    return call.YieldIfSleeping();
}

}  // namespace
