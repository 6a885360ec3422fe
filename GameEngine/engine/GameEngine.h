#pragma once
// GameEngine: the static class that owns the engine as a whole. This part holds its state and
// accessors (game names, the user's sound volumes, the quit request, the reset code), the
// preferences and the data folders; the record of the engine's services is GameEngineObjects.
//
// Preferences are three layers of property sets: the live set ("prefs.prop" in the object
// cache, never a file) that everything reads and writes, which inherits from the stored set
// ("game_prefs.prop", read from the user's "prefs.prop"), which inherits from every "prefs_*"
// default set of the game data. Saving copies back only the live keys the stored chain declares.
//
// The data folders are the platform's user, game data and project folders; the file system
// searches them as user, enabled localizations ("Localized/<name>/" of the game data), game
// data, project. Main thread only.

#include "core/containers/ContainersFwd.h"
#include "core/text/String.h"

#include <cstdint>

class FileSys_Directory;
class FunctionBase;
class PropertySet;
class WkArchive;
template <class T>
class Handle;
template <class T>
class HandleLock;

class GameEngine {
public:
    // Bits of the reset code: the sub-project (1-based position of its folder), a mark set at
    // start, a script's reset request, and eight bits free for scripts.
    enum ResetCode : int {
        eResetCode_SubProjectMask = 0xF,
        eResetCode_Initial = 0x10,
        eResetCode_ScriptReset = 0x20,
        eResetCode_StartupBits = 0x70,
        eResetCode_UserBitsShift = 8,
    };

    // --- engine properties ---
    static const char* GetExecutable();
    static bool GetRunningFromCommandLine();
    static int GetBuildNumber() { return 0; }
    static const char* GetProjectName() { return ""; }
    // User data are plain files here.
    static bool GetUserSpaceAsArchive() { return false; }
    // Each copies at most the field's size less one, always ending the text.
    static void SetGameName(const char* name);
    static void SetFriendlyGameName(const char* name);
    static void SetSaveDataGameName(const char* name);
    static void SetSaveDataComment(const char* comment);
    static const char* GetFriendlyGameName();
    static void SetChoreAgentGroupFilterIncludesNonSkeleton(bool include);
    static bool GetChoreAgentGroupFilterIncludesNonSkeleton();
    // The script function called at shutdown; the script host makes it (EngineScriptServices).
    static void SetShutdownLuaCallback(const String& function);
    static void CallShutdownLuaCallback();
    static void ClearLastNetworkError();
    static void SetScriptRequestingReset(bool requesting) { mbScriptRequestingReset = requesting; }

    // --- scratch buffers of the calling thread (GameEngineBuffers.cpp) ---
    // The thread record owns them; these only forward, so that code above the core need not
    // know it. The temporary buffer (1.5 MiB) is used whole by one locker or as a bump
    // allocator rewound to saved markers; the fast buffer (16 KiB) only as a bump allocator.
    // Temporary blocks are rounded to keep the next one pointer-aligned (8 bytes here); fast
    // blocks are not rounded.
    static char* LockTempBuffer();
    static void ReleaseTempBuffer();
    static bool IsTempBufferLocked();
    static bool ExistTempBuffer();
    static char* GetTempBufferPointer();
    static int GetTempBufferSize();
    static int GetTempBufferMarker();
    static void SetTempBufferMarker(int marker);
    // Null while the buffer is locked or when the block does not fit.
    static void* AllocTempBuffer(int size);
    static int GetFastBufferMarker();
    static void SetFastBufferMarker(int marker);
    // Null when the block does not fit.
    static void* AllocFastBuffer(int size);

    // --- exit requests (engine/HardwareExit.h) ---
    class HardwareExit;
    class HardwareExitReset;
    class HardwareExitPower;
    class HardwareExitChannel;
    class HardwareExitDataScreen;
    class HardwareExitManual;
    static HardwareExitReset msExitReset;
    static HardwareExitPower msExitPower;
    static HardwareExitChannel msExitChannel;
    static HardwareExitDataScreen msExitDataScreen;
    static HardwareExitManual msExitManual;
    // The reset request, and only when it was not carried out, the power request; the other
    // three are never processed. After every frame, also while the game loop is suspended.
    static void ProcessExitRequests(bool force);

