#pragma once
// What the Lua host needs from subsystems built on top of it, or beside it, asked through one
// object the engine's start-up installs (ScriptManager::SetHooks).  Every answer here has a
// default that means "that subsystem is absent": no preferences (every key takes its default),
// no script API, no script threads, nothing to shut down.
//
// Who fills what:
//   the engine start-up        GetPreferences, TakeSceneOpenedFromTool (the scene's flag)
//   the script bridge          RegisterScriptFunctions, the metatable entries, Execute, the
//                              thread walk, thread clean-up and destruction, thread waits
//   agents                     GetAgentClass, PushAgentProps
//   subtitles, dialogs, input maps, cursor, callbacks and playback controllers
//                              the shutdown steps

#include "core/ContainersFwd.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

class MetaClassDescription;
class PropertySet;
class ScriptObject;
class String;

class ScriptHostHooks {
public:
    virtual ~ScriptHostHooks() = default;

    // The engine's live preferences, searched with their parents; null: none.
    virtual PropertySet* GetPreferences() { return nullptr; }
    // The scene's "opened from tool" flag, read once per start of the state and cleared.
    virtual bool TakeSceneOpenedFromTool() { return false; }

    // Every script function collection, registered into a fresh state.
    virtual void RegisterScriptFunctions(lua_State*) {}
    // "__index" and "__newindex" of "PropertySetMetaTable", "__eq" of "SymbolMetaTable";
    // null leaves the entry out.
    virtual lua_CFunction GetPropertySetIndex() { return nullptr; }
    virtual lua_CFunction GetPropertySetNewIndex() { return nullptr; }
    virtual lua_CFunction GetSymbolEqual() { return nullptr; }

    // Runs command text as a script thread; the results as text.  Without threads: none.
    virtual void Execute(const String& text, DCArray<String>& results);
    // The per-frame walk of the script threads (timed sleeps, executing threads).
    virtual void UpdateThreads() {}
    // Destroys the dead threads nobody references.
    virtual void CleanUpThreads() {}
    // Drops a thread's coroutine and waits and releases its script object (shutdown).
    virtual void DestroyThread(ScriptObject* thread);
    // Drops every wait of a thread: the playback controller, the dialog ids.
    virtual void DropThreadWaits(ScriptObject& thread);
    // Releases the counted reference on the playback controller a thread waits on.
    virtual void ReleaseWaitController(ScriptObject& thread);

    // The agent class, whose tables carry "mProps"; null: there are no agents.
    virtual const MetaClassDescription* GetAgentClass() { return nullptr; }
    // Pushes the table of an agent's runtime property set (kind 7) on the global state.
    virtual void PushAgentProps(lua_State* L, void* agent);

    // Shutdown, in the order the host calls them: subtitles shut down and the classic dialog
    // interface's callbacks cleared; then (after "InputMapperDeactivateAll()") the Lua
    // references of input maps, Lua callbacks, subtitle callback lists and the cursor
    // dropped; then unreferenced playback controllers collected (twice).
    virtual void ShutdownScriptUsers() {}
    virtual void ReleaseScriptReferences() {}
    virtual void CollectUnreferencedControllers() {}
};
