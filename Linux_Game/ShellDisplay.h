#pragma once
// The display under the game's window. A display the user named (DISPLAY, else WAYLAND_DISPLAY)
// is where the window goes or nowhere: a window that cannot be opened there ends the program before
// its first frame, where SDL would fall back to its off-screen driver and play unseen. An X display
// lost while the game runs (the server killed, a log-out, a dropped remote desktop) ends the game
// with one line and the orderly shutdown of a quit, where Xlib's own handler would call exit() from
// inside a frame and run the static destructors under the live engine.

#include <string>

struct SDL_Window;

// The program's status when the display it was given cannot be had, or is lost.
constexpr int kShellNoDisplayStatus = 69;
// Once the window's display is lost, the shutdown has this long to end the program, which ends there
// otherwise (a call that was waiting on the display may never return).
constexpr unsigned kShellLostDisplaySeconds = 10;

// The display the user named, as console lines name it: `the display ":0"`, `the Wayland display
// "wayland-0"`; empty where neither variable names one.
std::string ShellNamedDisplay();
// SDL's video drivers for the display the user named ("x11", "wayland" or both); null for none.
const char* ShellNamedDisplayDrivers();
// "Unable to open a window on <the named display>: <reason>", or without a named display "Unable to
// open a window: <reason>".
std::string ShellNoWindowLine(const char* reason);

// From before SDL opens the display: a lost X connection prints "Lost the display "<name>": the game
// quits"; one that is not the watched window's ends the program at once with kShellNoDisplayStatus.
void ShellWatchDisplays();
// Watches the window's X display (nothing on other drivers; again after anything that may have set
// Xlib's handlers of its own, such as the launcher's toolkit). Losing it marks the display lost and
// lets the call in progress return: the shell then quits without touching the display again.
void ShellWatchWindowDisplay(SDL_Window* window);
bool ShellDisplayLost();
