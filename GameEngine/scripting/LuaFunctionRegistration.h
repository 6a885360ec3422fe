#pragma once
// How native script functions become Lua globals.  Each binding file declares one static
// LuaFunctionRegObject per function into its topic's collection (gLuaCollectionLua<Topic>);
// every start of the Lua state walks the 46 registered collections in their fixed order, each
// from its head, and sets one global per registration.  A registration is put at the head of its
// collection, so a collection registers in the reverse order of its declarations; a later
// registration of the same name replaces an earlier one.
//
// Collections are constant-initialised (empty), so binding files anywhere may add to them during
// static initialisation whatever the order of the units.  All of these live for the whole
// program and are never freed.

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);

class LuaFunctionRegObject;

class LuaFunctionCollection {
public:
    constexpr LuaFunctionCollection() = default;
    LuaFunctionCollection(const LuaFunctionCollection&) = delete;
    LuaFunctionCollection& operator=(const LuaFunctionCollection&) = delete;

    // Registers every function of every collection, in the fixed order, on the global state.
    static void RegisterAll();
    // Registers this collection's functions, from its head.
    void Register() const;

    LuaFunctionRegObject* mpHead = nullptr;
    LuaFunctionCollection* mpNext = nullptr;

    // Every collection, each put at the front when its unit starts (nothing walks it).
    static LuaFunctionCollection* smpCollections;
};

class LuaFunctionRegObject {
public:
    // Puts the registration at the head of the collection.
    LuaFunctionRegObject(LuaFunctionCollection& collection, lua_CFunction function, const char* name);
    LuaFunctionRegObject(const LuaFunctionRegObject&) = delete;
    LuaFunctionRegObject& operator=(const LuaFunctionRegObject&) = delete;

    // Sets the global of its name to the function (a closure without upvalues) on the engine's
    // one state, whatever state is executing.
    void Register() const;

    const char* mpName;
    lua_CFunction mpFunction;
    LuaFunctionRegObject* mpNext;
};

// The collections, named by topic.  Skeleton holds no functions; Wizard is declared and never
// registered.
extern LuaFunctionCollection gLuaCollectionLuaActing;
extern LuaFunctionCollection gLuaCollectionLuaAgent;
extern LuaFunctionCollection gLuaCollectionLuaAnimation;
extern LuaFunctionCollection gLuaCollectionLuaAudio;
extern LuaFunctionCollection gLuaCollectionLuaSound;
extern LuaFunctionCollection gLuaCollectionLuaCamera;
extern LuaFunctionCollection gLuaCollectionLuaChore;
extern LuaFunctionCollection gLuaCollectionLuaCursor;
extern LuaFunctionCollection gLuaCollectionLuaDialog;
extern LuaFunctionCollection gLuaCollectionLuaFile;
extern LuaFunctionCollection gLuaCollectionLuaInput;
extern LuaFunctionCollection gLuaCollectionLuaMail;
extern LuaFunctionCollection gLuaCollectionLuaMisc;
extern LuaFunctionCollection gLuaCollectionLuaPlaybackController;
extern LuaFunctionCollection gLuaCollectionLuaPropertySet;
extern LuaFunctionCollection gLuaCollectionLuaResource;
extern LuaFunctionCollection gLuaCollectionLuaRollover;
extern LuaFunctionCollection gLuaCollectionLuaScene;
extern LuaFunctionCollection gLuaCollectionLuaShader;
extern LuaFunctionCollection gLuaCollectionLuaSkeleton;
extern LuaFunctionCollection gLuaCollectionLuaLanguage;
extern LuaFunctionCollection gLuaCollectionLuaText;
extern LuaFunctionCollection gLuaCollectionLuaThread;
extern LuaFunctionCollection gLuaCollectionLuaWalkBoxes;
extern LuaFunctionCollection gLuaCollectionLuaRender;
extern LuaFunctionCollection gLuaCollectionLuaSubtitle;
extern LuaFunctionCollection gLuaCollectionLuaContainer;
extern LuaFunctionCollection gLuaCollectionLuaMesh;
extern LuaFunctionCollection gLuaCollectionLuaGameLogic;
extern LuaFunctionCollection gLuaCollectionLuaRules;
extern LuaFunctionCollection gLuaCollectionLuaPath;
extern LuaFunctionCollection gLuaCollectionLuaTexture;
extern LuaFunctionCollection gLuaCollectionLuaDictionary;
extern LuaFunctionCollection gLuaCollectionLuaDebug;
extern LuaFunctionCollection gLuaCollectionLuaSQL;
extern LuaFunctionCollection gLuaCollectionLuaMath;
extern LuaFunctionCollection gLuaCollectionLuaInstall;
extern LuaFunctionCollection gLuaCollectionLuaEngine;
extern LuaFunctionCollection gLuaCollectionLuaPhysics;
extern LuaFunctionCollection gLuaCollectionLuaPlatform;
extern LuaFunctionCollection gLuaCollectionLuaLocalization;
extern LuaFunctionCollection gLuaCollectionLuaSaveLoad;
extern LuaFunctionCollection gLuaCollectionLuaDlg;
extern LuaFunctionCollection gLuaCollectionLuaIdle;
extern LuaFunctionCollection gLuaCollectionLuaString;
extern LuaFunctionCollection gLuaCollectionLuaXbox;
extern LuaFunctionCollection gLuaCollectionLuaWizard;
