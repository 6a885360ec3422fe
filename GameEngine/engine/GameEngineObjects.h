#pragma once
// The engine's record: one instance, made at start-up and freed at shutdown, reached through
// spGameEngineObjects (null while the engine is not started). It holds the console, the file
// system with every directory the engine opened, the object cache and the two preference sets.

#include "core/containers/DCArray.h"
#include "core/containers/List.h"
#include "core/debug/ConsoleBase.h"
#include "meta/props/PropertySet.h"
#include "resources/cache/Handle.h"
#include "resources/cache/ObjCacheMgr.h"

class FileSysBase;
class FileSys_Directory;

struct GameEngineObjects {
    // Makes the record with its console (made the engine's console), file system and object
    // cache, and the live preferences registered in the cache as "prefs.prop", pinned and never
    // written; installs the engine's cache services. An existing record is kept (true).
    static bool Create(const char* commandLine);
    // Shuts the file system down, deletes the system directories, then the record; the cache
    // services installed before Create come back.
    static void Destroy();

    GameEngineObjects() = default;
    GameEngineObjects(const GameEngineObjects&) = delete;
    GameEngineObjects& operator=(const GameEngineObjects&) = delete;

    const char* mpCommandLine = nullptr;  // not copied
    bool mbChoreAgentGroupFilterIncludesNonSkeleton = true;
    DCArray<String> mCommandResults;
    ConsoleBase mConsole;
    List<FileSys_Directory*> mSystemDirectories;
    FileSysBase* mpFileSys = nullptr;
    ObjCacheMgr mObjCache;
    HandleLock<PropertySet> mhPreferences;
    Handle<PropertySet> mhStoredPreferences;
};

extern GameEngineObjects* spGameEngineObjects;

// The engine's answers to the object cache: the live preferences' record, saved by SavePrefs.
// The layers above derive from it to answer for the render device and the scripts.
class GameEngineCacheServices : public ObjCacheServices {
public:
    HandleObjectInfo* GetPreferencesRecord() override;
    bool SavePrefs(bool unused) override;
};
