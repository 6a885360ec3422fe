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

const Meta::ClassRegistration kRegistration = {"navcam", nullptr, &RegisterNavCamClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

struct InstallNavCam {
    InstallNavCam() { SetAgentModuleSetup(eModuleNavCam, &NavCam::OnSetupAgent); }
};
const InstallNavCam sInstall;

}  // namespace
