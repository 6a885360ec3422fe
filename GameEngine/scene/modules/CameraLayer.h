#pragma once
// A camera layer: a named stack of cameras of one scene, front first. The layer's camera is the
// first live camera at the front; entries whose camera died are erased when met there. A scene
// keeps its layers newest first, so a newer layer with a camera overrides the older ones; the
// scene's default layer (made on activation, named like the scene, id 0) is the tail, and the
// scripts' camera operations work on it while chores make layers of their own in front of it.
//
// Every change of a layer's camera runs the scene's camera-change callbacks, which call Lua:
// callers must expect layers and cameras to change under them. Main thread only.

#include "core/containers/LinkedListBase.h"
#include "core/containers/List.h"
#include "core/memory/GPool.h"
#include "core/memory/WeakPtr.h"
#include "core/text/String.h"
#include "scene/Scene.h"
#include "scene/modules/Camera.h"

class Scene::CameraLayer : public ListNode<Scene::CameraLayer, 0> {
public:
    ZQ_DECLARE_CLASS_GPOOL(Scene::CameraLayer)

    CameraLayer(Scene* scene, const String& name, int id) : mpScene(scene), mName(name), mID(id) {}
    CameraLayer(const CameraLayer&) = delete;
    CameraLayer& operator=(const CameraLayer&) = delete;

    // The first live camera from the front, or null; dead entries met first are erased.
    Camera* GetCamera();
    // Puts the camera at the front (an older entry of it further back stays); nothing for null
    // or for the layer's camera.
    void PushCamera(Ptr<Camera> camera);
    // Removes every entry of the camera.
    void PopCamera(Ptr<Camera> camera);
    // Makes the camera the layer's only one; null empties the layer.
    void SetCamera(Ptr<Camera> camera);
    // The camera module of the scene's agent of that name; no such entry empties the layer, an
    // entry without a live agent changes nothing.
    void SetCamera(const String& agentName);

    Scene* mpScene;
    String mName;
    int mID;
    List<WeakPtr<Camera>> mCameras;
};
