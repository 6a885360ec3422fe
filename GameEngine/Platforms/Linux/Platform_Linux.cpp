/*
 * Answers the platform's questions for this machine, mostly by forwarding to the Linux_ functions.
 * The constructor finds the resource folder, reports it to the engine, and installs the local
 * achievement store as the statistics service when no other service is set. The destructor shuts
 * that layer down and removes the store. The Create...Directory calls choose the folders: the user
 * folder under the user data folder, named by GetUserFolderName; the game data in a "Pack/"
 * folder; the project folder at the resource folder itself. Only CreateUserDirectory gives the
 * achievement store its folder, so the store cannot start until that call has succeeded.
 */
#include "Platforms/Linux/Platform_Linux.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/SteamPlatform.h"
#include "core/debug/ConsoleBase.h"
#include "core/text/StringMask.h"
#include "resources/files/DirectoryiPhone.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Looked up in the resource folder by GetUserFolderName.
const char* const Platform_Linux::kSaveFolderFile = "mac_save_folder.txt";

namespace {

// One folder below the maker's folder: no separator, no way up, not the maker's folder itself.
bool IsPlainFolderName(const String& name)
{
    // "Game" passes. "", ".", "a/b", "a\b", ".." and even "x..y" are all refused, since any ".."
    // is rejected.
    return !name.empty() && name != "." && name.find('/') == String::npos && name.find('\\') == String::npos &&
           name.find("..") == String::npos;
}

}  // namespace

Platform_Linux::Platform_Linux() : mbRunningFromPack(false)
{
    mResourceFolder = Linux_GetResourceDirectory();
    // Ensures a trailing '/', so file names can be appended directly. An empty result becomes "/".
    if (mResourceFolder.empty() || mResourceFolder.back() != '/')
        mResourceFolder += "/";
    if (smEngineCalls.mpSetExeFile)
        smEngineCalls.mpSetExeFile(mResourceFolder.c_str());
    // A service installed earlier is kept. The store is a member, so its address must be removed
    // again before this object dies.
    if (!SteamPlatform::GetService())
        SteamPlatform::SetService(&mAchievementStore);
}

Platform_Linux::~Platform_Linux()
{
    // The Steam layer is shut down while the store still exists. The store is then removed only if
    // it is still the installed service.
    SteamPlatform::Shutdown();
    if (SteamPlatform::GetService() == &mAchievementStore)
        SteamPlatform::SetService(nullptr);
}

void Platform_Linux::GetSystemInformation(SystemInformation& info) { info.mNumProcessors = Linux_GetProcessorCount(); }

bool Platform_Linux::IsNetworkAvailable() { return Linux_IsNetworkAvailable(); }

void Platform_Linux::OpenURL(const String& url) { Linux_OpenURL(url.c_str()); }

void Platform_Linux::Reset()
{
    if (smEngineCalls.mpRequestQuit)
        smEngineCalls.mpRequestQuit();
}

String Platform_Linux::GetOSString() { return Linux_GetOSString(); }

String Platform_Linux::GetCPUString() { return Linux_GetCPUString(); }

String Platform_Linux::GetGPUString() { return Linux_GetGPUString(); }

Platform::SystemLanguage Platform_Linux::GetSystemLanguage()
{
    char setting[1024] = {};
    // The buffer starts zeroed, so it reads as an empty string if nothing is written into it.
    Linux_GetSystemLanguage(setting, int(sizeof(setting)));
    // GetLanguageString maps any out-of-range result to "english".
    return SystemLanguage(Linux_LanguageFromLocale(setting));
}

bool Platform_Linux::IsKeyPressed(int inputCode) { return Linux_IsKeyDown(inputCode); }

bool Platform_Linux::GlobalData_Set(const String& domain, const String& key, const String& value)
{
    return Linux_GlobalData_Set(domain.c_str(), key.c_str(), value.c_str());
}

bool Platform_Linux::GlobalData_Set(const String& domain, const String& key, int value)
{
    return Linux_GlobalData_Set_Int(domain.c_str(), key.c_str(), value);
}

bool Platform_Linux::GlobalData_Get(const String& domain, const String& key, String& value)
{
    // The answer goes into a temporary first, so value is changed only on success.
    String found;
    if (!Linux_GlobalData_Get(domain.c_str(), key.c_str(), found))
        return false;
    value = found;
    return true;
}

void Platform_Linux::UnlockAchievement(const String& name)
{
    // Goes through the Steam achievement layer rather than calling mAchievementStore directly.
    SteamAchieve::SteamAchievement::SetAchievement(name.c_str());
}

void Platform_Linux::PlatformResetStatsAndAchievements(bool achievementsToo)
{
    SteamAchieve::SteamAchievement::PlatformResetStatsAndAchievements(achievementsToo);
}

void Platform_Linux::StartExternalPlatforms() { SteamPlatform::Initialize(); }

// Empty until CreateUserDirectory has succeeded.
String Platform_Linux::GetUserFolderPath() { return mUserFolder; }

