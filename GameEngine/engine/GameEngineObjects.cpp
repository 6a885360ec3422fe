/*
 * Creates the single engine record once, making its console the global one and caching a live
 * preference set in it; Destroy shuts the file system down before deleting the directories, the
 * file system and the record, then clears the global console only if it still points into that
 * record.
 */
#include "engine/GameEngineObjects.h"

#include "engine/GameEngine.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"

GameEngineObjects* spGameEngineObjects = nullptr;

bool GameEngineObjects::Create(const char* commandLine)
{
    // A second call keeps the first record and ignores the new command line.
    if (spGameEngineObjects)
        return true;
    GameEngineObjects* record = new GameEngineObjects();
    spGameEngineObjects = record;
    record->mpFileSys = new FileSysBase();
    record->mbChoreAgentGroupFilterIncludesNonSkeleton = true;
    record->mpCommandLine = commandLine;
    ConsoleBase::pgCon = &record->mConsole;

    PropertySet* live =
        static_cast<PropertySet*>(MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription()->New());
    if (live) {
        Ptr<HandleObjectInfo> info = record->mObjCache.AddCachedObject<PropertySet>("prefs.prop", live);
        record->mhPreferences = info;
        info->LockAsNotUnloadable(true);
        live->mPropertyFlags.Set(PropertySet::eCannotSerialize);
    }
    return true;
}

void GameEngineObjects::Destroy()
{
    GameEngineObjects* record = spGameEngineObjects;
    if (!record)
        return;
    if (record->mpFileSys)
        record->mpFileSys->Shutdown();
    for (FileSys_Directory* dir : record->mSystemDirectories)
        delete dir;
    record->mSystemDirectories.clear();
    delete record->mpFileSys;
    record->mpFileSys = nullptr;
    record->mhPreferences.Clear();
    // The address is taken before the delete so it can still be compared, though not used, once
    // the record is gone.
    const ConsoleBase* console = &record->mConsole;
    delete record;
    spGameEngineObjects = nullptr;
    if (ConsoleBase::pgCon == console)
        ConsoleBase::pgCon = nullptr;
}
