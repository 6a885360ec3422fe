// The Misc collection's engine and platform family: what the engine runs on, frame times and the
// time scale, a stopwatch, random draws, quitting, the hardware exits and the reset code, the
// system overlay, the network error status and the switches of platforms this engine has not.

#include "core/debug/Metrics.h"
#include "core/debug/TimeStamp.h"
#include "core/math/Random.h"
#include "core/memory/MacHeap.h"
#include "engine/GameEngine.h"
#include "engine/HardwareExit.h"
#include "input/GameWindow.h"
#include "render/textures/ZqTexture.h"
#include "script_api/ScriptCall.h"

#include "lua.h"

#include <cstdio>
#include <ctime>

namespace {

// The stopwatch of PerfReset and PerfElapsed, stamped when the program starts.
TimeStamp sPerfStamp;

int PushFixed(ScriptCall& call, bool value)
{
    call.Clear();
    return call.PushBoolean(value);
}

ZQ_SCRIPT_FUNCTION(Misc, IsEngineMac) { return PushFixed(call, true); }
ZQ_SCRIPT_FUNCTION(Misc, IsEnginePC) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsEngineWii) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsEngineXbox360) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsEnginePS3) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsEngineIPhone) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsEngineAndroid) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsToolBuild) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsEditorMode) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsRunningFromMaya) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, DeveloperKeyPressed) { return PushFixed(call, false); }
ZQ_SCRIPT_FUNCTION(Misc, IsRunningFromCommandLine) { return PushFixed(call, GameEngine::GetRunningFromCommandLine()); }

ZQ_SCRIPT_FUNCTION(Misc, GetExecutable)
{
    call.Clear();
    return call.PushText(GameEngine::GetExecutable());
}

// The size of the running program's file; 0 when it cannot be opened.
ZQ_SCRIPT_FUNCTION(Misc, ToolModeGet)
{
    call.Clear();
    long size = 0;
    if (FILE* file = std::fopen(GameEngine::GetExecutable(), "rb")) {
        if (std::fseek(file, 0, SEEK_END) == 0)
            size = std::ftell(file);
        std::fclose(file);
    }
    return call.PushNumber(float(size < 0 ? 0 : size));
}

ZQ_SCRIPT_FUNCTION(Misc, GetHeapSizeMB)
{
    call.Clear();
    return call.PushNumber(float(double(MacHeap::GetHeapSize64()) / 1024.0 / 1024.0));
}

int PushNilOnly(ScriptCall& call)
{
    call.Clear();
    return call.PushNil();
}

ZQ_SCRIPT_FUNCTION(Misc, GetInstallPath) { return PushNilOnly(call); }
ZQ_SCRIPT_FUNCTION(Misc, GetUserSystemLanguage) { return PushNilOnly(call); }
ZQ_SCRIPT_FUNCTION(Misc, RegionGetGeo) { return PushNilOnly(call); }
ZQ_SCRIPT_FUNCTION(Misc, RegionGetLocale) { return PushNilOnly(call); }

ZQ_SCRIPT_FUNCTION(Misc, GetDateTimeWii)
{
    call.Clear();
    return call.PushText("");
}

// The tools' switches: they keep their arguments and do nothing.
ZQ_SCRIPT_FUNCTION(Misc, ToolModeSet) { return call.Results(); }
ZQ_SCRIPT_FUNCTION(Misc, EditorMode) { return call.Results(); }
ZQ_SCRIPT_FUNCTION(Misc, GameMode) { return call.Results(); }
ZQ_SCRIPT_FUNCTION(Misc, ResetSourceSafe) { return call.Results(); }
ZQ_SCRIPT_FUNCTION(Misc, SetSourceSafeNoToAll) { return call.Results(); }
ZQ_SCRIPT_FUNCTION(Misc, OutlinerAddAgentScriptCommand) { return call.Results(); }
ZQ_SCRIPT_FUNCTION(Misc, OutlinerAddSceneScriptCommand) { return call.Results(); }

ZQ_SCRIPT_FUNCTION(Misc, SendQueuedTaskNotifications)
{
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, DnxSendTracking)
{
    call.Clear();
    return 0;
}

// --- time, the stopwatch and random draws ----------------------------------------------------------

ZQ_SCRIPT_FUNCTION(Misc, GetFrameNumber)
{
    call.Clear();
    return call.PushNumber(float(Metrics::mFrameNum));
}

ZQ_SCRIPT_FUNCTION(Misc, GetFrameTime)
{
    call.Clear();
    return call.PushNumber(Metrics::mFrameTime);
}

ZQ_SCRIPT_FUNCTION(Misc, GetAverageFrameTime)
{
    call.Clear();
    return call.PushNumber(Metrics::mAverageFrameTime);
}

ZQ_SCRIPT_FUNCTION(Misc, GetTotalTime)
{
    call.Clear();
    return call.PushNumber(Metrics::mTotalTime);
}

// SetTimeScale(scale): at most 10; 0 for a scale not above 0 (NaN included).
ZQ_SCRIPT_FUNCTION(Misc, SetTimeScale)
{
    const float scale = call.ReadNumber(1);
    call.Clear();
    Metrics::mScale = scale > 0.0f ? (scale > 10.0f ? 10.0f : scale) : 0.0f;
    Metrics::mbReset = true;
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, PerfReset)
{
    sPerfStamp.Stamp();
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Misc, PerfElapsed) { return call.PushNumber(float(sPerfStamp.Elapsed())); }

