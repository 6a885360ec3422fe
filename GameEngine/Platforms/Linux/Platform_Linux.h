#pragma once
// The platform object of this machine. Folders: the resource folder is the executable's folder
// (or the one $ZQ_RESOURCE_DIR names); the game data is its "Pack/" folder, else the working
// folder's; the user folder is "<$XDG_DATA_HOME or ~/.local/share>/Vexmor Games/<name>/", the
// name taken from the first line of "mac_save_folder.txt" in the resource folder or from the
// resource folder's own name. The user's language comes from the locale variables, the global
// data store is a file of the configuration folder, achievements are kept in the user folder.

#include "Platforms/Linux/LocalAchievementStore.h"
#include "Platforms/Linux/Platform.h"

class Platform_Linux : public Platform {
public:
    static const char* const kSaveFolderFile;

    Platform_Linux();
    ~Platform_Linux() override;

    void GetSystemInformation(SystemInformation& info) override;
    bool IsNetworkAvailable() override;
    void OpenURL(const String& url) override;
    // Asks the engine to quit.
    void Reset() override;
    String GetOSString() override;
    String GetCPUString() override;
    String GetGPUString() override;
    SystemLanguage GetSystemLanguage() override;
    bool IsRestrictedContent() override { return true; }
    bool IsRunningFromPack() override { return mbRunningFromPack; }
    bool IsDebuggerActive() override { return false; }
    bool IsKeyPressed(int inputCode) override;
    bool GlobalData_Set(const String& domain, const String& key, const String& value) override;
    bool GlobalData_Set(const String& domain, const String& key, int value) override;
    bool GlobalData_Get(const String& domain, const String& key, String& value) override;
    void UnlockAchievement(const String& name) override;
    void PlatformResetStatsAndAchievements(bool achievementsToo) override;
    void StartExternalPlatforms() override;
    // Null, with a console line, when no user folder can be found or made.
    Ptr<FileSys_Directory> CreateUserDirectory() override;
    // Null after the alert "Unable to find game data" when there is no "Pack/" folder.
    Ptr<FileSys_Directory> CreateGameDirectory() override;
    Ptr<FileSys_Directory> CreateProjectDirectory() override;
    void OnApplicationWillTerminate() override;
    // To the standard error, unchanged.
    void PrintDebugText(const char* text) override;
    // Kept for the program to exit with (smLastError), with a console line.
    void ProcessError(int code) override;

    // The last error the engine reported (1 render device, 2 sound, 3 no game data); 0 for none.
    // Outlives the platform object, so the program can still read it after the engine stopped.
    static int smLastError;

    const String& GetResourceFolder() const { return mResourceFolder; }
    // The user folder's path (ends with '/'); empty when there is none (yet).
    String GetUserFolderPath();
    // The name the user folder takes: the save-folder file's first line when it is a plain
    // folder name, else the resource folder's name; empty when neither is usable.
    String GetUserFolderName();

private:
    String mResourceFolder;
    bool mbRunningFromPack;
    String mUserFolder;
    LocalAchievementStore mAchievementStore;
};
