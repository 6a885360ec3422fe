// What the effects ask of cameras, agents and scenes (EffectSceneServices), and the render
// device's questions about the render utility and the cameras (RenderSceneServices).

#include "core/containers/List.h"
#include "effects/after/ZqAfterEffectManager.h"
#include "effects/instances/ZqRenderShadowLightManager.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "render/device/ZqRenderTarget.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"
#include "scene/modules/LightInstance.h"
#include "scene/render/RenderUtility.h"
#include "scene/render/SceneEffectServices.h"

// Serves the effect and render layers from scene objects by following camera to agent to node to
// scene links. Each link may be null: where a link is missing, camera matrices and depth of field
// fall back to the base EffectSceneServices versions, and the other queries return zero, identity
// or false. Where a method returns false, its outputs are left untouched. Shadow maps are found by
// walking the active scene list. The render-utility lifecycle calls and the full-screen draw are
// passed straight to RenderUtility.
void SceneEffectServices::GetCameraMatrices(Camera* camera, Matrix4& view, Matrix4& projection)
{
    if (!camera) {
        EffectSceneServices::GetCameraMatrices(camera, view, projection);
        return;
    }
    view = camera->GetViewMatrix();
    projection = camera->GetProjectionMatrix();
}

void SceneEffectServices::GetCameraDOF(Camera* camera, float& far, float& near, float& farRamp, float& nearRamp)
{
    if (camera)
        camera->GetDOFParameters(far, near, farRamp, nearRamp);
    else
        EffectSceneServices::GetCameraDOF(camera, far, near, farRamp, nearRamp);
}

float SceneEffectServices::GetCameraPixelScale(Camera* camera, const Vector3& position, float maxDepth, float minDepth)
{
    // A null camera gives a pixel scale of 0 instead of calling the base class.
    return camera ? camera->GetPixelScale(position, maxDepth, minDepth) : 0.0f;
}

Transform SceneEffectServices::GetAgentWorldTransform(Agent* agent)
{
    // A missing agent or a missing node both give the identity transform.
    return agent && agent->mpNode ? agent->mpNode->GetGlobalTransform() : Transform::kIdentity;
}

bool SceneEffectServices::GetCameraNodeTransform(Camera* camera, Transform& global)
{
    // Any null link in camera, agent, node gives false and leaves global as it was.
    Agent* agent = camera ? camera->GetAgent() : nullptr;
    Node* node = agent ? agent->mpNode.Get() : nullptr;
    if (!node)
        return false;
    global = node->GetGlobalTransform();
    return true;
}

void SceneEffectServices::GetCamera2DShadowRange(Camera* camera, float& near, float& far)
{
    Agent* agent = camera ? camera->GetAgent() : nullptr;
    Scene* scene = agent ? agent->mpScene.Get() : nullptr;
    // Without a scene at the end of the chain, both ends of the range are 0.
    near = scene ? scene->m2DShadowZMin : 0.0f;
    far = scene ? scene->m2DShadowZMax : 0.0f;
}

// Ownership passes here, and the caller must drop every pointer to the camera afterwards.
void SceneEffectServices::DeleteCamera(Camera* camera) { delete camera; }

void SceneEffectServices::AddRenderObject(Scene* scene, RenderObjectInterface* object)
{
    // A null scene quietly drops the object, so nothing is registered.
    if (scene)
        scene->AddRenderObject(object);
}

void SceneEffectServices::RemoveRenderObject(Scene* scene, RenderObjectInterface* object)
{
    if (scene)
        scene->RemoveRenderObject(object);
}

bool SceneEffectServices::ChooseLightsForAgent(ZqEffectLightsInterface& set, Agent* agent, const ShaderParams& material,
                                               const Symbol& lightGroupName)
{
    return ChooseSceneLightsForAgent(set, agent, material, lightGroupName);
}

ZqRenderShadowLightManager* SceneEffectServices::GetShadowLightManager(Agent* agent)
{
    Scene* scene = agent ? agent->GetScene() : nullptr;
    return scene ? scene->mpShadowLightManager : nullptr;
}

int SceneEffectServices::GetLightCameraCount(LightInstance* light) { return light ? light->GetNumLightCameras() : 0; }

bool SceneEffectServices::GetLightCameraVisible(LightInstance* light, int index)
{
    return light && light->GetLightCameraVisible(index);
}

bool SceneEffectServices::GetShadowLightCamera(LightInstance* light, int index, ZqShadowLightCamera& out)
{
    // A null light or an index with no camera returns false with out untouched.
    Camera* camera = light ? light->GetLightCameraNum(index) : nullptr;
    if (!camera)
        return false;
    out.mView = camera->GetViewMatrix();
    out.mProjection = camera->GetProjectionMatrix();
    // Strength is the camera's shadow strength scaled by the light's intensity, e.g. 0.5 * 2.0
    // gives 1.0.
    out.mStrength = camera->mShadowStrength * light->mIntensity;
    // This default stays when the camera has no agent or the agent has no node.
    out.mForward = Vector3::Forward;
    if (Agent* cameraAgent = camera->GetAgent(); cameraAgent && cameraAgent->GetNode())
        out.mForward = cameraAgent->GetNode()->Forward();
    return true;
}

bool SceneEffectServices::GetAfterEffectSceneState(Scene* scene, ZqAfterEffectSceneState& state)
{
    // A null scene returns false and leaves state untouched.
    if (!scene)
        return false;
    state.mb2DShadowEnabled = scene->mb2DShadowEnabled;
    state.mbFXColorActive = scene->mFXColorActive;
    state.mbFXLevelsActive = scene->mFXLevelsActive;
    // Without a view camera, mbHasCamera and the camera flags keep whatever the caller put in
    // state.
    if (Camera* camera = scene->GetViewCamera()) {
        state.mbHasCamera = true;
        state.mbCameraDOFEnabled = camera->mbDOFEnabled;
        state.mbCameraFXColorActive = camera->mFXColorActive;
        state.mbCameraFXLevelsActive = camera->mFXLevelsActive;
    }
    return true;
}

// The k-th shadow map of the first visible active scene whose shadow-light manager produced more
// than k: every record's maps, records in the manager's order.
ZqRenderTarget* SceneEffectServices::GetShadowMap(int k)
{
    List<ZqRenderTarget*> maps;
    for (Scene* scene : Scene::msActiveSceneList) {
        if (scene->IsHidden() || !scene->mpShadowLightManager)
            continue;
        if (!scene->mpShadowLightManager->GetProducedShadowMaps(maps))
            continue;
        // The index restarts at 0 for each scene, so k is never summed across scenes: with k 2, a
        // first scene with 2 maps is passed over and the third map of the next qualifying scene is
        // returned.
        int index = 0;
        for (ZqRenderTarget* map : maps) {
            if (index++ == k)
                return map;
        }
    }
    // Reached when no qualifying scene has more than k maps, and always for a negative k.
    return nullptr;
}

void SceneEffectServices::DrawFullScreenEffect(const Handle<ZqEffectBinary>& effect, int pass)
{
    RenderUtility::DrawFullScreenEffect(effect, pass);
}

void SceneRenderServices::ResetAllCamerasFOV() { Camera::ResetAllCamerasFOV(); }

// Builds the static quad buffers that every RenderUtility draw streams from.
void SceneRenderServices::InitRenderUtility() { RenderUtility::Initialize(); }

void SceneRenderServices::ShutdownRenderUtility() { RenderUtility::Shutdown(); }
