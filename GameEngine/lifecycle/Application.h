#pragma once
// The engine's own frame loop, for a host that runs the engine from a start-up command instead
// of the application shell: frames (unless the game loop is suspended), the platform's update
// and the exit requests, over and over until quitting is requested (GameEngine_RequestQuit,
// the script function EngineQuit, or a reset, which asks the engine to quit on this platform).
// Main thread only.

class Application {
public:
    // Runs InternalLoop until mbQuit is set or quitting is requested; a quit requested before
    // the call runs no frame.
    static void Run();
    static void InternalLoop();
    // Marks the application running (every start of the engine).
    static void Initialize();
    // The first call after a start marks the application shut down; later calls do nothing.
    static void Shutdown();

    static bool mbInitialized;
    static bool mbShutdown;
    static bool mbQuit;
};
