#pragma once
// Test helpers of the lifecycle tests: one log of what happened, in order, written by
//   - services that record every step of the subsystems still to come (and answer as told),
//   - a platform (the real Linux one) that records the errors reported to it and its reset,
//   - language services that record their reset and answer whether dialog graphs are live,
//   - probes of the frame's real steps: a property set whose changes record "PropertyChanges"
//     when delivered, a periodic object ("CallPeriodics"), a pending system message
//     ("ProcessPending"),
//   - the console: every "ScriptOutput" line as "print:<text>".
// and a fixture that starts the whole engine over a temporary game on a fake clock:
//
//   game/                      the resource (and project) folder
//     Pack/                    the game data: the default sets of tests/data/prop/prefs/ and
//                              tests/data/prop/lifecycle/, the scripts of tests/data/lifecycle/
//   data/Vexmor Games/game/    the user folder (made by the platform)
//   config/Vexmor Games/       the global data store with the start-up marker

#include "support/TempHomeTest.h"

#include "Platforms/Linux/LinuxFunctions.h"
#include "Platforms/Linux/Platform_Linux.h"
#include "core/debug/Metrics.h"
#include "core/debug/TimeStamp.h"
#include "core/thread/Periodic.h"
#include "core/thread/Thread.h"
#include "engine/EngineLanguageServices.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "engine/HardwareExit.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "lifecycle/GameEngineShell.h"
#include "lifecycle/LifecycleServices.h"
#include "lifecycle/PendingSystemMessages.h"
#include "meta/TypeRegistry.h"
#include "render/device/RenderDevice.h"
#include "support/ServiceScope.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace zqtest {

class CallLog {
public:
    void Note(const std::string& call)
    {
        mCalls.push_back(call);
        if (mOnCall)
            mOnCall(call);
        if (mpProbe)
            mpProbe->SetKeyValue<int>(Symbol("probe"), ++mProbeValue);
    }
    bool Has(const std::string& call) const { return std::find(mCalls.begin(), mCalls.end(), call) != mCalls.end(); }
    int Count(const std::string& call) const { return int(std::count(mCalls.begin(), mCalls.end(), call)); }
    // The calls from the first `from` on (all when it is empty), up to but not including `to`.
    std::vector<std::string> Between(const std::string& from, const std::string& to) const
    {
        auto begin = from.empty() ? mCalls.begin() : std::find(mCalls.begin(), mCalls.end(), from);
        auto end = to.empty() ? mCalls.end() : std::find(begin, mCalls.end(), to);
        return std::vector<std::string>(begin, end);
    }
    void Clear() { mCalls.clear(); }

    std::vector<std::string> mCalls;
    // Runs after every noted call (a test's action at a step).
    std::function<void(const std::string&)> mOnCall;
    // Changed after every noted call, so that the next delivery of changes is seen.
    PropertySet* mpProbe = nullptr;
    int mProbeValue = 0;
};

inline std::string B(bool value) { return value ? "1" : "0"; }

