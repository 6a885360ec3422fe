// The engine's start-up and shutdown orders, the start-up marker (safe mode after a start that did
// not finish), the usage statistics and the kept start-up command line.
//
// The order is the contract between the subsystems: each step comes after what it reads. The
// subsystems' own steps go through LifecycleServices, whose defaults make the calls and in whose
// place tests install fakes.
//
// The engine may be started again after Shutdown in the same process (tests do): a start that
// finds no engine record counts frames and run time from zero, forgets an old quit request and
// takes safe mode from the marker alone; the command line is copied, so the caller's text may
// go away; the subsystems' services installed at start (meta/TypeRegistry.h) are taken out again
// at shutdown.

#include "lifecycle/GameEngineLifecycle.h"
#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform.h"
#include "core/debug/Metrics.h"
#include "core/thread/Thread.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "game_state/SaveLoadManager.h"
#include "input/Cursor.h"
#include "input/InputMapper.h"
#include "lifecycle/Application.h"
#include "lifecycle/GameEngineCommand.h"
#include "lifecycle/LifecycleInternal.h"
#include "lifecycle/LifecycleServices.h"
#include "lifecycle/PendingSystemMessages.h"
#include "meta/TypeRegistry.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "render/device/ZqRenderStateBlock.h"
#include "resources/archive/WkArchive.h"
#include "resources/files/FileSysBase.h"
#include "scene/modules/Trigger.h"
#include "scripting/ScriptManager.h"

#include <cstring>

namespace {

// The marker lives in the platform's global data. It reads "true" while a start is in progress and
// "false" once that start finishes or the launcher stops it.
const char* const kMarkerDomain = "vyx";
const char* const kMarkerKey = "initializationInProgress";

// Usage statistics are kept as keys of the live preferences set.
const char* const kUsageLaunchCount = "Usage Launch Count";
const char* const kUsageOS = "Usage OS";
const char* const kUsageCPU = "Usage CPU";
const char* const kUsageGPU = "Usage GPU";
const char* const kUsageShutdownCount = "Usage Shutdown Count";
const char* const kUsageSessionTime = "Usage Session Execution Time";
const char* const kUsageTotalTime = "Usage Total Execution Time";

// Without a platform instance nothing is written, and start-up goes on without a marker.
void WriteMarker(const char* value)
{
    if (Platform::smInstance)
        Platform::smInstance->GlobalData_Set(kMarkerDomain, kMarkerKey, String(value));
}

// Returns false without a platform, when the key is missing, or for any stored value other than
// exactly "true".
bool MarkerSaysUnfinished()
{
    String value;
    return Platform::smInstance && Platform::smInstance->GlobalData_Get(kMarkerDomain, kMarkerKey, value) &&
           value == "true";
}

// The fallback is returned when the set holds no value for the key.
template <class T>
T ReadOr(PropertySet* set, const char* key, T fallback)
{
    const T* value = set->GetKeyValue<T>(Symbol(key), true);
    return value ? *value : fallback;
}

// Every start that got past the project folder: one launch more, and the machine's strings.
void CountLaunch(PropertySet* live)
{
    // A missing count is read as 0, so the first launch stores 1.
    live->SetKeyValue<int>(Symbol(kUsageLaunchCount), ReadOr<int>(live, kUsageLaunchCount, 0) + 1);
    Platform* platform = Platform::smInstance;
    // Without a platform the count is still written, but the machine's strings are not.
    if (!platform)
        return;
    live->SetKeyValue<String>(Symbol(kUsageOS), platform->GetOSString());
    live->SetKeyValue<String>(Symbol(kUsageCPU), platform->GetCPUString());
    live->SetKeyValue<String>(Symbol(kUsageGPU), platform->GetGPUString());
}

// At shutdown: the counters of this run.
void CountShutdown(PropertySet* live)
{
    // The session time is overwritten while the total accumulates. For example, a stored total of
    // 100.0 and mTotalTime of 25.0 give a session time of 25.0 and a total of 125.0.
    live->SetKeyValue<int>(Symbol(kUsageShutdownCount), ReadOr<int>(live, kUsageShutdownCount, 0) + 1);
    live->SetKeyValue<float>(Symbol(kUsageSessionTime), Metrics::mTotalTime);
    live->SetKeyValue<float>(Symbol(kUsageTotalTime), ReadOr<float>(live, kUsageTotalTime, 0.0f) + Metrics::mTotalTime);
}

// Does nothing when there is no engine record.
void SaveLivePreferences()
{
    if (spGameEngineObjects)
        spGameEngineObjects->mhPreferences.QuickSave();
}

// Owns the kept copy. The pointer KeepCommandLine returns points into it, so the pointer stays
// valid only until the next assignment.
String sCommandLine;

}  // namespace

