// The renderer's classes at start-up (meta/TypeRegistry.h): the state blocks, textures, vertex
// and index buffers and triangle octrees files carry.

#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/buffers/Octree_Triangles.h"
#include "render/buffers/ZqIndexBuffer.h"
#include "render/buffers/ZqVertexBuffer.h"
#include "render/device/RenderCacheServices.h"
#include "render/device/ZqRenderStateBlock.h"
#include "render/textures/ZqTexture.h"

namespace {

// The descriptions returned are thrown away; each call is made only to get its class's
// description. The two nested octree classes are asked for on their own because Octree_Triangles
// describes only mNumIndexBuffers and looks up their descriptions itself while streaming.
void RegisterRenderClasses()
{
    MetaClassDescription_Typed<ZqRenderStateBlock>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqSamplerStateBlock>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqVertexBuffer>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZqIndexBuffer>::GetMetaClassDescription();
    MetaClassDescription_Typed<Octree_Triangles>::GetMetaClassDescription();
    MetaClassDescription_Typed<Octree_Triangles::OTNode>::GetMetaClassDescription();
    MetaClassDescription_Typed<Octree_Triangles::SWIndexBuffer>::GetMetaClassDescription();
}

}  // namespace

// The extern declaration before the definition gives this namespace-scope const object external
// linkage, which a plain const definition would not have.
extern const Meta::SubsystemRegistration gRegistration_render;
// Ties the class registration above to the render cache services' install and remove.
const Meta::SubsystemRegistration gRegistration_render = {
    .mpRegisterClasses = &RegisterRenderClasses,
    .mpInstallServices = &InstallRenderCacheServices,
    .mpRemoveServices = &RemoveRenderCacheServices,
};