#define ZQ_RECORD(name)                                                                                                \
    void name() override { mLog.Note(#name); }
#define ZQ_RECORD_BOOL(name)                                                                                           \
    void name(bool on) override { mLog.Note(std::string(#name "(") + B(on) + ")"); }
#define ZQ_RECORD_FLOAT(name)                                                                                          \
    void name(float) override { mLog.Note(#name); }

// Every step recorded; the answers are the tests' to set. Queries (whether the game window
// exists, its handle) are answered, not recorded. The device starts, as an absent one would.
class RecordingServices : public LifecycleServices {
public:
    explicit RecordingServices(CallLog& log) : mLog(log) {}

    ZQ_RECORD(PlatformInputMapperInitialize)
    ZQ_RECORD(InputMapperProcessEvents)
    ZQ_RECORD(InputMapperShutdown)
    bool LauncherGo(int mode) override
    {
        mLog.Note("LauncherGo(" + std::to_string(mode) + ")");
        return mbLaunch;
    }
    ZQ_RECORD(InitializeAgentModules)
    ZQ_RECORD(ShutdownAgentModules)
    ZQ_RECORD(AgentSetupNewAgents)
    ZQ_RECORD(CursorInitialize)
    ZQ_RECORD(CursorReleaseCursorResources)
    ZQ_RECORD(CursorShutdown)
    ZQ_RECORD(CameraShutdown)
    ZQ_RECORD(SceneUpdateScenes)
    ZQ_RECORD(SceneShutdownAll)
    ZQ_RECORD(ScenesPrepareToRender)
    ZQ_RECORD(ScenesRenderEnd)
    ZQ_RECORD(NavCamUpdateNavCams)
    ZQ_RECORD(TriggerUpdateTriggers)
    ZQ_RECORD(SaveLoadManagerInitialize)
    ZQ_RECORD(SaveLoadManagerUpdate)
    ZQ_RECORD(SaveLoadManagerShutdown)
    // The dialog system's switch, which the test sets.
    void DlgUtilsResetDialog20Enabled() override
    {
        if (mOnDialogReset)
            mOnDialogReset();
        mLog.Note("ResetDialog20Enabled");
    }
    bool DlgUtilsDialog20Enabled() override { return mbDialog20; }
    ZQ_RECORD(GameLogicInitialize)
    ZQ_RECORD(GameLogicShutdown)
    ZQ_RECORD(NoteCategoriesClear)
    ZQ_RECORD(MailShutdown)
    bool SoundSystemInitialize() override
    {
        mLog.Note("SoundSystemInitialize");
        return mbSoundStarts;
    }
    ZQ_RECORD(SoundSystemUpdate)
    ZQ_RECORD_BOOL(SoundSystemMute)
    ZQ_RECORD(SoundSystemShutdown)
    ZQ_RECORD_BOOL(SoundPauseAll)
    void PlaybackControllerUpdatePlaybackControllers(float, float) override
    {
        mLog.Note("PlaybackControllerUpdatePlaybackControllers");
    }
    ZQ_RECORD(PlaybackControllerSetTimeJumpAll)
    ZQ_RECORD(PlaybackControllerTerminateAll)
    ZQ_RECORD(PlaybackControllerGarbageCollect)
    ZQ_RECORD(ChoreInstUpdateChoreInstances)
    void AnimationManagerUpdateAnimationManagers(int which) override
    {
        mLog.Note("AnimationManagerUpdateAnimationManagers(" + std::to_string(which) + ")");
    }
    ZQ_RECORD_FLOAT(MoverUpdateMovers)
    ZQ_RECORD_FLOAT(WalkAnimatorUpdateWalkAnimators)
    ZQ_RECORD(MoviePlayerUpdateMoviePlayers)
    ZQ_RECORD_BOOL(MoviePlayerPauseAll)
    ZQ_RECORD(DlgManagerInitialize)
    ZQ_RECORD(DlgManagerShutdown)
    ZQ_RECORD(LanguageResProxyInitialize)
    ZQ_RECORD(LanguageResProxyShutdown)
    ZQ_RECORD(DialogManagerInitialize)
    ZQ_RECORD(DialogResourceInitialize)
    ZQ_RECORD(DialogUIInitialize)
    ZQ_RECORD(DialogManagerPeriodicCall)
    ZQ_RECORD(DialogManagerDeleteAll)
    ZQ_RECORD(DialogUIShutDown)
    ZQ_RECORD(DialogManagerShutdown)
    ZQ_RECORD(LanguageDatabaseLoadGameLangDB)
    ZQ_RECORD(LanguageDatabaseReleaseGameLangDB)
    ZQ_RECORD(LanguageDatabaseShutdown)
    ZQ_RECORD(ActingPaletteClassDeleteAllPaletteClassStatus)
    ZQ_RECORD(ActingShutdown)
    ZQ_RECORD(StyleGuideShutdown)
    ZQ_RECORD(RenderUtilityDisplaySplashScreens)
    ZQ_RECORD(EffectsManagerPrepareToRender)
    bool GameRenderRenderFXAfterEffects() override
    {
        mLog.Note("GameRenderRenderFXAfterEffects");
        return mbAfterEffects;
    }
    ZQ_RECORD_BOOL(GameRenderRenderFXNoAfterEffects)
    ZQ_RECORD(EffectSkinningResetSkinCache)
    ZQ_RECORD(EffectSkinningClearSkinCache)
    ZQ_RECORD(RenderInstanceHeapFreeAll)
    bool GameWindowExists() override { return mbWindow; }
    ZQ_RECORD(GameWindowCreate)
    unsigned long GameWindowGetHandle() override { return 0; }
    void GameWindowProcessMessage(unsigned long type, long a, long b, long c) override
    {
        mLog.Note("GameWindowProcessMessage(" + std::to_string(type) + "," + std::to_string(a) + "," +
                  std::to_string(b) + "," + std::to_string(c) + ")");
    }
    ZQ_RECORD(GameWindowRenderOverlay)
    ZQ_RECORD(GameWindowRenderOverlayPostEndScene)
    bool RenderDeviceInitialize(unsigned long hwnd) override
    {
        mLog.Note("RenderDeviceInitialize(" + std::to_string(hwnd) + ")");
        return mbDeviceStarts;
    }
    bool RenderDeviceShutdown() override
    {
        mLog.Note("RenderDeviceShutdown");
        return true;
    }
    ZQ_RECORD_BOOL(RenderDeviceSetWindowed)
    ZQ_RECORD(RenderDeviceClearAll)
    bool RenderDeviceBeginFrame() override
    {
        mLog.Note("RenderDeviceBeginFrame");
        return true;
    }
    ZQ_RECORD(RenderDeviceEndFrame)
    bool RenderDeviceBeginScene() override
    {
        mLog.Note("RenderDeviceBeginScene");
        return mbBeginScene;
    }
    ZQ_RECORD(RenderDeviceEndScene)
    ZQ_RECORD(RenderDevicePresent)

    CallLog& mLog;
    bool mbLaunch = true;
    bool mbSoundStarts = true;
    bool mbAfterEffects = false;
    bool mbWindow = false;
    bool mbDeviceStarts = true;
    bool mbBeginScene = true;
    bool mbDialog20 = false;
    // Runs first: the engine record and its console exist from this step on.
    std::function<void()> mOnDialogReset;
};

#undef ZQ_RECORD
#undef ZQ_RECORD_BOOL
#undef ZQ_RECORD_FLOAT

// The Linux platform, with its errors and reset noted; it can be told to find no project folder.
class RecordingPlatform : public Platform_Linux {
public:
    static CallLog* spLog;
    static bool sbNoProjectFolder;

    static Platform* Make()
    {
        if (sOnMake)
            sOnMake();
        return new RecordingPlatform();
    }
    // Runs as the engine makes its platform: the engine record and its console exist then.
    static inline std::function<void()> sOnMake;

    void ProcessError(int code) override { spLog->Note("ProcessError(" + std::to_string(code) + ")"); }
    void Reset() override
    {
        spLog->Note("PlatformReset");
        Platform_Linux::Reset();
    }
    Ptr<FileSys_Directory> CreateProjectDirectory() override
    {
        return sbNoProjectFolder ? nullptr : Platform_Linux::CreateProjectDirectory();
    }
};

class PeriodicProbe : public Periodic {
public:
    explicit PeriodicProbe(CallLog& log) : mLog(log) {}
    void PeriodicCall() override { mLog.mCalls.push_back("CallPeriodics"); }
    CallLog& mLog;
};

// Notes every "ScriptOutput" line as "print:<text>".
class ScriptOutputRecorder : public FunctionBase {
public:
    explicit ScriptOutputRecorder(CallLog& log) : mLog(log) {}
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        const TextBuffer::Line* line = static_cast<const TextBuffer::Line*>(pArg);
        if (!line->mpCategory || std::string(line->mpCategory) != "ScriptOutput")
            return;
        std::string text = line->Text();
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        mLog.Note("print:" + text);
    }
    CallLog& mLog;
};

// Every console line's text, for the tests that look for one.
class ConsoleLines : public FunctionBase {
public:
    void Call(void* pArg, const MetaClassDescription*) const override
    {
        mLines.push_back(static_cast<const TextBuffer::Line*>(pArg)->Text());
    }
    bool Saw(const std::string& text) const
    {
        for (const std::string& line : mLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    mutable std::vector<std::string> mLines;
};

inline std::string LifecycleFixture(const std::string& path)
{
    std::ifstream in(std::string(ZQ_TEST_DATA_DIR) + "/" + path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LifecycleTest : public TempHomeTest {
public:
    // Open to the cases' own set-up functions.
    using TempHomeTest::Path;
    using TempHomeTest::SetEnv;

    static constexpr const char* kUserPrefs = "data/Vexmor Games/game/prefs.prop";

    void SetUp() override
    {
        TempHomeTest::SetUp();
        // The program's main installed the subsystems' services; here the engine's start and
        // shutdown install and remove them.
        Meta::RemoveServices();
        Thread::InitMainThread();
        Meta::Initialize();
        for (const char* name : {"prefs/prefs_audio.prop", "prefs/prefs_gamewindow.prop", "prefs/prefs_general.prop",
                                 "prefs/prefs_platform.prop", "lifecycle/prefs_game.prop"}) {
            const std::string path(name);
            Put("game/Pack/" + path.substr(path.find('/') + 1), LifecycleFixture("prop/" + path));
        }
        for (const char* script : {"_boot.lua", "project.lua"})
            Put(std::string("game/Pack/") + script, LifecycleFixture(std::string("lifecycle/") + script));
        SetEnv("ZQ_RESOURCE_DIR", Path("game"));

        sgNanos = 1000000000000ull;
        mSavedClock = ZqSetClockSources({&FakeAbsolute, &FakeMicros});
        RecordingPlatform::spLog = &mLog;
        RecordingPlatform::sbNoProjectFolder = false;
        Platform::smpMakePlatform = &RecordingPlatform::Make;
        mLog.Clear();
        mLog.mOnCall = nullptr;
        mServices.mbLaunch = mServices.mbSoundStarts = mServices.mbDeviceStarts = mServices.mbBeginScene = true;
        mServices.mbAfterEffects = mServices.mbWindow = false;
        mServices.mbDialog20 = false;
        mLog.mpProbe = new PropertySet();
        mLog.mpProbe->AddCallback(Symbol("probe"), new ProbeCallback(mLog));
        mServices.mOnDialogReset = [this] { AttachConsole(); };
        RecordingPlatform::sOnMake = [this] { AttachConsole(); };
        spPendingLog = &mLog;
        ResetEngineStatics();
    }

    void TearDown() override
    {
        if (spGameEngineObjects)
            Stop();
        mLog.mOnCall = nullptr;
        // The type registry was shut down with the engine: the probe's classes come back first.
        Meta::Initialize();
        delete mLog.mpProbe;
        mLog.mpProbe = nullptr;
        Platform::smpMakePlatform = nullptr;
        RecordingPlatform::spLog = nullptr;
        ZqSetClockSources(mSavedClock);
        ResetEngineStatics();
        Meta::InstallServices();
        TempHomeTest::TearDown();
    }

    static void ResetEngineStatics()
    {
        GameEngine::mbRequestedQuit = false;
        GameEngineLifecycle::mbSuspendGameLoop = false;
        GameEngineLifecycle::mbDoPostUpdateScriptCall = false;
        GameEngineLifecycle::mPostUpdateScriptCall = "EnginePostUpdate";
        GameEngine::smResetCode = GameEngine::eResetCode_Initial;
        GameEngine::sbSafeMode = false;
        RenderDevice::mbReInitializeDevice = false;
        RenderDevice::mbEnableRendering = true;
        RenderDevice::mRenderDelayFrames = 0;
        RenderDevice::mPixelShaderVersion = 0;
        for (GameEngine::HardwareExit* request :
             std::initializer_list<GameEngine::HardwareExit*>{&GameEngine::msExitReset, &GameEngine::msExitPower}) {
            request->mAllowCount = 1;
            request->mbPrepped = request->mbExitRequested = request->mbProcessing = false;
        }
    }

    // GameEngine_Start; the console recorders are attached as soon as the console exists.
    bool Start(const char* commandLine = "")
    {
        const bool started = GameEngine_Start(commandLine, &mWidth, &mHeight, &mbWindowed);
        AttachConsole();
        return started;
    }

    // GameEngine_Stop; the recorders hear the console until it goes with the engine record.
    void Stop()
    {
        GameEngine_Stop();
        mbConsoleAttached = false;
    }

    // One frame, `milliseconds` after the last, with a pending system message queued.
    void Frame(uint32_t milliseconds)
    {
        Advance(milliseconds);
        PendingSystemMessages::msPending.mHandlers[7] = &ProcessPendingProbe;
        PendingSystemMessages::msPending.mQueue.Push_Back(7);
        GameEngine_Loop();
    }

    static void Advance(uint32_t milliseconds) { sgNanos += uint64_t(milliseconds) * 1000000u; }

    // The start-up marker in the platform's global data; "<none>" when it was never written.
    static std::string Marker()
    {
        String value;
        return Linux_GlobalData_Get("vyx", "initializationInProgress", value) ? std::string(value) : "<none>";
    }

    static PropertySet* Live() { return GameEngine::GetPreferencesSet(); }

    template <class T>
    static const T* LiveValue(const char* key)
    {
        return Live() ? Live()->GetKeyValue<T>(Symbol(key), true) : nullptr;
    }

    CallLog mLog;
    RecordingServices mServices{mLog};
    ServiceScope<LifecycleServices> mServicesScope{&mServices};
    PeriodicProbe mPeriodic{mLog};
    ScriptOutputRecorder mScriptOutput{mLog};
    ConsoleLines mConsole;
    float mWidth = -1.0f;
    float mHeight = -1.0f;
    bool mbWindowed = false;

private:
    class ProbeCallback : public FunctionBase {
    public:
        explicit ProbeCallback(CallLog& log) : mLog(log) {}
        void Call(void*, const MetaClassDescription*) const override { mLog.mCalls.push_back("PropertyChanges"); }
        CallLog& mLog;
    };

    static void ProcessPendingProbe() { spPendingLog->mCalls.push_back("ProcessPending"); }

    void AttachConsole()
    {
        if (mbConsoleAttached || !spGameEngineObjects)
            return;
        spGameEngineObjects->mConsole.AddCallback(&mScriptOutput);
        spGameEngineObjects->mConsole.AddCallback(&mConsole);
        mbConsoleAttached = true;
    }

    static uint64_t FakeAbsolute() { return sgNanos; }
    static uint64_t FakeMicros() { return sgNanos / 1000u; }

    static inline uint64_t sgNanos = 0;
    static inline CallLog* spPendingLog = nullptr;
    ZqClockSources mSavedClock{};
    bool mbConsoleAttached = false;
};

inline CallLog* RecordingPlatform::spLog = nullptr;
inline bool RecordingPlatform::sbNoProjectFolder = false;

}  // namespace zqtest
