// The data folders: the game data, user and project folders in the file system's search list,
// the localizations below the game data's "Localized/" folder, and sub-projects.
//
// Localization folders are matched by their own name (the last part of a path, either slash,
// any case), so callers may pass a bare name or a full path. Sub-projects are counted in name
// order, which every disk lists the same way.

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform.h"
#include "core/containers/Map.h"
#include "core/containers/Set.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "engine/EngineLanguageServices.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "meta/ops/ContainerMetaOps.h"
#include "resources/archive/WkArchive.h"
#include "resources/files/FileSysBase.h"
#include "resources/files/FileSys_Directory.h"

namespace {

// Keys of the live preferences. The first holds a set of lower-cased localization names.
const char* const kOpenLocalizations = "Open Localizations";
const char* const kGameLanguageDatabase = "Game Language Database";

// Nesting count for EnableToolAndUserSpace. Only transitions across 0 and 1 reach the platform.
int sToolAndUserSpaceCount = 0;

// The last part of a path, without the separators that end it.
String LastComponent(String path)
{
    // For example, "Data\Localized\French\" becomes "Data/Localized/French/", loses its final
    // slash and yields "French". A path made only of slashes yields empty.
    path.BackSlashesToForward();
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    const size_t slash = path.rfind('/');
    return slash == String::npos ? path : String(path.substr(slash + 1));
}

FileSys_Directory* FindSubDirectory(FileSys_Directory* dir, const String& name)
{
    // A null folder or an empty last component finds nothing. Otherwise the first sub-directory,
    // in list order, whose own last component matches wins.
    const String wanted = LastComponent(name);
    if (!dir || wanted.empty())
        return nullptr;
    for (FileSys_Directory* sub : dir->GetSubDirectoryList()) {
        if (LastComponent(sub->GetDirectoryName()).IsEquivalentTo(wanted))
            return sub;
    }
    return nullptr;
}

String GameDataFolderName()
{
    // Empty when no file system exists, which makes FindLocalizationFolder return null.
    return FileSysBase::pgFileSys ? FileSysBase::pgFileSys->GetHomeDirName(FileSysBase::kHomeGameData) : String();
}

// "Localized/" of the game data folder, when the file system knows it.
FileSys_Directory* FindLocalizationFolder()
{
    const String game = GameDataFolderName();
    if (game.empty())
        return nullptr;
    String path = game + "Localized\\";
    path.BackSlashesToForward();
    // The Get() result is null when the file system does not know the folder.
    return FileSysBase::pgFileSys->FindDirectory(path).Get();
}

// Switches the folder off with everything below it, then the folder itself on again.
void DisableBelow(FileSys_Directory* dir)
{
    dir->Disable(true, true, String());
    dir->Disable(false, false, String());
}

PropertySet* LiveFolderPrefs()
{
    return spGameEngineObjects ? spGameEngineObjects->mhPreferences.ObjectPointer() : nullptr;
}

Set<String> OpenLocalizations(PropertySet* live)
{
    // A missing key reads as an empty set. The returned set is a copy, so callers edit it and
    // write it back.
    const Set<String>* names = live->GetKeyValue<Set<String>>(Symbol(kOpenLocalizations), true);
    return names ? *names : Set<String>();
}

// Whether the folder, or an archive, zip or folder below it, holds a file that is neither an
// archive nor a zip: data a game can run on.
bool HoldsData(FileSys_Directory* dir)
{
    const StringMask all("*");
    // Only each file's extension, lower-cased, is checked; the first file that is neither "wkarch"
    // nor "zip" ends the search. Sub-directories, including opened archives, are then searched
    // depth-first.
    for (String name = dir->FindFirst(all); !name.empty(); name = dir->FindNext(all)) {
        const String ending = name.Extention().AsLower();
        if (ending != "wkarch" && ending != "zip")
            return true;
    }
    for (FileSys_Directory* sub : dir->GetSubDirectoryList()) {
        if (HoldsData(sub))
            return true;
    }
    return false;
}

void WriteOpenLocalizations(PropertySet* live, const Set<String>& names)
{
    // The open localisations, one a line.
    for (const String& name : names)
        ConsoleBase::Log(0) << name << "\n";
    // The names are logged before being stored under kOpenLocalizations.
    live->SetKeyValue<Set<String>>(Symbol(kOpenLocalizations), names);
}

}  // namespace

