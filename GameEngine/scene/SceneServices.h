#pragma once
// What agents and scenes ask of subsystems built later, through one object the way the lifecycle
// asks LifecycleServices. A default means "that subsystem is not built": nothing hangs on a node,
// no trigger holds an agent, no skeleton has bones, nothing waits to be restored, and no save
// manager keeps runtime sets (an agent made then has none). The camera layers, the light groups and
// the preparing of render objects are the scene's own: their defaults do the real work (tests may
// still watch them by overriding).
//
//   walking            WalkAnimatorSetHidden, PhysicsStopAllMovingAgents
//   triggers           TriggerClearAgent, TriggerClearAllAgents
//   agent playback     SkeletonBoneNode, PlaybackControllerGarbageCollect
//   game state         SaveLoadManagerRestoreAgents, SaveLoadManagerGetRuntimeProperties,
//                      SaveLoadManagerReleaseRuntimeProperties (game_state/ fills these)
//   scene settings     CreateCameraLayer, DeleteCameraLayers, PushViewCamera, PopViewCamera
//   lights, rendering  GetLightGroup, DeleteLightGroups, PrepareRenderObjectsToRender
//   subtitles          SubtitleResetActiveSequenceDescriptions
//   acting             ActingPaletteClassDeleteAllPaletteClassStatus
//   dialogs            DlgUtilsDialog20Enabled, DialogUIShutDown, DialogManagerDeleteAll,
//                      DlgManagerOnChangeScenes

#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class Agent;
class Camera;
class Node;
class Scene;
class String;
class Symbol;

class SceneServices {
public:
    virtual ~SceneServices() = default;

    // The installed services (never null: the defaults when none is installed). Installing
    // answers the previous ones (null for the defaults).
    static SceneServices& Get();
    static SceneServices* Install(SceneServices* services);

    virtual void WalkAnimatorSetHidden(Agent&, bool) {}
    virtual void TriggerClearAgent(Agent&) {}
    virtual Node* SkeletonBoneNode(Agent&, const Symbol&) { return nullptr; }
    virtual void SaveLoadManagerRestoreAgents() {}

    // The runtime set of that name the save manager keeps (an existing one, or a new one);
    // empty without a save manager. Handing one back lets the save manager forget it.
    virtual Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String&) { return Handle<PropertySet>(); }
    virtual void SaveLoadManagerReleaseRuntimeProperties(Handle<PropertySet>&) {}

    // Activation and deactivation of a scene.
    virtual void CreateCameraLayer(Scene& scene, const String& name, int id);
    virtual void DeleteCameraLayers(Scene& scene);
    // A camera made the scene's view camera while its "Camera Push" key is true, and let go.
    virtual void PushViewCamera(Scene& scene, Camera* camera);
    virtual void PopViewCamera(Scene& scene, Camera* camera);
    // The scene's own light groups (scene/render/SceneLights.cpp).
    virtual void GetLightGroup(Scene& scene, const Symbol& name, bool create);
    virtual void DeleteLightGroups(Scene& scene);
    // Prepare-to-render on every render object of the scene whose agent is not hidden.
    virtual void PrepareRenderObjectsToRender(Scene& scene);
    virtual void PlaybackControllerGarbageCollect() {}
    virtual void SubtitleResetActiveSequenceDescriptions() {}

    // Ending the game world (Scene::ShutdownAll).
    virtual void ActingPaletteClassDeleteAllPaletteClassStatus() {}
    virtual bool DlgUtilsDialog20Enabled() { return false; }
    virtual void DialogUIShutDown() {}
    virtual void DialogManagerDeleteAll() {}
    virtual void DlgManagerOnChangeScenes() {}
    virtual void TriggerClearAllAgents() {}
    virtual void PhysicsStopAllMovingAgents(bool /*complete*/) {}
};
