#include "game_state/SaveLoadManager.h"

#include "Platforms/Linux/Platform.h"
#include "core/debug/ConsoleBase.h"
#include "engine/EngineLanguageServices.h"
#include "engine/GameEngine.h"
#include "engine/HardwareExit.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/props/PropertySet.h"
#include "meta/stream/MetaStream.h"
#include "playback/PlaybackController.h"
#include "render/device/RenderDevice.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/ObjCacheMgr.h"
#include "resources/files/FileMemory.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneServices.h"
#include "scripting/ScriptManager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

const char* const SaveLoadManager::kImageName = "SaveLoadImage.d3dtx";
String SaveLoadManager::sLoadFileName;
SaveGame SaveLoadManager::sLoadGame;

SaveGame::AgentInfo::AgentInfo()
    : mPosition(0.0f, 0.0f, 0.0f), mQuaternion(0.0f, 0.0f, 0.0f, 1.0f), mbAttached(false), mbRestored(false)
{
}

void SaveGame::AgentInfo::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[7];
    ZQ_META_MEMBER(pDesc, m[0], AgentInfo, mAgentName, 0);
    ZQ_META_MEMBER(pDesc, m[1], AgentInfo, mPosition, 0);
    ZQ_META_MEMBER(pDesc, m[2], AgentInfo, mQuaternion, 0);
    ZQ_META_MEMBER(pDesc, m[3], AgentInfo, mbAttached, 0);
    ZQ_META_MEMBER(pDesc, m[4], AgentInfo, mAttachedToAgent, 0);
    ZQ_META_MEMBER(pDesc, m[5], AgentInfo, mAttachedToNode, 0);
    ZQ_META_MEMBER(pDesc, m[6], AgentInfo, mbRestored, kMetaMember_NotSerialized);
}

void SaveGame::InternalGetMetaClassDescription(MetaClassDescription* pDesc)
{
    static MetaMemberDescription m[4];
    pDesc->mExtension = "save";
    ZQ_META_MEMBER(pDesc, m[0], SaveGame, mLuaDoFile, 0);
    ZQ_META_MEMBER(pDesc, m[1], SaveGame, mAgentInfo, 0);
    ZQ_META_MEMBER(pDesc, m[2], SaveGame, mRuntimePropNames, 0);
    ZQ_META_MEMBER(pDesc, m[3], SaveGame, mAdditionalPropNames, 0);
}

void SetAllowExits(bool allow)
{
    GameEngine::msExitReset.SetAllowExit(allow);
    GameEngine::msExitPower.SetAllowExit(allow);
    GameEngine::msExitChannel.SetAllowExit(allow);
    GameEngine::msExitManual.SetAllowExit(allow);
}

