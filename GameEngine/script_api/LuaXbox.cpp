// The console online-service collection: sign-in, storage, profiles, friends, statistics,
// achievements, rich presence, joystick settings and system dialogs.  This platform has no such
// service: each function gives a fixed answer or does nothing, but for nine that ask the platform
// object, whose answers here are those of its base class.

#include "Platforms/Linux/Platform.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

#include <cstdlib>

namespace {

Platform* ThePlatform() { return Platform::smInstance; }

// After a platform request that a service with answers would serve later: the thread yields when
// the platform put it to sleep; outside a thread, or when it did not, the call returns at once.
int AfterPlatformRequest(ScriptCall& call) { return call.YieldIfSleeping(); }

int Nothing(ScriptCall& call)
{
    call.Clear();
    return 0;
}

int PushFixedBoolean(ScriptCall& call, bool value)
{
    call.Clear();
    return call.PushBoolean(value);
}

int PushFixedNil(ScriptCall& call)
{
    call.Clear();
    return call.PushNil();
}

bool UserSpaceAvailable() { return ThePlatform() ? ThePlatform()->IsUserSpaceAvailable() : true; }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, StartPlayingGame)
{
    call.Clear();
    if (ThePlatform())
        ThePlatform()->SetRequestSignIn(true, ScriptManager::smpExecutingThread.Get());
    return AfterPlatformRequest(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, StopPlayingGame)
{
    call.Clear();
    if (ThePlatform())
        ThePlatform()->SetRequestSignIn(false, ScriptManager::smpExecutingThread.Get());
    return AfterPlatformRequest(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, SetMessagesWhileLoading) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, IsStorageSelected) { return PushFixedBoolean(call, UserSpaceAvailable()); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, IsUserSignedIn) { return PushFixedBoolean(call, UserSpaceAvailable()); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, IsUserOnline) { return PushFixedBoolean(call, true); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetConnectionStatus)
{
    call.Clear();
    return call.PushText("Connected");
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, SetContentName) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, SetContentSize) { return Nothing(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetCurrentUserXUID)
{
    call.Clear();
    return call.PushText("");
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, StorageDeviceErrorOnRemoval) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, IsSaveGameCorrupt) { return PushFixedBoolean(call, false); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, IsSystemUIShowing) { return PushFixedBoolean(call, false); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetPrefsLoaded) { return PushFixedBoolean(call, UserSpaceAvailable()); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, ShowStorageDeviceSelectionUI) { return Nothing(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, ShowAchievementsUI)
{
    call.Clear();
    if (ThePlatform())
        ThePlatform()->OpenAchivementUI();
    return AfterPlatformRequest(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, ShowGamerCardUI) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, ShowSignInUI) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GameRelaunched) { return PushFixedBoolean(call, false); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, SetRichPresenceGameState)
{
    const String state = call.ReadText(1);
    call.Clear();
    if (ThePlatform())
        ThePlatform()->SetUserContext("GameState", state);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, SetNotifyPositionUI) { return Nothing(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, WriteAchievement)
{
    const String name = call.ReadText(1);
    call.Clear();
    if (ThePlatform())
        ThePlatform()->UnlockAchievement(name);
    return 0;
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, WriteGamerPicture) { return Nothing(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, InputEnableJoystick)
{
    call.ReadBoolean(1);
    return Nothing(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, InputIsJoystickEnabled) { return PushFixedBoolean(call, true); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, InputSetJoystickDeadzone) { return Nothing(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, InputSetCursorLimits)
{
    for (int i = 1; i <= 4; ++i)
        call.ReadNumber(i);
    return Nothing(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, UpdateStatsAndWait) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetStats) { return PushFixedNil(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetStatsMeta) { return PushFixedNil(call); }

// An id: a number, or a text read as an unsigned number (decimal, hexadecimal after 0x, octal
// after a leading 0).
unsigned long long ReadId(ScriptCall& call, int index)
{
    if (lua_type(call.State(), index) == LUA_TSTRING)
        return std::strtoull(lua_tostring(call.State(), index), nullptr, 0);
    const String text = call.ReadText(index);  // a number's text, or a line for another kind
    return std::strtoull(text.c_str(), nullptr, 10);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, UpdateStatInt64)
{
    ReadId(call, 1);
    ReadId(call, 2);
    call.ReadText(3);
    call.ReadNumber(4);
    return Nothing(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, UpdateAchievementsAndWait) { return Nothing(call); }

// GetAchievements(): the platform's answer pushed on the running thread (nil here); nil when the
// call does not run on that thread's own stack (outside threads, or in a coroutine of the script).
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetAchievements)
{
    call.Clear();
    if (!ThePlatform() || ScriptManager::smpExecutingState != L)
        return call.PushNil();
    ThePlatform()->GetAchievements(ScriptManager::smpExecutingThread.Get());
    if (call.Results() == 0)
        call.PushNil();
    return AfterPlatformRequest(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, UpdateProfileAndWait) { return Nothing(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetProfile) { return PushFixedNil(call); }

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, UpdateFriendsAndWait)
{
    call.ReadNumber(1);
    if (call.Count() >= 2)
        call.ReadNumber(2);
    return Nothing(call);
}

ZQ_QUIET_SCRIPT_FUNCTION(Xbox, GetFriends) { return PushFixedNil(call); }
ZQ_QUIET_SCRIPT_FUNCTION(Xbox, ShowSystemMessageUI) { return PushFixedBoolean(call, false); }

}  // namespace
