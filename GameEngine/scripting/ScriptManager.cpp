// The Lua state's life: start, shutdown, the per-frame step, script files, the console
// functions and the collection policy.
#include "scripting/ScriptManager.h"

#include "core/containers/DCArray.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/TimeStamp.h"
#include "core/text/DebugString.h"
#include "core/text/Symbol.h"
#include "engine/GameEngine.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/FunctionBase.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"
#include "scripting/LUAFunction.h"
#include "scripting/LuaFunctionRegistration.h"
#include "scripting/LuaHeap.h"
#include "scripting/ScriptObject.h"
#include "scripting/ScriptServices.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <cstdio>
#include <cstring>

lua_State* ScriptManager::spGlobalState = nullptr;
String ScriptManager::smLoadFile;
bool ScriptManager::smLoadFileFromLoadGame = false;
String ScriptManager::sMostRecentFile;
DArray<int> ScriptManager::sOnAgentCreateFuncId;
int ScriptManager::wkCreateCoroutineId = -1;
int ScriptManager::wkResumeCoroutineId = -1;
int ScriptManager::wkPropertySetMetaTableId = -1;
int ScriptManager::wkSymbolMetaTableId = -1;
int ScriptManager::wkGarbageCollectedScriptObjectMetaTableId = -1;
int ScriptManager::sLuaFunc_CoResume = -1;
// One entry per Key, eKeyCount (18) in all; -1 means no reference, and PushKey then pushes the
// text itself.
int ScriptManager::smKeyRefs[ScriptManager::eKeyCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                          -1, -1, -1, -1, -1, -1, -1, -1, -1};
int ScriptManager::sLuaInMainHeap = 0;
bool ScriptManager::sbShuttingDown = false;
bool ScriptManager::sbThreadsEnded = false;
lua_State* ScriptManager::smpExecutingState = nullptr;
Ptr<ScriptObject> ScriptManager::smpExecutingThread;

// Indexed by Key: the order must match the enumeration's, or PushKey pushes the wrong text.
static const char* const kKeyTexts[ScriptManager::eKeyCount] = {
    "__ScriptObject", "x",    "y",          "z",     "w",         "r",   "g",     "b",   "a",
    "code",           "type", "controller", "agent", "agentName", "yaw", "pitch", "min", "max",
};

void ScriptManager::PushKey(lua_State* L, Key key)
{
    // A script can write over the globals table's numbered entries: a reference that no longer
    // holds the key's text gives way to the text itself.
    if (smKeyRefs[key] != -1) {
        // The reference is a numbered entry of the globals table, made in Initialize for the same
        // text.
        lua_rawgeti(L, LUA_GLOBALSINDEX, smKeyRefs[key]);
        if (lua_type(L, -1) == LUA_TSTRING)
            return;
        lua_pop(L, 1);
    }
    lua_pushstring(L, kKeyTexts[key]);
}

// The chunks every fresh state runs, in order.
static const char* const kStartupChunks[] = {
    "function wkCreateCoroutine(func) return coroutine.create(func) end",
    "function wkResumeCoroutine(func, ...) return coroutine.resume(func, ...) end",
    "_wkbCollectGlobals = true;",
    "function wkSetErrorOnGlobalCreation() _wkbCollectGlobals = false end",
    "function wkDoSystemFile(file) _wkbCollectGlobals = true dofile(file) end",
    ("function wkFixupLua50Script(t) "
     "return (string.gsub(t, \"%f[%w]for ([ %w,_]+) in +([%w_.]+) +do%f[%W]\", \"for %1 in pairs( %2 ) do\")) end"),
};

static const double kPolicyInterval = 1.0 / 3.0;   // seconds between policy passes
static const double kPolicyStepTime = 1.0 / 30.0;  // seconds of steps per pass
// Memory counts as low when LuaHeap's GetPercentUsed reaches this value.
static const float kRegionThreshold = 0.8f;

// Time of the last collection pass, forced or by policy; the step policy waits kPolicyInterval
// after it.
static TimeStamp sgGarbageCollectTime;

static void IgnoreConsoleLine(const TextBuffer::Line&) {}
// Registered on the console in Initialize and removed in Shutdown; its lines are discarded.
static Function1<TextBuffer::Line> sgConsoleCallback(&IgnoreConsoleLine);

// A protected call of the global `name` with the values above it; nothing is left on the stack.
static void CallGlobal(lua_State* L, const char* name, int argCount)
{
    // top is the height below the arguments, so the final settop removes the arguments, the
    // function and any error message.
    const int top = lua_gettop(L) - argCount;
    lua_getglobal(L, name);
    lua_insert(L, top + 1);
    // An error in the called function is dropped without a console line.
    lua_pcall(L, argCount, 0, 0);
    lua_settop(L, top);
}

