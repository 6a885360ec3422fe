// The lifecycle's part of start-up (meta/TypeRegistry.h): the engine's answers to the script
// host, the object cache and the scenes, and the platform's stop call.

#include "Platforms/Linux/Platform.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "game_state/SaveLoadManager.h"
#include "input/Cursor.h"
#include "input/InputMapper.h"
#include "input/Trigger.h"
#include "lifecycle/GameEngineShell.h"
#include "meta/TypeRegistry.h"
#include "scene/SceneScript.h"
#include "scripting/ScriptCacheServices.h"
#include "scripting/ScriptHostHooks.h"
#include "scripting/ScriptManager.h"

namespace {

// The Lua host's questions the engine answers: the live preferences, and the agents and scenes.
class EngineScriptHooks : public SceneScriptHooks {
public:
    PropertySet* GetPreferences() override { return GameEngine::GetPreferencesSet(); }
    void ReleaseInputMapReferences() override { InputMapper::ClearLuaReferences(); }
    void ReleaseScriptCallbacks() override { Cursor::ReleaseCursorCallbacks(); }
};

EngineScriptHooks sScriptHooks;
ScriptHostHooks* spHooksBefore = nullptr;

// The object cache's questions: the engine record's answers, and the script host's.
ScriptCacheServices<GameEngineCacheServices> sCacheServices;
ObjCacheServices* spCacheServicesBefore = nullptr;

// What scenes ask of the subsystems above them: the save manager's runtime sets, and the triggers'
// forgetting of deleted agents.
class EngineSceneServices : public SaveLoadSceneServices {
public:
    void TriggerClearAgent(Agent& agent) override { Trigger::ClearAgent(&agent); }
    void TriggerClearAllAgents() override { Trigger::ClearAllAgents(); }
};

EngineSceneServices sSceneServices;
SceneServices* spSceneServicesBefore = nullptr;

void InstallLifecycleServices()
{
    // The platform stops the engine when the application terminates.
    Platform::smEngineCalls.mpStop = &GameEngine_Stop;
    spCacheServicesBefore = ObjCacheMgr::SetServices(&sCacheServices);
    spHooksBefore = ScriptManager::SetHooks(&sScriptHooks);
    spSceneServicesBefore = SceneServices::Install(&sSceneServices);
}

void RemoveLifecycleServices()
{
    if (ObjCacheMgr::GetServices() == &sCacheServices)
        ObjCacheMgr::SetServices(spCacheServicesBefore);
    spCacheServicesBefore = nullptr;
    if (&ScriptManager::GetHooks() == &sScriptHooks)
        ScriptManager::SetHooks(spHooksBefore);
    spHooksBefore = nullptr;
    if (&SceneServices::Get() == &sSceneServices)
        SceneServices::Install(spSceneServicesBefore);
    spSceneServicesBefore = nullptr;
    Platform::smEngineCalls.mpStop = nullptr;
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_lifecycle;
const Meta::SubsystemRegistration gRegistration_lifecycle = {
    .mpInstallServices = &InstallLifecycleServices,
    .mpRemoveServices = &RemoveLifecycleServices,
};