// A null line returns null and leaves any earlier copy in place. Otherwise the text is copied and
// the copy's pointer returned.
const char* Lifecycle::KeepCommandLine(const char* commandLine)
{
    if (!commandLine)
        return nullptr;
    sCommandLine = commandLine;
    return sCommandLine.c_str();
}

// Null, the exact text "Run " (trailing space included) and anything shorter than two characters
// are not run. For example, "Run" has three characters and passes, while "x" fails.
bool Lifecycle::IsCommandLineToRun(const char* commandLine)
{
    return commandLine && std::strcmp(commandLine, "Run ") != 0 && std::strlen(commandLine) > 1;
}

// The loop starts unsuspended, and the post-update call stays off until
// SetDoPostUpdateScriptCall(true). The script function is named "EnginePostUpdate" unless changed.
bool GameEngineLifecycle::mbSuspendGameLoop = false;
bool GameEngineLifecycle::mbDoPostUpdateScriptCall = false;
String GameEngineLifecycle::mPostUpdateScriptCall("EnginePostUpdate");

// The steps before the record check run on every call. A call that finds an engine record returns
// true there without starting anything. After the marker is written, a failing step returns false
// with the marker still "true", unless the launcher refused the start.
bool GameEngineLifecycle::Initialize(const char* commandLine)
{
    LifecycleServices& services = LifecycleServices::Get();
    Thread::InitMainThread();
    MetaStream::Initialize();
    Metrics::Initialize();
    // The game names are cleared on every call, including one that finds the engine already
    // started.
    GameEngine::mGameName[0] = '\0';
    GameEngine::mFriendlyGameName[0] = '\0';
    GameEngine::LockTempBuffer();
    GameEngine::ReleaseTempBuffer();
    if (spGameEngineObjects)
        return true;

    // A fresh start: frames and the run's time count from zero again.
    Metrics::mFrameNum = 0;
    Metrics::mTotalTime = 0.0f;
    GameEngine::mbRequestedQuit = false;
    // The record receives the engine's kept copy, not the caller's pointer.
    GameEngineObjects::Create(Lifecycle::KeepCommandLine(commandLine));
    Application::Initialize();
    // Meta::RemoveServices in Shutdown takes these services out again before the record is
    // destroyed.
    Meta::InstallServices();
    // Reset here, before the dialog flag is read later in this start.
    services.DlgUtilsResetDialog20Enabled();

    Meta::Initialize();
    Platform::Initialize();
    ZqRenderStateBlock::Initialize();
    ZqSamplerStateBlock::Initialize();

    // A marker still "true" means the last start did not finish: safe mode.
    GameEngine::sbSafeMode = MarkerSaysUnfinished();
    // Written only after the old value is read, so an earlier start that finished leaves this
    // start out of safe mode.
    WriteMarker("true");

    // Read once for all three data opens.
    const String resourceFolder = Linux_GetResourceDirectory();
    services.PlatformInputMapperInitialize();
    SystemMessageCollectionBase::InitSystem();
    // The data is opened in order: game data, user data, preferences, project data. A failure
    // returns false with the marker left "true", so the next start runs in safe mode.
    if (!GameEngine::OpenGameData(resourceFolder))
        return false;
    if (!GameEngine::OpenUserData(resourceFolder))
        return false;
    GameEngine::EnableToolAndUserSpace(true);
    GameEngine::EnableToolAndUserSpace(false);
    if (!GameEngine::CreatePreferences())
        return false;
    if (!GameEngine::OpenProjectData(resourceFolder))
        return false;
    // A launch is counted only once project data is open and a preferences set exists.
    if (PropertySet* live = GameEngine::GetPreferencesSet())
        CountLaunch(live);
    GameEngine::SetupPreferences(false);

    // The launcher runs unless the reset code carries the script-reset bit.
    if (!(GameEngine::GetResetCode() & GameEngine::eResetCode_ScriptReset) && !services.LauncherGo(2)) {
        // A refusal by the launcher writes "false", so a deliberate stop does not cause safe mode
        // next time.
        WriteMarker("false");
        return false;
    }
    services.InitializeAgentModules();
    services.CursorInitialize();
    services.SaveLoadManagerInitialize();
    Metrics::mbUseTimeGetTime = true;
    GameEngineCommand::Initilaize();
    services.GameLogicInitialize();
    // The window and render device are created before the sound system.
    InitializeD3D();
    // A sound failure is reported as platform error 2 and ends the start with the marker still
    // "true".
    if (!services.SoundSystemInitialize()) {
        if (Platform::smInstance)
            Platform::smInstance->ProcessError(2);
        return false;
    }

    // With dialog 2.0 enabled, DlgManager and LanguageResProxy are initialised both before and
    // after the scripts are set. Otherwise only the older dialog trio is initialised, after the
    // scripts.
    if (services.DlgUtilsDialog20Enabled()) {
        services.DlgManagerInitialize();
        services.LanguageResProxyInitialize();
    }
    ScriptManager::SetProjectScript();
    ScriptManager::SetToolScript();
    if (services.DlgUtilsDialog20Enabled()) {
        services.DlgManagerInitialize();
        services.LanguageResProxyInitialize();
    } else {
        services.DialogManagerInitialize();
        services.DialogResourceInitialize();
        services.DialogUIInitialize();
    }
    services.LanguageDatabaseLoadGameLangDB();

    // The reset code is cleared and the preferences saved before the marker is written.
    GameEngine::SetResetCode(0, true);
    SaveLivePreferences();
    // Written last, so only a start that gets this far counts as finished.
    WriteMarker("false");
    return true;
}