// Errors of "__gc" functions end only the function (the Lua core catches them wherever the
// collector runs it) and come here.
static void LogFinalizerError(lua_State*, const char* message)
{
    ConsoleBase::Log(0, "ScriptError") << "Lua: error in a __gc function: " << message << "\n";
}

// lua_gc under a protected call: an error raised while collecting (out of memory, say) becomes a
// console line instead of reaching the panic function, which ends the program.
struct Collection {
    int mWhat;
    int mData;
    int mResult;
};

static int CollectProtected(lua_State* L)
{
    // Index 1 holds the light userdata that lua_cpcall passes, the Collection from ProtectedGC's
    // frame.
    Collection* collection = static_cast<Collection*>(lua_touserdata(L, 1));
    collection->mResult = lua_gc(L, collection->mWhat, collection->mData);
    return 0;
}

static int ProtectedGC(lua_State* L, int what, int data)
{
    Collection collection = {what, data, 0};
    // On failure the error message is on top of the stack and mResult stays 0.
    if (lua_cpcall(L, CollectProtected, &collection) != 0) {
        const char* message = lua_tostring(L, -1);
        ConsoleBase::Log(0, "ScriptError") << "ScriptManager::GarbageCollect: " << (message ? message : "") << "\n";
        lua_pop(L, 1);
    }
    // For LUA_GCSTEP, lua_gc gives 1 when the step finished a cycle; GarbageCollect stops stepping
    // on that.
    return collection.mResult;
}

static int RefGlobal(lua_State* L, const char* name)
{
    lua_getglobal(L, name);
    // A global that is nil yields LUA_REFNIL, which is -1, the same value Unref treats as no
    // reference.
    return luaL_ref(L, LUA_GLOBALSINDEX);
}

static void Unref(lua_State* L, int& ref)
{
    if (ref != -1)
        luaL_unref(L, LUA_GLOBALSINDEX, ref);
    // Reset even when no reference was held, so a second Shutdown does not unref again.
    ref = -1;
}

static int NewMetaTable(lua_State* L, const char* name, const char* entry, lua_CFunction fn,
                        const char* entry2 = nullptr, lua_CFunction fn2 = nullptr)
{
    // Leaves the registry's table under that name on the stack, new or existing; luaL_ref then
    // pops it into a globals-table reference.
    luaL_newmetatable(L, name);
    if (fn) {
        lua_pushcfunction(L, fn);
        lua_setfield(L, -2, entry);
    }
    if (fn2) {
        lua_pushcfunction(L, fn2);
        lua_setfield(L, -2, entry2);
    }
    return luaL_ref(L, LUA_GLOBALSINDEX);
}

