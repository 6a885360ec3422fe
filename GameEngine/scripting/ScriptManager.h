#pragma once
// The Lua host: the one Lua 5.1 state of the engine (numbers are 32-bit floats).
//
// Initialize (re)starts the state with everything a fresh state gets: the standard libraries
// with the engine's changes, "print" and "error" writing to the console, the script API (every
// function collection, in their fixed order), interned keys, the six start-up chunks
// (wkCreateCoroutine ... wkFixupLua50Script), the three metatables, the globals "loaded" and
// "sceneOpenedFromTool", and the system script.  Update runs once a frame: a collection step, a
// pending main-script load (Load), one walk over the script threads, the clean-up of dead ones.
// DoLoad runs a script file; files are read through the engine's file system by
// vyx_luaL_loadfile, the loader behind luaL_loadfile.  A file that does not load (unreadable,
// a syntax error) gets one "failed to load." line with Lua's reason on it.
//
// Script threads (ScriptThreads.cpp) are coroutines, each with a script object of kind 3
// (executing), 2 (sleeping) or 4 (dead).  One runs at a time; smpExecutingState and
// smpExecutingThread name it and are saved and restored around every run, so a thread may start
// another.  A sleep adds one to the thread's wait count and every wake takes one off; the thread
// runs again, at once, inside the code that woke it when the count reaches 0.  While
// sbAllowYield is false (the loading screen's callback), engine calls into Lua are plain
// protected calls instead of new threads.
//
// Values cross between Lua and the engine by class (ScriptValues.cpp): numbers, booleans and
// strings as themselves, vectors, colours, polar values and ranges as plain tables through the
// interned keys (or as text while smbPushValuesAsText is set), symbols as collectable tables
// with "SymbolMetaTable", resources as the tables of their cache records, anything else as the
// table of its script object.  Argument readers never fail a script: a bad argument writes a
// "ScriptError" line beginning with the script position and leaves the caller's default.
//
// Every reference the host keeps to a Lua value is an integer key of the globals table
// (luaL_ref on LUA_GLOBALSINDEX); -1 means none (0 for ReferenceFunction, as callers expect).
// The stack top is the same after every load and call as before it unless an operation says
// it pushes.  Main thread only.

#include "core/containers/ContainersFwd.h"
#include "core/containers/DArray.h"
#include "core/memory/Ptr.h"
#include "core/text/String.h"

struct lua_State;

class Agent;
class Color;
class ContainerInterface;
class HandleBase;
class HandleObjectInfo;
class MetaClassDescription;
class Polar;
class PropertySet;
class Quaternion;
class PlaybackController;
class Scene;
class ScriptObject;
class Symbol;
class Vector2;
class Vector3;
template <class T>
class Handle;
template <class T>
class TRange;

