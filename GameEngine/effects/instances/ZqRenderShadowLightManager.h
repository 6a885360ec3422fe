#pragma once
// Shadow lights. Each scene owns one shadow-light manager. At the start of a frame that draws
// shadows it finds the scene's shadow-casting lights (types 3 and 4, switched on) and the meshes
// that cast shadows, pairs every light with the casting meshes of the light groups they name,
// fits one orthographic light camera per pair around the mesh, takes one 512 x 512 shadow map per
// light camera from the render-target pool and draws each mesh alone into its map; End hands the
// maps back. The shadow parameters of the effects read the records (lights, light cameras, maps)
// while receiving geometry is drawn.
//
// The pairing is rebuilt only when the casting meshes or lights differ, element by element in
// order, from those found last time; cameras, maps and drawing are redone every frame.
//
// This class holds the records and answers the getters; Begin does nothing here. Finding and
// drawing the meshes needs the mesh objects, which live above the scene: the mesh library derives
// the working manager and makes it for every scene through Create (EffectMeshServices). Without
// the mesh library scenes have no manager and draw no shadows. Main thread only.

#include "core/containers/Map.h"

#include <bits/stl_function.h>  // std::less alone
#include <vector>

class LightInstance;
class RenderObject_Mesh;
class Scene;
class ZqRenderTarget;
class ZqZBuffer;
template <class T>
class List;

// The shadow record of one light: the casting meshes it shadows, one light camera each, and their
// shadow maps in the same order. Copying copies both arrays.
class ZqShadowLight {
public:
    LightInstance* mpLight = nullptr;
    std::vector<RenderObject_Mesh*> mMeshes;
    std::vector<ZqRenderTarget*> mShadowMaps;
};

class ZqRenderShadowLightManager {
public:
    static constexpr int kShadowMapSize = 512;
    // A light has at most eight light cameras, so it shadows at most eight meshes.
    static constexpr int kMaxMeshesPerLight = 8;

    explicit ZqRenderShadowLightManager(Scene* scene = nullptr);
    ZqRenderShadowLightManager(const ZqRenderShadowLightManager&) = delete;
    ZqRenderShadowLightManager& operator=(const ZqRenderShadowLightManager&) = delete;
    // Drops the records; the maps went back to the pool with the last End.
    virtual ~ZqRenderShadowLightManager();

    // The manager for a new scene, from the mesh library; null without it.
    static ZqRenderShadowLightManager* Create(Scene* scene);

    // The frame's shadow work; true when shadow maps were drawn.
    virtual bool Begin() { return false; }
    // ReleaseShadowMaps.
    virtual void End();

    // Hands every shadow map of every record back to the pool. Each released entry becomes null,
    // so a map is never handed back twice (the pool may have lent it out again meanwhile); the
    // records keep their meshes until the next pairing.
    void ReleaseShadowMaps();

    // Empties the list and fills it with the lights of the records in record order; whether any.
    bool GetLightsCastingShadows(List<LightInstance*>& lights) const;
    // Without records: false, the list untouched. Else the list gets every non-null map of every
    // record (record order, then array order); whether any.
    bool GetProducedShadowMaps(List<ZqRenderTarget*>& maps) const;
    // False (the list untouched) for a light without a record; else the list gets the record's
    // maps in order (nulls included, one per light camera) and the answer is true.
    bool GetShadowMapsForLight(LightInstance* light, List<ZqRenderTarget*>& maps) const;

    // The light's record; a light without one gets a default record.
    ZqShadowLight& GetShadowLight(LightInstance* light) { return mShadowLights[light]; }

    // One record per light in use this frame, ordered by the light's address.
    Map<LightInstance*, ZqShadowLight, std::less<LightInstance*>> mShadowLights;
    // The casting meshes and lights found last time, in the scene's order.
    std::vector<RenderObject_Mesh*> mMeshes;
    std::vector<LightInstance*> mLights;
    int mShadowMapSize = kShadowMapSize;
    Scene* mpScene;

    // The one depth buffer of all shadow-map drawing, made on first need, kept to program end.
    static ZqZBuffer* mpZBuffer;
    // Read by the after-effect buffers; never set on this platform.
    static bool mUseSoftShadows;
};
