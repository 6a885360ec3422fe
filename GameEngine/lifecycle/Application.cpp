// The engine's own loop and GameEngineLifecycle::Run, which the start-up commands enter.

#include "lifecycle/Application.h"
#include "lifecycle/GameEngineLifecycle.h"

#include "Platforms/Linux/Platform.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "lifecycle/GameEngineCommand.h"
#include "lifecycle/GameEngineShell.h"
#include "lifecycle/LifecycleInternal.h"
#include "lifecycle/LifecycleServices.h"
#include "scripting/ScriptManager.h"

bool Application::mbInitialized = false;
bool Application::mbShutdown = false;
bool Application::mbQuit = false;
bool Application::mbHosted = false;

void Application::Run()
{
    // Cleared on every entry, so a quit left over from an earlier run does not end this one at
    // once.
    mbQuit = false;
    if (mbHosted)
        return;  // the host's frames are the loop's passes
    while (!mbQuit) {
        if (GameEngine_RequestedQuit()) {
            mbQuit = true;
            break;
        }
        // GameEngine_RequestedQuit is tested before each pass, so a request made during a pass
        // ends the loop before the next one.
        InternalLoop();
    }
}

void Application::InternalLoop()
{
    if (!GameEngineLifecycle::mbSuspendGameLoop)
        GameEngineLifecycle::Loop();
    if (Platform::smInstance)
        Platform::smInstance->Update();
    // Exit requests are handled last, after the frame and the platform update of the same pass.
    GameEngine::ProcessExitRequests(false);
}

void Application::Initialize()
{
    mbInitialized = true;
    mbShutdown = false;
}

void Application::Shutdown()
{
    // A repeated call leaves the flags that the first call set.
    if (mbShutdown)
        return;
    mbInitialized = false;
    mbShutdown = true;
    mbHosted = false;
}

void GameEngineLifecycle::Run(const char* commandLine)
{
    GameEngineObjects* record = spGameEngineObjects;
    // The command line is stored in the record before running, so a command runs with it already
    // in place.
    if (record)
        record->mpCommandLine = Lifecycle::KeepCommandLine(commandLine);
    const char* kept = record ? record->mpCommandLine : nullptr;
    if (kept && Lifecycle::IsCommandLineToRun(kept))
        GameEngineCommand::Execute(kept, record->mCommandResults);
    // Read again, because the record may be gone after the command has run, and then no loop is
    // started.
    if (!spGameEngineObjects)
        return;
    Application::Run();
    // Hosted, the loop goes on in the host's frames, and GameEngine_Stop ends what it ran.
    if (Application::mbHosted)
        return;
    // Script threads are ended before the scenes are shut down.
    ScriptManager::EndThreads();
    LifecycleServices::Get().SceneShutdownAll();
}
