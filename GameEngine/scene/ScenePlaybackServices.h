#pragma once
// What a scene asks of the playback controllers, which are built later: the global controller
// list, each controller's scene (that of the top of its parent chain) and its flags. With the
// defaults there are no controllers and nothing happens.

#include "core/ServiceSeam.h"

class Scene;

class ScenePlaybackServices : public ServiceSeam<ScenePlaybackServices> {
public:
    virtual ~ScenePlaybackServices() = default;

    // The controllers of the global list, by index.
    virtual int GetControllerCount() { return 0; }
    // The scene of the top of the controller's parent chain, or null.
    virtual Scene* GetControllerScene(int /*index*/) { return nullptr; }
    virtual void SetControllerFlags(int /*index*/, int /*flags*/) {}
};
