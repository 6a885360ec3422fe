// One engine frame: the updaters in their fixed order, then rendering; the post-update script
// call; suspending and resuming the game loop.

#include "Platforms/Linux/SteamPlatform.h"
#include "core/debug/Metrics.h"
#include "core/debug/PerfCounter.h"
#include "core/debug/TimeStamp.h"
#include "core/memory/GPool.h"
#include "core/thread/Periodic.h"
#include "engine/GameEngine.h"
#include "lifecycle/GameEngineLifecycle.h"
#include "lifecycle/LifecycleServices.h"
#include "lifecycle/PendingSystemMessages.h"
#include "meta/props/PropertySet.h"
#include "render/device/RenderDevice.h"
#include "resources/cache/HandleObjectInfo.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scripting/ScriptManager.h"

#include <algorithm>

namespace {

// Frames RenderFX skips after the game loop resumes. Each skipped call lowers the count by one, so
// a count of 4 skips four calls (4→3, 3→2, 2→1, 1→0) and the fifth call draws.
const int kResumeRenderDelayFrames = 4;

}  // namespace

// Per-frame bookkeeping runs on every call: metrics, memory, the handle frame counter, pending
// messages, the object cache and the playback controllers. The updaters and rendering run only
// when the frame has time. The result depends only on whether the game window exists, never on
// whether anything was drawn.
bool GameEngineLifecycle::Loop()
{
    LifecycleServices& services = LifecycleServices::Get();
    Metrics::NewFrame();
    GPool::ManageMemory();
    // Advances once per call, even on a frame with zero time.
    ++HandleObjectInfo::smCurrentFrame;
    const float frameTime = Metrics::mFrameTime;
    const float actualFrameTime = Metrics::mActualFrameTime;

    // The window mode of the preferences is applied once, within the shell's warm-up frames.
    if (Metrics::mFrameNum == 3) {
        // mFrameNum reaches 3 once after a fresh start, because Initialize sets it to zero.
        if (PropertySet* live = GameEngine::GetPreferencesSet()) {
            // A missing "Windowed" key counts as windowed.
            const bool* windowed = live->GetKeyValue<bool>(Symbol("Windowed"), true);
            services.RenderDeviceSetWindowed(windowed ? *windowed : true);
        }
    }
    // Splash screens are shown on frames 0 and 1 only.
    if (Metrics::mFrameNum <= 1)
        services.RenderUtilityDisplaySplashScreens();
    // Messages and the cache update are handled before any updater, even on frames with zero time.
    PendingSystemMessages::msPending.ProcessPending();
    if (ObjCacheMgr::spGlobalObjCache)
        ObjCacheMgr::spGlobalObjCache->UpdateCache();
    services.PlaybackControllerUpdatePlaybackControllers(frameTime, actualFrameTime);

    // A frame with zero or negative time skips every updater and Render, so nothing is drawn. The
    // bookkeeping above and PerfCounter below still run.
    if (frameTime > 0.0f) {
        services.SoundSystemUpdate();
        // The repeated flushes deliver the property changes made by the preceding updaters before
        // the next ones read them.
        PropertySet::UpdatePropertyChanges();
        services.InputMapperProcessEvents();
        PropertySet::UpdatePropertyChanges();
        services.SceneUpdateScenes();
        services.AgentSetupNewAgents();
        services.SaveLoadManagerUpdate();
        ScriptManager::Update(frameTime);
        PropertySet::UpdatePropertyChanges();
        services.DialogManagerPeriodicCall();
        PropertySet::UpdatePropertyChanges();
        services.ChoreInstUpdateChoreInstances();
        services.AnimationManagerUpdateAnimationManagers(-2);
        PropertySet::UpdatePropertyChanges();
        services.NavCamUpdateNavCams();
        services.MoverUpdateMovers(frameTime);
        services.TriggerUpdateTriggers();
        Periodic::CallPeriodics();
        services.MoviePlayerUpdateMoviePlayers();
        services.WalkAnimatorUpdateWalkAnimators(frameTime);
        // The post-update script runs after every other updater. The flush that follows delivers
        // its property changes before this frame renders.
        DoPostUpdateScriptCall();
        PropertySet::UpdatePropertyChanges();
        SteamPlatform::SteamUpdate();
        // Render's result is ignored here.
        Render();
    }
    // Runs once per call, whether or not the frame had time.
    PerfCounter::NewFrame();
    return services.GameWindowExists();
}

// Stats are reset and scenes prepared before the drawing. The result is RenderFX's, so it is true
// when a frame was presented or when a device re-initialisation was carried out.
bool GameEngineLifecycle::Render()
{
    RenderDevice::ResetStats();
    LifecycleServices::Get().ScenesPrepareToRender();
    return RenderFX();
}

