// The launcher window that shows nothing.
#include "launcher/HeadlessLauncherView.h"

#include "launcher/Launcher.h"

void HeadlessLauncherView::Initialize(const LauncherViewSettings& settings)
{
    mSettings = settings;
    ++mInitializeCount;
    // From here on SetHtml reports the replaced window object to the launcher. A page set before
    // Initialize reports nothing.
    mbWatchingWindowObject = true;
}

bool HeadlessLauncherView::AddBridgeObject(const char* name)
{
    // Without a frame the bridge is dropped and the call answers false, as a view without a page
    // would.
    if (!mbHasFrame)
        return false;
    ++mBridgeAdds;
    mBridgeName = name;
    return true;
}

void HeadlessLauncherView::SetHtml(const String& html, const String& baseUrl)
{
    mHtmlLoads.Push_Back(html);
    mBaseURL = baseUrl;
    // A new page replaces the window object, so the launcher is told and can add the bridge again
    // through OnWindowObjectCleared.
    ClearWindowObject();
}

bool HeadlessLauncherView::EvaluateJavaScript(const String& script)
{
    if (!mbHasFrame)
        return false;
    mScripts.Push_Back(script);
    return true;
}

void HeadlessLauncherView::Close()
{
    mbClosed = true;
    mbShown = false;
    // The launcher is told even when the test closed the window, so both paths end the same way.
    if (mpLauncher)
        mpLauncher->OnViewClosed();
}

void HeadlessLauncherView::RunEventLoop()
{
    if (mbClosed)
        return;
    mbLoopRan = true;
    if (mbAnswersLaunch) {
        // Returns without mOnEventLoop or CloseWindow: the launch request makes the launcher set
        // its launch flag and call Close on this view.
        WriteRequest("command=launch");
        return;
    }
    if (mOnEventLoop)
        mOnEventLoop(*this);
    // Reached only when the hook left the window open; closing it stands in for the user ending
    // the loop.
    if (!mbClosed)
        CloseWindow();
}

void HeadlessLauncherView::WriteRequest(const String& request)
{
    if (mpLauncher)
        mpLauncher->SetRequest(request);
}

String HeadlessLauncherView::ReadRequest() const { return mpLauncher ? mpLauncher->GetRequest() : String(); }

// Goes to the static entry point, so a page calling Go while a launcher runs is refused there.
bool HeadlessLauncherView::CallGo(int mode) { return Launcher::Go(mode); }

void HeadlessLauncherView::CallOnSetTitle(const String& title)
{
    if (mpLauncher)
        mpLauncher->OnSetTitle(title);
}

String HeadlessLauncherView::CallExecuteLua(const String& text)
{
    return mpLauncher ? mpLauncher->ExecuteLuaForResult(text) : String();
}

void HeadlessLauncherView::ClearWindowObject()
{
    if (mbWatchingWindowObject && mpLauncher)
        mpLauncher->OnWindowObjectCleared();
}

void HeadlessLauncherView::CloseWindow()
{
    if (!mbClosed)
        Close();
}