namespace {

const MetaClassDescription* SetClass() { return Handle<PropertySet>::GetClass(); }

const MetaClassDescription* TextureClass() { return MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription(); }

HandleObjectInfo* FoundRecord(const Ptr<HandleObjectInfo>& record)
{
    HandleObjectInfo* found = record.Get();
    return found == HandleBase::kNotFound.GetHandleObjectInfo() ? nullptr : found;
}

// The cached texture of that name, made empty and registered when the cache lacks it, and pinned;
// null when the name holds another class or the cache refuses it.
HandleObjectInfo* PinnedTexture(ObjCacheMgr* cache, const String& name)
{
    HandleObjectInfo* record = FoundRecord(cache->FindCachedObject(name));
    if (record && record->mpClassDescription != TextureClass())
        return nullptr;
    if (!record || !record->mpHandleObject) {
        // Made by the class's own allocator, which the cache frees it with.
        ZqTexture* texture = static_cast<ZqTexture*>(TextureClass()->New());
        if (!texture)
            return nullptr;
        texture->mName = name;
        if (record)
            record->SetHandleObjectPointer(texture);
        else
            record = FoundRecord(cache->AddCachedObject<ZqTexture>(name, texture));
        if (!record) {
            TextureClass()->Delete(texture);
            return nullptr;
        }
    }
    record->LockAsNotUnloadable(true);
    return record;
}

bool SerializeObject(MetaStream& stream, void* object, const MetaClassDescription* cls)
{
    return PerformMetaOperation(object, cls, nullptr, eMetaOpSerialize, Meta::MetaOperation_Serialize, &stream) !=
               eMetaOp_Fail &&
           !stream.IsBad();
}

// A set written with its parent list taken away for the write, so a load adds no parents.
bool WriteParentless(MetaStream& stream, PropertySet* set)
{
    List<Handle<PropertySet>> parents;
    parents.swap(set->mParentList);
    const bool ok = SerializeObject(stream, set, SetClass());
    parents.swap(set->mParentList);
    return ok;
}

// The user folder enabled for as long as the scope lasts.
class UserSpaceScope {
public:
    UserSpaceScope() { GameEngine::EnableToolAndUserSpace(true); }
    ~UserSpaceScope() { GameEngine::EnableToolAndUserSpace(false); }
    UserSpaceScope(const UserSpaceScope&) = delete;
    UserSpaceScope& operator=(const UserSpaceScope&) = delete;
};

// --- saving -------------------------------------------------------------------------------------

bool SavedAgent(Agent* agent)
{
    Scene* scene = agent->GetScene();
    if (!scene)
        return true;
    if (!scene->FindAgentInfo(Symbol(agent->GetName())))
        return false;
    if (PropertySet* props = agent->mhProps.ObjectPointer()) {
        const bool* transient = props->GetKeyValue<bool>(Scene::kSceneTransientKey, true);
        if (transient && *transient)
            return false;
    }
    return (scene->GetFlags() & Scene::eKeepAgentsOutOfSaves) == 0;
}

void RecordAgents(SaveGame& save)
{
    for (Agent* agent : Agent::msAgentList) {
        Node* node = agent->GetNode();
        if (!node || !SavedAgent(agent))
            continue;
        SaveGame::AgentInfo* slot = save.mAgentInfo.Push_Back();
        if (!slot)
            return;
        SaveGame::AgentInfo& info = *slot;
        info.mAgentName = agent->GetName();
        info.mPosition = node->mLocal.mTrans;
        info.mQuaternion = node->mLocal.mRot;
        info.mbAttached = node->mpParent != nullptr;
        if (node->mpParent) {
            Agent* owner = node->mpParent->GetAgent();
            if (owner)
                info.mAttachedToAgent = owner->GetName();
            if (!owner || owner->GetNode() != node->mpParent)
                info.mAttachedToNode = node->mpParent->mName;
        }
    }
}

// Whether a runtime set holds anything a save must keep.
bool WorthSaving(PropertySet* set)
{
    set->RemoveRedundantKeys();
    // Keys removed stay until the next modification pass: they count as gone.
    std::vector<Symbol> keys;
    for (const PropertySet::KeyInfo& info : set->mKeyMap) {
        if (!(info.mFlags & PropertySet::KeyInfo::eRemoved))
            keys.push_back(info.mKeyName);
    }
    if (keys.empty())
        return false;
    static const Symbol kVisible(Agent::kRuntimeVisibilityKey);
    if (keys.size() == 1 && keys.front() == kVisible) {
        const bool* visible = set->GetKeyValue<bool>(kVisible, false);
        const bool* start = set->GetKeyValue<bool>(Scene::kSceneStartVisibilityKey, true);
        if (visible && start && *visible == *start)
            return false;
    }
    return true;
}

void ChooseRuntimeSets(SaveGame& save, std::vector<PropertySet*>& sets)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return;
    std::vector<Ptr<HandleObjectInfo>> records;
    for (Ptr<HandleObjectInfo> record = cache->GetFirstObject(); FoundRecord(record); record = cache->GetNextObject())
        records.push_back(record);
    for (const Ptr<HandleObjectInfo>& record : records) {
        if (record->mpClassDescription != SetClass() || record->TestFlag(HandleObjectInfo::eLoadFailed) ||
            !record->mpHandleObject)
            continue;
        PropertySet* set = static_cast<PropertySet*>(record->mpHandleObject);
        if (set->mPropertyFlags.Test(PropertySet::eDontSaveInSaveGames) ||
            !set->mPropertyFlags.Test(PropertySet::eRuntimeSet) || !WorthSaving(set))
            continue;
        save.mRuntimePropNames.insert(record->mObjectName);
    }
    for (const String& name : save.mRuntimePropNames) {
        Ptr<HandleObjectInfo> record = cache->FindCachedObject(name);
        sets.push_back(static_cast<PropertySet*>(FoundRecord(record)->mpHandleObject));
    }
}

