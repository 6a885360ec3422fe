#pragma once
// The glue between the render device, which speaks OpenGL alone, and the window system that owns
// the game window and its OpenGL context (SDL2 here). The application shell hands over the window
// whose context is the one to present and says whether presenting is allowed; the device
// presents through the glue, loads its OpenGL entry points through it, and asks it for the video
// memory and the display modes when it starts. The device clears the ready flag whenever it
// changes the window or full-screen size, so that the shell resizes before the next frame is
// shown. Main thread only.

#include <cstdint>
#include <vector>

struct SDL_Window;

// Stores the window whose OpenGL context is presented; not owned, not made current (the shell
// makes its context current itself). Null: nothing to present.
void RenderDeviceGL_ObjC_SetCurrentContext(SDL_Window* window);
SDL_Window* RenderDeviceGL_ObjC_GetCurrentContext();
// Whether presenting is allowed; true at start.
void RenderDeviceGL_ObjC_SetContextReady(bool ready);
bool RenderDeviceGL_ObjC_GetContextReady();
// False, with nothing done, while the context is not ready; otherwise swaps the window's buffers
// when a window is set, and answers true (also without a window).
bool RenderDeviceGL_ObjC_Present();
// Called by RenderDeviceGL_ObjC_Present just before the buffers are swapped, while the finished
// frame is still in the back buffer (the shell's screenshots); null for none.
typedef void (*RenderDeviceGL_PresentHook)(void* user);
void RenderDeviceGL_SetPresentHook(RenderDeviceGL_PresentHook hook, void* user);
// The largest video memory, in bytes, of the accelerated renderers behind the current context;
// 0 when none is accelerated or the window system cannot tell (EGL, software rendering).
uint64_t RenderDeviceGL_ObjC_GetTotalVram();

// An OpenGL entry point of the current context by name, or null.
void* RenderDeviceGL_GetProcAddress(const char* name);

// One display mode as the window system reports it.
struct RenderDeviceGL_DisplayMode {
    long mWidth = 0;
    long mHeight = 0;
    long mBitsPerPixel = 0;
    long mRefreshRate = 0;
    bool mbSafeForHardware = false;
    bool mbStretched = false;
};

// The modes of one display in the window system's order and the bits per pixel of its current
// mode. False (and nothing filled) when the display cannot be asked. Modes the window system
// reports without a size are left out.
bool RenderDeviceGL_GetDisplayModes(int display, std::vector<RenderDeviceGL_DisplayMode>& modes, long& currentBits);
