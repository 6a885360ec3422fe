/*
 * Keeps one process-wide scene services object: the static default answers until another is
 * installed, and the default camera and render methods forward straight to the Scene.
 */
#include "scene/SceneServices.h"

#include "scene/Scene.h"
#include "scene/modules/Camera.h"

namespace {

SceneServices sDefaults;
SceneServices* spInstalled = nullptr;

}  // namespace

SceneServices& SceneServices::Get() { return spInstalled ? *spInstalled : sDefaults; }

// Install(nullptr) brings the defaults back; the previous pointer is returned so a caller can
// restore it.
SceneServices* SceneServices::Install(SceneServices* services)
{
    SceneServices* previous = spInstalled;
    spInstalled = services;
    return previous;
}

void SceneServices::CreateCameraLayer(Scene& scene, const String& name, int id) { scene.CreateCameraLayer(name, id); }

void SceneServices::DeleteCameraLayers(Scene& scene) { scene.DeleteCameraLayers(); }

void SceneServices::PushViewCamera(Scene& scene, Camera* camera) { scene.PushViewCamera(camera); }

void SceneServices::PopViewCamera(Scene& scene, Camera* camera) { scene.PopViewCamera(camera); }

void SceneServices::PrepareRenderObjectsToRender(Scene& scene) { scene.PrepareRenderObjects(); }
