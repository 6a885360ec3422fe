#pragma once
// Test helpers of the platform tests: a platform object that records what it prints and the
// errors reported to it, and a fixture with a temporary home, a recorded console and the
// platform's outside calls put back afterwards.

#include "support/ConsoleCapture.h"
#include "support/FileSysTestHelpers.h"
#include "support/TempHomeTest.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform_Linux.h"

#include <string>
#include <vector>

namespace zqtest {

class RecordingPlatform : public Platform_Linux {
public:
    void PrintDebugText(const char* text) override { mPrinted.push_back(text); }
    void ProcessError(int code) override { mErrors.push_back(code); }

    std::vector<std::string> mPrinted;
    std::vector<int> mErrors;
};

class PlatformTest : public TempHomeTest {
protected:
    void SetUp() override
    {
        TempHomeTest::SetUp();
        mpSavedConsole = ConsoleBase::pgCon;
        mpConsole = new ConsoleBase;
        ConsoleBase::pgCon = mpConsole;
        mpConsole->AddCallback(&mLines);
        mSavedCalls = Linux_GetPlatformCalls();
        mSavedInstance = Platform::smInstance;
    }

    void TearDown() override
    {
        Platform::smInstance = mSavedInstance;
        delete mpPlatform;
        Linux_SetPlatformCalls(mSavedCalls);
        mpConsole->RemoveCallback(&mLines);
        delete mpConsole;
        ConsoleBase::pgCon = mpSavedConsole;
        TempHomeTest::TearDown();
    }

    // A platform whose resource folder is mRoot + relative (made when missing); it is the one
    // platform (smInstance) until the test ends.
    RecordingPlatform* MakePlatform(const std::string& relative = "game")
    {
        std::filesystem::create_directories(Path(relative));
        SetEnv("ZQ_RESOURCE_DIR", Path(relative));
        delete mpPlatform;
        mpPlatform = new RecordingPlatform();
        Platform::smInstance = mpPlatform;
        return mpPlatform;
    }

    ConsoleBase* mpConsole = nullptr;
    ConsoleBase* mpSavedConsole = nullptr;
    LineRecorder mLines;
    LinuxPlatformCalls mSavedCalls{};
    Platform* mSavedInstance = nullptr;
    RecordingPlatform* mpPlatform = nullptr;
};

}  // namespace zqtest
