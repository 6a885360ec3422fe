// The resources subsystem's classes at start-up (meta/TypeRegistry.h).

#include "core/containers/DCArray.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

namespace {

void RegisterResourcesClasses() { MetaClassDescription_Typed<DCArray<Handle<PropertySet>>>::GetMetaClassDescription(); }

const Meta::ClassRegistration kRegistration = {"resources", nullptr, &RegisterResourcesClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
