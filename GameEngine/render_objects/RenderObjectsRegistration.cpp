// The mesh and font resources' classes at start-up (meta/TypeRegistry.h).

#include "core/CoreValueTypesMeta.h"
#include "meta/ContainerMetaOps.h"
#include "meta/TypeRegistry.h"
#include "render/ZqTexture.h"
#include "render_objects/D3DMesh.h"
#include "render_objects/Font.h"
#include "resources/HandleMetaOps.h"

namespace {

// Asks each listed type for its class description once, so every description is built before it is
// needed; the returned pointers are not kept, because the call is made only for its effect.
void RegisterRenderObjectClasses()
{
    MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::TriangleSet>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::PaletteEntry>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::SkinningEntry>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::BoneEntry>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::VertexAnimation>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::AnimatedVertexEntry>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::AnimatedVertexGroupEntry>::GetMetaClassDescription();
    MetaClassDescription_Typed<D3DMesh::AnimatedVertexSubGroupEntry>::GetMetaClassDescription();
    // Handle<D3DMesh> and Handle<Font> get descriptions of their own, separate from the classes
    // they point at.
    MetaClassDescription_Typed<Handle<D3DMesh>>::GetMetaClassDescription();
    MetaClassDescription_Typed<Font>::GetMetaClassDescription();
    MetaClassDescription_Typed<Font::GlyphInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<Font>>::GetMetaClassDescription();
}

// Names the group "render_objects" and passes RegisterRenderObjectClasses as its one callback; the
// other four slots are left null.
const Meta::ClassRegistration kRegistration = {"render_objects", nullptr, &RegisterRenderObjectClasses, nullptr,
                                               nullptr};
// Built during static initialization of this file, handing kRegistration to Meta::ClassRegistrar;
// the anonymous namespace keeps both names private to this file.
const Meta::ClassRegistrar sRegistrar(kRegistration);

}  // namespace
