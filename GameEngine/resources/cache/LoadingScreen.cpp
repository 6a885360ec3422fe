// The loading screen: script text that runs now and then while resources load. Loads report
// progress through ShowProgress, which decides whether the screen is wanted; the callback runs
// at most every 0.15 s. Clearing the callback, and replacing one that is being cleared, take
// effect at a coming rendered frame.

#include "core/debug/TimeStamp.h"
#include "core/thread/Thread.h"
#include "resources/cache/CacheServices.h"
#include "resources/cache/ObjCacheMgr.h"

#include <algorithm>

namespace {

constexpr double kBootGracePeriod = 10.0;  // every load may show the screen this long after start
constexpr double kSettleTime = 3.0;        // afterwards a callback must be this old to run
constexpr double kMinInterval = 0.15;      // between two runs of the callback
constexpr int kMinDelayFrames = 4;         // frames drawn blank after a loading screen

String loadingCallback;
String pendingLoadingCallback;
bool bLoadingCallbackPending = false;

void RaiseRenderDelay(int atLeast)
{
    CacheRenderServices& render = CacheRenderServices::Get();
    render.SetRenderDelayFrames(std::max(render.GetRenderDelayFrames(), atLeast));
}

}  // namespace

const String& ObjCacheMgr::GetLoadingCallback() { return loadingCallback; }

void ObjCacheMgr::ShowProgress()
{
    if (!CacheRenderServices::Get().IsRenderDeviceInitialized())
        return;
    if (spGlobalObjCache)
        spGlobalObjCache->mProgressCallbacks(0);
    if (loadingCallback.empty() || Thread::IsTempBufferLocked())
        return;
    if (sBootTime.Elapsed() <= kBootGracePeriod || sSetLoadingCBTime.Elapsed() >= kSettleTime)
        ShowLoadingScreen();
}

void ObjCacheMgr::ShowLoadingScreen()
{
    // The callback's own loads come back here.
    static bool bShowingProgress = false;
    if (bShowingProgress)
        return;
    bShowingProgress = true;
    // A clock that went backwards reads as a huge interval: the callback runs.
    if (sLastLoadingCBTime.Elapsed() > kMinInterval) {
        CacheRenderServices& render = CacheRenderServices::Get();
        const int delayFrames = render.GetRenderDelayFrames();
        render.SetRenderDelayFrames(0);
        const String text = loadingCallback;  // the script may replace it while it runs
        CacheScriptServices::Get().RunLoadingCallback(text);
        sLastLoadingCBTime.Stamp();
        RaiseRenderDelay(std::max(delayFrames, kMinDelayFrames));
    }
    bShowingProgress = false;
}

void ObjCacheMgr::SetLoadingCallback(const String& text)
{
    sLastLoadingCBTime.Stamp();
    sSetLoadingCBTime.Stamp();
    if (!loadingCallback.empty() && text.empty()) {
        // The current callback stays until a coming frame applies the clearing.
        bLoadingCallbackPending = true;
        pendingLoadingCallback.clear();
        return;
    }
    if (bLoadingCallbackPending)
        pendingLoadingCallback = text;
    else
        loadingCallback = text;
    RaiseRenderDelay(kMinDelayFrames);
}

void ObjCacheMgr::ClearLoadingCallback()
{
    loadingCallback.clear();
    pendingLoadingCallback.clear();
    bLoadingCallbackPending = false;
}

void ObjCacheMgr::ProcessPendingLoadingCallback()
{
    static int framesUntilProcessed = 2;
    if (!bLoadingCallbackPending)
        return;
    if (pendingLoadingCallback.empty() && framesUntilProcessed-- > 0)
        return;  // a clearing waits for the third rendered frame
    loadingCallback = pendingLoadingCallback;
    bLoadingCallbackPending = false;
    framesUntilProcessed = 2;
}