bool GameEngine::OpenGameData(const String&)
{
    Platform* platform = Platform::smInstance;
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!platform || !fs || !spGameEngineObjects)
        return false;
    // A folder the platform cannot create is reported through ProcessError and fails the open.
    FileSys_Directory* dir = platform->CreateGameDirectory().Get();
    if (!dir) {
        platform->ProcessError(3);
        return false;
    }
    // The folder is recorded, made the game-data home and added to the search list before GoHome
    // switches to it.
    spGameEngineObjects->mSystemDirectories.push_back(dir);
    fs->SetHomeDirectory(FileSysBase::kHomeGameData, dir);
    fs->AddDirectory(dir, true);
    fs->GoHome(FileSysBase::kHomeGameData);

    // The path is lower-cased and forward-slashed before the lookup.
    String localized = String(dir->GetDirectoryName() + "Localized/").AsLower();
    localized.BackSlashesToForward();
    if (platform->IsRunningFromPack())
        WkArchive::InitGlobalArchives(dir->GetDirectoryName());
    // Every localization starts switched off; the folder itself is searched before the game data.
    FileSys_Directory* localizations = dir->FindDirectory(localized).Get();
    // Guards against the lookup returning the game folder itself, which DisableBelow would
    // otherwise switch off whole.
    if (localizations && localizations != dir) {
        DisableBelow(localizations);
        fs->AddDirectory(localizations, true);
    }
    // Archives are opened before HoldsData runs, so files inside them count as data.
    dir->OpenArchives();
    // A pack whose archives could not be read (each said why) gives the game nothing to run on.
    if (!HoldsData(dir)) {
        Linux_Alert(
            ("Unable to find game data: no pack in the folder \"" + dir->GetDirectoryName() + "\" could be read")
                .c_str(),
            nullptr);
        platform->ProcessError(3);
        return false;
    }
    // Platform properties load only once the data check has passed.
    Platform::LoadPlatformProps();
    return true;
}

bool GameEngine::OpenUserData(const String&)
{
    Platform* platform = Platform::smInstance;
    FileSysBase* fs = FileSysBase::pgFileSys;
    // User data are optional: every case returns true, and a missing folder is just not added.
    if (!platform || !fs || !spGameEngineObjects)
        return true;
    FileSys_Directory* dir = platform->CreateUserDirectory().Get();
    if (dir) {
        spGameEngineObjects->mSystemDirectories.push_back(dir);
        fs->AddDirectory(dir, true);
        fs->SetHomeDirectory(FileSysBase::kHomeUser, dir);
        dir->OpenArchives();
    }
    return true;
}

bool GameEngine::OpenProjectData(const String&)
{
    Platform* platform = Platform::smInstance;
    FileSysBase* fs = FileSysBase::pgFileSys;
    if (!platform || !fs || !spGameEngineObjects)
        return false;
    FileSys_Directory* dir = platform->CreateProjectDirectory().Get();
    if (!dir)
        return false;
    spGameEngineObjects->mSystemDirectories.push_back(dir);
    fs->SetHomeDirectory(FileSysBase::kHomeProject, dir);
    fs->AddDirectory(dir, false);
    return true;
}

void GameEngine::AddSystemDirectory(FileSys_Directory* dir)
{
    if (dir && spGameEngineObjects)
        spGameEngineObjects->mSystemDirectories.push_back(dir);
}

void GameEngine::EnableToolAndUserSpace(bool enable, bool)
{
    Platform* platform = Platform::smInstance;
    if (enable) {
        // Only the first enable reaches the platform. Enabling twice then disabling once leaves
        // the count at 1 with the folder still on. After an extra disable the count is -1, and the
        // next enable brings it to 0, which still enables.
        if (++sToolAndUserSpaceCount <= 1 && platform)
            platform->SetUserDirectoryEnable(true);
    } else {
        // The comparison uses the value before the decrement, so the platform is told only when
        // the count drops from 1 to 0.
        if (sToolAndUserSpaceCount-- == 1 && platform)
            platform->SetUserDirectoryEnable(false);
    }
}

int GameEngine::GetToolAndUserSpaceCount() { return sToolAndUserSpaceCount; }

WkArchive* GameEngine::GetUserSpaceArchive()
{
    FileSys_Directory* user =
        FileSysBase::pgFileSys ? FileSysBase::pgFileSys->GetHomeDir(FileSysBase::kHomeUser).Get() : nullptr;
    if (!user)
        return nullptr;
    // Picks the sub-directory with the smallest name. The result is null when there are none or
    // when that one is not a WkArchive.
    FileSys_Directory* first = nullptr;
    for (FileSys_Directory* sub : user->GetSubDirectoryList()) {
        if (!first || sub->GetDirectoryName() < first->GetDirectoryName())
            first = sub;
    }
    return dynamic_cast<WkArchive*>(first);
}

