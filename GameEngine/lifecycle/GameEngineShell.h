#pragma once
// The shell interface: the flat functions, with unmangled names, through which the application
// shell starts, runs, feeds and stops the engine. Sizes are float pairs. Main thread only.
//
//   GameEngine_Start      starts the engine (false when start-up fails; the outputs are then
//                         untouched), has "_boot.lua" run by the first frame's script update,
//                         runs the start-up command line, and answers the preferences' "Window
//                         Size" (0 and 0 when missing) and "Windowed" (unchanged when missing).
//                         A second call answers again without starting anything. The caller runs
//                         the frames: a command that enters the engine's loop returns at once,
//                         and the caller's GameEngine_Loop calls are that loop (Application.h).
//   GameEngine_Loop       one frame unless the game loop is suspended, then the exit requests
//                         (one pass of the engine's loop, Application::InternalLoop)
//   GameEngine_Event      a window event for the game window; dropped while there is none
//   GameEngine_Stop       every scene shut down, then the engine
//
// Null output pointers are skipped.

extern "C" {
bool GameEngine_Start(const char* commandLine, float* width, float* height, bool* windowed);
int GameEngine_Loop();
void GameEngine_Event(unsigned long type, long a, long b, long c);
int GameEngine_Stop();
void GameEngine_SetExeFile(const char* path);
void GameEngine_SuspendGameLoop(bool suspend);
void GameEngine_RequestQuit();
bool GameEngine_RequestedQuit();
bool GameEngine_GetWindowed();
void GameEngine_ToggleWindowed(bool store);
void GameEngine_GetWindowSize(float* width, float* height);
void GameEngine_GetFullScreenSize(float* width, float* height);
void GameEngine_ReInitializeDevice();
}
