// The renderer's classes at start-up (meta/TypeRegistry.h): the state blocks files carry.

#include "meta/ContainerMetaOps.h"
#include "meta/TypeRegistry.h"
#include "render/ZqRenderStateBlock.h"

namespace {

void RegisterRenderClasses()
{
    MetaClassDescription_Typed<ZqRenderStateBlock>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqSamplerStateBlock>::GetMetaClassDescription();
}

const Meta::ClassRegistration kRegistration = {"render", nullptr, &RegisterRenderClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
