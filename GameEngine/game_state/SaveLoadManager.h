#pragma once
// Saved games and the runtime property sets they keep.
//
// A runtime set is a property set made at run time under a name (flag 0x10), in which game logic,
// rules, dialogs and agents keep what changes during play. The manager keeps them in the object
// cache under their names ("<agent>:<scene>" Runtime Properties, "runtime_game_logic.prop"...),
// pinned while they hold state, and lets them go when their owner hands them back empty.
//
// A ".save" file, written at once by Save into the user folder:
//   an object stream: the SaveGame record (main script, agent records, the names of the sets),
//     then each named runtime set in name order, written without parents, then 255 zero bytes;
//   optionally the image trailer: the captured texture's own object stream, the 32-bit offset at
//     which it starts, and the marker 0x53415645 ("EVAS" in file order).
// Everything goes into one temporary file that replaces the old save only once complete, so a
// failed save leaves the old one whole.
//
// Load and NewGame only record a request; the next Update carries it out. A load reads and checks
// the whole save before anything is torn down: a damaged save, or one whose main script this game
// cannot find (a save of another game), gets one console line and the game runs on. Agents are put back in place by
// RestoreAgents as their scenes make them again.
//
// Main thread only.

#include "core/containers/DCArray.h"
#include "core/containers/Set.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector.h"
#include "core/text/String.h"
#include "core/text/Symbol.h"
#include "resources/cache/Handle.h"

class MetaClassDescription;
class PropertySet;
class ZqTexture;

class SaveGame {
public:
    class AgentInfo {
    public:
        AgentInfo();
        static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

        String mAgentName;
        Vector3 mPosition;
        Quaternion mQuaternion;
        bool mbAttached;
        String mAttachedToAgent;
        Symbol mAttachedToNode;  // 0 when the parent is the agent's own node
        bool mbRestored;         // not stored
    };

    static void InternalGetMetaClassDescription(MetaClassDescription* pDesc);

    String mLuaDoFile;
    DCArray<AgentInfo> mAgentInfo;
    Set<String> mRuntimePropNames;
    Set<String> mAdditionalPropNames;
};

class SaveLoadManager {
public:
    // The marker that ends a save with an image, and the reserved bytes after the sets.
    static constexpr uint32_t kImageMarker = 0x53415645;
    static constexpr int kReservedBytes = 255;
    // The texture CaptureSaveGameImage fills and Save stores.
    static const char* const kImageName;

    static void Initialize() {}
    // Every runtime set deleted or emptied, and unpinned.
    static void Shutdown();

    // Writes the save `name` (its file-name part, extension "save") into the user folder at once.
    // False, with a line, when anything fails; the old save is then as it was.
    static bool Save(const String& name, bool withImage);
    // Requests: the later replaces the earlier. A name with the extension "lua" (exactly) starts
    // a new game with that main script; any other names a save.
    static void Load(const String& name);
    static void NewGame(const String& name);
    // Carries out a pending request. False when there was none, or the save could not be read or
    // names a main script this game cannot find (then nothing was torn down).
    static bool Update();
    // Applies the agent records of the last save read to the agents that exist now; records
    // whose agent does not exist yet wait for a later call.
    static void RestoreAgents();

    // The cached set of that name when it is loaded, else a new runtime set (flag 0x10) registered
    // under the name, or given to a record of that name that has no object. The record is pinned
    // (not unloadable). Empty without an object cache.
    static Handle<PropertySet> GetRuntimeProperties(const String& name);
    // Unpins the record and marks it least recently used, so the cache may let it go.
    static void ReleaseRuntimeProperties(Handle<PropertySet>& handle);
    // Unpins the record and flushes the set from the cache.
    static void DeleteRuntimeProperties(Handle<PropertySet>& handle);
    // Deletes every runtime set nobody else holds and empties the others (their keys and
    // callbacks); `unlock` also unpins them.
    static void ClearRuntimeProperties(bool unlock);

    // The back buffer into the texture kImageName, cached and pinned.
    static void CaptureSaveGameImage();
    // The image stored in the save `name`, cached under "<name>.d3dtx"; empty when the save has
    // none or cannot be read, and empty with a line when its image part is damaged (not one whole
    // texture stream ending where the trailer starts).
    static Handle<ZqTexture> GetSaveGameImage(const String& name);

    static bool PreparePlatformForSave();
    static void CompletePlatformSave();

    // The pending request (empty when none) and the last save read.
    static String sLoadFileName;
    static SaveGame sLoadGame;
};

// Allows (true) or forbids (false) the engine's reset, power, channel and manual exits; the calls
// count, so forbidding and allowing nest.
void SetAllowExits(bool allow);

ZQ_META_CLASS_NAME_AS(SaveGame::AgentInfo, "SaveGame::AgentInfo");
ZQ_META_CLASS_NAME(SaveGame);
