// The preferences: building the chain live -> stored -> "prefs_*" defaults, the callbacks bound
// to live keys, the language chosen from the user's system language, and saving.
//
// The user's "prefs.prop" is only ever written into the user folder, through a temporary file
// renamed into place; without a user folder, or with one that cannot be written, nothing is
// written and a line says why. A "prefs.prop" that cannot be read is reported, kept beside it as
// "prefs.prop.damaged" (the next save replaces it), and the stored set starts empty; so is one a
// safe-mode start (after a start that did not finish) rebuilds without reading.

#include "Platforms/Linux/Platform.h"
#include "core/CoreValueTypesMeta.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/debug/Metrics.h"
#include "core/text/StringMask.h"
#include "engine/EngineLanguageServices.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "engine/PreferenceFunction.h"
#include "meta/ops/ContainerMetaOps.h"
#include "meta/ops/MetaOperationDefaults.h"
#include "meta/stream/MetaStream.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"

#include <typeinfo>

namespace {

const char* const kStoredPrefs = "game_prefs.prop";
const char* const kPrefsFile = "prefs.prop";  // the stored set's file
const char* const kDamagedPrefsFile = "prefs.prop.damaged";
const char* const kToolPrefs = "tool_prefs.prop";
const char* const kGameWindowPrefs = "prefs_gamewindow.prop";
const char* const kGeneralPrefs = "prefs_general.prop";
const char* const kLanguageDatabaseExtension = "langdb";

template <class A, class F>
void Bind(PropertySet* live, const char* key, F function)
{
    FunctionBase* callable = new PreferenceFunction<A, F>(function);
    if (!live->AddCallback(Symbol(key), callable))
        delete callable;
}

// The callbacks of the systems above the engine, through their services.
void EnableSubtitles(bool enable) { EngineSpeechServices::Get().EnableSubtitles(enable); }
void SetGameLangDB(const String& name) { EngineLanguageServices::Get().SetGameLangDB(name); }
void SetGameLanguage(const String& language) { EngineLanguageServices::Get().SetGameLanguage(language); }
void Dialog20SetEnabled(bool enable) { EngineDialogServices::Get().Dialog20SetEnabled(enable); }
void DlgSetGameLanguage(const String& language) { EngineDialogServices::Get().DlgSetGameLanguage(language); }
void DlgSetDebuggingMode(bool on) { EngineDialogServices::Get().DlgSetDebuggingMode(on); }
void OnProjectPresentationPropsChanged(const Handle<PropertySet>& props)
{
    EngineDialogServices::Get().OnProjectPresentationPropsChanged(props);
}

// In this order; "Game Language" has two callbacks, the language system's first.
void BindPreferenceCallbacks(PropertySet* live)
{
    Bind<bool>(live, "Enable Subtitles", &EnableSubtitles);
    Bind<float>(live, "Volume Master", &GameEngine::SetUserGroup_Master);
    Bind<float>(live, "Volume Voice", &GameEngine::SetUserGroup_Voice);
    Bind<float>(live, "Volume Sound", &GameEngine::SetUserGroup_SFX);
    Bind<float>(live, "Volume Music", &GameEngine::SetUserGroup_Music);
    Bind<float>(live, "Volume Ambient", &GameEngine::SetUserGroup_Ambient);
    Bind<float>(live, "Audio Mix Master", &GameEngine::SetMixGroup_Master);
    Bind<float>(live, "Audio Mix Voice", &GameEngine::SetMixGroup_Voice);
    Bind<float>(live, "Audio Mix Sound", &GameEngine::SetMixGroup_SFX);
    Bind<float>(live, "Audio Mix Music", &GameEngine::SetMixGroup_Music);
    Bind<float>(live, "Audio Mix Ambient", &GameEngine::SetMixGroup_Ambient);
    Bind<String>(live, "Game Language Database", &SetGameLangDB);
    Bind<String>(live, "Game Language", &SetGameLanguage);
    Bind<bool>(live, "Enable Dialog System 2.0", &Dialog20SetEnabled);
    Bind<String>(live, "Game Language", &DlgSetGameLanguage);
    Bind<bool>(live, "Chore Agent Group Filter Includes Nonskeleton",
               &GameEngine::SetChoreAgentGroupFilterIncludesNonSkeleton);
    Bind<Set<String>>(live, "Open Localizations", &GameEngine::SetEnabledLocalizations);
    Bind<float>(live, "Quantize FPS", &Metrics::SetQuantizationFPS);
    Bind<float>(live, "Quantize Noise", &Metrics::SetQuantizationNoise);
    Bind<bool>(live, "Dialog Debugging Mode", &DlgSetDebuggingMode);
    Bind<Handle<PropertySet>>(live, "Choice Presentation Properties", &OnProjectPresentationPropsChanged);
}

PropertySet* NewSet()
{
    return static_cast<PropertySet*>(MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription()->New());
}

void DeleteSet(PropertySet* set) { MetaClassDescription_Typed<PropertySet>::GetMetaClassDescription()->Delete(set); }

// Set when the damaged stored file could not be copied aside: this run does not replace it.
bool sbKeepDamagedPrefs = false;

// The user folder, when it is a folder of the file system.
FileSys_Directory* UserFolder()
{
    FileSysBase* fs = FileSysBase::pgFileSys;
    FileSys_Directory* user = fs ? fs->GetHomeDir(FileSysBase::kHomeUser).Get() : nullptr;
    if (!user || user->IsDisabled() || fs->FindDirectory(user->GetDirectoryName()).Get() != user)
        return nullptr;
    return user;
}

// The user folder when "prefs.prop" can be written there; otherwise a line says why and the
// answer is null.
FileSys_Directory* PrefsFolder()
{
    FileSys_Directory* user = UserFolder();
    if (!user) {
        ConsoleBase::Log(0) << "No user folder: the preferences are not saved\n";
        return nullptr;
    }
    const String folder = user->GetDirectoryName();
    // An empty name asks about the folder itself.
    if (!(user->GetAccessMode(String()) & 1)) {
        ConsoleBase::Log(0) << "The user folder \"" << folder << "\" is not writable: the preferences are not saved\n";
        return nullptr;
    }
    if (user->ExistFile(kPrefsFile) && !(user->GetAccessMode(kPrefsFile) & 1)) {
        ConsoleBase::Log(0) << "\"" << folder << kPrefsFile << "\" is not writable: the preferences are not saved\n";
        return nullptr;
    }
    if (sbKeepDamagedPrefs) {
        ConsoleBase::Log(0) << "The damaged \"" << folder << kPrefsFile
                            << "\" has no copy: the preferences are not saved\n";
        return nullptr;
    }
    return user;
}

// Writes the set as "prefs.prop" of the user folder.
bool WritePrefsFile(PropertySet& set)
{
    FileSys_Directory* user = PrefsFolder();
    if (!user)
        return false;
    MetaStream stream;
    if (!stream.Open(user->GetDirectoryName() + kPrefsFile, eMetaStream_Write, 0))
        return false;
    const bool serialized = PerformMetaSerialize(&stream, &set);
    return stream.Close() && serialized;
}

// The user's own "prefs.prop" that could not be read, or that a safe-mode start does not read, is
// copied aside before anything replaces it, so nothing it held is lost. There is one copy: a later
// damaged file replaces it.
void KeepDamagedPrefs(const String& path)
{
    FileSys_Directory* user = UserFolder();
    if (!user || !path.IsEquivalentTo(user->GetDirectoryName() + kPrefsFile) || !user->ExistFile(kPrefsFile))
        return;  // not a file the next save replaces
    const String copy = user->GetDirectoryName() + kDamagedPrefsFile;
    if (user->FileCopy(kPrefsFile, kDamagedPrefsFile)) {
        ConsoleBase::Log(0) << "The damaged preferences are kept as \"" << copy << "\"\n";
    } else {
        sbKeepDamagedPrefs = true;
        ConsoleBase::Log(0) << "Unable to keep the damaged preferences as \"" << copy << "\"\n";
    }
}

// The stored set read from "prefs.prop" through the file system; empty when there is none or
// it cannot be read.
PropertySet* ReadStoredPrefs()
{
    PropertySet* set = NewSet();
    if (!set)
        return nullptr;
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!fs || !fs->ExistResource(kPrefsFile))
        return set;
    MetaStream stream;
    const bool opened = stream.Open(kPrefsFile, eMetaStream_Read, 0);
    const bool read = opened && PerformMetaSerialize(&stream, set) && !stream.IsBad();
    // A header too damaged to open the stream still names the file it came from.
    const String path = stream.mFullName.empty() ? String(kPrefsFile) : stream.mFullName;
    stream.Close();
    if (read)
        return set;
    ConsoleBase::Log(0) << "Unable to read the preferences \"" << path << "\"; starting from empty ones\n";
    KeepDamagedPrefs(path);
    DeleteSet(set);
    return NewSet();
}

