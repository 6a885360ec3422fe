#pragma once
// Platform: the one object of operating-system services (Platform::smInstance). The base class
// answers every operation with a neutral default; Platform_Linux, the class Initialize makes,
// answers for this machine (folders, languages, the global data store, system strings, URLs,
// achievements). Beside the class stand the tables of platform types and language names and the
// platform properties read from "prefs_platform.prop".
//
// The platform is made early in engine start-up and owns the job workers (WkArchive takes its
// job sets from them); it is deleted last but one at shutdown. Main thread only.
//
// The platform sits below the engine: the few calls it makes upward (the executable's path,
// the quit request, the engine's stop) go through smEngineCalls, which the engine fills in, and
// its one call into scripts through PlatformScriptServices, which the script host installs.

#include "core/memory/Ptr.h"
#include "core/text/String.h"
#include "resources/files/FileInterface.h"  // Ptr<FileSys_Directory>

class Color;
class FileSys_Directory;
class HandleBase;
class JobManager_Async;
class PropertySet;
class ScriptObject;
template <class T>
class Handle;

class Platform {
public:
    // Any int is a value of it (GetPlatformTypeString answers "Unknown" to the others).
    enum PlatformType : int {
        ePlatform_None = 0,
        ePlatform_All = 1,
        ePlatform_PC = 2,
        ePlatform_Wii = 3,
        ePlatform_Xbox = 4,
        ePlatform_PS3 = 5,
        ePlatform_Mac = 6,
        ePlatform_iPhone = 7,
        ePlatform_Android = 8,
    };

    // Any int is a value of it (GetLanguageString answers English to the others).
    enum SystemLanguage : int {
        eLanguage_English = 0,
        eLanguage_French = 1,
        eLanguage_Italian = 2,
        eLanguage_German = 3,
        eLanguage_Spanish = 4,
        eLanguage_Japanese = 5,
        eLanguage_Dutch = 6,
        eLanguage_SimpleChinese = 7,
        eLanguage_Korean = 8,
    };
    static constexpr int kNumLanguages = 9;

    // Filled by GetSystemInformation; the caller presets the processor count to 1.
    struct SystemInformation {
        int mNumProcessors = 1;
    };

    // The calls the platform makes into the engine above it; null ones do nothing.
    struct EngineCalls {
        void (*mpSetExeFile)(const char* path);
        void (*mpRequestQuit)();
        int (*mpStop)();
    };
    static EngineCalls smEngineCalls;

    static Platform* smInstance;

    // Makes the Linux platform object (or what smpMakePlatform makes, when set) and its job
    // workers; Shutdown deletes it.
    static void Initialize();
    // Makes the platform object Initialize installs; null: Platform_Linux. Tests set it to make
    // a platform of their own.
    static Platform* (*smpMakePlatform)();
    static void Shutdown();

    static PlatformType GetPlatformType() { return ePlatform_Mac; }
    static const char* GetPlatformTypeString(PlatformType type);
    static const char* GetLanguageString(SystemLanguage language);
    static int GetSaveGameSize() { return mSaveGameSize; }
    // Formats into 1,024 bytes (longer output is cut) and hands the text to PrintDebugText.
    static void PrintDebugTextf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Reads "prefs_platform.prop" into the platform properties below.
    static void LoadPlatformProps();

    Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // In the order of their slots.
    virtual void GetSystemInformation(SystemInformation& info);
    virtual bool IsNetworkAvailable() { return false; }
    // Nothing here (the thread is not put to sleep); platforms with sign-in answer it.
    virtual void SetRequestSignIn(bool, ScriptObject*) {}
    virtual bool IsUserSpaceAvailable() { return true; }
    virtual void SetUserDirectoryEnable(bool) {}
    virtual void OpenURL(const String&) {}
    virtual void Reset() {}
    virtual void Exit() {}
    virtual void Update() {}
    // 1: no render device, 2: no sound system, 3: no game data folder.
    virtual void ProcessError(int) {}
    virtual bool IsPaused() { return false; }
    virtual String GetOSString() { return String(); }
    virtual String GetCPUString() { return String(); }
    virtual String GetGPUString() { return String(); }
    virtual void ImportSystemSettingsIntoPreferences() {}
    virtual SystemLanguage GetSystemLanguage() { return eLanguage_English; }
    virtual String GetSystemLanguageString();
    virtual bool IsRestrictedContent() { return true; }
    virtual bool IsRunningFromPack() { return true; }
    virtual bool IsDebuggerActive() { return false; }
    // An input code (a keyboard key's Windows virtual-key number, a mouse button...).
    virtual bool IsKeyPressed(int) { return false; }
    virtual bool GlobalData_Set(const String& domain, const String& key, const String& value);
    virtual bool GlobalData_Set(const String& domain, const String& key, int value);
    // True when found; only then is value changed.
    virtual bool GlobalData_Get(const String& domain, const String& key, String& value);
    virtual void UnlockAchievement(const String&) {}
    virtual void PlatformResetStatsAndAchievements(bool) {}
    // Answers at once with nil on the running script thread's stack (PlatformScriptServices); a platform
    // that answers later puts the thread to sleep and wakes it with the answer.
    virtual void GetAchievements(ScriptObject* thread);
    virtual void StartExternalPlatforms() {}
    virtual void OpenAchivementUI() {}
    virtual void SetUserContext(const String&, const String&) {}
    virtual Ptr<FileSys_Directory> CreateUserDirectory();
    virtual Ptr<FileSys_Directory> CreateGameDirectory();
    virtual Ptr<FileSys_Directory> CreateProjectDirectory();
    virtual Ptr<FileSys_Directory> CreateToolDirectory();
    virtual bool SavePrepare() { return true; }
    virtual bool SaveComplete() { return true; }
    virtual void PrepareSavePreferences(PropertySet&) {}
    virtual void OnApplicationWillTerminate() {}
    virtual void DrawDebugText(float, float, float, const Color&, const char*) {}
    virtual void PrintDebugText(const char*) {}
    virtual bool PlatformPresentAssert(const char*, const char*, int, const char*) { return true; }
    virtual ~Platform();
    // Called at the end of LoadPlatformProps with the platform properties' set.
    virtual void InternalLoadPlatformProps(Handle<PropertySet>&) {}

    JobManager_Async* GetJobManager() const { return mpJobManager; }

    // The platform properties, by system language where there are several.
    static String mSaveGameTitle[kNumLanguages];
    static String mSaveGameSubtitle[kNumLanguages];
    static String mSaveGameDesc[kNumLanguages];
    static String mSaveGameFile;
    static int mSaveGameSize;
    static bool mbRequireSignIn;
    // A texture handle; the renderer reads it with its own class.
    static HandleBase mhResetTexture;

    static const char* const kPlatformPrefs;

protected:
    JobManager_Async* mpJobManager;
};
