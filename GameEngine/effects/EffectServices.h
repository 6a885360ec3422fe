#pragma once
// What the effects ask of the folders above them, one services class per answering folder
// (core/ServiceSeam.h). Until one is installed its defaults answer as an engine without that
// folder: identity matrices, a new camera's depth-of-field values, the identity transform, no
// lights, shadow maps or full-screen drawing, no mesh context and no shadow-light manager.
//
//   EffectSceneServices   scene/: cameras, agents' transforms, the scenes' render lists, light
//                         groups, shadow lights and after-effect state, the render utility's
//                         full-screen quad
//   EffectMeshServices    mesh/: a mesh object's material context, the scenes' shadow-light
//                         managers (the mesh objects find and draw the casters)

#include "core/ServiceSeam.h"
#include "core/math/Matrix4.h"
#include "core/math/Transform.h"
#include "effects/sets/ZqEffectFaces.h"

class Agent;
class Camera;
class LightInstance;
class RenderObjectInterface;
class RenderObject_Mesh;
class Scene;
class ShaderParams;
class Symbol;
class ZqEffectBinary;
class ZqEffectLightsInterface;
class ZqRenderShadowLightManager;
class ZqRenderTarget;
struct ZqAfterEffectSceneState;
template <class T>
class Handle;

// One light camera of a shadow-casting light as the shadows set applies it.
struct ZqShadowLightCamera {
    Matrix4 mView;
    Matrix4 mProjection;
    float mStrength = 0.0f;  // the camera's shadow strength times the light's intensity
    Vector3 mForward;        // the camera agent's forward direction (world)
};

class EffectSceneServices : public ServiceSeam<EffectSceneServices> {
public:
    virtual ~EffectSceneServices() = default;

    // --- cameras and agents ---
    virtual void GetCameraMatrices(Camera* camera, Matrix4& view, Matrix4& projection);
    // far, near, far fall-off, near fall-off.
    virtual void GetCameraDOF(Camera* camera, float& far, float& near, float& farRamp, float& nearRamp);
    // The camera's pixel scale at a world position, the depth clamped by max and min (0: none).
    virtual float GetCameraPixelScale(Camera*, const Vector3&, float, float) { return 0.0f; }
    // The world transform of the agent's node; the identity without an agent.
    virtual Transform GetAgentWorldTransform(Agent*) { return Transform::kIdentity; }
    // The global transform of the camera's agent's node; false without a camera node.
    virtual bool GetCameraNodeTransform(Camera*, Transform&) { return false; }
    // The 2D-shadow depth range of the camera's agent's scene; 0, 0 without one.
    virtual void GetCamera2DShadowRange(Camera*, float& near, float& far) { near = far = 0.0f; }
    // Deletes a camera the effects own (the after effects' orthographic camera).
    virtual void DeleteCamera(Camera*) {}

    // --- render objects: their place in their scene's render list ---
    virtual void AddRenderObject(Scene*, RenderObjectInterface*) {}
    virtual void RemoveRenderObject(Scene*, RenderObjectInterface*) {}

    // --- lights ---
    // The lights set's choice for an agent from the light group of its scene: the group, the
    // point and directional lights and the ambient colour (the set's fields). False when the
    // scene has no such group (the set keeps the rest of its state).
    virtual bool ChooseLightsForAgent(ZqEffectLightsInterface&, Agent*, const ShaderParams&, const Symbol&)
    {
        return false;
    }
    // The shadow-light manager of the agent's scene; null without one.
    virtual ZqRenderShadowLightManager* GetShadowLightManager(Agent*) { return nullptr; }
    virtual int GetLightCameraCount(LightInstance*) { return 0; }
    virtual bool GetLightCameraVisible(LightInstance*, int) { return false; }
    // False without the light's camera j.
    virtual bool GetShadowLightCamera(LightInstance*, int, ZqShadowLightCamera&) { return false; }

    // --- after effects ---
    // What the after effects read of a scene and its view camera; false without a scene.
    virtual bool GetAfterEffectSceneState(Scene*, ZqAfterEffectSceneState&) { return false; }
    // The k-th shadow map of the first visible active scene that produced more than k.
    virtual ZqRenderTarget* GetShadowMap(int) { return nullptr; }
    // A full-screen quad drawn with an effect's pass (-1: every pass).
    virtual void DrawFullScreenEffect(const Handle<ZqEffectBinary>&, int) {}
};

class EffectMeshServices : public ServiceSeam<EffectMeshServices> {
public:
    virtual ~EffectMeshServices() = default;

    // False (and a default context) when there is no mesh object.
    virtual bool GetMeshMaterialContext(RenderObject_Mesh*, ZqMaterialContext& context)
    {
        context = ZqMaterialContext();
        return false;
    }
    // The shadow-light manager of a new scene (owned by the scene); null: no shadows.
    virtual ZqRenderShadowLightManager* CreateShadowLightManager(Scene*) { return nullptr; }
};