PropertySet* LivePrefs() { return spGameEngineObjects ? spGameEngineObjects->mhPreferences.ObjectPointer() : nullptr; }

}  // namespace

HandleLock<PropertySet>& GameEngine::GetPreferences()
{
    static HandleLock<PropertySet> sNone;
    return spGameEngineObjects ? spGameEngineObjects->mhPreferences : sNone;
}

PropertySet* GameEngine::GetPreferencesSet() { return LivePrefs(); }

bool GameEngine::CreatePreferences()
{
    GameEngineObjects* record = spGameEngineObjects;
    FileSysBase* fs = FileSysBase::pgFileSys;
    PropertySet* live = LivePrefs();
    if (!record || !fs || !live)
        return false;

    sbKeepDamagedPrefs = false;
    EnableToolAndUserSpace(true);
    if (!fs->ExistResource(kPrefsFile) || sbSafeMode) {
        // After a start that did not finish, the stored file is not trusted: it is kept, unread.
        if (sbSafeMode) {
            if (FileSys_Directory* user = UserFolder())
                KeepDamagedPrefs(user->GetDirectoryName() + kPrefsFile);
        }
        ConsoleBase::Log(0) << "Creating preferences!\n";
        PropertySet* fresh = NewSet();
        if (fresh) {
            fresh->SetKeyValue<bool>(Symbol("Windowed"), sbSafeMode);
            WritePrefsFile(*fresh);
            DeleteSet(fresh);
        }
    }
    PropertySet* stored = ReadStoredPrefs();
    EnableToolAndUserSpace(false);
    if (!stored)
        return false;
    record->mhStoredPreferences = record->mObjCache.AddCachedObject<PropertySet>(kStoredPrefs, stored);

    // The defaults: every "prefs_*" set of the folder of "prefs_gamewindow.prop", in name order.
    if (FileSys_Directory* defaults = fs->FindResourceDirectory(kGameWindowPrefs).Get())
        fs->ChangeDir(Ptr<FileSys_Directory>(defaults));
    Set<String> names;
    const StringMask mask("prefs_*");
    for (String name = fs->FindFirst(mask); !name.empty(); name = fs->FindNext(mask))
        names.insert(name);
    for (const String& name : names) {
        Handle<PropertySet> parent(name);
        if (parent.ObjectPointer() && !stored->IsMyParent(parent, true))
            stored->AddParent(parent, false);
    }
    live->AddParent(record->mhStoredPreferences, false);
    return true;
}

