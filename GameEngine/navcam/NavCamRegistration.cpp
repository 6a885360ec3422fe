// The navigation camera at start-up (meta/TypeRegistry.h): its mode enumeration and its class,
// and its set-up function in the agent module table.
#include "meta/TypeRegistry.h"
#include "navcam/NavCam.h"
#include "scene/modules/AgentModules.h"

namespace {

void RegisterNavCamClasses()
{
    MetaClassDescription_Typed<NavCam::EnumMode>::GetMetaClassDescription();
    MetaClassDescription_Typed<NavCam>::GetMetaClassDescription();
}

void InstallNavCamServices() { SetAgentModuleSetup(eModuleNavCam, &NavCam::OnSetupAgent); }

void RemoveNavCamServices() { SetAgentModuleSetup(eModuleNavCam, nullptr); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_navcam;
const Meta::SubsystemRegistration gRegistration_navcam = {
    .mpRegisterClasses = &RegisterNavCamClasses,
    .mpInstallServices = &InstallNavCamServices,
    .mpRemoveServices = &RemoveNavCamServices,
};
