// Preparing a mesh object for drawing and queuing its render instances.
//
// Placeholder bodies until the drawing joins: nothing is prepared or queued.

#include "core/Matrix4.h"
#include "mesh/RenderObject_Mesh.h"

Matrix4 RenderObject_Mesh::sBoneMatrices[RenderObject_Mesh::kMaxBoneMatrices];

void RenderObject_Mesh::PrepareToRender() { PrepareToDraw(); }

void RenderObject_Mesh::PrepareToDraw() {}

bool RenderObject_Mesh::DoVisibilityTest() { return false; }

bool RenderObject_Mesh::CheckForceZPass() const { return false; }

bool RenderObject_Mesh::GetNeedLocalPreZPass() const { return false; }

void RenderObject_Mesh::_RebuildEffectParameters() {}

void RenderObject_Mesh::Render(const RenderParameters&) {}

bool RenderObject_Mesh::RenderTriangleSetFX(const ZqRenderPasses&, const ZqRenderInst&, Camera*, ZqSkinningSkeleton*,
                                            D3DMesh::TriangleSet&, TriangleSetInstance&, Matrix4*, ZqRenderInstManager*,
                                            ZqCullingModeInterface*, ZqCullingModeInterface*)
{
    return false;
}
