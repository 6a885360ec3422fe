// The lifecycle's part of start-up (meta/TypeRegistry.h): the platform's stop call.

#include "Platforms/Linux/Platform.h"
#include "lifecycle/GameEngineShell.h"
#include "meta/TypeRegistry.h"

namespace {

void InstallLifecycleServices()
{
    // The platform stops the engine when the application terminates.
    Platform::smEngineCalls.mpStop = &GameEngine_Stop;
}

void RemoveLifecycleServices() { Platform::smEngineCalls.mpStop = nullptr; }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_lifecycle;
const Meta::SubsystemRegistration gRegistration_lifecycle = {
    .mpInstallServices = &InstallLifecycleServices,
    .mpRemoveServices = &RemoveLifecycleServices,
};
