// Texture and vertex animation of a mesh object, and its per-vertex alpha stream.
//
// Placeholder bodies until the animation joins: no value is taken, nothing moves.

#include "mesh/RenderObject_Mesh.h"

bool RenderObject_Mesh::AddAnimatedTextureValue(Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase>)
{
    return false;
}

bool RenderObject_Mesh::AddAnimatedVertexValue(Ptr<PlaybackController>&, Ptr<AnimationValueInterfaceBase>)
{
    return false;
}

void RenderObject_Mesh::RemoveAnimation(PlaybackController*) {}

void RenderObject_Mesh::UpdateAnimation() {}

void RenderObject_Mesh::UpdateVertexAnimation() {}

void RenderObject_Mesh::CreateDynamicAlphaValueStream() {}

float RenderObject_Mesh::GetAverageAlphaStreamValue() { return 1.0f; }

void RenderObject_Mesh::AdjustAlphaStream(const Vector3&, float, float) {}
