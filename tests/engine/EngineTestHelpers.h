#pragma once
// Test helpers of the engine tests: language services that answer as the test says and record
// what they are told, a platform that records the errors reported to it, and a fixture that
// starts the engine's record, platform, data folders and preferences over a temporary game:
//
//   game/                      the resource (and project) folder
//     Pack/                    the game data: the "prefs_*" sets of tests/data/prop/prefs/,
//                              english.langdb, french.langdb and which.txt
//       Localized/             which.txt; french/line.txt, extras/bonus.txt, german/g.txt
//   data/Vexmor Games/game/    the user folder (made by the platform)

#include "support/ConsoleCapture.h"
#include "support/FileSysTestHelpers.h"
#include "support/TempHomeTest.h"

#include "Platforms/Linux/Platform_Linux.h"
#include "engine/EngineLanguageServices.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "meta/TypeRegistry.h"
#include "resources/archive/WkArchive.h"
#include "support/ServiceScope.h"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zqtest {

// Answers for the language system, the subtitles and the dialog graphs alike, into one call list.
class FakeLanguageServices : public EngineLanguageServices, public EngineSpeechServices, public EngineDialogServices {
public:
    bool IsLanguageName(const String& name) override
    {
        for (const char* language : {"english", "french", "german", "italian", "spanish"}) {
            if (name.IsEquivalentTo(language))
                return true;
        }
        return false;
    }
    bool EnumerateLanguage(const String& name) override { return IsLanguageName(name); }
    String GetGameLanguage() override { return mGameLanguage; }
    void SetGameLanguage(const String& language) override
    {
        mGameLanguage = language;
        mCalls.push_back("language " + S(language));
    }
    void SetGameLangDB(const String& name) override { mCalls.push_back("database " + S(name)); }
    void EnableSubtitles(bool on) override { mCalls.push_back(on ? "subtitles on" : "subtitles off"); }
    bool Dialog20Enabled() override { return mbDialog20; }

    String mGameLanguage;
    bool mbDialog20 = false;
    std::vector<std::string> mCalls;
};

class EnginePlatform : public Platform_Linux {
public:
    void ProcessError(int code) override { mErrors.push_back(code); }
    void SetUserDirectoryEnable(bool enable) override { mUserDirectorySwitches.push_back(enable); }

    std::vector<int> mErrors;
    std::vector<bool> mUserDirectorySwitches;
};

inline std::string PrefsFixture(const char* name)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/prop/prefs/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class EngineTest : public TempHomeTest {
protected:
    static constexpr const char* kUserFolder = "data/Vexmor Games/game/";

    void SetUp() override
    {
        TempHomeTest::SetUp();
        Meta::Initialize();
        for (const char* name :
             {"prefs_audio.prop", "prefs_gamewindow.prop", "prefs_general.prop", "prefs_platform.prop"})
            Put(std::string("game/Pack/") + name, PrefsFixture(name));
        Put("game/Pack/english.langdb", "db");
        Put("game/Pack/french.langdb", "db");
        Put("game/Pack/which.txt", "game");
        Put("game/which.txt", "project");
        Put("game/Pack/Localized/which.txt", "localized");
        Put("game/Pack/Localized/french/line.txt", "bonjour");
        Put("game/Pack/Localized/extras/bonus.txt", "bonus");
        Put("game/Pack/Localized/german/g.txt", "hallo");
        SetEnv("ZQ_RESOURCE_DIR", Path("game"));
        ResetEngineState();
    }

    void TearDown() override
    {
        Stop();
        ResetEngineState();
        TempHomeTest::TearDown();
    }

    static void ResetEngineState()
    {
        GameEngine::sbSafeMode = false;
        for (float* volume :
             {&GameEngine::mUserMasterVolume, &GameEngine::mUserVoiceVolume, &GameEngine::mUserSFXVolume,
              &GameEngine::mUserMusicVolume, &GameEngine::mUserAmbientVolume, &GameEngine::mMixMaster,
              &GameEngine::mMixVoice, &GameEngine::mMixSFX, &GameEngine::mMixMusic, &GameEngine::mMixAmbient})
            *volume = 1.0f;
    }

    // The record and the platform, as start-up makes them before the folders.
    void MakeRecord()
    {
        ASSERT_TRUE(GameEngineObjects::Create(""));
        spGameEngineObjects->mConsole.AddCallback(&mLines);
        mpPlatform = new EnginePlatform();
        Platform::smInstance = mpPlatform;
    }

    // Start-up's folder and preference steps, in start-up's order; false where start-up fails.
    bool Start(bool setup = true)
    {
        MakeRecord();
        const String resources = mpPlatform->GetResourceFolder();
        if (!GameEngine::OpenGameData(resources) || !GameEngine::OpenUserData(resources))
            return false;
        GameEngine::EnableToolAndUserSpace(true);
        GameEngine::EnableToolAndUserSpace(false);
        if (!GameEngine::CreatePreferences() || !GameEngine::OpenProjectData(resources))
            return false;
        if (setup)
            GameEngine::SetupPreferences(false);
        return true;
    }

    void Stop()
    {
        PropertySet::UpdatePropertyChanges();
        WkArchive::Shutdown();
        if (spGameEngineObjects) {
            spGameEngineObjects->mConsole.RemoveCallback(&mLines);
            GameEngineObjects::Destroy();
        }
        delete mpPlatform;
        mpPlatform = nullptr;
        Platform::smInstance = nullptr;
        ASSERT_EQ(chdir(mOldCwd.c_str()), 0);
    }

    void Restart(bool setup = true)
    {
        Stop();
        mLines.mLines.clear();
        ASSERT_TRUE(Start(setup));
    }

    static PropertySet* Live() { return spGameEngineObjects->mhPreferences.ObjectPointer(); }
    static PropertySet* Stored() { return spGameEngineObjects->mhStoredPreferences.ObjectPointer(); }

    // The text of a file found through the file system, or "<none>".
    static std::string Find(const char* name)
    {
        FileInterface* file = FileSysBase::pgFileSys->OpenFile(name, kFileModeRead, kFilePlain);
        if (!file)
            return "<none>";
        std::string data = ReadRest(file);
        FileSysBase::pgFileSys->CloseFile(file);
        return data;
    }

    FakeLanguageServices mLanguage;
    ServiceScope<EngineLanguageServices> mLanguageScope{&mLanguage};
    ServiceScope<EngineSpeechServices> mSpeechScope{&mLanguage};
    ServiceScope<EngineDialogServices> mDialogScope{&mLanguage};
    EnginePlatform* mpPlatform = nullptr;
    LineRecorder mLines;
};

}  // namespace zqtest
