#pragma once
// The scene's answers to the effects (cameras, agents' transforms, render lists, light groups,
// shadow lights, after-effect state and the render utility's full-screen quad) and to the render
// device (the render utility's start and stop, every camera's field of view applied again). Both
// are installed by the scene's registration.

#include "effects/EffectServices.h"
#include "render/RenderServices.h"

class SceneEffectServices : public EffectSceneServices {
public:
    void GetCameraMatrices(Camera* camera, Matrix4& view, Matrix4& projection) override;
    void GetCameraDOF(Camera* camera, float& far, float& near, float& farRamp, float& nearRamp) override;
    float GetCameraPixelScale(Camera* camera, const Vector3& position, float maxDepth, float minDepth) override;
    Transform GetAgentWorldTransform(Agent* agent) override;
    bool GetCameraNodeTransform(Camera* camera, Transform& global) override;
    void GetCamera2DShadowRange(Camera* camera, float& near, float& far) override;
    void DeleteCamera(Camera* camera) override;

    void AddRenderObject(Scene* scene, RenderObjectInterface* object) override;
    void RemoveRenderObject(Scene* scene, RenderObjectInterface* object) override;

    bool ChooseLightsForAgent(ZqEffectLightsInterface& set, Agent* agent, const ShaderParams& material,
                              const Symbol& lightGroupName) override;
    ZqRenderShadowLightManager* GetShadowLightManager(Agent* agent) override;
    int GetLightCameraCount(LightInstance* light) override;
    bool GetLightCameraVisible(LightInstance* light, int index) override;
    bool GetShadowLightCamera(LightInstance* light, int index, ZqShadowLightCamera& camera) override;

    bool GetAfterEffectSceneState(Scene* scene, ZqAfterEffectSceneState& state) override;
    ZqRenderTarget* GetShadowMap(int k) override;
    void DrawFullScreenEffect(const Handle<ZqEffectBinary>& effect, int pass) override;
};

class SceneRenderServices : public RenderSceneServices {
public:
    void InitRenderUtility() override;
    void ShutdownRenderUtility() override;
    void ResetAllCamerasFOV() override;
};

// The lights set's choice from the agent's scene's light group (scene/render/EffectLightsScene.cpp).
bool ChooseSceneLightsForAgent(ZqEffectLightsInterface& set, Agent* agent, const ShaderParams& material,
                               const Symbol& lightGroupName);
