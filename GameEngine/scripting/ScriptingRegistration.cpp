// The scripting host's classes at start-up (meta/TypeRegistry.h).

#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptEnum.h"
#include "scripting/ScriptHostCalls.h"

namespace {

// Called through the registration's mpRegisterClasses. Asking each typed description once builds
// it, so the script enum and Lua function classes are described before anything looks them up.
void RegisterScriptingClasses()
{
    MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    MetaClassDescription_Typed<LUAFunction>::GetMetaClassDescription();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_scripting;
// This ties the class step to the host-call install and removal pair for the registry.
const Meta::SubsystemRegistration gRegistration_scripting = {
    .mpRegisterClasses = &RegisterScriptingClasses,
    .mpInstallServices = &InstallScriptHostCalls,
    .mpRemoveServices = &RemoveScriptHostCalls,
};