// Does nothing when a game window already exists.
void GameEngineLifecycle::InitializeD3D()
{
    LifecycleServices& services = LifecycleServices::Get();
    if (services.GameWindowExists())
        return;
    services.GameWindowCreate();
    // A device failure is reported as platform error 1, when a platform exists, and does not stop
    // the start.
    if (!services.RenderDeviceInitialize(services.GameWindowGetHandle()) && Platform::smInstance)
        Platform::smInstance->ProcessError(1);
}

// The usage statistics are counted and saved first, while the preferences still exist. The
// shutdowns that follow run whether or not there is a record, and the steps that need the record
// check it themselves.
void GameEngineLifecycle::Shutdown()
{
    LifecycleServices& services = LifecycleServices::Get();
    GameEngineObjects* record = spGameEngineObjects;
    if (record) {
        if (PropertySet* live = GameEngine::GetPreferencesSet()) {
            CountShutdown(live);
            SaveLivePreferences();
        }
    }
    // Script threads end before the scenes they may wait on are shut down.
    ScriptManager::EndThreads();
    GameEngine::CallShutdownLuaCallback();
    services.SceneShutdownAll();
    services.LanguageDatabaseReleaseGameLangDB();
    services.InputMapperShutdown();
    services.PlaybackControllerTerminateAll();
    if (spGameEngineObjects)
        services.LanguageResProxyShutdown();
    services.CursorReleaseCursorResources();
    GameEngineCommand::Shutdown();
    PropertySet::UpdatePropertyChanges();

    // Read once, so both dialog branches below use the same value.
    const bool dialog20 = services.DlgUtilsDialog20Enabled();
    if (spGameEngineObjects && GameEngine::GetPreferencesSet() && !dialog20)
        services.DialogManagerDeleteAll();
    PropertySet::UpdatePropertyChanges();
    ScriptManager::Shutdown();
    services.ActingPaletteClassDeleteAllPaletteClassStatus();
    if (spGameEngineObjects && !dialog20) {
        services.DialogUIShutDown();
        services.DialogManagerShutdown();
    }
    services.ActingShutdown();
    services.DlgManagerShutdown();
    services.GameLogicShutdown();
    services.StyleGuideShutdown();
    // Playback controllers are collected here and again after the agent, save/load and cursor
    // shutdowns.
    services.PlaybackControllerGarbageCollect();
    services.LanguageDatabaseShutdown();
    services.CameraShutdown();
    services.ShutdownAgentModules();
    services.SaveLoadManagerShutdown();
    services.CursorShutdown();
    services.PlaybackControllerGarbageCollect();
    services.EffectSkinningClearSkinCache();

    // The cache is unlocked and flushed before the device shuts down, and again after the
    // preferences are saved below.
    if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache) {
        cache->UnlockAll();
        cache->FlushAll();
    }
    services.RenderDeviceShutdown();
    if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache) {
        if (GameEngineObjects* engineRecord = spGameEngineObjects) {
            if (PropertySet* prefs = GameEngine::GetPreferencesSet()) {
                // These two timed-text values are written into the preferences just before the
                // final save.
                prefs->SetKeyValue<float>(Symbol("Timed Text Seconds Per Letter"), 0.075f);
                prefs->SetKeyValue<float>(Symbol("Timed Text Min Seconds"), 1.0f);
            }
            // The preferences are saved, then their handle cleared, before the second cache flush.
            GameEngine::SavePrefs(true);
            engineRecord->mhPreferences.Clear();
        }
        cache->UnlockAll();
        cache->FlushAll();
    }
    services.SoundSystemShutdown();
    services.NoteCategoriesClear();
    services.MailShutdown();
    Application::Shutdown();
    WkArchive::Shutdown();

    // Services are removed and the record destroyed only when a record exists. MetaStream,
    // Platform and MetaClassDescription are shut down in any case.
    if (spGameEngineObjects) {
        Meta::RemoveServices();
        GameEngineObjects::Destroy();
    }
    MetaStream::Shutdown();
    Platform::Shutdown();
    MetaClassDescription::Shutdown();
}