String Platform_Linux::GetUserFolderName()
{
    const String saveFolderFile = mResourceFolder + kSaveFolderFile;
    if (FILE* file = fopen(saveFolderFile.c_str(), "r")) {
        char line[512] = {};
        // An empty or unreadable file leaves the line empty. IsPlainFolderName then refuses it,
        // and the name falls back to the resource folder's.
        if (!fgets(line, sizeof(line), file))
            line[0] = '\0';
        fclose(file);
        String name = line;
        // Removes the line ending, so a line "Game" followed by a newline gives "Game".
        name.Chomp();
        if (IsPlainFolderName(name))
            return name;
        ConsoleBase::Log(0) << "Ignoring the folder name \"" << name << "\" of \"" << saveFolderFile
                            << "\": it must name one folder\n";
    }
    // "<...>/Name.app/Contents/Resources/" and "<...>/Name/" both give Name.
    String path = mResourceFolder;
    // "/opt/x/Name.app/Contents/Resources/" is cut after ".app/" to "/opt/x/Name.app/". The rfind
    // then drops the last slash, FileName gives "Name.app" and RemoveExtention gives "Name".
    // "/opt/x/Name/" has no ".app" and becomes "Name" through the same last two steps.
    const size_t app = path.find(".app");
    if (app != String::npos && app + 5 < path.size())
        path.erase(app + 5);
    const size_t slash = path.rfind('/');
    if (slash != String::npos)
        path.erase(slash);
    String name = path.FileName();
    name.RemoveExtention();
    if (IsPlainFolderName(name))
        return name;
    ConsoleBase::Log(0) << "No user folder name can be made from the resource folder \"" << mResourceFolder << "\"\n";
    return String();
}

Ptr<FileSys_Directory> Platform_Linux::CreateUserDirectory()
{
    const String base = Linux_GetUserDataFolder();
    // An empty base means neither environment variable gave a folder, so no user folder exists.
    if (base.empty()) {
        ConsoleBase::Log(0) << "Unable to find the user folder: neither HOME nor XDG_DATA_HOME names a folder\n";
        return nullptr;
    }
    const String name = GetUserFolderName();
    if (name.empty())
        return nullptr;
    // For example base + "Game" + "/"; the trailing '/' lets file names be appended directly.
    const String folder = base + name + "/";
    // errno is read straight after the failed call, so the message shows that call's reason.
    if (!Linux_MakeFolders(folder)) {
        ConsoleBase::Log(0) << "Unable to make the user folder \"" << folder << "\": " << strerror(errno) << "\n";
        return nullptr;
    }
    DirectoryiPhone* dir = new DirectoryiPhone();
    if (!dir)
        return nullptr;
    // Set only once the folder exists, so any failure above leaves both the path and the store's
    // folder empty.
    mUserFolder = folder;
    mAchievementStore.SetFolder(folder);
    dir->Init(folder, false, kFileFlash);
    return dir;
}

Ptr<FileSys_Directory> Platform_Linux::CreateGameDirectory()
{
    // The backslash is turned into '/', giving "<resource folder>/Pack/".
    String pack = mResourceFolder + "Pack\\";
    pack.BackSlashesToForward();
    // On success the process's working folder becomes the pack folder.
    if (chdir(pack.c_str()) != 0) {
        char cwd[1024];
        if (!getcwd(cwd, sizeof(cwd))) {
            Linux_Alert("Unable to find game data", nullptr);
            return nullptr;
        }
        // Second try: "<working folder>/Pack/".
        pack = String(cwd) + "\\Pack\\";
        pack.BackSlashesToForward();
        if (chdir(pack.c_str()) != 0) {
            Linux_Alert("Unable to find game data", nullptr);
            return nullptr;
        }
        // The working folder then becomes the resource folder, so the project folder and the
        // save-folder file are looked up there too.
        mResourceFolder = String(cwd) + "/";
    }
    DirectoryiPhone* dir = new DirectoryiPhone();
    if (!dir)
        return nullptr;
    dir->Init(pack, true, kFileROM);
    // A folder with nothing in it is as good as none, and says so by name.
    if (dir->FindFirst(StringMask("*")).empty() && dir->GetSubDirectoryList().empty()) {
        delete dir;
        Linux_Alert(("Unable to find game data: the folder \"" + pack + "\" holds no pack").c_str(), nullptr);
        return nullptr;
    }
    // True only once a non-empty pack folder has been found.
    mbRunningFromPack = true;
    return dir;
}

Ptr<FileSys_Directory> Platform_Linux::CreateProjectDirectory()
{
    DirectoryiPhone* dir = new DirectoryiPhone();
    if (!dir)
        return nullptr;
    // Rooted at the resource folder with flags 0.
    dir->Init(mResourceFolder, false, 0);
    return dir;
}

void Platform_Linux::OnApplicationWillTerminate()
{
    // Linux services stop before the engine's stop call runs.
    Linux_Shutdown();
    if (smEngineCalls.mpStop)
        smEngineCalls.mpStop();
}

// Static, so it keeps the last code after the platform object is gone.
int Platform_Linux::smLastError = 0;

void Platform_Linux::ProcessError(int code)
{
    smLastError = code;
    ConsoleBase::Log(0) << "Error " << code << "\n";
}

void Platform_Linux::PrintDebugText(const char* text)
{
    // A null text is ignored, and no newline is added.
    if (text)
        fputs(text, stderr);
}
