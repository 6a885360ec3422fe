#pragma once
// What picking needs of a scene's view camera, and who answers for it. The scene subsystem
// installs ViewCameraPicking (the scenes' real view cameras) at start-up; the defaults (and
// installing null) give a scene no view camera, so nothing is picked.

#include "core/ServiceSeam.h"
#include "core/math/Vector.h"

class Agent;
class Scene;

class PickCamera {
public:
    virtual ~PickCamera() = default;
    // The camera's agent (its node's world position is the eye).
    virtual Agent* GetAgent() = 0;
    // The world direction of the view ray through window pixel (x, y).
    virtual Vector3 DeviceToWorldDirection(int x, int y) = 0;
};

class PickCameraServices : public ServiceSeam<PickCameraServices> {
public:
    virtual ~PickCameraServices() = default;

    // The scene's view camera, or null.
    virtual PickCamera* GetViewCamera(Scene&) { return nullptr; }
};
