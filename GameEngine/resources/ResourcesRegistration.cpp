// The resources subsystem's classes at start-up (meta/TypeRegistry.h).

#include "core/DCArray.h"
#include "meta/ContainerMetaOps.h"
#include "meta/PropertySet.h"
#include "meta/TypeRegistry.h"
#include "resources/Handle.h"

namespace {

void RegisterResourcesClasses() { MetaClassDescription_Typed<DCArray<Handle<PropertySet>>>::GetMetaClassDescription(); }

const Meta::ClassRegistration kRegistration = {"resources", nullptr, &RegisterResourcesClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
