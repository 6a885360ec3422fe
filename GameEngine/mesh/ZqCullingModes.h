#pragma once
// The culling modes render objects are handed (ZqRenderCullingManager): 0 tests against the
// camera's view volume, 1 accepts everything (shadow maps), 2 tests against the light cameras of
// the scene's shadow-casting lights. Bounding volumes only: a deformable mesh's box is placed by
// its skeleton's "root" bone so that it follows the pose without skinning. Main thread only.

#include "core/containers/List.h"
#include "core/math/Sphere.h"
#include "render_resources/D3DMesh.h"

class Camera;
class LightInstance;
class RenderObjectInterface;

class ZqCullingModeInterface {
public:
    virtual bool IsVisible(RenderObjectInterface* object, Camera* camera) = 0;
    virtual bool IsVisible(RenderObjectInterface* object, D3DMesh::TriangleSet* set, Camera* camera) = 0;

protected:
    ~ZqCullingModeInterface() = default;
};

class ZqCullingModeDefault final : public ZqCullingModeInterface {
public:
    // Both visible without a camera.
    bool IsVisible(RenderObjectInterface* object, Camera* camera) override;
    bool IsVisible(RenderObjectInterface* object, D3DMesh::TriangleSet* set, Camera* camera) override;
};

class ZqCullingModeNone final : public ZqCullingModeInterface {
public:
    bool IsVisible(RenderObjectInterface*, Camera*) override { return true; }
    bool IsVisible(RenderObjectInterface*, D3DMesh::TriangleSet*, Camera*) override { return true; }
};

// The camera argument takes no part.
class ZqCullingModeShadows final : public ZqCullingModeInterface {
public:
    // Stops at the first light camera that sees the object's box; sets no flag.
    bool IsVisible(RenderObjectInterface* object, Camera* camera) override;
    // Tests every light (no early exit) so that every light camera's visible flag is brought up
    // to date.
    bool IsVisible(RenderObjectInterface* object, D3DMesh::TriangleSet* set, Camera* camera) override;

    // The lights of the object's scene's shadow-light manager; false when there are none or the
    // object's agent has no scene.
    bool GetCastingShadowLights(RenderObjectInterface* object, List<LightInstance*>& lights);
    // The sphere (radius times 2 x factor) against every light camera of the light, each camera's
    // visible flag set to its answer; true when any saw it.
    bool CheckLightVisibility(RenderObjectInterface* object, LightInstance* light, Sphere sphere, float factor);
};

namespace ZqCulling {

// The object's scale vector: its object scale times each axis scale.
Vector3 GetScaleVector(RenderObjectInterface& object);
// Unscaled: within a squared distance of 1e-8 of (1, 1, 1).
bool IsUnscaled(const Vector3& scale);
// The set's bounding sphere; for a scaled object centred on the set's scaled box instead.
Sphere GetSetSphere(const D3DMesh::TriangleSet& set, const Vector3& scale);

}  // namespace ZqCulling

// Puts the three modes in the culling manager's slots 0 to 2 (the mesh subsystem's start-up), and
// empties the slots again.
void InstallCullingModes();
void RemoveCullingModes();
