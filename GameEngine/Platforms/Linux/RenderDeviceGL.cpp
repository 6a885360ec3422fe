#include "Platforms/Linux/RenderDeviceGL.h"

#include <GL/glx.h>
#include <SDL2/SDL.h>

#include <cstring>

#ifndef GLX_RENDERER_ACCELERATED_MESA
#define GLX_RENDERER_ACCELERATED_MESA 0x8186
#define GLX_RENDERER_VIDEO_MEMORY_MESA 0x8187
#endif

namespace {

SDL_Window* sGLScreenContext = nullptr;
bool GLContextReady = true;
RenderDeviceGL_PresentHook sPresentHook = nullptr;
void* spPresentHookUser = nullptr;

typedef Bool (*QueryRendererInteger)(int attribute, unsigned int* value);

}  // namespace

void RenderDeviceGL_ObjC_SetCurrentContext(SDL_Window* window) { sGLScreenContext = window; }

SDL_Window* RenderDeviceGL_ObjC_GetCurrentContext() { return sGLScreenContext; }

void RenderDeviceGL_ObjC_SetContextReady(bool ready) { GLContextReady = ready; }

bool RenderDeviceGL_ObjC_GetContextReady() { return GLContextReady; }

void RenderDeviceGL_SetPresentHook(RenderDeviceGL_PresentHook hook, void* user)
{
    sPresentHook = hook;
    spPresentHookUser = user;
}

bool RenderDeviceGL_ObjC_Present()
{
    if (!GLContextReady)
        return false;
    if (sPresentHook)
        sPresentHook(spPresentHookUser);
    if (sGLScreenContext)
        SDL_GL_SwapWindow(sGLScreenContext);
    return true;
}

uint64_t RenderDeviceGL_ObjC_GetTotalVram()
{
    // Only a GLX context can be asked (GLX_MESA_query_renderer); an EGL context, or none, says 0.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0 || !glXGetCurrentContext())
        return 0;
    const QueryRendererInteger query = reinterpret_cast<QueryRendererInteger>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXQueryCurrentRendererIntegerMESA")));
    if (!query)
        return 0;
    unsigned int accelerated[1] = {0};
    unsigned int megabytes[1] = {0};
    if (!query(GLX_RENDERER_ACCELERATED_MESA, accelerated) || !accelerated[0])
        return 0;
    if (!query(GLX_RENDERER_VIDEO_MEMORY_MESA, megabytes))
        return 0;
    return uint64_t(megabytes[0]) * 1024u * 1024u;
}

void* RenderDeviceGL_GetProcAddress(const char* name)
{
    if (!name || !SDL_GL_GetCurrentContext())
        return nullptr;
    return SDL_GL_GetProcAddress(name);
}

bool RenderDeviceGL_GetDisplayModes(int display, std::vector<RenderDeviceGL_DisplayMode>& modes, long& currentBits)
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    SDL_DisplayMode current;
    if (SDL_GetCurrentDisplayMode(display, &current) != 0)
        return false;
    currentBits = long(SDL_BITSPERPIXEL(current.format));
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0)
            continue;
        RenderDeviceGL_DisplayMode entry;
        entry.mWidth = mode.w;
        entry.mHeight = mode.h;
        entry.mBitsPerPixel = long(SDL_BITSPERPIXEL(mode.format));
        entry.mRefreshRate = mode.refresh_rate;
        // The window system lists only modes the display can show, none of them stretched.
        entry.mbSafeForHardware = true;
        entry.mbStretched = false;
        modes.push_back(entry);
    }
    return true;
}
