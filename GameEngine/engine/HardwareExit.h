#pragma once
// Requests to leave the running game for a reason outside it: a system reset, a power event, a
// channel change, a data screen, a manual exit. Each reason is one static request object
// (GameEngine::msExitReset ... msExitManual). A request is made with Exit(); scripts and the
// save system forbid exits for a while with SetAllowExit(false) and allow them again with
// SetAllowExit(true), which count, so nested forbids need as many allows. After every frame
// GameEngine::ProcessExitRequests carries out what is requested and allowed (or forced).
//
// Only the reset reaches the platform: its DoExit returns the request to idle and calls
// Platform::Reset, which on this machine asks the engine to quit. The other four do nothing and
// keep their requested flag, so a processed power request is processed again after every
// frame. Main thread only.

#include "engine/GameEngine.h"

class GameEngine::HardwareExit {
public:
    HardwareExit() = default;
    HardwareExit(const HardwareExit&) = delete;
    HardwareExit& operator=(const HardwareExit&) = delete;
    virtual ~HardwareExit() = default;

    // In the order of their slots.
    virtual void Exit() { mbExitRequested = true; }
    virtual bool GetExit() { return mbExitRequested; }
    virtual void DoExit() = 0;
    virtual bool IsPrepped() { return mbPrepped; }
    virtual bool Prep()
    {
        mbPrepped = true;
        return true;
    }
    virtual bool CanExit() { return GetAllowExit(); }
    virtual void SetAllowExit(bool allow) { mAllowCount += allow ? 1 : -1; }
    virtual bool GetAllowExit() { return mAllowCount > 0; }
    // Carries the request out when it is requested, not already being processed, and allowed
    // or forced; true when it was taken up.
    virtual bool ProcessRequests(bool force);
    virtual bool ProcessTest() { return GetExit() && CanExit(); }

    int mAllowCount = 1;
    bool mbPrepped = false;
    bool mbExitRequested = false;
    bool mbProcessing = false;
};

class GameEngine::HardwareExitReset : public GameEngine::HardwareExit {
public:
    void Exit() override { mbExitRequested = true; }
    void DoExit() override;
};

class GameEngine::HardwareExitPower : public GameEngine::HardwareExit {
public:
    void DoExit() override {}
};

class GameEngine::HardwareExitChannel : public GameEngine::HardwareExit {
public:
    void DoExit() override {}
    bool ProcessTest() override { return HardwareExit::ProcessTest(); }
};

class GameEngine::HardwareExitDataScreen : public GameEngine::HardwareExit {
public:
    void DoExit() override {}
};

class GameEngine::HardwareExitManual : public GameEngine::HardwareExit {
public:
    void DoExit() override {}
};