ZQ_SCRIPT_FUNCTION(Misc, PerfElapsedAndReset) { return call.PushNumber(sPerfStamp.GetElapsedAndStamp()); }

// RandomSeed(seed): the engine's generator seeded with the whole seed, or with the calendar time
// for 0.
ZQ_SCRIPT_FUNCTION(Misc, RandomSeed)
{
    const int32_t seed = call.ReadInteger(1, 0, "the seed");
    call.Clear();
    Random::Seed(seed != 0 ? uint64_t(uint32_t(seed)) : uint64_t(std::time(nullptr)));
    return 0;
}

// RandomInt(a, b): a whole number from the smaller bound to the larger, both included.
ZQ_SCRIPT_FUNCTION(Misc, RandomInt)
{
    int32_t low = call.ReadInteger(1, 0, "the first bound");
    int32_t high = call.ReadInteger(2, 0, "the second bound");
    if (high < low) {
        const int32_t swap = low;
        low = high;
        high = swap;
    }
    call.Clear();
    const float span = float(high) + 1.0f - float(low);
    const float value = float(low) + Random::Unit() * span;
    // Compared in float first: the cast of a value at the top of the int range would overflow.
    return call.PushNumber(float(value >= float(high) ? high : int32_t(value)));
}

// RandomFloat(low, high): low + draw x (high - low); the bounds are not put in order.
ZQ_SCRIPT_FUNCTION(Misc, RandomFloat)
{
    const float low = call.ReadNumber(1);
    const float high = call.ReadNumber(2);
    call.Clear();
    return call.PushNumber(low + Random::Unit() * (high - low));
}

// --- quitting, hardware exits, the reset code and the system overlay -----------------------------

ZQ_SCRIPT_FUNCTION(Misc, EngineQuit)
{
    GameEngine::mbRequestedQuit = true;
    return call.Results();
}

ZQ_SCRIPT_FUNCTION(Misc, SuspendSystemExits)
{
    const bool allow = !call.ReadBoolean(1);
    call.Clear();
    GameEngine::msExitReset.SetAllowExit(allow);
    GameEngine::msExitPower.SetAllowExit(allow);
    GameEngine::msExitChannel.SetAllowExit(allow);
    GameEngine::msExitDataScreen.SetAllowExit(allow);
    GameEngine::msExitManual.SetAllowExit(allow);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, ResetSystemHardware)
{
    call.Clear();
    GameEngine::SetScriptRequestingReset(true);
    GameEngine::SetResetCode(GameEngine::eResetCode_ScriptReset, true);
    GameEngine::msExitReset.Exit();
    GameEngine::SetScriptRequestingReset(false);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GetResetCode)
{
    call.Clear();
    const int code = GameEngine::GetResetCode();
    return call.PushNumber((code & 0x20) ? 2.0f : (code & 0x40) ? 3.0f : 1.0f);
}

ZQ_SCRIPT_FUNCTION(Misc, SetResetUserBit)
{
    const int32_t bit = call.ReadInteger(1, 0, "the bit");
    const bool on = call.ReadBoolean(2);
    call.Clear();
    GameEngine::SetResetUserBit(bit, on);
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, GetResetUserBit)
{
    const int32_t bit = call.ReadInteger(1, 0, "the bit");
    call.Clear();
    return call.PushBoolean(GameEngine::GetResetUserBit(bit));
}

ZQ_SCRIPT_FUNCTION(Misc, ActivateSystemHUD)
{
    call.Clear();
    return call.PushBoolean(SystemHUD::msHUD.Activate());
}

ZQ_SCRIPT_FUNCTION(Misc, CanActivateSystemHUD)
{
    call.Clear();
    return call.PushBoolean(SystemHUD::msHUD.CanActivate());
}

ZQ_SCRIPT_FUNCTION(Misc, SystemHUDSetBGTexture)
{
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(1, "d3dtx");
    call.Clear();
    if (!texture.IsEmpty() && texture.ObjectPointer())
        SystemHUD::msHUD.SetBGTexture(texture.GetObjectName());
    return 0;
}

// --- network error status and the switches of other platforms ------------------------------------

ZQ_SCRIPT_FUNCTION(Misc, NetworkErrorOccurred)
{
    call.Clear();
    return call.PushBoolean(GameEngine::msLastNetworkErrorCode != 0);
}

ZQ_SCRIPT_FUNCTION(Misc, NetworkGetLastErrorText)
{
    call.Clear();
    return call.PushText(GameEngine::msLastNetworkErrorText);
}

ZQ_SCRIPT_FUNCTION(Misc, NetworkResetErrorStatus)
{
    call.Clear();
    GameEngine::ClearLastNetworkError();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, SystemInterruptionEnable)
{
    const bool enabled = call.ReadBoolean(1);
    call.Clear();
    GameEngine::mbSystemInterruptionsEnabled = enabled;
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, SetSystemInterruptionDelayTime)
{
    call.ReadNumber(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, SetSystemInterruptionDelayTimeToDefault) { return call.Results(); }

ZQ_SCRIPT_FUNCTION(Misc, ScreenBurnInProtectionEnable)
{
    call.ReadBoolean(1);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, PointerEnable)
{
    call.ReadBoolean(1);
    if (call.Count() == 2)
        call.ReadNumber(2);
    call.Clear();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Misc, ProjectSetID)
{
    const int32_t id = call.ReadInteger(1, 0, "the project id");
    call.Clear();
    GameEngine::mProjectID = id;
    return 0;
}

}  // namespace
