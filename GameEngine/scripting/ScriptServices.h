#pragma once
// What the Lua host asks of the subsystems above it or beside it, one class per answering folder.
// Every default means "that subsystem is absent": no agents or scenes, no input maps or cursor,
// no playback controllers, no dialogs, no subtitles. The engine record's preferences and command
// line the host reads directly (engine/ lies below it).
//
//   ScriptSceneServices     scene/     the agent class and its props, agents by name, an agent's
//                                      name and scene, the scene class, "opened from tool"
//   ScriptInputServices     input/     the input maps' Lua references, the cursor's callbacks
//   ScriptPlaybackServices  playback/  the controller a thread waits on, unreferenced controllers
//   ScriptDialogServices    dlg/       waits on classic dialogs, their callbacks at shutdown
//   ScriptDlgServices       dialog/    waits on dialog graphs
//   ScriptSpeechServices    speech/    the subtitles at shutdown
//
// ScriptManager::Shutdown calls the shutdown steps in this order: subtitles shut down, then the
// classic dialog interface's callbacks cleared; then (after "InputMapperDeactivateAll()") the
// input maps' Lua references dropped, every Lua callback cleared by the host, the subtitle
// callback lists cleared and the cursor's script callbacks released; then unreferenced playback
// controllers collected (twice).

#include "core/ServiceSeam.h"
#include "core/text/String.h"

struct lua_State;

class Agent;
class MetaClassDescription;
class PlaybackController;
class Scene;
class ScriptObject;
class Symbol;

class ScriptSceneServices : public ServiceSeam<ScriptSceneServices> {
public:
    virtual ~ScriptSceneServices() = default;

    // The agent class, whose tables carry "mProps"; null: there are no agents.
    virtual const MetaClassDescription* GetAgentClass() { return nullptr; }
    // Pushes the table of an agent's runtime property set (kind 7) on the state; nil by default.
    virtual void PushAgentProps(lua_State* L, void* agent);
    // The live agent of that name; null: none.
    virtual Agent* FindAgent(const Symbol&) { return nullptr; }
    virtual String GetAgentName(Agent&) { return String(); }
    // The scene the agent is in; null: none.
    virtual Scene* GetAgentScene(Agent&) { return nullptr; }
    // The scene class (its extension names scene resources); null: there are no scenes.
    virtual const MetaClassDescription* GetSceneClass() { return nullptr; }
    // The scene's "opened from tool" flag, read once per start of the state and cleared.
    virtual bool TakeSceneOpenedFromTool() { return false; }
};

class ScriptInputServices : public ServiceSeam<ScriptInputServices> {
public:
    virtual ~ScriptInputServices() = default;

    virtual void ReleaseInputMapReferences() {}
    virtual void ReleaseCursorCallbacks() {}
};

class ScriptPlaybackServices : public ServiceSeam<ScriptPlaybackServices> {
public:
    virtual ~ScriptPlaybackServices() = default;

    // Registers the thread's wake-up (ScriptObject::PlaybackCompleted) in the controller's end
    // and completion callbacks (whichever runs first wakes it) and makes it the thread's mpWaitController, with a
    // counted reference; false: no controllers, the thread is not woken by one.
    virtual bool AddWaitController(ScriptObject&, PlaybackController*) { return false; }
    // Takes the thread's wake-up off the playback controller it waits on and
    // releases the counted reference on it; by default only the thread forgets the controller.
    virtual void ReleaseWaitController(ScriptObject& thread);
    virtual void CollectUnreferencedControllers() {}
    // The controllers' class: its values are pushed as their script object's table; null: none.
    virtual const MetaClassDescription* GetControllerClass() { return nullptr; }
};

// Waits of sleeping threads on dialogs. Add registers the thread's completion callback
// (ScriptObject::DialogCompleted or DlgCompleted, a method bound to the thread, which counts a
// reference) on the instance of that id, and answers false when no instance has the id (the
// thread then stays awake). Remove takes it off again when the instance still exists.
class ScriptDialogServices : public ServiceSeam<ScriptDialogServices> {
public:
    virtual ~ScriptDialogServices() = default;

    virtual bool AddDialogWait(ScriptObject&, int) { return false; }
    virtual void RemoveDialogWait(ScriptObject&, int) {}
    // The classic dialog interface's script callbacks cleared at shutdown.
    virtual void ClearScriptCallbacks() {}
};

class ScriptDlgServices : public ServiceSeam<ScriptDlgServices> {
public:
    virtual ~ScriptDlgServices() = default;

    virtual bool AddDlgWait(ScriptObject&, int) { return false; }
    virtual void RemoveDlgWait(ScriptObject&, int) {}
};

class ScriptSpeechServices : public ServiceSeam<ScriptSpeechServices> {
public:
    virtual ~ScriptSpeechServices() = default;

    virtual void ShutdownSubtitles() {}
    virtual void ClearSubtitleCallbacks() {}
};
