#pragma once
// A launcher window that shows nothing. It keeps what the launcher asks of it and lets a test
// stand for the page and the user while its event loop runs: write requests into the bridge
// property, call the bridge's slots, replace the page's window object, close the window.
//
// Made to answer by itself, it writes "command=launch" as soon as its loop runs and needs no
// page: the view of runs without a display (Launcher.h).

#include "core/containers/DCArray.h"
#include "launcher/LauncherView.h"

#include <functional>

class HeadlessLauncherView : public LauncherView {
public:
    explicit HeadlessLauncherView(bool answersLaunch = false) : mbAnswersLaunch(answersLaunch) {}

    void Attach(Launcher* launcher) override { mpLauncher = launcher; }
    void Initialize(const LauncherViewSettings& settings) override;
    bool AddBridgeObject(const char* name) override;
    void TakeFocus() override { mbFocused = true; }
    void SetTitle(const String& title) override { mTitle = title; }
    void SetWindowIcon(const String& url) override { mIconURL = url; }
    // Replaces the page (its window object too, reported once the view is initialised).
    void SetHtml(const String& html, const String& baseUrl) override;
    bool EvaluateJavaScript(const String& script) override;
    void Show() override { mbShown = true; }
    void Close() override;
    // Answers "launch" when made to; else runs mOnEventLoop, and when the window is still open
    // after it, closes it as the user would (nothing else could end the loop).
    void RunEventLoop() override;
    bool NeedsPage() const override { return !mbAnswersLaunch; }

    // --- as the page ---
    void WriteRequest(const String& request);
    String ReadRequest() const;
    bool CallGo(int mode);
    void CallOnSetTitle(const String& title);
    String CallExecuteLua(const String& text);
    void ClearWindowObject();
    // --- as the user ---
    void CloseWindow();

    // What happens while the event loop runs.
    std::function<void(HeadlessLauncherView&)> mOnEventLoop;
    // False: the view stands for one without a page or frame (scripts and the bridge dropped).
    bool mbHasFrame = true;

    // What the launcher asked.
    LauncherViewSettings mSettings;
    int mInitializeCount = 0;
    int mBridgeAdds = 0;
    String mBridgeName;
    bool mbFocused = false;
    String mTitle;
    String mIconURL;
    DCArray<String> mHtmlLoads;  // each page's text, in order
    String mBaseURL;
    DCArray<String> mScripts;  // each script run in the page, in order
    bool mbShown = false;
    bool mbClosed = false;
    bool mbLoopRan = false;

private:
    bool mbAnswersLaunch;
    bool mbWatchingWindowObject = false;
    Launcher* mpLauncher = nullptr;
};
