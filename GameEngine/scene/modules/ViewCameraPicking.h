#pragma once
// Picking through the scenes' own view cameras, installed at start-up in place of the "no camera"
// defaults. The eye is the camera agent's node; the direction through a window pixel is the
// camera's, once the pixel is brought into the scene viewport.

#include "scene/modules/PickCamera.h"

class Camera;

class ViewCameraPicking : public PickCameraServices {
public:
    // The answer stands until the next call (one wrapper serves every scene).
    PickCamera* GetViewCamera(Scene& scene) override;

protected:
    // The scene's view camera: Scene::GetViewCamera.
    virtual Camera* SceneViewCamera(Scene& scene);

private:
    class Wrapped : public PickCamera {
    public:
        Agent* GetAgent() override;
        Vector3 DeviceToWorldDirection(int x, int y) override;
        Camera* mpCamera = nullptr;
    };
    Wrapped mWrapped;
};
