// The engine record's part of start-up (meta/TypeRegistry.h): its answers to the object cache,
// and the flat calls through which the platform reaches the engine.

#include "Platforms/Linux/Platform.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "meta/TypeRegistry.h"
#include "resources/cache/CacheServices.h"

namespace {

// The live preferences' record, saved by SavePrefs.
class EngineCacheServices : public CacheEngineServices {
public:
    HandleObjectInfo* GetPreferencesRecord() override
    {
        return spGameEngineObjects ? spGameEngineObjects->mhPreferences.GetHandleObjectInfo() : nullptr;
    }
    bool SavePrefs(bool unused) override { return GameEngine::SavePrefs(unused); }
};

EngineCacheServices sCacheServices;
CacheEngineServices* spCacheServicesBefore = nullptr;

void InstallEngineServices()
{
    Platform::smEngineCalls.mpSetExeFile = &GameEngine_SetExeFile;
    Platform::smEngineCalls.mpRequestQuit = &GameEngine_RequestQuit;
    spCacheServicesBefore = CacheEngineServices::Install(&sCacheServices);
}

void RemoveEngineServices()
{
    CacheEngineServices::Restore(&sCacheServices, spCacheServicesBefore);
    Platform::smEngineCalls.mpSetExeFile = nullptr;
    Platform::smEngineCalls.mpRequestQuit = nullptr;
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_engine;
const Meta::SubsystemRegistration gRegistration_engine = {
    .mpInstallServices = &InstallEngineServices,
    .mpRemoveServices = &RemoveEngineServices,
};