void ScriptManager::Initialize()
{
    // Initialize also serves as a restart (Update and SetProjectScript call it), so any earlier
    // state is taken down first.
    Shutdown();
    LuaHeap::Get().Initialize();
    if (ConsoleBase::pgCon)
        ConsoleBase::pgCon->AddCallback(&sgConsoleCallback);

    // When this fails, spGlobalState is null and Update calls Initialize again on the next frame.
    lua_State* L = lua_newstate(LuaReallocFunc, nullptr);
    spGlobalState = L;
    if (!L) {
        ConsoleBase::Log(0) << "ScriptManager::Initialize: Lua could not start (no memory)\n";
        return;
    }
    // From here on, every file load of this state goes through vyx_luaL_loadfile.
    luaL_setloadfilehook(vyx_luaL_loadfile);
    lua_setgcerrorhook(LogFinalizerError);
    lua_atpanic(L, LuaPanic);
    luaL_openlibs(L);
    // These follow luaL_openlibs so they replace the library's print and error; LuaAlert logs its
    // string arguments and returns.
    lua_register(L, "_ALERT", LuaAlert);
    lua_register(L, "print", LuaOutput);
    lua_register(L, "error", LuaAlert);

    LuaFunctionCollection::RegisterAll();

    // Each key text gets a reference in the globals table, read back by PushKey.
    for (int key = 0; key < eKeyCount; ++key) {
        lua_pushstring(L, kKeyTexts[key]);
        smKeyRefs[key] = luaL_ref(L, LUA_GLOBALSINDEX);
    }
    lua_getglobal(L, "coroutine");
    lua_getfield(L, -1, "resume");
    sLuaFunc_CoResume = luaL_ref(L, LUA_GLOBALSINDEX);
    // Pops the coroutine table left below the reference.
    lua_pop(L, 1);

    // Each chunk runs protected and on its own, so one that fails to load or run leaves the others
    // and the stack unaffected.
    for (const char* chunk : kStartupChunks) {
        const int top = lua_gettop(L);
        if (luaL_loadstring(L, chunk) == 0)
            lua_pcall(L, 0, LUA_MULTRET, 0);
        lua_settop(L, top);
    }

    wkPropertySetMetaTableId =
        NewMetaTable(L, kPropertySetMetaTable, "__index", PropertySetIndex, "__newindex", PropertySetNewIndex);
    wkSymbolMetaTableId = NewMetaTable(L, kSymbolMetaTable, "__eq", SymbolEqual);
    wkGarbageCollectedScriptObjectMetaTableId =
        NewMetaTable(L, kGarbageCollectedScriptObjectMetaTable, "__gc", ScriptObjectHasBeenGarbageCollected);
    // Clears anything the steps above left on the stack.
    lua_settop(L, 0);

    // Both functions come from the first two startup chunks; if those failed, the reference is -1.
    wkCreateCoroutineId = RefGlobal(L, "wkCreateCoroutine");
    wkResumeCoroutineId = RefGlobal(L, "wkResumeCoroutine");
    ScriptObject::Init();
    smpExecutingState = nullptr;
    smpExecutingThread = nullptr;

    // "loaded" is true only in the state started for a load coming from a saved game; the flag is
    // reset so the next start sees false.
    lua_pushboolean(L, smLoadFileFromLoadGame);
    lua_setglobal(L, "loaded");
    smLoadFileFromLoadGame = false;
    // The scene's flag is read and cleared on every start of the state.
    lua_pushboolean(L, ScriptSceneServices::Get().TakeSceneOpenedFromTool());
    lua_setglobal(L, "sceneOpenedFromTool");

    // The system script runs last, once the helper functions and globals it may use exist.
    SetSystemScript();
}

void ScriptManager::Shutdown()
{
    // Set for the whole of Shutdown and cleared at its end.
    sbShuttingDown = true;
    if (ObjCacheMgr::spGlobalObjCache)
        ObjCacheMgr::ClearLoadingCallback();
    // The order of the users' shutdown steps is fixed (ScriptServices.h).
    ScriptSpeechServices::Get().ShutdownSubtitles();
    ScriptDialogServices::Get().ClearScriptCallbacks();
    // Runs while the input maps still hold their Lua references, which are dropped on the next
    // line.
    Execute("InputMapperDeactivateAll()");
    ScriptInputServices::Get().ReleaseInputMapReferences();
    LUAFunction::ClearLuaFunctions();
    ScriptSpeechServices::Get().ClearSubtitleCallbacks();
    ScriptInputServices::Get().ReleaseCursorCallbacks();
    // Script objects and threads go before ScriptObject::Shutdown and before the state closes.
    DeleteAllScriptObjectsAndThreads();
    ScriptPlaybackServices::Get().CollectUnreferencedControllers();
    ScriptObject::Shutdown();

    if (lua_State* L = spGlobalState) {
        for (int& ref : smKeyRefs)
            Unref(L, ref);
        Unref(L, sLuaFunc_CoResume);
        Unref(L, wkCreateCoroutineId);
        Unref(L, wkResumeCoroutineId);
        Unref(L, wkPropertySetMetaTableId);
        Unref(L, wkSymbolMetaTableId);
        Unref(L, wkGarbageCollectedScriptObjectMetaTableId);
        // One OnSetupAgent reference exists per DoLoad call; all are dropped and the array
        // emptied.
        for (int i = 0; i < sOnAgentCreateFuncId.mSize; ++i)
            Unref(L, sOnAgentCreateFuncId[i]);
        sOnAgentCreateFuncId.mSize = 0;
        // The finalizers lua_close runs see no state: what they delete touches no Lua value.
        spGlobalState = nullptr;
        lua_close(L);
    }
    spGlobalState = nullptr;
    smpExecutingState = nullptr;
    smpExecutingThread = nullptr;

    // Objects whose Lua side the collector has finished; each delete must take the object off this
    // list, or the loop does not end.
    while (ScriptObject* object = ScriptObject::msGarbageCollectedObjectList.mpHead) {
        object->mpUserData = nullptr;  // freed with the state
        delete object;
    }
    // Controllers whose last reference went with the objects deleted above are collected in this
    // second pass.
    ScriptPlaybackServices::Get().CollectUnreferencedControllers();
    if (ConsoleBase::pgCon)
        ConsoleBase::pgCon->RemoveCallback(&sgConsoleCallback);
    // Without these hooks, later Lua use outside a state loads files and reports finalizer errors
    // through Lua's defaults.
    luaL_setloadfilehook(nullptr);
    lua_setgcerrorhook(nullptr);
    sbShuttingDown = false;
    sbThreadsEnded = false;
}

