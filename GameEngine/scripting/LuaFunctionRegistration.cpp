// The script function collections and their registration.
#include "scripting/LuaFunctionRegistration.h"

#include "scripting/ScriptManager.h"

#include "lua.h"

// Starts null; each Link below puts one collection in front, so once this unit has started, the
// list runs from Wizard back to Acting.
LuaFunctionCollection* LuaFunctionCollection::smpCollections = nullptr;

// Each collection is constinit and starts empty. Binding files' registrations add themselves to
// it, and they may do so before this unit's dynamic initialisation runs.
constinit LuaFunctionCollection gLuaCollectionLuaActing;
constinit LuaFunctionCollection gLuaCollectionLuaAgent;
constinit LuaFunctionCollection gLuaCollectionLuaAnimation;
constinit LuaFunctionCollection gLuaCollectionLuaAudio;
constinit LuaFunctionCollection gLuaCollectionLuaSound;
constinit LuaFunctionCollection gLuaCollectionLuaCamera;
constinit LuaFunctionCollection gLuaCollectionLuaChore;
constinit LuaFunctionCollection gLuaCollectionLuaCursor;
constinit LuaFunctionCollection gLuaCollectionLuaDialog;
constinit LuaFunctionCollection gLuaCollectionLuaFile;
constinit LuaFunctionCollection gLuaCollectionLuaInput;
constinit LuaFunctionCollection gLuaCollectionLuaMail;
constinit LuaFunctionCollection gLuaCollectionLuaMisc;
constinit LuaFunctionCollection gLuaCollectionLuaPlaybackController;
constinit LuaFunctionCollection gLuaCollectionLuaPropertySet;
constinit LuaFunctionCollection gLuaCollectionLuaResource;
constinit LuaFunctionCollection gLuaCollectionLuaRollover;
constinit LuaFunctionCollection gLuaCollectionLuaScene;
constinit LuaFunctionCollection gLuaCollectionLuaShader;
constinit LuaFunctionCollection gLuaCollectionLuaSkeleton;
constinit LuaFunctionCollection gLuaCollectionLuaLanguage;
constinit LuaFunctionCollection gLuaCollectionLuaText;
constinit LuaFunctionCollection gLuaCollectionLuaThread;
constinit LuaFunctionCollection gLuaCollectionLuaWalkBoxes;
constinit LuaFunctionCollection gLuaCollectionLuaRender;
constinit LuaFunctionCollection gLuaCollectionLuaSubtitle;
constinit LuaFunctionCollection gLuaCollectionLuaContainer;
constinit LuaFunctionCollection gLuaCollectionLuaMesh;
constinit LuaFunctionCollection gLuaCollectionLuaGameLogic;
constinit LuaFunctionCollection gLuaCollectionLuaRules;
constinit LuaFunctionCollection gLuaCollectionLuaPath;
constinit LuaFunctionCollection gLuaCollectionLuaTexture;
constinit LuaFunctionCollection gLuaCollectionLuaDictionary;
constinit LuaFunctionCollection gLuaCollectionLuaDebug;
constinit LuaFunctionCollection gLuaCollectionLuaSQL;
constinit LuaFunctionCollection gLuaCollectionLuaMath;
constinit LuaFunctionCollection gLuaCollectionLuaInstall;
constinit LuaFunctionCollection gLuaCollectionLuaEngine;
constinit LuaFunctionCollection gLuaCollectionLuaPhysics;
constinit LuaFunctionCollection gLuaCollectionLuaPlatform;
constinit LuaFunctionCollection gLuaCollectionLuaLocalization;
constinit LuaFunctionCollection gLuaCollectionLuaSaveLoad;
constinit LuaFunctionCollection gLuaCollectionLuaDlg;
constinit LuaFunctionCollection gLuaCollectionLuaIdle;
constinit LuaFunctionCollection gLuaCollectionLuaString;
constinit LuaFunctionCollection gLuaCollectionLuaXbox;
constinit LuaFunctionCollection gLuaCollectionLuaWizard;

