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
    // written. An existing record is kept (true).
    static bool Create(const char* commandLine);
    // Shuts the file system down, deletes the system directories, then the record.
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
