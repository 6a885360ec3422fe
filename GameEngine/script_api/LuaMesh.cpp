// The Mesh collection: the alpha modes, diffuse textures and vertex count of a mesh resource,
// changed on the loaded resource itself, so every agent drawing it shows the change.

#include "render/textures/ZqTexture.h"
#include "render_resources/D3DMesh.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

namespace {

D3DMesh* MeshOf(const Handle<D3DMesh>& mesh) { return mesh.IsEmpty() ? nullptr : mesh.ObjectPointer(); }

// Keeps its arguments: the count comes after them.
ZQ_QUIET_SCRIPT_FUNCTION(Mesh, MeshGetVertCount)
{
    D3DMesh* mesh = MeshOf(call.ReadResource<D3DMesh>(1, "d3dmesh"));
    return call.PushNumber(mesh ? float(mesh->GetVertCount()) : 0.0f);
}

// nil for an index outside the triangle sets as for a mesh that cannot be had.
ZQ_QUIET_SCRIPT_FUNCTION(Mesh, MeshGetAlphaMode)
{
    Handle<D3DMesh> handle = call.ReadResource<D3DMesh>(1, "d3dmesh");
    const int index = call.ReadInteger(2, 0, "the triangle set");
    call.Clear();
    D3DMesh* mesh = MeshOf(handle);
    if (!mesh || index < 0 || index >= mesh->mTriangleSets.mSize)
        return call.PushNil();
    return call.PushNumber(float(mesh->mTriangleSets[index].GetAlphaMode()));
}

// The mode is read only from a call of exactly two arguments; any integer is stored.
ZQ_QUIET_SCRIPT_FUNCTION(Mesh, MeshSetAlphaMode)
{
    Handle<D3DMesh> handle = call.ReadResource<D3DMesh>(1, "d3dmesh");
    const int mode = call.Count() == 2 ? call.ReadInteger(2, 0, "the alpha mode") : 0;
    call.Clear();
    if (D3DMesh* mesh = MeshOf(handle)) {
        for (int i = 0; i < mesh->mTriangleSets.mSize; ++i)
            mesh->mTriangleSets[i].mAlphaMode = mode;
    }
    return 0;
}

// An empty texture, or one that cannot be loaded, changes nothing.
ZQ_QUIET_SCRIPT_FUNCTION(Mesh, MeshSetDiffuseTexture)
{
    Handle<D3DMesh> handle = call.ReadResource<D3DMesh>(1, "d3dmesh");
    Handle<ZqTexture> texture = call.ReadResource<ZqTexture>(2, "d3dtx");
    call.Clear();
    D3DMesh* mesh = MeshOf(handle);
    if (!mesh || texture.IsEmpty() || !texture.ObjectPointer())
        return 0;
    for (int i = 0; i < mesh->mTriangleSets.mSize; ++i)
        mesh->mTriangleSets[i].mhDiffuseMap = texture;
    return 0;
}

// The first triangle set's texture; nil without a set, as for a texture that cannot be had.
ZQ_QUIET_SCRIPT_FUNCTION(Mesh, MeshGetDiffuseTexture)
{
    Handle<D3DMesh> handle = call.ReadResource<D3DMesh>(1, "d3dmesh");
    call.Clear();
    D3DMesh* mesh = MeshOf(handle);
    if (!mesh || mesh->mTriangleSets.mSize == 0)
        return call.PushNil();
    Handle<ZqTexture> texture = mesh->mTriangleSets[0].mhDiffuseMap;
    if (texture.IsEmpty() || !texture.ObjectPointer())
        return call.PushNil();
    ScriptManager::PushHandle(L, texture, ScriptObject::eTexture);
    return call.Results();
}

}  // namespace
