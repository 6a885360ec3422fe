// The Resource collection: resource objects by name, loads with everything a resource depends
// on, saves, reverts, unloads and deletions, new resource files, the preferences saved, the
// loading-screen callback, and the manifest: the names of every resource the cache knows, written
// to preload the same set later.

#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "engine/GameEngine.h"
#include "meta/description/MetaClassDescription.h"
#include "meta/ops/MetaOperation.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/cache/HandleBase.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "script_api/ScriptCall.h"
#include "scripting/ScriptObject.h"

#include "lua.h"

namespace {

// The platform's user folder takes part in the file system while one lives.
class UserSpace {
public:
    UserSpace() { GameEngine::EnableToolAndUserSpace(true, false); }
    ~UserSpace() { GameEngine::EnableToolAndUserSpace(false, false); }
    UserSpace(const UserSpace&) = delete;
    UserSpace& operator=(const UserSpace&) = delete;
};

bool IsRecord(HandleObjectInfo* record) { return record && record != HandleBase::kNotFound.GetHandleObjectInfo(); }

// The cache's record of a resource argument; none for a name the cache does not hold (no record
// is registered by asking).
Ptr<HandleObjectInfo> KnownRecord(ScriptCall& call, int index)
{
    if (call.IsText(index)) {
        const String name = call.ReadText(index);
        if (!ObjCacheMgr::spGlobalObjCache || !ObjCacheMgr::spGlobalObjCache->ExistObject(name))
            return nullptr;
    }
    HandleBase handle = call.ReadAnyResource(index);
    return IsRecord(handle.GetHandleObjectInfo()) ? Ptr<HandleObjectInfo>(handle.GetHandleObjectInfo()) : nullptr;
}

// A name that could climb out of the folder it is meant for.
bool LeavesItsFolder(const String& name)
{
    return !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':') ||
                             name.find("..") != String::npos);
}

// The cache record of the name with the class of its extension, registered when new.
HandleBase RecordFor(const String& name)
{
    return ScriptManager::ObjCacheMgrRetrieveObject(
        name, MetaClassDescription::FindMetaClassDescriptionByExtention(name.Extention().c_str()));
}

bool ResourceExists(HandleObjectInfo* record)
{
    return record->GetHandleObjectPointer() != nullptr || record->TestFlag(HandleObjectInfo::eExists) ||
           (!record->TestFlag(HandleObjectInfo::eLoadFailed) && record->CheckResourceExists());
}

// Loads the resource and what it depends on; a line when some part fails.
void LoadWithDependants(HandleBase& handle)
{
    if (PerformMetaOperation(&handle, MetaClassDescription_Typed<HandleBase>::GetMetaClassDescription(), nullptr,
                             eMetaOpLoadDependantResources, nullptr, nullptr) == eMetaOp_Fail)
        ConsoleBase::Log(0) << "\"" << handle.GetObjectName() << "\": Failed to load all dependant resources.\n";
}

// Load and PreLoad: a table gives its script object's table back (or itself); a name gives its
// record's table when the resource exists, else nil with a line.
int LoadResource(ScriptCall& call, lua_State* L, bool preload)
{
    if (lua_istable(L, 1)) {
        Ptr<ScriptObject> object = call.ReadObject(1);
        if (!object) {
            lua_settop(L, 1);
            return 1;
        }
        call.Clear();
        return call.PushObject(object);
    }
    if (!call.IsText(1)) {
        call.ReadAnyResource(1);
        call.Clear();
        return call.PushNil();
    }
    const String name = call.ReadText(1);
    call.Clear();
    UserSpace user;
    HandleBase handle = RecordFor(name);
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!IsRecord(record) || !ResourceExists(record)) {
        ConsoleBase::Log(0) << call.Position() << (preload ? ": Failed to preload " : ": Failed to load ") << "\""
                            << name << "\"\n";
        return call.PushNil();
    }
    if (preload)
        LoadWithDependants(handle);
    return call.PushObject(ScriptManager::RetrieveScriptObject(record));
}

