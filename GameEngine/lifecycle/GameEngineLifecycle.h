#pragma once
// The engine's life: start-up and shutdown in their order (GameEngineLifecycle.cpp), one frame
// and its drawing (GameEngineFrame.cpp), and the engine's own loop (Application.cpp). The engine
// record and its state are GameEngine's (engine/GameEngine.h). Main thread only.

#include "core/text/String.h"

class GameEngineLifecycle {
public:
    static bool Initialize(const char* commandLine);
    static void Shutdown();
    static void InitializeD3D();
    // One frame; true when the game window exists.
    static bool Loop();
    static bool Render();
    // True when a frame was presented.
    static bool RenderFX();
    static void DoPostUpdateScriptCall();
    static void SetDoPostUpdateScriptCall(bool call) { mbDoPostUpdateScriptCall = call; }
    static void SetSuspendGameLoop(bool suspend);
    static bool GetSuspendGameLoop() { return mbSuspendGameLoop; }
    // The engine's loop with a start-up command line (null: none), until quitting; under a host
    // that runs the frames, the host's loop (Application.h).
    static void Run(const char* commandLine);

    static bool mbSuspendGameLoop;
    static bool mbDoPostUpdateScriptCall;
    static String mPostUpdateScriptCall;
};