// The image trailer: the texture's stream, then where it starts and the marker.
struct ImageTrailer {
    FileMemory mImage;
    int mImageSize = 0;
};

bool WriteImageTrailer(FileInterface* file, int streamLength, void* context)
{
    ImageTrailer* trailer = static_cast<ImageTrailer*>(context);
    char buffer[4096];
    trailer->mImage.Seek(0, 0);
    for (int done = 0; done < trailer->mImageSize;) {
        const int want = std::min<int>(int(sizeof buffer), trailer->mImageSize - done);
        if (trailer->mImage.Read(buffer, want) != want || file->Write(buffer, want) != want)
            return false;
        done += want;
    }
    const uint32_t words[2] = {uint32_t(streamLength), SaveLoadManager::kImageMarker};
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(words[i / 4] >> (8 * (i % 4)));
    return file->Write(reinterpret_cast<const char*>(bytes), 8) == 8;
}

// The captured image's stream, in memory; false with a line when it cannot be written. No
// captured image is no trailer (true, size 0).
bool PrepareImage(ImageTrailer& trailer)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    HandleObjectInfo* record = cache ? FoundRecord(cache->FindCachedObject(SaveLoadManager::kImageName)) : nullptr;
    ZqTexture* texture = record ? static_cast<ZqTexture*>(record->mpHandleObject) : nullptr;
    if (!texture || texture->mWidth == 0 || texture->mHeight == 0)
        return true;
    MetaStream stream;
    stream.OpenWriteInto(&trailer.mImage, SaveLoadManager::kImageName);
    const bool ok = SerializeObject(stream, texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription());
    if (!ok)
        stream.MarkBad("the save game image could not be written");
    if (!stream.Close() || !ok) {
        ConsoleBase::Log(0, "FileSystem") << "Save: the save game image could not be written.\n";
        return false;
    }
    trailer.mImageSize = trailer.mImage.FileSize();
    return true;
}

// --- loading ------------------------------------------------------------------------------------

// A save read whole into memory, before anything of the running game changes.
struct ReadSave {
    SaveGame mSave;
    // The sets in the order of mRuntimePropNames, then of mAdditionalPropNames; null for one that
    // is dropped.
    std::vector<std::unique_ptr<PropertySet>> mSets;
};

// Whether a set of that name may be filled from a save: a runtime set, or a name nothing holds
// yet that names no resource of another class.
bool MayRestoreAs(const String& name)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return false;
    if (HandleObjectInfo* record = FoundRecord(cache->FindCachedObject(name))) {
        if (record->mpClassDescription != SetClass())
            return false;
        PropertySet* set = static_cast<PropertySet*>(record->mpHandleObject);
        return !set || set->mPropertyFlags.Test(PropertySet::eRuntimeSet);
    }
    const String extension = name.Extention();
    const MetaClassDescription* cls =
        extension.empty() ? nullptr : MetaClassDescription::FindMetaClassDescriptionByExtention(extension.c_str());
    return !cls || cls == SetClass();
}

bool ReadSets(MetaStream& stream, const Set<String>& names, ReadSave& read)
{
    for (size_t i = 0; i < names.size(); ++i) {
        if (stream.IsBad())
            return false;
        auto set = std::make_unique<PropertySet>();
        if (!SerializeObject(stream, set.get(), SetClass()))
            return false;
        // Saved sets carry no parents; one that names some keeps none of them.
        set->mParentList.clear();
        read.mSets.push_back(std::move(set));
    }
    return true;
}