// GarbageCollect runs before the pending load, so the step policy applies to the state about to be
// replaced.
void ScriptManager::Update(float)
{
    GarbageCollect(0);
    ScriptObject::Update();
    // The name is copied and cleared before Initialize, so the load runs once, in a fresh state,
    // even though Initialize shuts down the old one.
    if (!smLoadFile.empty()) {
        const String name = smLoadFile;
        smLoadFile.clear();
        Initialize();
        DoLoad(name);
    } else if (!spGlobalState) {
        Initialize();
    }
    UpdateThreads();
    CleanUpThreads();
}

void ScriptManager::Load(const String& name, bool fromLoadGame)
{
    // Only recorded: the load happens on the next Update, in a new state, so a script can request
    // it while it runs.
    smLoadFile = name;
    smLoadFileFromLoadGame = fromLoadGame;
}

bool ScriptManager::DoLoad(const String& name)
{
    lua_State* L = spGlobalState;
    bool ok = false;
    String loadError;  // why the file did not load (unreadable, a syntax error)
    if (L) {
        const int top = lua_gettop(L);
        // The name goes through vyx_luaL_loadfile: "name.lenc" deciphered, else the name as given.
        if (luaL_loadfile(L, name.c_str()) != 0) {
            const char* message = lua_tostring(L, -1);
            loadError = message ? message : "";
        } else {
            if (lua_pcall(L, 0, LUA_MULTRET, 0) == 0) {
                ok = true;
            } else {
                const char* message = lua_tostring(L, -1);
                ConsoleBase::Log(0) << "ScriptManager::DoLoad( " << name << " ) Error: " << (message ? message : "")
                                    << "\n";
            }
        }
        lua_settop(L, top);

        // Done whether or not the file ran: a missing OnSetupAgent adds -1 (LUA_REFNIL), so the
        // array gains one entry per call.
        lua_getglobal(L, "OnSetupAgent");
        sOnAgentCreateFuncId.Push_Back(luaL_ref(L, LUA_GLOBALSINDEX));
        // Switches _wkbCollectGlobals to false once the file has run.
        CallGlobal(L, "wkSetErrorOnGlobalCreation", 0);
    }
    if (ok) {
        sMostRecentFile = name;
        return true;
    }
    ConsoleBase::Log(0, "ScriptOutput") << "DoLoad:\"" << name << "\" failed to load." << (loadError.empty() ? "" : " ")
                                        << loadError << "\n";
    return false;
}

static String ReadStringPref(PropertySet* prefs, const char* key)
{
    if (!prefs)
        return String();
    // true extends the search to the preference set's parents; a missing key gives the empty
    // string.
    const String* value = prefs->GetKeyValue<String>(Symbol(key), true);
    return value ? *value : String();
}

void ScriptManager::SetSystemScript()
{
    const String name = ReadStringPref(GameEngine::GetPreferencesSet(), kPropKeyLuaSystemScript);
    lua_State* L = spGlobalState;
    // ExistsLuaFile checks only the ".lenc" name, so the system script runs only when that file
    // exists.
    if (name.empty() || !L || !ExistsLuaFile(name))
        return;
    lua_pushstring(L, name.c_str());
    // wkDoSystemFile sets _wkbCollectGlobals to true before dofile, so the system file may create
    // globals.
    CallGlobal(L, "wkDoSystemFile", 1);
}

void ScriptManager::SetProjectScript()
{
    PropertySet* prefs = GameEngine::GetPreferencesSet();
    // Without the key, the current state is left alone; with the key present but empty, a fresh
    // state starts and no file is loaded.
    if (!prefs || !prefs->ExistKey(Symbol(kPropKeyLuaProjectScript), true))
        return;
    const String name = ReadStringPref(prefs, kPropKeyLuaProjectScript);
    Initialize();
    if (!name.empty())
        DoLoad(name);
}

bool ScriptManager::ExistsLuaFile(const String& name)
{
    String enciphered = name;
    enciphered.SetExtention("lenc");
    return FileSysBase::pgFileSys && FileSysBase::pgFileSys->ExistResource(enciphered);
}

String ScriptManager::GetCurrentLine(lua_State* L)
{
    lua_Debug ar;
    char text[2048];
    // Level 0 is the function running now; the walk begins at its caller and goes up.
    for (int level = 1; L && lua_getstack(L, level, &ar); ++level) {
        lua_getinfo(L, "Snl", &ar);
        std::snprintf(text, sizeof(text), "%s:%d", ar.short_src, ar.currentline);
        if (!std::strstr(text, "wkCreateCoroutine"))
            return text;
    }
    // No Lua frame other than those skipped, or no state.
    return "Zq Call Thread\n";
}

