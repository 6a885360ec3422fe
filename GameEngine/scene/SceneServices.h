#pragma once
// What agents and scenes ask of the subsystems of their own layer and above, one class per
// answering folder. A default means "that subsystem is not built": no skeleton has bones, nothing
// hangs on a walking node, nothing waits to be restored and no save manager keeps runtime sets
// (an agent made then has none), no subtitles, acting palettes or dialogs are reset.
//
//   SceneAnimationServices   animation/   SkeletonBoneNode
//   SceneWalkingServices     walking/     WalkAnimatorSetHidden, PhysicsStopAllMovingAgents
//   SceneGameStateServices   game_state/  SaveLoadManagerRestoreAgents, the runtime sets
//   SceneSpeechServices      speech/      SubtitleResetActiveSequenceDescriptions
//   SceneActingServices      acting/      ActingPaletteClassDeleteAllPaletteClassStatus
//   SceneDialogServices      dlg/         DialogUIShutDown, DialogManagerDeleteAll
//   SceneDlgServices         dialog/      DlgManagerOnChangeScenes

#include "core/ServiceSeam.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class Agent;
class Node;
class String;
class Symbol;

class SceneAnimationServices : public ServiceSeam<SceneAnimationServices> {
public:
    virtual ~SceneAnimationServices() = default;

    // The node of the agent's skeleton bone of that name; null: none.
    virtual Node* SkeletonBoneNode(Agent&, const Symbol&) { return nullptr; }
};

class SceneWalkingServices : public ServiceSeam<SceneWalkingServices> {
public:
    virtual ~SceneWalkingServices() = default;

    virtual void WalkAnimatorSetHidden(Agent&, bool) {}
    // Ending the game world (Scene::ShutdownAll).
    virtual void PhysicsStopAllMovingAgents(bool /*complete*/) {}
};

class SceneGameStateServices : public ServiceSeam<SceneGameStateServices> {
public:
    virtual ~SceneGameStateServices() = default;

    virtual void SaveLoadManagerRestoreAgents() {}
    // The runtime set of that name the save manager keeps (an existing one, or a new one);
    // empty without a save manager. Handing one back lets the save manager forget it.
    virtual Handle<PropertySet> SaveLoadManagerGetRuntimeProperties(const String&) { return Handle<PropertySet>(); }
    virtual void SaveLoadManagerReleaseRuntimeProperties(Handle<PropertySet>&) {}
};

class SceneSpeechServices : public ServiceSeam<SceneSpeechServices> {
public:
    virtual ~SceneSpeechServices() = default;

    virtual void SubtitleResetActiveSequenceDescriptions() {}
};

class SceneActingServices : public ServiceSeam<SceneActingServices> {
public:
    virtual ~SceneActingServices() = default;

    // Ending the game world (Scene::ShutdownAll).
    virtual void ActingPaletteClassDeleteAllPaletteClassStatus() {}
};

// The dialog systems' part of ending the game world (Scene::ShutdownAll), which asks the engine's
// dialog answers (EngineDialogServices) which system is live: the classic dialogs (dlg/) shut their
// interface down and delete every conversation, the dialog graphs (dialog/) stop every run.
class SceneDialogServices : public ServiceSeam<SceneDialogServices> {
public:
    virtual ~SceneDialogServices() = default;

    virtual void DialogUIShutDown() {}
    virtual void DialogManagerDeleteAll() {}
};

class SceneDlgServices : public ServiceSeam<SceneDlgServices> {
public:
    virtual ~SceneDlgServices() = default;

    // Every running graph stopped and removed, its waiters not woken.
    virtual void DlgManagerOnChangeScenes() {}
};