bool ReadWholeSave(const String& fileName, ReadSave& read)
{
    MetaStream stream;
    if (!stream.Open(fileName, eMetaStream_Read, 0)) {
        ConsoleBase::Log(0, "FileSystem") << "Load: the save \"" << fileName << "\" cannot be opened.\n";
        return false;
    }
    if (stream.IsBad()) {
        ConsoleBase::Log(0, "FileSystem") << "Load: the save \"" << fileName << "\" is damaged.\n";
        return false;
    }
    // Parents named in the file are never linked: the post-load pass runs once the lists are empty.
    PropertySet::DelayPostLoadOperations();
    bool ok = SerializeObject(stream, &read.mSave, MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription());
    ok = ok && ReadSets(stream, read.mSave.mRuntimePropNames, read);
    ok = ok && ReadSets(stream, read.mSave.mAdditionalPropNames, read);
    for (auto& set : read.mSets)
        set->mParentList.clear();
    PropertySet::CompletePostLoadOperations();
    stream.Close();
    if (!ok) {
        read.mSets.clear();
        ConsoleBase::Log(0, "FileSystem")
            << "Load: the save \"" << fileName << "\" is damaged; the game goes on as it was.\n";
        return false;
    }
    return true;
}

// Whether the save's main script is a script of the game's data, found as the loader looks for it:
// enciphered ("lenc") or under the name itself. A save of another game names a script this one
// lacks. Anything else a save may name (a file of the user folder, where saves and preferences
// are written, or data that is no script) would be run with the whole Lua library, or leave the
// game torn down with nothing running. The name must be a plain file name: the lookups end a name
// at a NUL, after the ending checked here.
bool MainScriptFound(const String& name)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    const String ending = name.Extention();
    if (!fs || !FileSys_Directory::IsPlainName(name) ||
        !(ending.IsEquivalentTo("lua") || ending.IsEquivalentTo("lenc")))
        return false;
    // The game data's tree alone: the user folder is a root of the search list of its own.
    FileSys_Directory* game = fs->GetHomeDir(FileSysBase::kHomeGameData).Get();
    if (!game)
        return false;
    String enciphered = name;
    enciphered.SetExtention("lenc");
    return game->FindResourceDirectory(enciphered) || game->FindResourceDirectory(name);
}

// A name as a console line shows it, in quotes: a control character (a NUL would end the line
// there) as an escape; a long name by its start, then its length. A line holding two names stays
// well within what the console keeps of a line and what it prints (1,023 bytes).
String ShownName(const String& name)
{
    constexpr size_t kShownLength = 200;  // of the name's shown start, escapes included
    String shown = "\"";
    size_t taken = 0;
    for (; taken < name.size(); ++taken) {
        const char c = name[taken];
        char escape[8] = {c, '\0'};
        if (c == '\0')
            snprintf(escape, sizeof(escape), "\\0");
        else if (uint8_t(c) < 0x20 || c == 0x7f)
            snprintf(escape, sizeof(escape), "\\x%02x", unsigned(uint8_t(c)));
        if (shown.size() - 1 + strlen(escape) > kShownLength)
            break;
        shown += escape;
    }
    if (taken == name.size())
        return shown + "\"";
    char length[40];
    snprintf(length, sizeof(length), "...\" (%zu bytes)", name.size());
    return shown + length;
}

void ApplyRuntimeSet(const String& name, PropertySet& saved)
{
    if (!MayRestoreAs(name)) {
        ConsoleBase::Log(0, "FileSystem")
            << "Load: the save's set \"" << name << "\" names no runtime set; it is left out.\n";
        return;
    }
    Handle<PropertySet> handle = SaveLoadManager::GetRuntimeProperties(name);
    PropertySet* set = handle.ObjectPointer();
    if (!set)
        return;
    set->ClearKeys(true);
    set->mPropVersion = saved.mPropVersion;
    ConsoleBase::Log(5) << "Restored from save game:  " << name << "\n";
    set->ImportKeysValuesAndParents(saved, false, false, Handle<PropertySet>());
}