// --- memory ---

static bool LuaMemoryIsLow()
{
    // Low when the Lua memory in the main heap reaches a full region, or the Lua heap's used share
    // reaches kRegionThreshold.
    return ScriptManager::sLuaInMainHeap >= LuaHeap::kRegionSize || LuaHeap::Get().GetPercentUsed() >= kRegionThreshold;
}

void ScriptManager::GarbageCollect(int mode)
{
    lua_State* L = spGlobalState;
    if (!L)
        return;
    // Any nonzero mode collects fully at once, whatever the memory and the time since the last
    // pass.
    if (mode != 0) {
        ConsoleBase::Log(2) << "Forcing full Lua garbage collection...\n";
        ProtectedGC(L, LUA_GCCOLLECT, 0);
        sgGarbageCollectTime.Stamp();
        return;
    }
    // Mode 0 acts only when memory is low and more than a third of a second has passed since the
    // last pass.
    if (!LuaMemoryIsLow() || sgGarbageCollectTime.Elapsed() <= kPolicyInterval)
        return;
    ConsoleBase::Log(1) << "Lua memory is low, running partial collection...\n";
    ConsoleBase::Log(1) << "  sLuaInMainHeap() " << sLuaInMainHeap << "\n";
    ConsoleBase::Log(1) << "  sLuaHeap.GetPercentUsed()    " << LuaHeap::Get().GetPercentUsed() << "\n";
    ConsoleBase::Log(1) << "  LuaGetRemainingPoolObjects() " << LuaGetRemainingPoolObjects() << "\n";
    TimeStamp stopwatch;
    // Single steps for at most 1/30 s, stopping early when a cycle ends or memory is no longer
    // low.
    while (stopwatch.Elapsed() < kPolicyStepTime) {
        if (ProtectedGC(L, LUA_GCSTEP, 1))
            break;  // a cycle finished
        if (!LuaMemoryIsLow())
            break;
    }
    sgGarbageCollectTime.Stamp();
}

int ScriptManager::LuaGetRemainingPoolObjects()
{
    const GPool& pool = ScriptObject::smMyGPool;
    // Free pooled bytes over the object size: 4096 pooled, 1024 allocated and 64-byte objects give
    // 48.
    return (pool.GetNumPooledBytes() - pool.GetNumAllocatedBytes()) / int(sizeof(ScriptObject));
}

// --- the console functions ---

int LuaOutput(lua_State* L)
{
    const int count = lua_gettop(L);
    String line;
    for (int i = 1; i <= count; ++i) {
        // A script object is written as symbol: "text" for symbols, else as its quoted object
        // name, which stays empty when it has no object.
        if (ScriptManager::IsScriptObject(L, i)) {
            Ptr<ScriptObject> object = ScriptManager::GetScriptObject(L, i, true);
            if (object && object->mType == ScriptObject::eSymbol) {
                line += "symbol: \"";
                line += object->mSymbol.GetToolString().c_str();
                line += "\"";
            } else {
                String name;
                if (object && object->mpObject)
                    PerformMetaOperation(object->mpObject, object->mpObjectDescription, nullptr, eMetaOpGetObjectName,
                                         Meta::MetaOperation_GetObjectName, &name);
                line += "\"";
                line += name;
                line += "\"";
            }
            continue;
        }
        // Other values go through the global tostring, called unprotected, so an error there
        // leaves this function.
        lua_getglobal(L, "tostring");
        lua_pushvalue(L, i);
        lua_call(L, 1, 1);
        // A result that is not a string or number (from a replaced tostring, say) adds nothing.
        if (const char* text = lua_tostring(L, -1))
            line += text;
        lua_pop(L, 1);
    }
    ConsoleBase::Log(0, "ScriptOutput") << line << "\n";
    return 0;
}

int LuaAlert(lua_State* L)
{
    const int count = lua_gettop(L);
    for (int i = 1; i <= count; ++i) {
        // Values of other types are skipped without a line.
        if (lua_type(L, i) == LUA_TSTRING)
            ConsoleBase::Log(0, "ScriptError") << lua_tostring(L, i) << "\n";
    }
    return 0;
}

int LuaPanic(lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    ConsoleBase::Log(0) << "PANIC: unprotected error in call to Lua API" << (message ? message : "") << "\n";
    // After the panic function returns, Lua ends the program; this console line is all that
    // remains.
    return 0;
}
