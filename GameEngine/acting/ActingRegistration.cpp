// The acting classes at start-up (meta/TypeRegistry.h): the command automaton's state and its map,
// the overridable acting values and their "Resource Groups" value.

#include "acting/Acting.h"
#include "acting/DFA.h"
#include "meta/TypeRegistry.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"

namespace {

void RegisterActingClasses()
{
    MetaClassDescription_Typed<DFA<String>::State<String>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Map<String, DFA<String>::State<String>>>::GetMetaClassDescription();
    MetaClassDescription_Typed<ResourceGroups>::GetMetaClassDescription();
    MetaClassDescription_Typed<ActingOverridablePropOwner>::GetMetaClassDescription();
}

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_acting;
const Meta::SubsystemRegistration gRegistration_acting = {
    .mpRegisterClasses = &RegisterActingClasses,
};
