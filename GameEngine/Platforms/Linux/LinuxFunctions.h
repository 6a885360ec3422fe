#pragma once
// The plain functions under the Linux platform object: the resource folder, the user's language,
// system strings, the per-user data and configuration folders, files replaced atomically, the
// global data store, URLs, the network check and the key state.
//
// What needs a window (key state, alerts, the cursor, ending the application) or reaches out of
// the process (opening a URL, the network check) goes through LinuxPlatformCalls. The
// application shell fills in its part when it starts, tests replace the rest; a call left null
// answers as a machine without a window would (nothing pressed, alerts on the console).
//
// Folder and file names are native paths with '/'. Main thread only.

#include "core/text/String.h"

struct LinuxPlatformCalls {
    // The application shell.
    bool (*mpIsKeyDown)(int inputCode);  // any code of the key table, modifiers and mouse buttons too
    void (*mpAlert)(const char* message, const char* title);
    void (*mpShowSystemCursor)(bool show);
    void (*mpSetCursorPosition)(int x, int y);  // view coordinates, origin at the top left
    void (*mpTerminate)();
    // The desktop: hand a checked URL to the user's opener; probe the network.
    bool (*mpOpenURL)(const char* url);
    bool (*mpIsNetworkAvailable)();
};

// The calls in force; setting answers the previous ones.
const LinuxPlatformCalls& Linux_GetPlatformCalls();
LinuxPlatformCalls Linux_SetPlatformCalls(const LinuxPlatformCalls& calls);
// No shell; URLs through xdg-open, the network by a TCP connection to the maker's web host.
LinuxPlatformCalls Linux_DefaultPlatformCalls();

// The environment variable that names the resource folder in place of the executable's folder.
extern const char* const kLinuxResourceDirVariable;
// The maker's folder under the data and configuration folders.
extern const char* const kLinuxMakerFolder;

// The resource folder without a final '/': $ZQ_RESOURCE_DIR (made absolute) when set, else the
// folder of the running executable; empty when neither is known.
String Linux_GetResourceDirectory();
// The user's language setting: the first of LANGUAGE (its first entry), LC_ALL, LC_MESSAGES and
// LANG that is set and not empty; empty when none is. Copied into buffer (cut to fit).
void Linux_GetSystemLanguage(char* buffer, int size);
// "fr_CA.UTF-8", "fr", "zh_TW"... -> the platform's language number; "C", "POSIX", nothing or
// an unknown language: 0 (english).
int Linux_LanguageFromLocale(const char* locale);
String Linux_GetOSString();
String Linux_GetCPUString();
String Linux_GetGPUString();
int Linux_GetProcessorCount();

// "<$XDG_DATA_HOME or $HOME/.local/share>/Vexmor Games/" and likewise for the configuration
// ($XDG_CONFIG_HOME, $HOME/.config). A relative XDG folder is ignored; without HOME (and no
// absolute XDG folder) the result is empty.
String Linux_GetUserDataFolder();
String Linux_GetConfigFolder();
// Makes the folder and any missing parents with mode 0700; true when it exists afterwards.
bool Linux_MakeFolders(const String& path);

// The whole file; false, with errno, when it cannot be read.
bool Linux_ReadFile(const String& path, String& data);
// Writes a temporary file beside path, syncs it and renames it over path, so path holds either
// the old or the whole new contents. False (with a console line) when any step fails.
bool Linux_WriteFileAtomically(const String& path, const String& data);

// The global data store: one text file in the configuration folder, values under "domain:key".
// A write holds the store's lock file beside it from its read to its rename; it is refused with a
// line when another writer holds the lock for more than a few seconds, or when a store that exists
// cannot be read. Only a regular file is read, and no link followed: anything else at the store's
// name (a FIFO, a link) answers no value to a read, with a line, and is left in place.
extern const char* const sLauncherPrefs;
String Linux_GlobalData_Path();
bool Linux_GlobalData_Get(const char* domain, const char* key, String& value);
bool Linux_GlobalData_Set(const char* domain, const char* key, const char* value);
bool Linux_GlobalData_Set_Int(const char* domain, const char* key, int value);

// Only "http://", "https://" and "mailto:" URLs are handed on; others are refused with a line.
bool Linux_OpenURL(const char* url);
bool Linux_IsNetworkAvailable();
// Starts xdg-open with the URL as its one argument (no shell); true when it started.
bool Linux_SpawnURLOpener(const char* url);
// True when a TCP connection to host:port opens within timeoutMs milliseconds.
bool Linux_ProbeTcp(const char* host, const char* port, int timeoutMs);

// An input code (Windows virtual-key numbers for keys, 256 keypad Enter, 768 to 770 mouse
// buttons): whether the shell reports it down. Codes outside the key table are never down.
bool Linux_IsKeyDown(int inputCode);
bool Linux_IsKeyTableCode(int inputCode);
void Linux_SetCursorPosition(int x, int y);
void Linux_ShowSystemCursor(bool show);
void Linux_Terminate();
void Linux_Shutdown();
// The shell's message box; without one the message goes to the console and the standard error.
void Linux_Alert(const char* message, const char* title);
