// The navigation camera at start-up (meta/TypeRegistry.h): its mode enumeration and its class,
// its set-up function in the agent module table, its animation steps, and the reset of every
// camera that completed chores ask for.
#include "animation/ChoreInst.h"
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

class NavCamChoreServices final : public ChoreServices {
public:
    void ResetNavCams() override { NavCam::ResetNavCams(); }
};
NavCamChoreServices sChoreServices;

void InstallNavCamServices()
{
    SetAgentModuleSetup(eModuleNavCam, &NavCam::OnSetupAgent);
    spServicesBefore = NavCamServices::Install(&sAnimationServices);
    ChoreServices::Install(&sChoreServices);
}

void RemoveNavCamServices()
{
    ChoreServices::Remove(&sChoreServices);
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
