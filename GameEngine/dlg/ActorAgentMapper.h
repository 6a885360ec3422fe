#pragma once
// ActorAgentMapper ("aam"): which agent speaks for each actor of dialog text and chores, and which
// actors' lines are action lines (never shown as timed text). One map is the game's, named by the
// preference "Actor to Agent Map"; it is an ordinary cached resource, looked up by name on every
// question (nothing here keeps it between calls) and never replaced by "_actors.aam".
//
// The map is a property set of one key per actor (the actor name's Symbol, whose hash folds
// letter case) holding the agent name as a String; only the set's own keys count, not its
// parents'. The actor's key is looked up directly in the set, not by walking its keys. Action
// actors are names compared ignoring case.
//
//   String agent = ActorAgentMapper::GameActorToAgent("Hero");   // "" when unmapped
//
// Console lines (no category): " warning: unable to find agent for actor: <actor>" (verbose,
// level 2), "warning: actor agent map not specified in prefs" and "warning: unable to open actor
// agent map: <name>" (level 0). Main thread only.

#include "core/containers/Set.h"
#include "core/text/String.h"
#include "meta/description/MetaClassNames.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"

class MetaClassDescription;

class ActorAgentMapper {
public:
    static constexpr const char* kExtension = "aam";
    static const String msActorAgentPropKey;       // "Actor to Agent Map"
    static const String msActorAgentDefaultValue;  // "_actors.aam": declared, never used as a fallback
    // The map's property-set flag.
    static constexpr int kMapPropertyFlag = 0x40;

    ActorAgentMapper();
    // Both members copied (the map's own keys, values and parents).
    ActorAgentMapper(const ActorAgentMapper& other);
    ActorAgentMapper& operator=(const ActorAgentMapper&) = delete;

    // The agent of `actor`, or the empty string (with a verbose line).
    String ActorToAgent(const String& actor);
    bool ActorExists(const String& actor);
    bool IsActionLineActor(const String& actor) const;

    // The map the preferences name; empty without preferences or without the key (a warning).
    static Handle<ActorAgentMapper> GetGameAAMap();
    // The questions above put to the game's map, loaded on first use; without one, a warning and
    // the empty string or false.
    static String GameActorToAgent(const String& actor);
    static bool GameActorExists(const String& actor);
    static bool GameIsActionLineActor(const String& actor);

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    PropertySet mActorAgentMap;
    Set<String> mActionActors;

private:
    // The map's own key equal to the actor's symbol; false when none.
    bool FindActorKey(const String& actor, Symbol& key) const;
};
ZQ_META_CLASS_NAME(ActorAgentMapper);
