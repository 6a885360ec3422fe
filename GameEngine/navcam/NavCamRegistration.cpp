// The navigation camera at start-up (meta/TypeRegistry.h): its mode enumeration and its class,
// its set-up function in the agent module table, and its animation steps.
#include "meta/TypeRegistry.h"
#include "navcam/NavCam.h"
#include "navcam/NavCamAnimationServices.h"
#include "scene/modules/AgentModules.h"

namespace {

void RegisterNavCamClasses()
{
    MetaClassDescription_Typed<NavCam::EnumMode>::GetMetaClassDescription();
    MetaClassDescription_Typed<NavCam>::GetMetaClassDescription();
}

NavCamAnimationServices sAnimationServices;
NavCamServices* spServicesBefore = nullptr;

void InstallNavCamServices()
{
    SetAgentModuleSetup(eModuleNavCam, &NavCam::OnSetupAgent);
    spServicesBefore = NavCamServices::Install(&sAnimationServices);
}

void RemoveNavCamServices()
{
    NavCamServices::Restore(&sAnimationServices, spServicesBefore);
    SetAgentModuleSetup(eModuleNavCam, nullptr);
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_navcam;
const Meta::SubsystemRegistration gRegistration_navcam = {
    .mpRegisterClasses = &RegisterNavCamClasses,
    .mpInstallServices = &InstallNavCamServices,
    .mpRemoveServices = &RemoveNavCamServices,
};
