/*
 * Adapts each scene's view camera to the PickCamera interface. GetViewCamera stores the camera in
 * the one member wrapper, so each call retargets every earlier answer. The wrapper turns window
 * pixels into viewport coordinates before it asks for a direction.
 */
#include "scene/modules/ViewCameraPicking.h"

#include "core/math/Vector.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"

PickCamera* ViewCameraPicking::GetViewCamera(Scene& scene)
{
    Camera* camera = SceneViewCamera(scene);
    if (!camera || !camera->GetAgent())
        return nullptr;
    mWrapped.mpCamera = camera;
    return &mWrapped;
}

Camera* ViewCameraPicking::SceneViewCamera(Scene& scene) { return scene.GetViewCamera(); }

Agent* ViewCameraPicking::Wrapped::GetAgent() { return mpCamera->GetAgent(); }

Vector3 ViewCameraPicking::Wrapped::DeviceToWorldDirection(int x, int y)
{
    const Vector2 viewport = mpCamera->DeviceToViewport(Vector2(float(x), float(y)));
    return mpCamera->ViewportPosToDirVector(int(viewport.x), int(viewport.y));
}
