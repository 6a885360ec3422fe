#pragma once
// The launcher's web view on Qt 5 WebKit: the front end the application shell installs so that
// Launcher::Go shows its pages in a window. Qt stays inside this folder's sources; nothing here
// needs its headers.
//
// The first Go makes the QApplication (given the program's name), which then lasts as long as the
// process: WebKit does not survive it being remade. Each Go makes a fixed-size QWebView and
// destroys it before it returns. Qt finds its plugins in the system's plugin folders. Pages
// see the bridge object "VyxLauncherObject" (the property mScriptRequest, the slots Go,
// OnSetTitle, OnWindowObjectCleared and ExecuteLua). The view loads and navigates only to files
// under the launcher folder: remote addresses and other files are refused with a console line.
// Without a display (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM) the view does not open and
// the launcher goes on without it.

struct LauncherQt {
    // Makes the web view the launcher's front end (Launcher::InstallFrontEnd).
    static void Install();
};
