// The mesh and font resources' classes at start-up (meta/TypeRegistry.h).

#include "core/CoreValueTypesMeta.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/Font.h"
#include "resources/cache/HandleMetaOps.h"

namespace {

// Each call asks for one class's description, so every mesh record type, the font, its glyph
// record and both Handle forms have theirs once this runs. The returned pointers are not kept.
void RegisterRenderResourceClasses()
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
    MetaClassDescription_Typed<Handle<D3DMesh>>::GetMetaClassDescription();
    // The glyph record is FontFace's nested class, which FontFace.h names "Font::GlyphInfo" for
    // streams.
    MetaClassDescription_Typed<Font>::GetMetaClassDescription();
    MetaClassDescription_Typed<Font::GlyphInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<Font>>::GetMetaClassDescription();
}

}  // namespace

// The extern declaration gives the const object external linkage, which a namespace-scope const
// lacks by default, so other translation units can refer to it.
extern const Meta::SubsystemRegistration gRegistration_render_resources;
const Meta::SubsystemRegistration gRegistration_render_resources = {
    .mpRegisterClasses = &RegisterRenderResourceClasses,
};