void GameEngine::SetSubProject(String name)
{
    FileSys_Directory* project =
        FileSysBase::pgFileSys ? FileSysBase::pgFileSys->GetHomeDir(FileSysBase::kHomeProject).Get() : nullptr;
    if (!project)
        return;
    // Compared as back-slashed paths without a final separator.
    auto comparable = [](String path) {
        path.ForwardToBackSlashes();
        while (!path.empty() && path.back() == '\\')
            path.pop_back();
        return path;
    };
    const String wanted = comparable(project->GetDirectoryName() + name);
    Set<String> folders;
    const StringMask all("*");
    // The Set orders the folder names, so a folder's position is its 1-based rank in that order.
    for (String folder = project->FindFirstDir(all); !folder.empty(); folder = project->FindNextDir(all))
        folders.insert(folder);
    int position = 0;
    for (const String& folder : folders) {
        ++position;
        if (comparable(folder).IsEquivalentTo(wanted)) {
            // Only the low four bits keep the position. For example, the 2nd folder sets the
            // sub-project bits to 2, and a 16th folder would set them to 0.
            smResetCode = (smResetCode & ~eResetCode_SubProjectMask) | (position & eResetCode_SubProjectMask);
            // With no matching folder, the reset code is left unchanged.
            return;
        }
    }
}

void GameEngine::EnabledLocalizedData(String name, bool enable)
{
    PropertySet* live = LiveFolderPrefs();
    if (!live)
        return;
    Set<String> names = OpenLocalizations(live);
    // Only the stored name set changes here; no folder is switched on or off.
    name.ToLower();
    if (enable)
        names.insert(name);
    else
        names.erase(name);
    live->SetKeyValue<Set<String>>(Symbol(kOpenLocalizations), names);
}

bool GameEngine::IsLocalizationEnabled(const String& name)
{
    const String shortName = LastComponent(name).AsLower();
    EngineLanguageServices& services = EngineLanguageServices::Get();
    // A language folder counts as enabled only when it is the game language, whatever its folder
    // state. With the default services no name is a language, so every name goes by its folder.
    if (services.IsLanguageName(shortName))
        return shortName.IsEquivalentTo(services.GetGameLanguage());
    FileSys_Directory* folder = FindSubDirectory(FindLocalizationFolder(), name);
    return folder && !folder->IsDisabled();
}

void GameEngine::GetAvailableLocalizations(Map<String, bool>& languages, Map<String, bool>& others)
{
    FileSys_Directory* localizations = FindLocalizationFolder();
    if (!localizations)
        return;
    EngineLanguageServices& services = EngineLanguageServices::Get();
    for (const String& folder : localizations->GetSubDirectories()) {
        const String name = LastComponent(folder).AsLower();
        const bool enabled = IsLocalizationEnabled(name);
        (services.IsLanguageName(name) ? languages : others)[name] = enabled;
    }
}

void GameEngine::SetEnabledLocalizations(const Set<String>& names)
{
    FileSys_Directory* localizations = FindLocalizationFolder();
    if (!localizations)
        return;
    // Everything is switched off first, so any name not listed ends up disabled. Each name is
    // matched only by its last component.
    DisableBelow(localizations);
    const String prefix = GameDataFolderName() + "Localized\\";
    for (const String& name : names) {
        FileSys_Directory* folder = FindSubDirectory(localizations, prefix + name + "\\");
        if (folder) {
            folder->Disable(false, true, String());
            folder->OpenArchives();
            ConsoleBase::Log(1) << "Enabled localization: \"" << name << "\"\n";
        } else {
            ConsoleBase::Log(1) << "Failed to enable localization: \"" << name << "\"\n";
        }
    }
}

void GameEngine::ResetAllLanguageLocalizations()
{
    PropertySet* live = LiveFolderPrefs();
    if (!live)
        return;
    EngineLanguageServices& services = EngineLanguageServices::Get();
    Set<String> names = OpenLocalizations(live);
    // With dialog graphs, every open name that is a language other than the game language is
    // dropped. Non-language names stay.
    if (EngineDialogServices::Get().Dialog20Enabled()) {
        const String language = services.GetGameLanguage();
        for (auto it = names.begin(); it != names.end();) {
            // erase returns the next iterator, so the loop advances only when nothing was removed.
            if (services.EnumerateLanguage(*it) && !it->IsEquivalentTo(language))
                it = names.erase(it);
            else
                ++it;
        }
        WriteOpenLocalizations(live, names);
        return;
    }
    const String* current = live->GetKeyValue<String>(Symbol(kGameLanguageDatabase), true);
    const String database = current ? *current : String();
    Set<String> databases;
    if (FileSysBase::pgFileSys)
        FileSysBase::pgFileSys->GetResourceNames(databases, StringMask("*.langdb"));
    // Classic path: each ".langdb" resource's base name is kept only for the file equal to "Game
    // Language Database". For example, with "french.langdb", "french" is added and "german"
    // removed.
    for (const String& found : databases) {
        String base = found;
        base.RemoveExtention();
        if (found.IsEquivalentTo(database))
            names.insert(base);
        else
            names.erase(base);
    }
    // Both paths log the resulting set and write it back to the live preferences.
    WriteOpenLocalizations(live, names);
}
