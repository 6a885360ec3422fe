// The render device's window-system glue in the fuzz build, in place of the one that speaks SDL2
// and GLX: no window, no context, no display. The device finds no OpenGL entry points here and
// presents nothing; a target that needs entry points installs its own table (NullGL.h).
#include "Platforms/Linux/RenderDeviceGL.h"

namespace {

SDL_Window* spWindow = nullptr;
bool sbReady = true;
RenderDeviceGL_PresentHook spHook = nullptr;
void* spHookUser = nullptr;

}  // namespace

void RenderDeviceGL_ObjC_SetCurrentContext(SDL_Window* window) { spWindow = window; }

SDL_Window* RenderDeviceGL_ObjC_GetCurrentContext() { return spWindow; }

void RenderDeviceGL_ObjC_SetContextReady(bool ready) { sbReady = ready; }

bool RenderDeviceGL_ObjC_GetContextReady() { return sbReady; }

void RenderDeviceGL_SetPresentHook(RenderDeviceGL_PresentHook hook, void* user)
{
    spHook = hook;
    spHookUser = user;
}

bool RenderDeviceGL_ObjC_Present()
{
    if (!sbReady)
        return false;
    if (spHook)
        spHook(spHookUser);
    return true;
}

// No context to make a frame buffer object in: the picture is never fitted, and the back buffer is
// always the window's own.
bool RenderDeviceGL_FitPicture(int, int, const int[4]) { return false; }

void RenderDeviceGL_UnfitPicture() {}

unsigned int RenderDeviceGL_GetBackBufferFramebuffer() { return 0; }

uint64_t RenderDeviceGL_ObjC_GetTotalVram() { return 0; }

void* RenderDeviceGL_GetProcAddress(const char*) { return nullptr; }

bool RenderDeviceGL_GetDisplayModes(int, std::vector<RenderDeviceGL_DisplayMode>&, long&) { return false; }
