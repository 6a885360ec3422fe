// The exit requests and their processing after every frame.

#include "Platforms/Linux/Platform.h"
#include "engine/HardwareExit.h"

GameEngine::HardwareExitReset GameEngine::msExitReset;
GameEngine::HardwareExitPower GameEngine::msExitPower;
GameEngine::HardwareExitChannel GameEngine::msExitChannel;
GameEngine::HardwareExitDataScreen GameEngine::msExitDataScreen;
GameEngine::HardwareExitManual GameEngine::msExitManual;

bool GameEngine::HardwareExit::ProcessRequests(bool force)
{
    // False unless a request is pending, no pass is already running, and the allow count is
    // positive or force is set.
    if (mbProcessing || !GetExit() || (!force && !CanExit()))
        return false;
    mbProcessing = true;
    // Prep runs on the first pass only, since it sets mbPrepped.
    if (IsPrepped() || Prep()) {
        mbProcessing = false;
        DoExit();
    }
    return true;
}

void GameEngine::HardwareExitReset::DoExit()
{
    mbExitRequested = false;
    if (Platform::smInstance)
        Platform::smInstance->Reset();
}

void GameEngine::ProcessExitRequests(bool force)
{
    // Power is tried only when the reset was not taken up; channel, data-screen and manual
    // requests are not processed here.
    if (!msExitReset.ProcessRequests(force))
        msExitPower.ProcessRequests(force);
}
