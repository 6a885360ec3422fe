#pragma once
// The launcher tests' fixture: the Lua host's fixture (a recorded console, pages in a memory
// directory that is the game data home, the main thread's scratch buffers), a platform that
// records the URLs it is asked to open and answers the network check as the test says, the
// system cursor's calls recorded, and a front end whose one headless view the test scripts.

#include <cstdlib>
#include <string>
#include <vector>

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform.h"
#include "launcher/HeadlessLauncherView.h"
#include "launcher/Launcher.h"
#include "scripting/ScriptHostTestHelpers.h"

namespace zqtest {

// An engine string as a plain one.
inline std::string S(const String& s) { return std::string(s.data(), s.size()); }

class RecordingPlatform : public Platform {
public:
    bool IsNetworkAvailable() override { return mbNetwork; }
    void OpenURL(const String& url) override { mURLs.emplace_back(url.data(), url.size()); }

    bool mbNetwork = false;
    std::vector<std::string> mURLs;
};

class TestFrontEnd : public LauncherFrontEnd {
public:
    LauncherView* OpenView() override
    {
        ++mOpened;
        return &mView;
    }
    void CloseView(LauncherView* view) override
    {
        EXPECT_EQ(view, &mView);
        ++mClosed;
    }

    HeadlessLauncherView mView;
    int mOpened = 0;
    int mClosed = 0;
};

class LauncherTest : public ScriptHostTest {
protected:
    void SetUp() override
    {
        ScriptHostTest::SetUp();
        const char* setting = getenv(Launcher::kViewVariable);
        mbHadSetting = setting != nullptr;
        if (setting)
            mSavedSetting = setting;
        unsetenv(Launcher::kViewVariable);
        mpSavedPlatform = Platform::smInstance;
        Platform::smInstance = &mPlatform;
        LinuxPlatformCalls calls = Linux_GetPlatformCalls();
        calls.mpShowSystemCursor = &RecordCursor;
        mSavedCalls = Linux_SetPlatformCalls(calls);
        sCursor.clear();
        mpSavedFrontEnd = Launcher::InstallFrontEnd(&mFrontEnd);
    }

    void TearDown() override
    {
        Launcher::InstallFrontEnd(mpSavedFrontEnd);
        Linux_SetPlatformCalls(mSavedCalls);
        Platform::smInstance = mpSavedPlatform;
        if (mbHadSetting)
            setenv(Launcher::kViewVariable, mSavedSetting.c_str(), 1);
        else
            unsetenv(Launcher::kViewVariable);
        ScriptHostTest::TearDown();
    }

    // A page of the launcher folder (pages are found by name in the file system).
    void AddPage(const char* name, const std::string& text) { AddFile(name, text); }

    // Runs Go with the page acting while the loop runs.
    bool Run(std::function<void(HeadlessLauncherView&)> page, int mode = 2)
    {
        View().mOnEventLoop = std::move(page);
        return Launcher::Go(mode);
    }

    HeadlessLauncherView& View() { return mFrontEnd.mView; }
    std::vector<std::string> Scripts()
    {
        std::vector<std::string> scripts;
        for (int i = 0; i < View().mScripts.mSize; ++i)
            scripts.emplace_back(View().mScripts[i].data(), View().mScripts[i].size());
        return scripts;
    }
    bool SawLine(const std::string& text) const { return !mEntries.With(text).empty(); }

    static void RecordCursor(bool show) { sCursor.push_back(show); }
    static inline std::vector<bool> sCursor;

    RecordingPlatform mPlatform;
    TestFrontEnd mFrontEnd;
    Platform* mpSavedPlatform = nullptr;
    LinuxPlatformCalls mSavedCalls{};
    LauncherFrontEnd* mpSavedFrontEnd = nullptr;
    bool mbHadSetting = false;
    std::string mSavedSetting;
};

}  // namespace zqtest
