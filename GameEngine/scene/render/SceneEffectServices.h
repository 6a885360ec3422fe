#pragma once
// The scene's answers to the effect parameter sets (cameras' matrices, depth of field and pixel
// scale, agents' world transforms) and to the render device (every camera's field of view applied
// again). Both are installed at program start by the scene's registration file; the game window
// and the mesh objects derive from these when they come.

#include "effects/ZqEffectsRenderServices.h"
#include "effects/sets/ZqEffectSceneServices.h"

class SceneEffectServices : public ZqEffectSceneServices {
public:
    void GetCameraMatrices(Camera* camera, Matrix4& view, Matrix4& projection) override;
    void GetCameraDOF(Camera* camera, float& far, float& near, float& farRamp, float& nearRamp) override;
    float GetCameraPixelScale(Camera* camera, const Vector3& position, float maxDepth, float minDepth) override;
    Transform GetAgentWorldTransform(Agent* agent) override;
};

// Also starts and stops the render utility's quad with the device, and releases the after
// effects' camera.
class SceneRenderServices : public ZqEffectsRenderServices {
public:
    void ResetAllCamerasFOV() override;
    void ReleaseAfterEffectResources() override;
    void InitRenderUtility() override;
    void ShutdownRenderUtility() override;
};

// The after-effect manager's shadow maps from the visible scenes and the render utility drawing
// its full-screen passes (the scene's start-up), and taking both out again.
void InstallAfterEffectSeams();
void RemoveAfterEffectSeams();
