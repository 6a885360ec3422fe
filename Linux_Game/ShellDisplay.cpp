// Out of the unity batch: the X11 headers that SDL_syswm.h brings define names (None, Status,
// Bool...) that other files use.
#include "ShellDisplay.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

Display* spWatched = nullptr;
bool sbLost = false;

const char* Variable(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

void EndNow(int) { _exit(kShellNoDisplayStatus); }

// Every lost X connection comes here first (Xlib's handler of the process), then to the
// connection's exit handler.
int OnConnectionLost(Display* display)
{
    if (!sbLost) {
        std::fprintf(stderr, "Lost the display \"%s\": the game quits\n", DisplayString(display));
        std::fflush(stderr);
    }
    if (display != spWatched)
        _exit(kShellNoDisplayStatus);
    if (!sbLost) {
        sbLost = true;
        struct sigaction action = {};
        action.sa_handler = &EndNow;
        sigaction(SIGALRM, &action, nullptr);
        alarm(kShellLostDisplaySeconds);
    }
    return 0;
}

// Returning leaves the connection unusable (Xlib's calls on it then return at once) and the
// program running: the shell sees the display lost after the call in progress.
void KeepRunning(Display*, void*) {}

}  // namespace

std::string ShellNamedDisplay()
{
    if (const char* x11 = Variable("DISPLAY"))
        return std::string("the display \"") + x11 + "\"";
    if (const char* wayland = Variable("WAYLAND_DISPLAY"))
        return std::string("the Wayland display \"") + wayland + "\"";
    return std::string();
}

const char* ShellNamedDisplayDrivers()
{
    const bool x11 = Variable("DISPLAY"), wayland = Variable("WAYLAND_DISPLAY");
    if (x11 && wayland)
        return "x11,wayland";  // SDL's own order
    return x11 ? "x11" : wayland ? "wayland" : nullptr;
}

std::string ShellNoWindowLine(const char* reason)
{
    const std::string display = ShellNamedDisplay();
    return "Unable to open a window" + (display.empty() ? std::string() : " on " + display) + ": " +
           (reason ? reason : "");
}

void ShellWatchDisplays() { XSetIOErrorHandler(&OnConnectionLost); }

void ShellWatchWindowDisplay(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    spWatched = info.info.x11.display;
    XSetIOErrorHandler(&OnConnectionLost);
    XSetIOErrorExitHandler(spWatched, &KeepRunning, nullptr);
}

bool ShellDisplayLost() { return sbLost; }
