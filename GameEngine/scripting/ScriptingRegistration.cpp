// The scripting host's classes at start-up (meta/TypeRegistry.h).

#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "scripting/LUAFunction.h"
#include "scripting/ScriptEnum.h"

namespace {

void RegisterScriptingClasses()
{
    MetaClassDescription_Typed<ScriptEnum>::GetMetaClassDescription();
    MetaClassDescription_Typed<LUAFunction>::GetMetaClassDescription();
}

const Meta::ClassRegistration kRegistration = {"scripting", nullptr, &RegisterScriptingClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
