#pragma once
// What a scene asks of the playback controllers, which are built later: the global controller
// list, each controller's scene (that of the top of its parent chain) and its flags. Without
// an installed list there are no controllers and nothing happens.

class Scene;

class ScenePlaybackControllers {
public:
    virtual ~ScenePlaybackControllers() = default;

    // The installed list (never null: an empty one when none is installed). Installing answers
    // the previous one (null for the empty one).
    static ScenePlaybackControllers& Get();
    static ScenePlaybackControllers* Install(ScenePlaybackControllers* controllers);

    // The controllers of the global list, by index.
    virtual int GetControllerCount() { return 0; }
    // The scene of the top of the controller's parent chain, or null.
    virtual Scene* GetControllerScene(int /*index*/) { return nullptr; }
    virtual void SetControllerFlags(int /*index*/, int /*flags*/) {}
};
