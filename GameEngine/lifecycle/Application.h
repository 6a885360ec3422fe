#pragma once
// The engine's own frame loop, which the start-up commands "Run" and "LoadScript" enter: frames
// (unless the game loop is suspended), the platform's update and the exit requests, over and over
// until quitting is requested (GameEngine_RequestQuit, the script function EngineQuit, or a
// reset, which asks the engine to quit on this platform).
//
// A host that runs the frames itself (the application shell: GameEngine_Start, then
// GameEngine_Loop once a frame) owns that loop: started through GameEngine_Start, the engine is
// hosted, Run returns at once, and each of the host's GameEngine_Loop calls is one pass of it
// (InternalLoop). The host's quit ends it, and GameEngine_Stop ends the scenes. So a game started
// with a command is paced, shown, fed events and stopped by its host as one started without. Main
// thread only.

class Application {
public:
    // Hosted: returns at once. Otherwise runs InternalLoop until mbQuit is set or quitting is
    // requested; a quit requested before the call runs no frame.
    static void Run();
    // One pass: a frame unless the game loop is suspended, the platform's update, the exit requests.
    static void InternalLoop();
    // Marks the application initialized (every start of the engine).
    static void Initialize();
    // The first call after a start marks the application shut down and no longer hosted; later
    // calls do nothing.
    static void Shutdown();

    static bool mbInitialized;
    static bool mbShutdown;
    static bool mbQuit;
    // A host runs the frames (set by GameEngine_Start for the engine's life).
    static bool mbHosted;
};