void GameEngine::SetupPreferences(bool)
{
    PropertySet* live = LivePrefs();
    if (!live)
        return;
    BindPreferenceCallbacks(live);
    if (const String* database = live->GetKeyValue<String>(Symbol("Game Language Database"), true))
        EngineLanguageServices::Get().SetGameLangDB(*database);

    ImportSystemPrefs();

    if (ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache) {
        for (const char* name : {kToolPrefs, kStoredPrefs}) {
            if (cache->ExistObject(name))
                cache->FindCachedObject(name)->LockAsNotUnloadable(true);
        }
    }
    Handle<PropertySet> gameWindow(kGameWindowPrefs);
    if (PropertySet* set = gameWindow.ObjectPointer())
        set->SetKeyValue<Vector2>(Symbol("Fullscreen Size"), Vector2(1024.0f, 768.0f));
    Handle<PropertySet> general(kGeneralPrefs);
    if (PropertySet* set = general.ObjectPointer())
        set->SetKeyValue<bool>(Symbol("Enable Subtitles"), false);

    live->CallAllCallbacks();
}

void GameEngine::ImportSystemPrefs()
{
    PropertySet* live = LivePrefs();
    if (!live || !Platform::smInstance)
        return;
    const String language = Platform::smInstance->GetSystemLanguageString();
    if (language.empty())
        return;
    const String database = language + "." + kLanguageDatabaseExtension;
    EngineLanguageServices& services = EngineLanguageServices::Get();
    if (EngineDialogServices::Get().Dialog20Enabled()) {
        services.SetGameLanguage(language);
        return;
    }
    if (FileSysBase::pgFileSys && FileSysBase::pgFileSys->ExistResource(database)) {
        ConsoleBase::Log(0) << "Enabling language database \"" << database << "\" to match system language setting \""
                            << language << "\".\n";
        services.SetGameLangDB(database);
        live->SetKeyValue<String>(Symbol("Game Language Database"), database);
        ResetAllLanguageLocalizations();
    } else {
        ConsoleBase::Log(0) << "Warning, unable to find language database \"" << database
                            << "\" to match system language setting \"" << language << "\".\n";
    }
}

bool GameEngine::SavePrefs(bool)
{
    GameEngineObjects* record = spGameEngineObjects;
    ObjCacheMgr* cache = ObjCacheMgr::spGlobalObjCache;
    if (!record || !cache || !cache->ExistObject(kStoredPrefs))
        return false;
    PropertySet* stored = record->mhStoredPreferences.ObjectPointer();
    PropertySet* live = LivePrefs();
    if (!stored || !live)
        return false;
    // Only what the stored chain declares: keys made up at run time stay out of the file.
    stored->ImportKeysValuesAndParents(*live, false, false, record->mhStoredPreferences);
    if (Platform::smInstance)
        Platform::smInstance->PrepareSavePreferences(*stored);
    if (!PrefsFolder())
        return false;
    if (!FileSysBase::pgFileSys->ExistResource(kPrefsFile)) {
        ConsoleBase::Log(0) << "No \"" << kPrefsFile << "\" to save the preferences into\n";
        return false;
    }
    return WritePrefsFile(*stored);
}

float GameEngine::GetTextSecondsPerLetter()
{
    PropertySet* live = LivePrefs();
    const float* value = live ? live->GetKeyValue<float>(Symbol("Timed Text Seconds Per Letter"), true) : nullptr;
    return value ? *value : 0.075f;
}

float GameEngine::GetTextMinSeconds()
{
    PropertySet* live = LivePrefs();
    const float* value = live ? live->GetKeyValue<float>(Symbol("Timed Text Min Seconds"), true) : nullptr;
    return value ? *value : 1.0f;
}
