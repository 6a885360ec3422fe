// The game program: the launcher's web view as the front end (unless there is no display), then
// the shell's window and frame loop over the engine.
#include "GameShell.h"
#include "core/String.h"
#include "launcher/qt/LauncherQt.h"

#include <SDL.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland))
        LauncherQt::Install();
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    String commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            commandLine += " ";
        commandLine += argv[i];
    }
    GameShell shell(Shell_EngineCalls());
    if (shell.Start(commandLine.c_str()))
        shell.Run();
    shell.Terminate();
    return 0;
}
