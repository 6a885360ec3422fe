#pragma once
// Shadow lights: each frame a scene's shadow-light manager collects, per shadow-casting light,
// the meshes the light affects and the light's shadow-map targets (ZqShadowLight), between its
// Begin and End. The base here keeps the records and does nothing else: the work joins when
// shadows are built, by deriving from it.

#include "core/List.h"
#include "core/Map.h"

#include <bits/stl_function.h>  // std::less alone

class LightInstance;
class RenderObject_Mesh;
class ZqRenderTarget;

// The shadow record of one light. Copying copies both lists.
class ZqShadowLight {
public:
    LightInstance* mpLight = nullptr;
    List<RenderObject_Mesh*> mMeshes;
    List<ZqRenderTarget*> mShadowMaps;
};

class ZqRenderShadowLightManager {
public:
    virtual ~ZqRenderShadowLightManager() = default;

    // The frame's start; true when shadow lights are to be drawn.
    virtual bool Begin() { return false; }
    virtual void End() {}

    // The light's record; a light without one gets a default record.
    ZqShadowLight& GetShadowLight(LightInstance* light) { return mShadowLights[light]; }

    // One record per light, ordered by the light's address, rebuilt each frame.
    Map<LightInstance*, ZqShadowLight, std::less<LightInstance*>> mShadowLights;
};
