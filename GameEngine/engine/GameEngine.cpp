// The engine's state and properties, the reset code and the shell's quit request.

#include "engine/GameEngine.h"

#include "Platforms/Linux/Platform.h"
#include "engine/EngineScriptServices.h"
#include "engine/GameEngineObjects.h"
#include "meta/props/FunctionBase.h"

#include <cstdio>

char GameEngine::mGameName[512] = "";
char GameEngine::mFriendlyGameName[512] = "";
char GameEngine::mSaveDataGameName[128] = "";
char GameEngine::mSaveDataComment[64] = "";
bool GameEngine::mbRequestedQuit = false;
bool GameEngine::sbSafeMode = false;
bool GameEngine::mbGamePermitsManualSaves = true;
bool GameEngine::mbSystemInterruptionsEnabled = true;
int GameEngine::mProjectID = 0;
int GameEngine::msLastNetworkErrorCode = 0;
String GameEngine::msLastNetworkErrorText;
FunctionBase* GameEngine::msShutdownLuaCB = nullptr;
bool GameEngine::mbScriptRequestingReset = false;
float GameEngine::mUserMasterVolume = 1.0f;
float GameEngine::mUserVoiceVolume = 1.0f;
float GameEngine::mUserSFXVolume = 1.0f;
float GameEngine::mUserMusicVolume = 1.0f;
float GameEngine::mUserAmbientVolume = 1.0f;
float GameEngine::mMixMaster = 1.0f;
float GameEngine::mMixVoice = 1.0f;
float GameEngine::mMixSFX = 1.0f;
float GameEngine::mMixMusic = 1.0f;
float GameEngine::mMixAmbient = 1.0f;
float GameEngine::mSceneMaster = 1.0f;
float GameEngine::mSceneVoice = 1.0f;
float GameEngine::mSceneSFX = 1.0f;
float GameEngine::mSceneMusic = 1.0f;
float GameEngine::mSceneAmbient = 1.0f;
int GameEngine::mSceneReverb = 0;
float GameEngine::mSceneReverbScale = 1.0f;
// The process starts with only the Initial bit, 0x10, set.
int GameEngine::smResetCode = GameEngine::eResetCode_Initial;

namespace {

// As a function-local static, the name is built on first call, so GameEngine_SetExeFile works
// whatever order statics initialise in.
String& ExeName()
{
    static String sExeName;
    return sExeName;
}

template <size_t N>
void CopyName(char (&field)[N], const char* text)
{
    // "%s" keeps the text from being read as a format, null becomes empty, and anything longer is
    // cut to N-1 characters: a 600-character name leaves 511 in mGameName.
    snprintf(field, N, "%s", text ? text : "");
}

}  // namespace

// --- engine properties ---------------------------------------------------------------------------

const char* GameEngine::GetExecutable() { return ExeName().c_str(); }

bool GameEngine::GetRunningFromCommandLine()
{
    const char* commandLine = spGameEngineObjects ? spGameEngineObjects->mpCommandLine : nullptr;
    // True only for a non-null, non-empty command line.
    return commandLine && *commandLine;
}

void GameEngine::SetGameName(const char* name) { CopyName(mGameName, name); }

void GameEngine::SetFriendlyGameName(const char* name) { CopyName(mFriendlyGameName, name); }

void GameEngine::SetSaveDataGameName(const char* name) { CopyName(mSaveDataGameName, name); }

void GameEngine::SetSaveDataComment(const char* comment) { CopyName(mSaveDataComment, comment); }

const char* GameEngine::GetFriendlyGameName() { return mFriendlyGameName[0] ? mFriendlyGameName : mGameName; }

void GameEngine::SetChoreAgentGroupFilterIncludesNonSkeleton(bool include)
{
    if (spGameEngineObjects)
        spGameEngineObjects->mbChoreAgentGroupFilterIncludesNonSkeleton = include;
}

bool GameEngine::GetChoreAgentGroupFilterIncludesNonSkeleton()
{
    // Defaults to true when the engine record does not exist.
    return !spGameEngineObjects || spGameEngineObjects->mbChoreAgentGroupFilterIncludesNonSkeleton;
}

void GameEngine::SetShutdownLuaCallback(const String& function)
{
    // The old callback is freed first. When the script host makes no callable, the callback stays
    // null and CallShutdownLuaCallback calls nothing.
    delete msShutdownLuaCB;
    msShutdownLuaCB = EngineScriptServices::Get().MakeLuaFunction(function);
}

void GameEngine::CallShutdownLuaCallback()
{
    if (msShutdownLuaCB)
        msShutdownLuaCB->Call(nullptr, nullptr);
    // Script functions are cleared whether or not a callback ran.
    EngineScriptServices::Get().ClearLuaFunctions();
}

void GameEngine::ClearLastNetworkError()
{
    msLastNetworkErrorCode = 0;
    msLastNetworkErrorText.clear();
}

// --- reset code ------------------------------------------------------------------------------------

int GameEngine::GetResetCode() { return smResetCode; }

void GameEngine::SetResetCode(int code, bool clear)
{
    // Clearing drops bits 0x70 and keeps the sub-project and user bits before the OR. For example,
    // 0x13 with code 0x20 and clear becomes 0x03 | 0x20 = 0x23.
    if (clear)
        smResetCode &= ~eResetCode_StartupBits;
    smResetCode |= code;
}

void GameEngine::SetResetUserBit(int index, bool set)
{
    if (index < 0 || index > 7)
        return;
    // Indices 0 to 7 map to bits 8 to 15: index 3 gives 1 << 11 = 0x800. Out-of-range indices
    // change nothing.
    const int bit = 1 << (index + eResetCode_UserBitsShift);
    smResetCode = set ? (smResetCode | bit) : (smResetCode & ~bit);
}

bool GameEngine::GetResetUserBit(int index)
{
    // An out-of-range index reads as false.
    return index >= 0 && index <= 7 && (smResetCode & (1 << (index + eResetCode_UserBitsShift))) != 0;
}

// --- the shell's flat functions -----------------------------------------------------------------------

extern "C" {

void GameEngine_SetExeFile(const char* path) { ExeName() = path ? path : ""; }

// Only sets the flag; nothing in this file clears it.
void GameEngine_RequestQuit() { GameEngine::mbRequestedQuit = true; }

bool GameEngine_RequestedQuit() { return GameEngine::mbRequestedQuit; }
}
