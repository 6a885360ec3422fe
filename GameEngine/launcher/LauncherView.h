#pragma once
// The window the launcher shows its pages in, and the front end that makes it. The launcher's
// logic (Launcher.h) knows no toolkit: it asks the view through this interface, and the view
// reports back through the launcher's entry points (the requests a page writes, the bridge
// object's slots, the page's window object being replaced, the window closing).
//
// Two front ends stand behind it: the web view of launcher/qt/ (LauncherQt.h), which the
// application shell installs, and the headless view (HeadlessLauncherView.h), which shows
// nothing. Main thread only.

#include "core/text/String.h"

class Launcher;

// How the launcher wants its window; the view applies it once, before the first page.
struct LauncherViewSettings {
    int mWidth = 0;  // a fixed size in pixels; the window is centred on its screen
    int mHeight = 0;
    String mFontFamily;
    int mFontPoints = 0;
    bool mbFontBold = false;
    bool mbJavaScript = false;
    bool mbPrivateBrowsing = false;
    bool mbLocalContentCanReachRemote = false;
    // The one native folder (a path with '/', ending in '/') whose files pages may load and
    // navigate to. Anything else, remote addresses included, is refused with a console line.
    String mAllowedFolder;
};

class LauncherView {
public:
    virtual ~LauncherView() = default;

    // The launcher the view reports to; null detaches it.
    virtual void Attach(Launcher* launcher) = 0;
    // Size, place, font and page settings; from now on a page replacing its window object is
    // reported (Launcher::OnWindowObjectCleared).
    virtual void Initialize(const LauncherViewSettings& settings) = 0;
    // Turns the page's scroll bars off and adds the bridge object to the page's JavaScript
    // window under that name. False when the view has no page or the page no frame.
    virtual bool AddBridgeObject(const char* name) = 0;
    // Accepts tab and click focus and takes the focus as the active window.
    virtual void TakeFocus() = 0;
    virtual void SetTitle(const String& title) = 0;
    // The application's window icon: a file URL.
    virtual void SetWindowIcon(const String& url) = 0;
    // Shows the text as HTML; relative links resolve against the base URL.
    virtual void SetHtml(const String& html, const String& baseUrl) = 0;
    // Runs the script in the page's frame and drops its result; false when there is no page or
    // frame to run it in.
    virtual bool EvaluateJavaScript(const String& script) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    // Runs until the window is closed; returns at once when it already is.
    virtual void RunEventLoop() = 0;
    // False for a view that answers by itself and needs no page.
    virtual bool NeedsPage() const { return true; }
};

class LauncherFrontEnd {
public:
    virtual ~LauncherFrontEnd() = default;
    // Starts the toolkit (its application object, given the program's name) and makes the
    // view; null when the toolkit cannot start here.
    virtual LauncherView* OpenView() = 0;
    // Destroys the view, then the toolkit's application object.
    virtual void CloseView(LauncherView* view) = 0;
};
