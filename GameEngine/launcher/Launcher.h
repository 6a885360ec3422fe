#pragma once
// The launcher: the window of local web pages shown before the game, from the game data's
// "Launcher" folder. A page talks to the engine through the bridge object "VyxLauncherObject"
// in its JavaScript window: it writes requests into the object's property mScriptRequest and
// calls its slots (Go, OnSetTitle, OnWindowObjectCleared, ExecuteLua); the launcher answers by
// running JavaScript in the page. The request "command=launch" closes the window and lets the
// engine's start-up go on; closing the window any other way stops it.
//
// Requests, "<name>=<value>" (split at the first "="; without one the value is empty):
//   command=is_online   answers onlineCheck(1) or onlineCheck(0) from the platform
//   command=launch      sets the launch flag and closes the window
//   lua=<text>          runs the text ("%20" for blanks) with values pushed as text and
//                       answers luaResult("<first>","<second>",...), each a JSON string
//   nav=<page>          shows another page of the folder (a plain name only)
//   browse=<url>        opens an http or https URL through the platform
//   mailto=<address>    opens a "mailto:" address, its blanks as "%20", through the platform
// Anything else is ignored; a refused value writes a console line.
//
// Pages are read through the engine's file system. The view comes from a front end: the one a
// shell installed (the web view), or the headless one, which answers "launch" by itself, when
// none is installed or the variable ZQ_LAUNCHER says "headless" (runs without a display).
// Main thread only; Go runs the view's event loop before the engine's first frame.

#include "core/text/String.h"

class LauncherFrontEnd;
class LauncherView;

class Launcher {
public:
    static const char* const kBridgeObjectName;  // "VyxLauncherObject"
    static const char* const kWindowTitle;       // "Pombrel"
    static const char* const kIconPath;          // "images/gameapp.png", under the base URL
    // The start setting: "headless" picks the headless view whatever front end is installed.
    static const char* const kViewVariable;  // "ZQ_LAUNCHER"

    // Runs a launcher on the game data's "Launcher" folder: the first page by the mode (2
    // "success.html", 3 "finish.html", 4 "finish2.html", any other "index.html"), the system
    // cursor shown while the view's loop runs. True when a page asked to launch, or when the
    // game has no first page (no window opens: the game starts at once). False when the window
    // was closed, the first page is empty, or a launcher already runs (a page calling the
    // bridge's Go slot).
    static bool Go(int mode);
    static const char* GetFirstPage(int mode);
    // The front end of the shell; null leaves the headless one. Answers the one before.
    static LauncherFrontEnd* InstallFrontEnd(LauncherFrontEnd* frontEnd);
    static bool IsRunning();

    // The folder's path ends in a separator; the base URL is "file:///" and the path with '/'.
    // Starts the Lua state and shows the first page (Init).
    Launcher(const String& folder, int mode, LauncherView& view);
    ~Launcher();
    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    void Init();
    // Shows a page of the engine's file system; a missing or empty one changes nothing.
    void LoadURL(const char* page);
    // Sets the view up, once.
    void InitializeView(LauncherView& view);
    // Adds the bridge object to the page's window (when it has a page and frame).
    void SetLauncherObject();
    // Runs the script in the page; dropped when there is no page or frame.
    void ExecuteJavaScript(const String& script);
    void CheckOnline();
    // The bridge property: the page writes a request, which is then carried out.
    void SetRequest(const String& request);
    const String& GetRequest() const { return mScriptRequest; }
    void ProcessScriptRequest();
    // The request form: answers the page with luaResult(...).
    void ExecuteLua(const String& text);
    // The slot form: the first result, empty when there is none.
    String ExecuteLuaForResult(const String& text);

    // The other slots, and the view's reports.
    void OnSetTitle(const String& title);
    void OnWindowObjectCleared();
    void OnViewClosed();

    const String& GetBaseURL() const { return mBaseURL; }
    bool GetLaunch() const { return mbLaunch; }
    bool IsViewInitialized() const { return mbViewInitialized; }
    // Whether a page was shown since the launcher was made.
    bool HasShownPage() const { return mbPageShown; }

    // The text as a JSON string literal, quotes included: '"', '\' and control characters
    // escaped, and the line and paragraph separators (which end a script line) as \u2028, \u2029.
    static String QuoteForScript(const String& text);

private:
    String mBaseURL;
    LauncherView* mpView;
    int mPageMode;
    bool mbLaunch;
    String mScriptRequest;
    bool mbViewInitialized;
    bool mbPageShown;
    String mFolder;  // native, with '/'
};