// Script objects count their holders and never delete themselves (ScriptObject.cpp).
void PtrModifyRefCount(ScriptObject* object, int delta);
// Agents and scenes count nothing (ScriptAgents.cpp): their pointers only point.
void PtrModifyRefCount(Agent*, int);
void PtrModifyRefCount(Scene*, int);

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
    // Runs command text as a script thread on the executing state (else the global state) and
    // answers what the run left as text; "FAILED" when the text does not compile, or when Lua
    // refuses to compile it so deep in nested calls (each case with its own line).
    static DCArray<String> Execute(const String& text);
    static lua_State* GetState() { return spGlobalState; }
    static String GetCurrentLine(lua_State* L);

    // --- memory ---
    // Mode 0: the time-boxed policy step; any other mode: a full collection.  Both run under a
    // protected call: an error while collecting is a console line.  (An error of a "__gc"
    // function ends only that function, wherever the collector runs it, and is a "ScriptError"
    // line.)
    static void GarbageCollect(int mode);
    static int LuaGetRemainingPoolObjects();

    // --- threads (ScriptThreads.cpp) ---
    // Makes a thread of the function at `functionIndex` (the values above it are its
    // arguments) and runs it until it yields or ends.  What it yielded or returned, or its error
    // message, replaces the function and its arguments on the stack.  Null, with the function
    // and arguments removed, when no coroutine could be made of the value.
    static Ptr<ScriptObject> CreateThread(lua_State* L, int functionIndex, bool unused);
    // Compiles the text on the global state and starts it; null when it does not compile.
    static Ptr<ScriptObject> CreateThread(const String& text);
    static Ptr<ScriptObject> CreateThreadPart1(lua_State* L, int functionIndex);
    static void CreateThreadPart2(lua_State* L, ScriptObject* thread);
    // Resumes the thread with the `count` values on top of the global stack (they stay there).
    static void RunThread(ScriptObject* thread, int count);
    // A new thread while sbAllowYield is set, else ExecuteNoThread.
    static void Execute(lua_State* L, int functionIndex);
    // A protected call of the function with the values above it, its results left on the stack;
    // the error text (on the stack) or null.
    static const char* ExecuteNoThread(lua_State* L, int functionIndex);
    // The script functions that sleep return through this: it yields the running coroutine.
    static int DoYield(lua_State* L);
    static void SleepThread(Ptr<ScriptObject> thread);
    static void SleepThread(Ptr<ScriptObject> thread, float seconds);
    // Until the classic dialog (first id) or, when that is -1, the dialog graph ends; a graph id no
    // running graph has does not put the thread to sleep.
    static void SleepThread(Ptr<ScriptObject> thread, int dialogId, int dlgId);
    // Until the controller's end callbacks run (the playback controllers register the wake-up).
    static void SleepThread(Ptr<ScriptObject> thread, PlaybackController* controller);
    static void WakeThread(ScriptObject* thread, int count);
    static void ThreadSleepAll();
    static void ThreadWakeAll();
    // The game stops: every thread but the running one ends where it is, without resuming
    // (its waits dropped, dead), and no thread wakes from now until the state shuts down, so
    // nothing a script does after its wait runs against a world being torn down.
    static void EndThreads();
    // The frame's walk: timed sleeps count down (Metrics::mFrameTime), executing threads resume.
    static void UpdateThreads();
    static void CleanUpThreads();
    static void DestroyThread(ScriptObject* thread);
    static void DeleteAllScriptObjectsAndThreads();
    // The object cache's loading-screen callback: the text runs with waiting barred.
    static void RunLoadingCallback(const String& text);

    // --- values (ScriptValues.cpp) ---
    // Pushes one value for a described engine value (nil for none).
    static void PushObject(lua_State* L, void* value, const MetaClassDescription* cls);
    // A container held as the value of `key` in `set` (class `cls`), pushed as an object that
    // looks the value up again at every use rather than keeping its address.
    static void PushPropertyContainer(lua_State* L, const Handle<PropertySet>& set, const Symbol& key, void* value,
                                      const MetaClassDescription* cls);
    // The element at `position` of the container `holder` stands for (class `cls`): as PushObject,
    // except that a container element of a property value's container is found again the same way.
    static void PushContainerElement(lua_State* L, const ScriptObject* holder, int position, void* element,
                                     const MetaClassDescription* cls);
    template <class T>
    static void PushObject(lua_State* L, const T& value);
    // Each pushes one value (nothing for a Vector2 or range in text mode); the new stack top.
    static int PushVector2(lua_State* L, const Vector2& value);
    static int PushVector3(lua_State* L, const Vector3& value);
    static int PushQuaternion(lua_State* L, const Quaternion& value);
    static int PushColor(lua_State* L, const Color& value);
    static int PushPolar(lua_State* L, const Polar& value);
    static int PushRangeFloat(lua_State* L, const TRange<float>& value);
    // Each reads the argument at `index` into `out`, which a bad argument leaves as it was.
    static void PopVector2(lua_State* L, int index, Vector2& out);
    static void PopVector3(lua_State* L, int index, Vector3& out);
    static void PopQuaternion(lua_State* L, int index, Quaternion& out);
    static void PopColor(lua_State* L, int index, Color& out);
    static void PopPolar(lua_State* L, int index, Polar& out);
    static void PopRangeFloat(lua_State* L, int index, TRange<float>& out);
    static Symbol PopSymbol(lua_State* L, int index);
    // Dialog-graph object ids as scripts see them: "dlg_id: " and the id's unsigned decimal value.
    static const char* const msDlgObjIDPrefix;
    static void PushDlgObjID(lua_State* L, const Symbol& id);
    // A text that starts with the prefix gives an id (every prefix in it removed, the rest read as an
    // unsigned decimal number as far as it goes) and true; any other text gives a name and false.
    // Anything but a text or a number is neither: both stay as they were, and the answer is false.
    static bool PopDlgObjIdentifier(lua_State* L, int index, Symbol& id, Symbol& name);
    // "__eq" of "SymbolMetaTable": the left operand as a symbol, the right one as text.
    static int SymbolEqual(lua_State* L);
    static const char* LuaToString(lua_State* L, int index);
    static bool LuaIsString(lua_State* L, int index);
    // A resource argument: a name (its extension picks the class) or a resource's table.
    static HandleBase GetResourceHandle(lua_State* L, int index);
    // The same for class `cls`: `extension` replaces the name's (null keeps it, OwnExtension()
    // stands for the class's own).  ScriptValues.h has the typed forms.
    static HandleBase GetResourceHandle(lua_State* L, int index, const char* extension,
                                        const MetaClassDescription* cls);
    template <class T>
    static Handle<T> GetResourceHandle(lua_State* L, int index, const char* extension = OwnExtension());
    // The sentinel extension: the engine's temporary buffer.
    static const char* OwnExtension();
    static Ptr<HandleObjectInfo> GetCachedObjectInterface(lua_State* L, int index);
    static HandleBase ObjCacheMgrRetrieveObject(const String& name, const MetaClassDescription* cls);
    // Agent and scene arguments, answered through ScriptSceneServices (ScriptAgents.cpp). An agent: a name (or number)
    // looked up among the live agents, else the argument's agent table. A scene: nil is none; a name is a scene
    // resource (the scene extension replacing the name's), loaded on demand; a table is a scene resource's, or an
    // agent's (its scene).
    static Ptr<Agent> GetAgentObject(lua_State* L, int index);
    static Ptr<Scene> GetSceneObject(lua_State* L, int index);
    // Pushes the table of the handle's record with the kind; nothing for an empty handle.
    static int PushHandle(lua_State* L, const HandleBase& handle, int kind);
    template <class T>
    static int PushHandle(lua_State* L, const Handle<T>& handle, int kind);
    // Pushes an interned key (through its reference).
    static void PushKey(lua_State* L, Key key);

    // --- property sets (ScriptPropertySets.cpp) ---
    static void PushPropertyValue(lua_State* L, Ptr<PropertySet>& set, const Symbol& key, bool reportMissing);
    static void PushPropertyValue(lua_State* L, Handle<PropertySet>& set, const Symbol& key, bool reportMissing);
    // Writes the value at valueIndex into a key the set or an ancestor holds; a key found nowhere is
    // not made, and the line that says so names `keyName`, the key as the script wrote it (a symbol
    // keeps no text of its own).
    static void SetPropertyValue(lua_State* L, Ptr<PropertySet>& set, const Symbol& key, int valueIndex,
                                 const char* keyName = nullptr);
    static void SetPropertyValue(lua_State* L, Handle<PropertySet>& set, const Symbol& key, int valueIndex,
                                 const char* keyName = nullptr);
    // "__index" and "__newindex" of "PropertySetMetaTable".
    static int PropertySetIndex(lua_State* L);
    static int PropertySetNewIndex(lua_State* L);

    // --- calls into Lua (LUAFunction.cpp) ---
    static bool ExistFunction(const String& name);
    // Pushes the global of that name; false, with a "ScriptError" line, when not a function.
    static bool PushFunction(lua_State* L, const String& name, int& index);
    static void CallFunction(const String& name);
    // The objects' tables are the arguments; a null object is not passed.
    static void CallFunction(const String& name, Ptr<ScriptObject> first, Ptr<ScriptObject> second);
    static void CallFunctionNoThread(const String& name);
    static void CallFunctionNoThread(int reference, const String& text);
    // A reference to the global of that name; 0 for none.
    static int ReferenceFunction(const String& name);
    static void UnReferenceFunction(int reference);

    // --- input events (ScriptInputEvents.cpp) ---
    // Calls the referenced function, or the handler table's function of that name as a method,
    // with an event table: "code", "type", "x", "y", "controller", "agent" (the agent's table or
    // nil) and "agentName" (its name or "").
    static void PushInputEvent(lua_State* L, int functionRef, int code, int type, float x, float y, Ptr<Agent> agent,
                               int controller);
    static void PushInputEventToHandler(lua_State* L, int code, int type, float x, float y, Ptr<Agent> agent,
                                        int controller, int tableRef, String& function);

    // --- script objects ---
    static Ptr<ScriptObject> CreateScriptObject(void* object, const MetaClassDescription* cls, bool unused = false);
    static Ptr<ScriptObject> RetrieveScriptObject(void* object, const MetaClassDescription* cls);
    static Ptr<ScriptObject> RetrieveScriptObject(HandleObjectInfo* record);
    static Ptr<ScriptObject> RetrieveScriptObject(ContainerInterface* container);
    static Ptr<ScriptObject> RetrieveScriptObject(const Handle<PropertySet>& handle, int kind);
    static Ptr<ScriptObject> FindScriptObject(void* object);
    static void DestroyScriptObject(ScriptObject* object);
    // Destroys every script object bound to `object`, an engine object about to go, whether the
    // engine holds its table or has handed it to Lua's collector (objects pushed afresh each time,
    // such as rules, may have several): the scripts' tables then read as holding no object.
    static void DestroyScriptObjectsOf(void* object);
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
    static bool sbThreadsEnded;  // set by EndThreads until Shutdown ends
    // The script thread now running and its coroutine; null outside threads.
    static lua_State* smpExecutingState;
    static Ptr<ScriptObject> smpExecutingThread;
    // True: engine calls into Lua start script threads; false: plain protected calls.
    static bool sbAllowYield;
    // Text mode: numbers, booleans, vectors, colours and quaternions are pushed as text.
    static bool smbPushValuesAsText;
};

// The engine's file loader, behind luaL_loadfile.
int vyx_luaL_loadfile(lua_State* L, const char* filename);
// The globals "_ALERT" and "error", "print", and the panic function.
int LuaAlert(lua_State* L);
int LuaOutput(lua_State* L);
int LuaPanic(lua_State* L);