void ApplyAdditionalSet(const String& name, PropertySet& saved)
{
    ConsoleBase::Log(5) << "Restored from save game:  " << name << "\n";
    Handle<PropertySet> handle(name);
    if (PropertySet* set = handle.ObjectPointer())
        set->ImportKeysValuesAndParents(saved, false, true, Handle<PropertySet>());
}

void TearDownGame()
{
    if (EngineDialogServices::Get().Dialog20Enabled()) {
        SceneDlgServices::Get().DlgManagerOnChangeScenes();
    } else {
        SceneDialogServices& dialogs = SceneDialogServices::Get();
        dialogs.DialogUIShutDown();
        dialogs.DialogManagerDeleteAll();
    }
    Scene::ShutdownAll();
    ScriptManager::Shutdown();
    SaveLoadManager::ClearRuntimeProperties(false);
    PlaybackController::TerminateAll();
    PlaybackController::GarbageCollect();
    if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache)
        cache->FlushAll();
}

}  // namespace

// --- runtime sets -------------------------------------------------------------------------------

Handle<PropertySet> SaveLoadManager::GetRuntimeProperties(const String& name)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return Handle<PropertySet>();
    Ptr<HandleObjectInfo> record = cache->FindCachedObject(name);
    HandleObjectInfo* found = FoundRecord(record);
    // Another kind of resource under that name is none of ours.
    if (found && found->mpClassDescription != SetClass())
        return Handle<PropertySet>();
    if (!found || !found->mpHandleObject) {
        PropertySet* set = new PropertySet();
        set->mPropertyFlags.Set(PropertySet::eRuntimeSet);
        if (found) {
            found->SetHandleObjectPointer(set);
        } else {
            found = FoundRecord(cache->AddCachedObject<PropertySet>(name, set));
            if (!found) {
                delete set;
                return Handle<PropertySet>();
            }
        }
    }
    found->LockAsNotUnloadable(true);
    return Handle<PropertySet>(found);
}

void SaveLoadManager::ReleaseRuntimeProperties(Handle<PropertySet>& handle)
{
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record || record == HandleBase::kNotFound.GetHandleObjectInfo())
        return;
    record->LockAsNotUnloadable(false);
    record->mFrameLastUsed = -1;  // as a record never used
}

void SaveLoadManager::DeleteRuntimeProperties(Handle<PropertySet>& handle)
{
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!record || record == HandleBase::kNotFound.GetHandleObjectInfo() || !cache)
        return;
    record->LockAsNotUnloadable(false);
    cache->FlushCachedObject(handle);
}

void SaveLoadManager::ClearRuntimeProperties(bool unlock)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!cache)
        return;
    std::vector<Handle<PropertySet>> sets;
    for (Ptr<HandleObjectInfo> record = cache->GetFirstObject(); FoundRecord(record); record = cache->GetNextObject()) {
        if (record->mpClassDescription != SetClass() || !record->mpHandleObject)
            continue;
        if (static_cast<PropertySet*>(record->mpHandleObject)->mPropertyFlags.Test(PropertySet::eRuntimeSet))
            sets.emplace_back(record.Get());
    }
    for (Handle<PropertySet>& handle : sets) {
        HandleObjectInfo* record = handle.GetHandleObjectInfo();
        // The cache's own count and this handle: nobody else holds the set.
        if (record->mHandleCount <= 2) {
            DeleteRuntimeProperties(handle);
            continue;
        }
        if (PropertySet* set = handle.ObjectPointer())
            set->ClearKeys(true);
        if (unlock)
            record->LockAsNotUnloadable(false);
    }
}

// --- saving -------------------------------------------------------------------------------------

