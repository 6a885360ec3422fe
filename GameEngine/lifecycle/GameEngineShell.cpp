// The shell interface over GameEngine.

#include "lifecycle/GameEngineShell.h"

#include "Platforms/Linux/Platform.h"
#include "core/math/Vector.h"
#include "engine/GameEngine.h"
#include "engine/GameEngineObjects.h"
#include "lifecycle/Application.h"
#include "lifecycle/GameEngineCommand.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "lifecycle/LifecycleInternal.h"
#include "lifecycle/LifecycleServices.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "scripting/ScriptManager.h"

namespace {

// Each null output pointer is skipped on its own.
void CopySize(const Vector2& size, float* width, float* height)
{
    if (width)
        *width = size.x;
    if (height)
        *height = size.y;
}

}  // namespace

extern "C" {

// When Initialize fails the function returns false at once, leaving every output untouched.
bool GameEngine_Start(const char* commandLine, float* width, float* height, bool* windowed)
{
    if (!GameEngineLifecycle::Initialize(commandLine))
        return false;
    // The shell runs the frames: a command that enters the engine's loop leaves it to the shell.
    Application::mbHosted = true;
    // The boot script is loaded before the start-up command line runs.
    ScriptManager::Load("_boot.lua", false);
    GameEngineObjects* record = spGameEngineObjects;
    // The command runs only when IsCommandLineToRun accepts the record's copy of the line, and its
    // results go into the record.
    if (record && Lifecycle::IsCommandLineToRun(record->mpCommandLine))
        GameEngineCommand::Execute(record->mpCommandLine, record->mCommandResults);

    PropertySet* live = GameEngine::GetPreferencesSet();
    const Vector2* size = live ? live->GetKeyValue<Vector2>(Symbol("Window Size"), true) : nullptr;
    // A missing "Window Size" key answers 0 and 0.
    CopySize(size ? *size : Vector2(0.0f, 0.0f), width, height);
    const bool* storedWindowed = live ? live->GetKeyValue<bool>(Symbol("Windowed"), true) : nullptr;
    if (storedWindowed && windowed)
        *windowed = *storedWindowed;
    return true;
}

int GameEngine_Loop()
{
    // One pass of the engine's loop. The result is always 0.
    Application::InternalLoop();
    return 0;
}

void GameEngine_Event(unsigned long type, long a, long b, long c)
{
    LifecycleServices& services = LifecycleServices::Get();
    // Events that arrive before the game window exists are dropped.
    if (services.GameWindowExists())
        services.GameWindowProcessMessage(type, a, b, c);
}

int GameEngine_Stop()
{
    // Scripts waiting on what the scenes' shutdown ends (a walk, a chore) stay where they are.
    ScriptManager::EndThreads();
    // Shutdown ends the script threads and shuts the scenes down again after this.
    LifecycleServices::Get().SceneShutdownAll();
    GameEngineLifecycle::Shutdown();
    return 0;
}

void GameEngine_SuspendGameLoop(bool suspend) { GameEngineLifecycle::SetSuspendGameLoop(suspend); }

bool GameEngine_GetWindowed() { return RenderDevice::Windowed(); }

void GameEngine_ToggleWindowed(bool store) { RenderDevice::ToggleWindowed(store); }

void GameEngine_GetWindowSize(float* width, float* height) { CopySize(RenderDevice::mWindowSize, width, height); }

void GameEngine_GetFullScreenSize(float* width, float* height)
{
    CopySize(RenderDevice::mFullScreenSize, width, height);
}

// This only sets the flag. The next RenderFX then presents instead of drawing.
void GameEngine_ReInitializeDevice() { RenderDevice::mbReInitializeDevice = true; }
}
