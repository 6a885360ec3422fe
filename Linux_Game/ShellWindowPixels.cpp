// The window as the window system has it: its size, and the frame a window manager put around it.
// Out of the unity batch: the X11 headers that SDL_syswm.h brings define names (None, Status,
// Bool...) that other files use.
#include "GameShell.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

namespace {

bool X11Window(SDL_Window* window, Display** display, Window* xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return false;
    *display = info.info.x11.display;
    *xwindow = info.info.x11.window;
    return true;
}

int sMeasureError = 0;

int NoteMeasureError(Display*, XErrorEvent* error)
{
    sMeasureError = error->error_code;
    return 0;
}

bool MeasureFrame(Display* display, Window client, int frame[4])
{
    // Up from the window to the last ancestor below the root: the frame the manager made.
    Window ancestor = client;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, ancestor, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == 0 || parent == root)
            break;
        ancestor = parent;
    }
    XWindowAttributes inner, outer;
    int x = 0, y = 0;
    Window child = 0;
    if (ancestor == client || !XGetWindowAttributes(display, client, &inner) ||
        !XGetWindowAttributes(display, ancestor, &outer) ||
        !XTranslateCoordinates(display, client, ancestor, 0, 0, &x, &y, &child))
        return false;
    // From the ancestor's outer edge (its border included) to the window's inside, on each side.
    const int border = outer.border_width;
    frame[0] = std::max(0, y + border);
    frame[1] = std::max(0, x + border);
    frame[2] = std::max(0, outer.height + border - y - inner.height);
    frame[3] = std::max(0, outer.width + border - x - inner.width);
    return true;
}

}  // namespace

void ShellWindowPixels(SDL_Window* window, int* width, int* height)
{
    int w = 0, h = 0;
    if (window) {
        SDL_GetWindowSize(window, &w, &h);
        Display* display = nullptr;
        Window xwindow = 0;
        XWindowAttributes attributes;
        if (X11Window(window, &display, &xwindow) && XGetWindowAttributes(display, xwindow, &attributes)) {
            w = attributes.width;
            h = attributes.height;
        }
    }
    *width = w;
    *height = h;
}

bool ShellMeasureWindowFrame(SDL_Window* window, int frame[4])
{
    Display* display = nullptr;
    Window client = 0;
    if (!X11Window(window, &display, &client))
        return false;
    // The manager may destroy its frame at any moment (it quits, or lets the window go): an error
    // about a window that is gone fails the measure instead of ending the program, as Xlib's own
    // handler would. The requests before are settled first, so that their errors go where they did.
    XSync(display, False);
    sMeasureError = 0;
    const XErrorHandler previous = XSetErrorHandler(&NoteMeasureError);
    int measured[4] = {0, 0, 0, 0};
    const bool framed = MeasureFrame(display, client, measured);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!framed || sMeasureError != 0)
        return false;
    std::copy(measured, measured + 4, frame);
    return true;
}
