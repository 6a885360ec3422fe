/*
 * Maps dialog actor names to agent names through a property set held in the mapper, and keeps a
 * set of action-line actor names. The static Game variants look up the preferences' map by name on
 * each call and forward to the member questions. The file also registers both members for
 * streaming and installs do-nothing handlers for three editor operations.
 */
#include "dlg/ActorAgentMapper.h"

#include "core/debug/ConsoleBase.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription_Typed.h"
#include "meta/ops/ContainerMetaOps.h"
#include "resources/cache/HandleObjectInfo.h"

const String ActorAgentMapper::msActorAgentPropKey = "Actor to Agent Map";
const String ActorAgentMapper::msActorAgentDefaultValue = "_actors.aam";

ActorAgentMapper::ActorAgentMapper() { mActorAgentMap.mPropertyFlags.Set(kMapPropertyFlag); }

ActorAgentMapper::ActorAgentMapper(const ActorAgentMapper& other) : mActionActors(other.mActionActors)
{
    // Flags are assigned after the import, so the copy ends with exactly the source's flags
    // whatever the import itself set.
    mActorAgentMap.ImportKeysValuesAndParents(other.mActorAgentMap, false, true, Handle<PropertySet>());
    mActorAgentMap.mPropertyFlags = other.mActorAgentMap.mPropertyFlags;
}

bool ActorAgentMapper::FindActorKey(const String& actor, Symbol& key) const
{
    // The set's own key of the actor's symbol, found directly: the same key a walk over the set's
    // own keys would meet first, without gathering them (bench/dlg/BenchActorMap.cpp).
    const Symbol wanted(actor);
    // The false argument restricts the test to the set's own keys, so an actor known only to a
    // parent set is not found.
    if (!mActorAgentMap.ExistKey(wanted, false))
        return false;
    key = wanted;
    return true;
}

String ActorAgentMapper::ActorToAgent(const String& actor)
{
    Symbol key;
    if (FindActorKey(actor, key)) {
        // A key whose value is not a String counts as unmapped here: the warning is logged and the
        // empty string returned, although ActorExists answers true for the same actor.
        if (const String* agent = mActorAgentMap.GetKeyValue<String>(key, true))
            return *agent;
    }
    ConsoleBase::Log(2) << " warning: unable to find agent for actor: " << actor << "\n";
    return String();
}

bool ActorAgentMapper::ActorExists(const String& actor)
{
    Symbol key;
    return FindActorKey(actor, key);
}

bool ActorAgentMapper::IsActionLineActor(const String& actor) const
{
    for (const String& name : mActionActors) {
        if (name.IsEquivalentTo(actor))
            return true;
    }
    return false;
}

Handle<ActorAgentMapper> ActorAgentMapper::GetGameAAMap()
{
    HandleLock<PropertySet>& prefs = GameEngine::GetPreferences();
    HandleObjectInfo* record = prefs.GetHandleObjectInfo();
    // A missing record, or one that is neither loaded nor loadable, gives an empty handle with no
    // line here. GameMap then logs the open warning.
    if (!record || (!record->mpHandleObject && !record->IsLoadable()))
        return Handle<ActorAgentMapper>();
    PropertySet* set = prefs.ObjectPointer();
    const String* name = set ? set->GetKeyValue<String>(Symbol(msActorAgentPropKey), true) : nullptr;
    if (!name) {
        ConsoleBase::Log(0) << "warning: actor agent map not specified in prefs\n";
        return Handle<ActorAgentMapper>();
    }
    // The handle only names the map. Loading waits until its object pointer is asked for in
    // GameMap.
    return Handle<ActorAgentMapper>(*name);
}

namespace {

// The game's map, loaded; null with the warning when it cannot be had.
ActorAgentMapper* GameMap()
{
    const Handle<ActorAgentMapper> map = ActorAgentMapper::GetGameAAMap();
    // The empty handle is checked before asking for the object. A named map that fails to load
    // also ends as null, and the warning carries its name.
    ActorAgentMapper* mapper = map.IsEmpty() ? nullptr : map.ObjectPointer();
    if (!mapper)
        ConsoleBase::Log(0) << "warning: unable to open actor agent map: " << map.GetObjectName() << "\n";
    return mapper;
}

}  // namespace

String ActorAgentMapper::GameActorToAgent(const String& actor)
{
    ActorAgentMapper* map = GameMap();
    return map ? map->ActorToAgent(actor) : String();
}

bool ActorAgentMapper::GameActorExists(const String& actor)
{
    ActorAgentMapper* map = GameMap();
    return map && map->ActorExists(actor);
}

bool ActorAgentMapper::GameIsActionLineActor(const String& actor)
{
    ActorAgentMapper* map = GameMap();
    return map && map->IsActionLineActor(actor);
}

namespace {

// Add to panel, open editor, set object name: nothing to do.
MetaOpResult MapNothing(void*, const MetaClassDescription*, const MetaMemberDescription*, void*)
{
    // Success is returned without touching the object, so these operations complete without doing
    // anything for a map.
    return eMetaOp_Succeed;
}

}  // namespace

void ActorAgentMapper::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[2];
    static MetaOperationDescription sPanel = {eMetaOpAddToPanel, &MapNothing, nullptr};
    static MetaOperationDescription sEditor = {eMetaOpOpenEditor, &MapNothing, nullptr};
    static MetaOperationDescription sName = {eMetaOpSetObjectName, &MapNothing, nullptr};
    pDesc->mExtension = kExtension;
    ZQ_META_MEMBER(pDesc, m[0], ActorAgentMapper, mActorAgentMap, 0);
    ZQ_META_MEMBER(pDesc, m[1], ActorAgentMapper, mActionActors, 0);
    pDesc->InstallSpecializedMetaOperation(&sPanel);
    pDesc->InstallSpecializedMetaOperation(&sEditor);
    pDesc->InstallSpecializedMetaOperation(&sName);
}