    // --- reset code ---
    static int GetResetCode();
    // Bits are only added; clear first drops bits 0x70.
    static void SetResetCode(int code, bool clear);
    static void SetResetUserBit(int index, bool set);
    static bool GetResetUserBit(int index);

    // --- preferences ---
    static HandleLock<PropertySet>& GetPreferences();
    static PropertySet* GetPreferencesSet();
    static bool CreatePreferences();
    static void SetupPreferences(bool unused);
    static void ImportSystemPrefs();
    static bool SavePrefs(bool unused);
    static float GetTextSecondsPerLetter();
    static float GetTextMinSeconds();
    static void SetUserGroup_Master(float volume) { mUserMasterVolume = volume; }
    static void SetUserGroup_Voice(float volume) { mUserVoiceVolume = volume; }
    static void SetUserGroup_SFX(float volume) { mUserSFXVolume = volume; }
    static void SetUserGroup_Music(float volume) { mUserMusicVolume = volume; }
    static void SetUserGroup_Ambient(float volume) { mUserAmbientVolume = volume; }
    static void SetMixGroup_Master(float level) { mMixMaster = level; }
    static void SetMixGroup_Voice(float level) { mMixVoice = level; }
    static void SetMixGroup_SFX(float level) { mMixSFX = level; }
    static void SetMixGroup_Music(float level) { mMixMusic = level; }
    static void SetMixGroup_Ambient(float level) { mMixAmbient = level; }

    // --- data folders ---
    static bool OpenGameData(const String& resourceFolder);
    static bool OpenUserData(const String& resourceFolder);
    static bool OpenProjectData(const String& resourceFolder);
    static void AddSystemDirectory(FileSys_Directory* dir);
    static void EnableToolAndUserSpace(bool enable, bool unused = false);
    static int GetToolAndUserSpaceCount();
    static WkArchive* GetUserSpaceArchive();
    static void SetSubProject(String name);
    static void EnabledLocalizedData(String name, bool enable);
    static bool IsLocalizationEnabled(const String& name);
    static void GetAvailableLocalizations(Map<String, bool>& languages, Map<String, bool>& others);
    static void SetEnabledLocalizations(const Set<String>& names);
    static void ResetAllLanguageLocalizations();

    // --- state ---
    static char mGameName[512];
    static char mFriendlyGameName[512];
    static char mSaveDataGameName[128];
    static char mSaveDataComment[64];
    static bool mbRequestedQuit;
    static bool sbSafeMode;
    static bool mbGamePermitsManualSaves;
    static bool mbSystemInterruptionsEnabled;
    static int mProjectID;
    static int msLastNetworkErrorCode;
    static String msLastNetworkErrorText;
    static FunctionBase* msShutdownLuaCB;
    static bool mbScriptRequestingReset;
    static float mUserMasterVolume;
    static float mUserVoiceVolume;
    static float mUserSFXVolume;
    static float mUserMusicVolume;
    static float mUserAmbientVolume;
    static float mMixMaster;
    static float mMixVoice;
    static float mMixSFX;
    static float mMixMusic;
    static float mMixAmbient;
    static float mSceneMaster;
    static float mSceneVoice;
    static float mSceneSFX;
    static float mSceneMusic;
    static float mSceneAmbient;
    // The scene reverb preset's number (SoundReverbPreset::msPresets), 0 "Off" at start.
    static int mSceneReverb;
    // "Scene Audio Reverb Scale" of the scene that set it last; only stored.
    static float mSceneReverbScale;
    // The reset code; lives for the whole process.
    static int smResetCode;
};

// The flat functions the application shell calls (unmangled names).
extern "C" {
void GameEngine_SetExeFile(const char* path);
void GameEngine_RequestQuit();
bool GameEngine_RequestedQuit();
}
