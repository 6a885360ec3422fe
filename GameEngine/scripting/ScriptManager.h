#pragma once
// The Lua host: the one Lua 5.1 state of the engine (numbers are 32-bit floats).
//
// Initialize (re)starts the state with everything a fresh state gets: the standard libraries
// with the engine's changes, "print" and "error" writing to the console, the script API (through
// the hooks), interned keys, the six start-up chunks (wkCreateCoroutine ... wkFixupLua50Script),
// the three metatables, the globals "loaded" and "sceneOpenedFromTool", and the system script.
// Update runs once a frame: a collection step, a pending main-script load (Load), the script
// threads.  DoLoad runs a script file; files are read through the engine's file system by
// vyx_luaL_loadfile, the loader behind luaL_loadfile.
//
// Every reference the host keeps to a Lua value is an integer key of the globals table
// (luaL_ref on LUA_GLOBALSINDEX); -1 means none.  The stack top is the same after every load
// and call as before it.  Main thread only.

#include "core/ContainersFwd.h"
#include "core/DArray.h"
#include "core/Ptr.h"
#include "core/String.h"

struct lua_State;

class ContainerInterface;
class HandleObjectInfo;
class MetaClassDescription;
class PropertySet;
class ScriptHostHooks;
class ScriptObject;
template <class T>
class Handle;

// Script objects count their holders and never delete themselves (ScriptObject.cpp).
void PtrModifyRefCount(ScriptObject* object, int delta);

class ScriptManager {
public:
    // The interned keys, in the order their references are made.
    enum Key {
        eKey_ScriptObject,
        eKey_X,
        eKey_Y,
        eKey_Z,
        eKey_W,
        eKey_R,
        eKey_G,
        eKey_B,
        eKey_A,
        eKey_Code,
        eKey_Type,
        eKey_Controller,
        eKey_Agent,
        eKey_AgentName,
        eKey_Yaw,
        eKey_Pitch,
        eKey_Min,
        eKey_Max,
        eKeyCount
    };

    static constexpr const char* kPropKeyLuaSystemScript = "LUA System File";
    static constexpr const char* kPropKeyLuaProjectScript = "Project Script";
    static constexpr const char* kPropKeyLuaToolScript = "Tool Script";
    static constexpr const char* kPropertySetMetaTable = "PropertySetMetaTable";
    static constexpr const char* kSymbolMetaTable = "SymbolMetaTable";
    static constexpr const char* kGarbageCollectedScriptObjectMetaTable = "GarbageCollectedScriptObjectMetaTable";

    // Hooks into the subsystems around the host; null restores the defaults (all absent).
    static ScriptHostHooks* SetHooks(ScriptHostHooks* hooks);
    static ScriptHostHooks& GetHooks();

    // --- the state ---
    static void Initialize();
    static void Shutdown();
    static void Update(float frameTime);
    static void Load(const String& name, bool fromLoadGame);
    static bool DoLoad(const String& name);
    static void SetSystemScript();
    static void SetProjectScript();
    static void SetToolScript() {}
    static void SetTrace(const char*, bool) {}
    static bool ExistsLuaFile(const String& name);
    static DCArray<String> Execute(const String& text);
    static lua_State* GetState() { return spGlobalState; }
    static String GetCurrentLine(lua_State* L);

    // --- memory ---
    // Mode 0: the time-boxed policy step; any other mode: a full collection.
    static void GarbageCollect(int mode);
    static int LuaGetRemainingPoolObjects();

    // --- threads (the walk itself belongs to the script bridge, through the hooks) ---
    static void CleanUpThreads();
    static void DeleteAllScriptObjectsAndThreads();

    // --- script objects ---
    static Ptr<ScriptObject> CreateScriptObject(void* object, const MetaClassDescription* cls, bool unused = false);
    static Ptr<ScriptObject> RetrieveScriptObject(void* object, const MetaClassDescription* cls);
    static Ptr<ScriptObject> RetrieveScriptObject(HandleObjectInfo* record);
    static Ptr<ScriptObject> RetrieveScriptObject(ContainerInterface* container);
    static Ptr<ScriptObject> RetrieveScriptObject(const Handle<PropertySet>& handle, int kind);
    static Ptr<ScriptObject> FindScriptObject(void* object);
    static void DestroyScriptObject(ScriptObject* object);
    static void ReleaseScriptObject(ScriptObject* object);
    static bool IsScriptObject(lua_State* L, int index);
    static Ptr<ScriptObject> GetScriptObject(lua_State* L, int index, bool quiet);
    static void PushScriptObjectKey(lua_State* L);
    static void Lua_Xmove(lua_State* from, lua_State* to, int count);
    static int ScriptObjectHasBeenGarbageCollected(lua_State* L);

    // --- interned keys ---
    static int GetKeyRef(Key key) { return smKeyRefs[key]; }
    static int GetRefX() { return smKeyRefs[eKey_X]; }
    static int GetRefY() { return smKeyRefs[eKey_Y]; }
    static int GetRefZ() { return smKeyRefs[eKey_Z]; }

    static lua_State* spGlobalState;
    static String smLoadFile;
    static bool smLoadFileFromLoadGame;
    static String sMostRecentFile;
    static DArray<int> sOnAgentCreateFuncId;  // one reference per DoLoad, read by agent set-up
    static int wkCreateCoroutineId;
    static int wkResumeCoroutineId;
    static int wkPropertySetMetaTableId;
    static int wkSymbolMetaTableId;
    static int wkGarbageCollectedScriptObjectMetaTableId;
    static int sLuaFunc_CoResume;
    static int smKeyRefs[eKeyCount];
    static int sLuaInMainHeap;  // bytes of Lua blocks in the engine heap
    static bool sbShuttingDown;
    // The script thread now running and its coroutine; null outside threads.
    static lua_State* smpExecutingState;
    static Ptr<ScriptObject> smpExecutingThread;
};

// The engine's file loader, behind luaL_loadfile.
int vyx_luaL_loadfile(lua_State* L, const char* filename);
// The globals "_ALERT" and "error", "print", and the panic function.
int LuaAlert(lua_State* L);
int LuaOutput(lua_State* L);
int LuaPanic(lua_State* L);