bool SaveLoadManager::PreparePlatformForSave()
{
    if (Platform* platform = Platform::smInstance)
        platform->SavePrepare();
    SetAllowExits(false);
    return true;
}

void SaveLoadManager::CompletePlatformSave()
{
    if (Platform* platform = Platform::smInstance)
        platform->SaveComplete();
    SetAllowExits(true);
}

bool SaveLoadManager::Save(const String& name, bool withImage)
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!fs)
        return false;
    ObjCacheMgr::ManageMemory();
    UserSpaceScope userSpace;
    if (!PreparePlatformForSave())
        return false;

    String fileName = name.FileName();
    fileName.SetExtention("save");
    const String home = fs->GetHomeDirName(FileSysBase::kHomeUser);
    if (home.empty()) {
        ConsoleBase::Log(0, "FileSystem") << "Save: there is no user folder for \"" << fileName << "\".\n";
        SetAllowExits(true);
        return false;
    }

    SaveGame save;
    save.mLuaDoFile = ScriptManager::sMostRecentFile;
    RecordAgents(save);
    std::vector<PropertySet*> sets;
    ChooseRuntimeSets(save, sets);

    ImageTrailer trailer;
    if (withImage && !PrepareImage(trailer)) {
        SetAllowExits(true);
        return false;
    }

    MetaStream stream;
    if (!stream.Open(home + fileName, eMetaStream_Write, 0)) {
        SetAllowExits(true);
        return false;
    }
    if (trailer.mImageSize > 0)
        stream.SetTrailerWriter(&WriteImageTrailer, &trailer);
    bool ok = SerializeObject(stream, &save, MetaClassDescription_Typed<SaveGame>::GetMetaClassDescription());
    for (PropertySet* set : sets)
        ok = ok && WriteParentless(stream, set);
    if (ok) {
        char reserved[kReservedBytes];
        std::memset(reserved, 0, sizeof reserved);
        stream.serialize_bytes(reserved, kReservedBytes);
    } else {
        stream.MarkBad("a saved game could not be written");
    }
    const String fullName = stream.mFullName;
    if (!stream.Close() || !ok) {
        ConsoleBase::Log(0, "FileSystem")
            << "Save: \"" << fullName << "\" could not be written; the old save is kept.\n";
        SetAllowExits(true);
        return false;
    }
    GameEngine::SavePrefs(true);
    ConsoleBase::Log(0, "FileSystem") << "Created \"" << fullName << "\".\n";
    CompletePlatformSave();
    return true;
}

// --- loading ------------------------------------------------------------------------------------

void SaveLoadManager::Load(const String& name) { sLoadFileName = name; }

void SaveLoadManager::NewGame(const String& name) { sLoadFileName = name; }

bool SaveLoadManager::Update()
{
    if (sLoadFileName.empty())
        return false;
    String request = sLoadFileName;
    sLoadFileName.clear();

    if (request.Extention() == "lua") {
        TearDownGame();
        ScriptManager::Load(request, false);
        return true;
    }

    // The save is read and checked whole before the running game is touched.
    request.SetExtention("save");
    auto read = std::make_unique<ReadSave>();
    {
        UserSpaceScope userSpace;
        if (!ReadWholeSave(request, *read))
            return false;
    }
    // Only a script of the game's data is run in place of the game; any other name is refused here,
    // while the game is whole.
    if (!MainScriptFound(read->mSave.mLuaDoFile)) {
        ConsoleBase::Log(0, "FileSystem")
            << "Load: the save " << ShownName(request) << " names the main script " << ShownName(read->mSave.mLuaDoFile)
            << ", which this game does not have; the game goes on as it was.\n";
        return false;
    }

    TearDownGame();
    sLoadGame = std::move(read->mSave);
    size_t index = 0;
    for (const String& name : sLoadGame.mRuntimePropNames)
        ApplyRuntimeSet(name, *read->mSets[index++]);
    for (const String& name : sLoadGame.mAdditionalPropNames)
        ApplyAdditionalSet(name, *read->mSets[index++]);
    ScriptManager::Load(sLoadGame.mLuaDoFile, true);
    return true;
}

