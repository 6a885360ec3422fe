// The renderer's classes at start-up (meta/TypeRegistry.h): the state blocks, textures, vertex
// and index buffers and triangle octrees files carry.

#include "meta/ContainerMetaOps.h"
#include "meta/TypeRegistry.h"
#include "render/Octree_Triangles.h"
#include "render/ZqIndexBuffer.h"
#include "render/ZqRenderStateBlock.h"
#include "render/ZqTexture.h"
#include "render/ZqVertexBuffer.h"

namespace {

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

const Meta::ClassRegistration kRegistration = {"render", nullptr, &RegisterRenderClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
