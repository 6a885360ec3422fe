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
// frame is in the window's back buffer as it will show (the shell's screenshots); null for none.
typedef void (*RenderDeviceGL_PresentHook)(void* user);
void RenderDeviceGL_SetPresentHook(RenderDeviceGL_PresentHook hook, void* user);
// A picture not of the window's size (full screen on a display without the game's mode): the
// device draws its back buffer into a frame buffer object of the picture's size, and presenting
// scales that into the window's rectangle `place` (left, bottom, width and height in the window's
// pixels, from its bottom-left corner), the rest of the window black. False, with the window's own
// back buffer kept, when no such frame buffer can be made. Needs the window's context current;
// whatever was bound as the back buffer is bound as the new one.
bool RenderDeviceGL_FitPicture(int pictureWidth, int pictureHeight, const int place[4]);
// Back to drawing straight into the window's back buffer; the frame buffer object is released.
void RenderDeviceGL_UnfitPicture();
// The frame buffer that stands for the back buffer: 0 (the window's own) unless a picture is fitted.
unsigned int RenderDeviceGL_GetBackBufferFramebuffer();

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
