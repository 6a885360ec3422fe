// The engine record's part of start-up (meta/TypeRegistry.h): the flat calls through which the
// platform reaches the engine.

#include "Platforms/Linux/Platform.h"
#include "engine/GameEngine.h"
#include "meta/TypeRegistry.h"

namespace {

void InstallEngineServices()
{
    Platform::smEngineCalls.mpSetExeFile = &GameEngine_SetExeFile;
    Platform::smEngineCalls.mpRequestQuit = &GameEngine_RequestQuit;
}

void RemoveEngineServices()
{
    Platform::smEngineCalls.mpSetExeFile = nullptr;
    Platform::smEngineCalls.mpRequestQuit = nullptr;
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_engine;
const Meta::SubsystemRegistration gRegistration_engine = {
    .mpInstallServices = &InstallEngineServices,
    .mpRemoveServices = &RemoveEngineServices,
};