// Create(name, user folder, cache only): a new resource of the extension's class, written to a new
// file (in the game home folder, or the user's) or put into the cache only; never over a file that
// exists, nor outside those folders.
ZQ_SCRIPT_FUNCTION(Resource, Create)
{
    const String name = call.ReadText(1);
    const bool user = (call.Count() == 2 || call.Count() == 3) && call.ReadBoolean(2);
    const bool cacheOnly = call.Count() == 3 && call.ReadBoolean(3);
    call.Clear();
    FileSysBase* fs = FileSysBase::pgFileSys;
    const String file = name.FileName();
    const String folder = name.PathName();
    if (file.empty() || !fs)
        return call.PushBoolean(false);
    if (LeavesItsFolder(name)) {
        call.Error() << "won't create \"" << name << "\": the name leaves the game's folders\n";
        return call.PushBoolean(false);
    }
    // A folder part lies under the game home folder: it is made level by level there.
    Ptr<FileSys_Directory> home = fs->GetHomeDir(user ? FileSysBase::kHomeUser : FileSysBase::kHomeGameData);
    if (!home)
        return call.PushBoolean(false);
    Ptr<FileSys_Directory> target = home;
    if (user || folder.empty())
        fs->ChangeDir(home);
    else
        target = fs->CreateDir(home->GetDirectoryName() + folder);
    if (!target)
        return call.PushBoolean(false);
    const String full = home->GetDirectoryName() + (user ? file : name);
    if (!target->FindFirst(StringMask(file)).empty()) {
        ScriptErrorConsole(0) << "File \"" << full << "\" already exists!\n";
        return call.PushBoolean(false);
    }
    MetaClassDescription* cls = MetaClassDescription::FindMetaClassDescriptionByExtention(file.Extention().c_str());
    if (!cls)
        return call.PushBoolean(false);
    void* object = cls->New();
    if (!object)
        return call.PushBoolean(false);
    String objectName = file;
    PerformMetaOperation(object, cls, nullptr, eMetaOpSetObjectName, Meta::MetaOperation_SetObjectName, &objectName);
    if (cacheOnly) {
        if (ObjCacheMgr::spGlobalObjCache &&
            IsRecord(ObjCacheMgr::spGlobalObjCache->AddCachedObject(file, object, cls).Get()))
            return call.PushBoolean(true);
        cls->Delete(object);
        return call.PushBoolean(false);
    }
    MetaStream stream;
    bool created = stream.Open(full, eMetaStream_Write, 0);
    if (created) {
        created = PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize,
                                       &stream) != eMetaOp_Fail;
    }
    cls->Delete(object);
    created = stream.Close() && created;
    if (created)
        ConsoleBase::Log(0, "FileSystem") << "Created: \"" << full << "\"\n";
    return call.PushBoolean(created);
}

ZQ_SCRIPT_FUNCTION(Resource, ResourceExists)
{
    if (lua_istable(L, 1)) {
        const bool carries = ScriptManager::IsScriptObject(L, 1) && call.ReadObject(1) != nullptr;
        call.Clear();
        return call.PushBoolean(carries);
    }
    const bool text = call.IsText(1);
    const String name = text ? call.ReadText(1) : String();
    call.Clear();
    return call.PushBoolean(text && ObjCacheMgr::spGlobalObjCache && ObjCacheMgr::spGlobalObjCache->ExistObject(name));
}

ZQ_SCRIPT_FUNCTION(Resource, Load) { return LoadResource(call, L, false); }

ZQ_SCRIPT_FUNCTION(Resource, PreLoad) { return LoadResource(call, L, true); }

ZQ_SCRIPT_FUNCTION(Resource, UnloadAll)
{
    call.Clear();
    if (ObjCacheMgr::spGlobalObjCache)
        ObjCacheMgr::spGlobalObjCache->FlushAll();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Resource, Unload)
{
    Ptr<HandleObjectInfo> record = KnownRecord(call, 1);
    call.Clear();
    if (record)
        record->Unload();
    return 0;
}

ZQ_SCRIPT_FUNCTION(Resource, ResourceSetNonPurgable)
{
    Ptr<HandleObjectInfo> record = KnownRecord(call, 1);
    const bool pinned = call.ReadBoolean(2);
    call.Clear();
    if (record)
        record->LockAsNotUnloadable(pinned);
    return 0;
}

// From another file when one is named; the object keeps the record's name.
ZQ_SCRIPT_FUNCTION(Resource, Revert)
{
    Ptr<HandleObjectInfo> record = KnownRecord(call, 1);
    const String file = call.Count() == 2 ? call.ReadText(2) : String();
    call.Clear();
    if (!record)
        return call.PushBoolean(false);
    UserSpace user;
    return call.PushBoolean(record->Revert(file));
}

ZQ_SCRIPT_FUNCTION(Resource, Save)
{
    const String text = call.IsText(1) ? call.ReadText(1) : String();
    Ptr<HandleObjectInfo> record = KnownRecord(call, 1);
    call.Clear();
    if (!record) {
        ConsoleBase::Log(0) << "Save - can't find " << text << "\n";
        return call.PushBoolean(false);
    }
    UserSpace user;
    return call.PushBoolean(record->QuickSave());
}

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Resource, SavePrefs)
{
    UserSpace user;
    return call.PushBoolean(GameEngine::SavePrefs(true));
}

