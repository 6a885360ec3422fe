// Meshes (".d3dmesh"): the input is an object stream read into a mesh (its members, then the
// vertex and index streams its flags select, raw or packed, the triangle sets with their octrees,
// and the checks of the whole mesh), its buffers kept by OpenGL without a driver (NullGL.h); a
// mesh read whole is then written back, as the builder writes meshes.
#include "FuzzSupport.h"
#include "NullGL.h"

#include "meta/description/MetaClassDescription_Typed.h"
#include "render_resources/D3DMesh.h"

ZQ_FUZZ_TARGET(Mesh, const uint8_t* data, size_t size)
{
    zqfuzz::Begin();
    static const bool installed = (zqfuzz::nullgl::Install(), true);
    (void)installed;
    zqfuzz::Put("fuzz.d3dmesh", data, size);
    {
        const MetaClassDescription* cls = MetaClassDescription_Typed<D3DMesh>::GetMetaClassDescription();
        D3DMesh mesh;
        if (zqfuzz::ReadObject("fuzz.d3dmesh", &mesh, cls))
            zqfuzz::WriteObject("out.d3dmesh", &mesh, cls);
    }
    zqfuzz::nullgl::Reset();
    zqfuzz::End();
    return 0;
}