// The early exits are checked in this order: re-initialisation, rendering disabled, delay
// countdown, nested call. Only a call that passes all four can draw.
bool GameEngineLifecycle::RenderFX()
{
    // Guards against a call from inside rendering.
    static int sRenderCallLevel = 0;
    LifecycleServices& services = LifecycleServices::Get();

    // A re-initialisation asked for by the shell: this frame only presents, which carries it out.
    if (RenderDevice::mbReInitializeDevice) {
        // This check comes before the enable and delay checks, so a re-initialisation is carried
        // out even while rendering is disabled or delayed. It returns true although nothing was
        // drawn.
        ++HandleObjectInfo::smCurrentLockFrame;
        services.RenderDevicePresent();
        return true;
    }
    // The delay counter is left as it is while rendering is off.
    if (!RenderDevice::mbEnableRendering)
        return false;
    // Each call consumes one delay frame. For example, 2 becomes 1 and the call returns false, and
    // drawing resumes on the call that finds 0.
    if (RenderDevice::mRenderDelayFrames > 0) {
        --RenderDevice::mRenderDelayFrames;
        return false;
    }
    // A normal call takes the level from 0 to 1. A nested call sees 2, undoes its increment and
    // returns false, leaving the outer call's frame alone.
    if (++sRenderCallLevel != 1) {
        --sRenderCallLevel;
        return false;
    }

    bool presented = false;
    // Without a game window nothing is drawn, but the delay is still zeroed and the level restored
    // below.
    if (services.GameWindowExists()) {
        services.RenderDeviceClearAll();
        ObjCacheMgr::ProcessPendingLoadingCallback();
        services.RenderDeviceBeginFrame();
        services.EffectsManagerPrepareToRender();
        // The no-after-effects path is used when the pixel shader version is 0 or when the
        // after-effects path returns false.
        if (RenderDevice::mPixelShaderVersion == 0 || !services.GameRenderRenderFXAfterEffects())
            services.GameRenderRenderFXNoAfterEffects(false);
        // The overlay gets its own scene after the scene passes, so it is drawn over them.
        if (services.RenderDeviceBeginScene()) {
            services.GameWindowRenderOverlay();
            services.RenderDeviceEndScene();
        }
        // The lock frame advances once per drawn frame, as it does in the re-initialisation path.
        ++HandleObjectInfo::smCurrentLockFrame;
        // A delay set while this frame was drawing, for example by a resume, withholds this
        // present, and presented stays false.
        if (RenderDevice::mRenderDelayFrames == 0) {
            services.RenderDevicePresent();
            services.GameWindowRenderOverlayPostEndScene();
            presented = true;
        }
        services.RenderDeviceEndFrame();
        // These per-frame resources are released after EndFrame, so the next frame starts from an
        // empty instance heap.
        services.EffectSkinningResetSkinCache();
        services.ScenesRenderEnd();
        services.RenderInstanceHeapFreeAll();
    }
    // Any delay left over is cleared once this point is reached, so a delay set during the frame
    // withholds only that frame's present.
    RenderDevice::mRenderDelayFrames = 0;
    --sRenderCallLevel;
    return presented;
}

// Both the flag set through SetDoPostUpdateScriptCall and the script function's existence are
// required. A missing function is skipped without error.
void GameEngineLifecycle::DoPostUpdateScriptCall()
{
    if (mbDoPostUpdateScriptCall && ScriptManager::ExistFunction(mPostUpdateScriptCall))
        ScriptManager::CallFunctionNoThread(mPostUpdateScriptCall);
}

// Repeating the current state does nothing, so pausing, muting and resuming are never applied
// twice.
void GameEngineLifecycle::SetSuspendGameLoop(bool suspend)
{
    if (mbSuspendGameLoop == suspend)
        return;
    mbSuspendGameLoop = suspend;
    LifecycleServices& services = LifecycleServices::Get();
    if (suspend) {
        // Suspending only pauses movies and sounds and mutes the sound system. The timers are left
        // to the resume.
        services.MoviePlayerPauseAll(true);
        services.SoundPauseAll(true);
        services.SoundSystemMute(true);
        return;
    }
    // Resuming reverses the pause, marking a time jump on every playback controller before the
    // sound is unmuted.
    services.MoviePlayerPauseAll(false);
    services.SoundPauseAll(false);
    services.PlaybackControllerSetTimeJumpAll();
    services.SoundSystemMute(false);
    // All time stamps are reset and the boot and loading stamps retaken, so times measured from
    // them start at the resume.
    TimeStamp::ResetAll();
    sBootTime.Stamp();
    sLastLoadingCBTime.Stamp();
    sSetLoadingCBTime.Stamp();
    // A longer pending delay is kept. For example, a pending 6 stays 6, while a pending 1 becomes
    // 4.
    RenderDevice::mRenderDelayFrames = std::max(RenderDevice::mRenderDelayFrames, kResumeRenderDelayFrames);
}
