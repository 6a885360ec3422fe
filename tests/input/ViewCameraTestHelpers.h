#pragma once
// Picking through a real camera agent while the scenes do not keep camera layers: the camera a
// scene was last pushed stands for its view camera, and the picking services ask for it where the
// scene would ask its layers.

#include "input/ViewCameraPicking.h"
#include "scene/SceneServices.h"

#include <map>

namespace zqtest {

// The camera last pushed in each scene.
class PushedCameras : public SceneServices {
public:
    void PushViewCamera(Scene& scene, Camera* camera) override { mPushed[&scene] = camera; }
    void PopViewCamera(Scene& scene, Camera* camera) override
    {
        if (mPushed[&scene] == camera)
            mPushed.erase(&scene);
    }
    std::map<Scene*, Camera*> mPushed;
};

// The installed picking services, asking the pushes where the scene would ask its layers.
class PickingThroughPushes : public ViewCameraPicking {
public:
    explicit PickingThroughPushes(PushedCameras& pushes) : mPushes(pushes) {}

protected:
    Camera* SceneViewCamera(Scene& scene) override
    {
        auto found = mPushes.mPushed.find(&scene);
        return found == mPushes.mPushed.end() ? nullptr : found->second;
    }
    PushedCameras& mPushes;
};

}  // namespace zqtest
