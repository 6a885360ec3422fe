// The window's size as the window system has it. Out of the unity batch: the X11 headers that
// SDL_syswm.h brings define names (None, Status, Bool...) that other files use.
#include "GameShell.h"

#include <SDL.h>
#include <SDL_syswm.h>

void ShellWindowPixels(SDL_Window* window, int* width, int* height)
{
    int w = 0, h = 0;
    if (window) {
        SDL_GetWindowSize(window, &w, &h);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        XWindowAttributes attributes;
        if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11 &&
            XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
            w = attributes.width;
            h = attributes.height;
        }
    }
    *width = w;
    *height = h;
}