void SaveLoadManager::RestoreAgents()
{
    for (SaveGame::AgentInfo& info : sLoadGame.mAgentInfo) {
        if (info.mbRestored)
            continue;
        Agent* agent = Agent::FindAgent(Symbol(info.mAgentName));
        if (!agent)
            continue;
        info.mbRestored = true;
        Node* node = agent->GetNode();
        if (!node)
            continue;
        node->mLocal.mTrans = info.mPosition;
        node->Invalidate();
        node->mLocal.mRot = info.mQuaternion;
        node->Invalidate();
        if (!info.mbAttached)
            continue;
        Agent* parentAgent = Agent::FindAgent(Symbol(info.mAttachedToAgent));
        if (!parentAgent)
            continue;
        Ptr<Node> parent = info.mAttachedToNode.GetCRC() != 0 ? parentAgent->GetChildNode(info.mAttachedToNode)
                                                              : Ptr<Node>(parentAgent->GetNode());
        node->UnAttach(false);
        if (parent)
            node->AttachTo(parent.Get(), false);
    }
}

void SaveLoadManager::Shutdown() { ClearRuntimeProperties(true); }

// --- the save game image ------------------------------------------------------------------------

void SaveLoadManager::CaptureSaveGameImage()
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    // Without the render device there is no back buffer to read.
    if (!cache || !RenderDevice::mDeviceIsInitialized)
        return;
    if (HandleObjectInfo* record = PinnedTexture(cache, kImageName))
        static_cast<ZqTexture*>(record->mpHandleObject)->CaptureBackBuffer();
}

Handle<ZqTexture> SaveLoadManager::GetSaveGameImage(const String& name)
{
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!cache || !fs)
        return Handle<ZqTexture>();
    String textureName = name.FileName();
    textureName.SetExtention("d3dtx");
    HandleObjectInfo* record = PinnedTexture(cache, textureName);
    if (!record)
        return Handle<ZqTexture>();
    Handle<ZqTexture> handle(record);
    ZqTexture* texture = static_cast<ZqTexture*>(record->mpHandleObject);

    UserSpaceScope userSpace;
    String saveName = name;
    saveName.SetExtention("save");
    if (!fs->CompleteFileName(saveName))
        return Handle<ZqTexture>();
    FileInterface* file = fs->OpenFile(saveName.FileName(), 2, FileFlags(1));
    if (!file)
        return Handle<ZqTexture>();
    const int size = file->FileSize();
    unsigned char tail[8] = {};
    bool tailRead =
        size >= 8 && file->Seek(size - 8, 0) == size - 8 && file->Read(reinterpret_cast<char*>(tail), 8) == 8;
    fs->CloseFile(file);
    if (!tailRead)
        return Handle<ZqTexture>();
    uint32_t words[2] = {0, 0};
    for (int i = 0; i < 8; ++i)
        words[i / 4] |= uint32_t(tail[i]) << (8 * (i % 4));
    // The image starts inside the file, before the offset and the marker.
    if (words[1] != kImageMarker || words[0] < 4 || words[0] > uint32_t(size - 8))
        return Handle<ZqTexture>();

    // Past the marker the image is stored: from here on a failure means a damaged image. The
    // texture's stream must fill the bytes up to the trailer exactly.
    texture->Free();
    MetaStream stream;
    bool ok = stream.Open(saveName.FileName(), eMetaStream_Read, int(words[0])) && !stream.IsBad() &&
              SerializeObject(stream, texture, MetaClassDescription_Typed<ZqTexture>::GetMetaClassDescription()) &&
              stream.GetBytesLeft() == 8;
    stream.Close();
    if (!ok) {
        texture->Free();
        ConsoleBase::Log(0, "FileSystem") << "The image of the save \"" << saveName.FileName() << "\" is damaged.\n";
        return Handle<ZqTexture>();
    }
    return handle;
}