// The name of a global function (or a line of Lua) run while the loading screen shows.
ZQ_SCRIPT_FUNCTION(Resource, ResourceSetLoadingCall)
{
    const String text = call.ReadText(1);
    call.Clear();
    ObjCacheMgr::SetLoadingCallback(text);
    return 0;
}

// Detaches the resource's script object first, so held tables no longer reach it.
ZQ_SCRIPT_FUNCTION(Resource, ResourceDelete)
{
    Ptr<HandleObjectInfo> record = KnownRecord(call, 1);
    if (call.Count() == 2)
        call.ReadBoolean(2);
    call.Clear();
    if (!record)
        return call.PushBoolean(false);
    const String name = record->mObjectName;
    record->Unload();
    if (Ptr<ScriptObject> object = ScriptManager::FindScriptObject(record.Get()))
        object->SetObjectPtr(nullptr, nullptr);
    record->LockAsNotUnloadable(false);
    if (ObjCacheMgr::spGlobalObjCache)
        ObjCacheMgr::spGlobalObjCache->FlushCachedObject(record.Get());
    UserSpace user;
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->DeleteFile(name);
    return call.PushBoolean(true);
}

// "" for anything but a cache record's script object.
ZQ_SCRIPT_FUNCTION(Resource, ResourceGetName)
{
    Ptr<ScriptObject> object = call.ReadObject(1);
    call.Clear();
    const MetaClassDescription* recordClass = MetaClassDescription_Typed<HandleObjectInfo>::GetMetaClassDescription();
    if (!object || !object->mpObject || object->mpObjectDescription != recordClass)
        return call.PushText("");
    return call.PushText(static_cast<HandleObjectInfo*>(object->mpObject)->mObjectName);
}

// Every record name of the cache, once each in byte order, into the game home folder.
ZQ_SCRIPT_FUNCTION(Resource, ResourceSaveManifest)
{
    const String file = call.ReadText(1);
    call.Clear();
    if (!ObjCacheMgr::spGlobalObjCache || !FileSysBase::pgFileSys || file.empty())
        return 0;
    if (LeavesItsFolder(file)) {
        call.Error() << "won't write \"" << file << "\": the name leaves the game's folders\n";
        return 0;
    }
    Set<String> names;
    ObjCacheMgr::spGlobalObjCache->GetCachedObjects(names, nullptr);
    FileSysBase::pgFileSys->GoHome(FileSysBase::kHomeGameData);
    MetaStream stream;
    if (!stream.Open(file, eMetaStream_Write, 0))
        return 0;
    int count = int(names.size());
    stream.serialize_int(count);
    for (const String& name : names) {
        String copy = name;
        stream.serialize_String(copy);
    }
    stream.Close();
    return 0;
}

// Preloads every resource the manifest names that exists, in byte order; a damaged manifest
// loads nothing.
ZQ_SCRIPT_FUNCTION(Resource, ResourceLoadManifest)
{
    const String file = call.ReadText(1);
    call.Clear();
    if (!FileSysBase::pgFileSys || file.empty())
        return 0;
    if (LeavesItsFolder(file)) {
        call.Error() << "won't read \"" << file << "\": the name leaves the game's folders\n";
        return 0;
    }
    FileSysBase::pgFileSys->GoHome(FileSysBase::kHomeGameData);
    Set<String> names;
    {
        MetaStream stream;
        if (!stream.Open(file, eMetaStream_Read, 0))
            return 0;
        int count = 0;
        stream.serialize_int(count);
        if (count < 0 || !stream.CheckElementCount(count, 4))
            return 0;
        for (int i = 0; i < count && !stream.IsBad(); ++i) {
            String name;
            stream.serialize_String(name);
            names.insert(name);
        }
        const bool whole = !stream.IsBad() && stream.GetBytesLeft() == 0;
        stream.Close();
        if (!whole)
            return 0;
    }
    for (const String& name : names) {
        HandleBase handle = RecordFor(name);
        HandleObjectInfo* record = handle.GetHandleObjectInfo();
        if (IsRecord(record) && ResourceExists(record))
            LoadWithDependants(handle);
    }
    return 0;
}

ZQ_SCRIPT_FUNCTION(Resource, ResourcePurge)
{
    call.ReadText(1);
    if (call.Count() == 2)
        call.ReadBoolean(2);
    call.Clear();
    return 0;
}

// Keeps its arguments.
ZQ_SCRIPT_FUNCTION(Resource, ResourcePurgeUnreferencedObjects) { return call.Results(); }

ZQ_SCRIPT_FUNCTION(Resource, ResourcePurgeToCeiling)
{
    call.ReadNumber(1);
    call.Clear();
    return 0;
}

}  // namespace
