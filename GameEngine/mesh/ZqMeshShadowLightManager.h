#pragma once
// The working shadow-light manager of a scene (see effects/instances/ZqRenderShadowLightManager.h for what
// a frame of shadows does). It needs the mesh objects, so it lives with them; the mesh
// registration makes every scene built while it is installed own one (EffectMeshServices).
//
// Begin, in five steps, each failing the frame's shadows with false:
//   1. find the casting meshes (mesh objects with "Cast Shadow" set whose agent is shown) and the
//      casting lights (types 3 and 4, switched on); rebuild the pairing only when either list
//      differs, element by element in order, from last time; a scene without render objects or
//      without casting lights forgets its pairing;
//   2. per light and per paired mesh, fit light camera i around the mesh's enclosing sphere (a
//      point light looks from its position at the centre, a directional one along its forward
//      direction) and give it the mesh's shadow strength; a light with more than eight meshes
//      fails here;
//   3. take one shadow map per light camera from the render-target pool;
//   4. make the shared depth buffer on first need;
//   5. draw each mesh alone into its map, cleared white, through its light camera.
// Main thread only.

#include "effects/instances/ZqRenderShadowLightManager.h"

#include <vector>

class LightGroup;
class Sphere;

class ZqMeshShadowLightManager : public ZqRenderShadowLightManager {
public:
    explicit ZqMeshShadowLightManager(Scene* scene);

    bool Begin() override;

    bool PrepareLightsAndAgentsForShadow();
    // The casting meshes in render-list order; whether the scene has any render object at all.
    bool FindCastingShadowMeshes(std::vector<RenderObject_Mesh*>& meshes);
    // The switched-on lights of types 3 and 4 in the scene's order; whether any.
    bool FindCastingShadowLights(std::vector<LightInstance*>& lights);
    bool HasMeshVectorChanged(const std::vector<RenderObject_Mesh*>& meshes) const { return meshes != mMeshes; }
    bool HasLightVectorChanged(const std::vector<LightInstance*>& lights) const { return lights != mLights; }
    // Pairs every light with the meshes whose light group lists it, once per listing; a light
    // without meshes gets no record. Whether any record was made.
    bool UpdateShadowLightMap();
    void FindMeshAffectedByLight(ZqShadowLight& record);
    // The first of the mesh's lighting groups (in texture-name order) that the scene has; null.
    LightGroup* GetMeshLightGroup(RenderObject_Mesh* mesh);
    bool GenerateShadowLightsCameras(long& total);
    // The mesh's bounding sphere in the world: the radius times the largest axis scale (times
    // 1.3 when that is not exactly 1), the centre placed by the agent's skeleton's "root" bone
    // (its world transform after the inverse of its rest transform) or else by the agent's node.
    Sphere GenerateObjectEnclosingSphere(RenderObject_Mesh* mesh);
    bool PrepareShadowMaps();
    bool RenderShadowMaps();

    // The shadow strength of a mesh: its constant alpha, 1 without one.
    static float GetShadowStrength(RenderObject_Mesh* mesh);

private:
    // Reused by every search.
    static std::vector<RenderObject_Mesh*> smScratchMeshes;
    static std::vector<LightInstance*> smScratchLights;
};