namespace {

// The order in which every start of the state registers them.
LuaFunctionCollection* const kRegistrationOrder[] = {
    &gLuaCollectionLuaActing,       &gLuaCollectionLuaAgent,
    &gLuaCollectionLuaAnimation,    &gLuaCollectionLuaAudio,
    &gLuaCollectionLuaSound,        &gLuaCollectionLuaCamera,
    &gLuaCollectionLuaChore,        &gLuaCollectionLuaCursor,
    &gLuaCollectionLuaDialog,       &gLuaCollectionLuaFile,
    &gLuaCollectionLuaInput,        &gLuaCollectionLuaMail,
    &gLuaCollectionLuaMisc,         &gLuaCollectionLuaPlaybackController,
    &gLuaCollectionLuaPropertySet,  &gLuaCollectionLuaResource,
    &gLuaCollectionLuaRollover,     &gLuaCollectionLuaScene,
    &gLuaCollectionLuaShader,       &gLuaCollectionLuaSkeleton,
    &gLuaCollectionLuaLanguage,     &gLuaCollectionLuaText,
    &gLuaCollectionLuaThread,       &gLuaCollectionLuaWalkBoxes,
    &gLuaCollectionLuaRender,       &gLuaCollectionLuaSubtitle,
    &gLuaCollectionLuaContainer,    &gLuaCollectionLuaMesh,
    &gLuaCollectionLuaGameLogic,    &gLuaCollectionLuaRules,
    &gLuaCollectionLuaPath,         &gLuaCollectionLuaTexture,
    &gLuaCollectionLuaDictionary,   &gLuaCollectionLuaDebug,
    &gLuaCollectionLuaSQL,          &gLuaCollectionLuaMath,
    &gLuaCollectionLuaInstall,      &gLuaCollectionLuaEngine,
    &gLuaCollectionLuaPhysics,      &gLuaCollectionLuaPlatform,
    &gLuaCollectionLuaLocalization, &gLuaCollectionLuaSaveLoad,
    &gLuaCollectionLuaDlg,          &gLuaCollectionLuaIdle,
    &gLuaCollectionLuaString,       &gLuaCollectionLuaXbox,
};
// Fails the build when an entry is added to or dropped from the order without updating the count
// of 46.
static_assert(sizeof(kRegistrationOrder) / sizeof(kRegistrationOrder[0]) == 46);

// Links the collections into the global list once they exist (they are constant-initialised,
// before any unit's dynamic initialisation).
struct CollectionList {
    // Pushes the collection at the front of smpCollections. Each collection must be linked only
    // once: linking the current head again would point its mpNext at itself.
    static void Link(LuaFunctionCollection& collection)
    {
        collection.mpNext = LuaFunctionCollection::smpCollections;
        LuaFunctionCollection::smpCollections = &collection;
    }
    // Runs during this unit's dynamic initialisation. The collections are already valid by then,
    // because constinit makes them before any dynamic step. It links all 47 collections, one more
    // than the registration order holds.
    CollectionList()
    {
        Link(gLuaCollectionLuaActing);
        Link(gLuaCollectionLuaAgent);
        Link(gLuaCollectionLuaAnimation);
        Link(gLuaCollectionLuaAudio);
        Link(gLuaCollectionLuaSound);
        Link(gLuaCollectionLuaCamera);
        Link(gLuaCollectionLuaChore);
        Link(gLuaCollectionLuaCursor);
        Link(gLuaCollectionLuaDialog);
        Link(gLuaCollectionLuaFile);
        Link(gLuaCollectionLuaInput);
        Link(gLuaCollectionLuaMail);
        Link(gLuaCollectionLuaMisc);
        Link(gLuaCollectionLuaPlaybackController);
        Link(gLuaCollectionLuaPropertySet);
        Link(gLuaCollectionLuaResource);
        Link(gLuaCollectionLuaRollover);
        Link(gLuaCollectionLuaScene);
        Link(gLuaCollectionLuaShader);
        Link(gLuaCollectionLuaSkeleton);
        Link(gLuaCollectionLuaLanguage);
        Link(gLuaCollectionLuaText);
        Link(gLuaCollectionLuaThread);
        Link(gLuaCollectionLuaWalkBoxes);
        Link(gLuaCollectionLuaRender);
        Link(gLuaCollectionLuaSubtitle);
        Link(gLuaCollectionLuaContainer);
        Link(gLuaCollectionLuaMesh);
        Link(gLuaCollectionLuaGameLogic);
        Link(gLuaCollectionLuaRules);
        Link(gLuaCollectionLuaPath);
        Link(gLuaCollectionLuaTexture);
        Link(gLuaCollectionLuaDictionary);
        Link(gLuaCollectionLuaDebug);
        Link(gLuaCollectionLuaSQL);
        Link(gLuaCollectionLuaMath);
        Link(gLuaCollectionLuaInstall);
        Link(gLuaCollectionLuaEngine);
        Link(gLuaCollectionLuaPhysics);
        Link(gLuaCollectionLuaPlatform);
        Link(gLuaCollectionLuaLocalization);
        Link(gLuaCollectionLuaSaveLoad);
        Link(gLuaCollectionLuaDlg);
        Link(gLuaCollectionLuaIdle);
        Link(gLuaCollectionLuaString);
        Link(gLuaCollectionLuaXbox);
        Link(gLuaCollectionLuaWizard);
    }
};
// Constructing this object performs the linking; it holds no data of its own.
const CollectionList sCollectionList;

}  // namespace

// Registers the collections in array order, so a global set by an earlier collection is replaced
// by a later one of the same name. For example, a name found in both Misc and Text ends as Text's
// function. With no global state, each registration returns without effect.
void LuaFunctionCollection::RegisterAll()
{
    for (const LuaFunctionCollection* collection : kRegistrationOrder)
        collection->Register();
}

// Walks from mpHead, that is from the most recently constructed registration back to the first.
// Within one collection, if registrations A and then B of one name are constructed, B is set first
// and A then replaces it.
void LuaFunctionCollection::Register() const
{
    for (const LuaFunctionRegObject* registration = mpHead; registration; registration = registration->mpNext)
        registration->Register();
}

// Keeps the name pointer, not its characters, so the text must stay valid for every later start of
// the state.
LuaFunctionRegObject::LuaFunctionRegObject(LuaFunctionCollection& collection, lua_CFunction function, const char* name)
    : mpName(name), mpFunction(function), mpNext(collection.mpHead)
{
    // The head push needs no ordering between units because the collection is constinit. This
    // object must outlive every call of RegisterAll, since the list holds its address.
    collection.mpHead = this;
}

// Does nothing when no global state exists yet or when the name or function is null, so such a
// registration is skipped silently.
void LuaFunctionRegObject::Register() const
{
    lua_State* G = ScriptManager::spGlobalState;
    if (!G || !mpName || !mpFunction)
        return;
    // lua_setfield pops the closure and stores it under the name in the globals table. Unlike a
    // raw set, it goes through a __newindex metamethod of that table if one is installed.
    lua_pushcclosure(G, mpFunction, 0);
    lua_setfield(G, LUA_GLOBALSINDEX, mpName);
}
