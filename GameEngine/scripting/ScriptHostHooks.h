#pragma once
// What the Lua host needs from subsystems built on top of it, or beside it, asked through one
// object the engine's start-up installs (ScriptManager::SetHooks).  Every answer here has a
// default that means "that subsystem is absent": no preferences (every key takes its default),
// no agents, no dialogs, nothing to shut down; whether the engine runs from the command line is
// the engine record's answer.
//
// Who fills what:
//   the engine start-up        GetPreferences
//   agents and scenes          GetAgentClass, PushAgentProps, TakeSceneOpenedFromTool (the scene
//                              class's flag): scene/SceneScript.h
//   classic dialogs            AddDialogWait, RemoveDialogWait
//   dialog graphs              AddDlgWait, RemoveDlgWait
//   playback controllers       ReleaseWaitController, CollectUnreferencedControllers
//   subtitles, dialogs, input maps and cursor
//                              the shutdown steps

struct lua_State;

class MetaClassDescription;
class PropertySet;
class ScriptObject;

class ScriptHostHooks {
public:
    virtual ~ScriptHostHooks() = default;

    // The engine's live preferences, searched with their parents; null: none.
    virtual PropertySet* GetPreferences() { return nullptr; }
    // The scene's "opened from tool" flag, read once per start of the state and cleared.
    virtual bool TakeSceneOpenedFromTool() { return false; }
    // Whether the engine runs from the command line (scripts then write no missing-key lines).
    virtual bool GetRunningFromCommandLine();

    // Waits of sleeping threads on dialogs.  Add registers the thread's completion callback
    // (ScriptObject::DialogCompleted or DlgCompleted, a method bound to the thread, which counts
    // a reference) on the instance of that id, and answers false when no instance has the id.
    // Remove takes it off again when the instance still exists.
    virtual bool AddDialogWait(ScriptObject&, int) { return false; }
    virtual void RemoveDialogWait(ScriptObject&, int) {}
    virtual bool AddDlgWait(ScriptObject&, int) { return false; }
    virtual void RemoveDlgWait(ScriptObject&, int) {}
    // Takes the thread's completion callback off the playback controller it waits on and
    // releases the counted reference on it.
    virtual void ReleaseWaitController(ScriptObject& thread);

    // The agent class, whose tables carry "mProps"; null: there are no agents.
    virtual const MetaClassDescription* GetAgentClass() { return nullptr; }
    // Pushes the table of an agent's runtime property set (kind 7) on the global state.
    virtual void PushAgentProps(lua_State* L, void* agent);

    // Shutdown, in the order the host calls them: subtitles shut down and the classic dialog
    // interface's callbacks cleared; then (after "InputMapperDeactivateAll()") the input maps'
    // Lua references dropped, every Lua callback cleared by the host, the subtitle callback
    // lists cleared and the cursor's script callbacks released; then unreferenced playback
    // controllers collected (twice).
    virtual void ShutdownScriptUsers() {}
    virtual void ReleaseInputMapReferences() {}
    virtual void ReleaseScriptCallbacks() {}
    virtual void CollectUnreferencedControllers() {}
};
