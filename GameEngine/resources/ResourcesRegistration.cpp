// The resources subsystem's classes at start-up (meta/TypeRegistry.h).

#include "core/containers/DCArray.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

namespace {

// Called only for its effect: it fetches the meta description of an array of property-set handles
// and discards it.
void RegisterResourcesClasses() { MetaClassDescription_Typed<DCArray<Handle<PropertySet>>>::GetMetaClassDescription(); }

}  // namespace

extern const Meta::SubsystemRegistration gRegistration_resources;
// Only the class hook is given; every other member takes its zero value.
const Meta::SubsystemRegistration gRegistration_resources = {
    .mpRegisterClasses = &RegisterResourcesClasses,
};
