#pragma once
// The steps of start-up, the frame and shutdown that belong to the subsystems: a step table of the
// lifecycle, which sits above everything it calls (not an upward seam; tests install fakes in it).
// GameEngineLifecycle keeps the order; each step here is named after the call it stands for, and
// its default makes that call: RenderDevice, SoundSystem, the agent modules, Agent, Scene, the
// dialog systems, the game state and Launcher::Go (which shows the window of the front end the
// shell installed, or answers "launch" by itself when none is installed or the start setting asks
// for the headless view), and the frame's passes call GameRender. Tests without a display answer
// for the device through a subclass; nothing else should.

#include "core/ServiceSeam.h"

class LifecycleServices : public ServiceSeam<LifecycleServices> {
public:
    virtual ~LifecycleServices() = default;

    // --- input codes and input maps ---
    // (built: these call PlatformInputMapper and InputMapper)
    virtual void PlatformInputMapperInitialize();
    virtual void InputMapperProcessEvents();
    virtual void InputMapperShutdown();

    // --- the launcher window (built: Launcher::Go): false when the user closed it without
    // launching ---
    virtual bool LauncherGo(int mode);

    // --- agents, cursor, cameras, scenes, navigation cameras and triggers ---
    // (the agent, cursor and scene steps are built: they call the agent modules, Agent, Cursor
    // and Scene)
    virtual void InitializeAgentModules();
    virtual void ShutdownAgentModules();
    virtual void AgentSetupNewAgents();
    virtual void CursorInitialize();
    virtual void CursorReleaseCursorResources();
    virtual void CursorShutdown();
    // Built: Camera::Shutdown.
    virtual void CameraShutdown();
    virtual void SceneUpdateScenes();
    virtual void SceneShutdownAll();
    // PrepareToRender on every scene of the active list whose hidden flag is clear, in order.
    virtual void ScenesPrepareToRender();
    // RenderEnd on every scene of the active list.
    virtual void ScenesRenderEnd();
    // Built: NavCam::UpdateNavCams and Trigger::UpdateTriggers.
    virtual void NavCamUpdateNavCams();
    virtual void TriggerUpdateTriggers();

    // --- game state: saving and loading, the game logic, notes, mail ---
    // (built: SaveLoadManager's Initialize, Update and Shutdown, GameLogic::Initialize and
    // Shutdown, and NoteCategory::msCategories emptied)
    virtual void SaveLoadManagerInitialize();
    virtual void SaveLoadManagerUpdate();
    virtual void SaveLoadManagerShutdown();
    virtual void GameLogicInitialize();
    virtual void GameLogicShutdown();
    virtual void NoteCategoriesClear();
    // Shutdown on the mail service object (VyxMail::GetMailObj), when one exists.
    virtual void MailShutdown();

    // --- sound (built: these call SoundSystem and Sound) ---
    virtual bool SoundSystemInitialize();
    virtual void SoundSystemUpdate();
    virtual void SoundSystemMute(bool mute);
    virtual void SoundSystemShutdown();
    virtual void SoundPauseAll(bool pause);

    // --- playback controllers, chores and animation ---
    // (the controllers and the animation managers are built: these call PlaybackController and
    // AnimationManager)
    virtual void PlaybackControllerUpdatePlaybackControllers(float gameTime, float realTime);
    // The time-jump flag on the top parent of every playback controller.
    virtual void PlaybackControllerSetTimeJumpAll();
    virtual void PlaybackControllerTerminateAll();
    virtual void PlaybackControllerGarbageCollect();
    virtual void ChoreInstUpdateChoreInstances();
    virtual void AnimationManagerUpdateAnimationManagers(int flags);

    // --- walking ---
    // (built: these call Mover and WalkAnimator)
    virtual void MoverUpdateMovers(float dt);
    virtual void WalkAnimatorUpdateWalkAnimators(float dt);

    // --- movie players ---
    // (built: MoviePlayer, which plays nothing on this platform)
    virtual void MoviePlayerUpdateMoviePlayers();
    virtual void MoviePlayerPauseAll(bool pause);

    // --- language, dialog graphs and classic dialogs ---
    // (built: the line references' steps, which call LanguageResProxy, the classic database's, the
    // classic dialog resource's start, DialogResource::Initialize, the classic dialog interface's,
    // DialogUI::msDialogUI's Initialize and ShutDown, the classic dialog manager's, the static
    // DialogManager::Initialize and msDialogManager's PeriodicCall, DeleteAll and Shutdown, and the
    // dialog-graph manager's, DlgManager)
    // Which dialog system is live, asked of the dialog graphs' answers to the engine.
    virtual void DlgUtilsResetDialog20Enabled();
    virtual bool DlgUtilsDialog20Enabled();
    virtual void DlgManagerInitialize();
    virtual void DlgManagerShutdown();
    virtual void LanguageResProxyInitialize();
    virtual void LanguageResProxyShutdown();
    virtual void DialogManagerInitialize();
    virtual void DialogResourceInitialize();
    virtual void DialogUIInitialize();
    virtual void DialogManagerPeriodicCall();
    virtual void DialogManagerDeleteAll();
    virtual void DialogUIShutDown();
    virtual void DialogManagerShutdown();
    // The game language database (built: LanguageDatabase): loaded through its handle, then
    // initialised, when the handle names one; at shutdown unlocked in the cache, and released.
    virtual void LanguageDatabaseLoadGameLangDB();
    virtual void LanguageDatabaseReleaseGameLangDB();
    virtual void LanguageDatabaseShutdown();

    // --- acting and style ---
    // (built: ActingPaletteClass::DeleteAllPaletteClassStatus, Acting::Shutdown, StyleGuide::Shutdown)
    virtual void ActingPaletteClassDeleteAllPaletteClassStatus();
    virtual void ActingShutdown();
    virtual void StyleGuideShutdown();

    // --- the renderer's parts ---
    // Built: calls RenderUtility::DisplaySlashScreens.
    virtual void RenderUtilityDisplaySplashScreens();
    // Built: calls ZqEffectsManager::PrepareToRender.
    virtual void EffectsManagerPrepareToRender();
    // Built: GameRender::RenderFX_AfterEffects (false while no after effect is queued, and the
    // frame is then drawn without) and GameRender::RenderFX_NoAfterEffects.
    virtual bool GameRenderRenderFXAfterEffects();
    virtual void GameRenderRenderFXNoAfterEffects(bool skipColorTintOverlays);
    // Built: the skin cache's reset and clear (ZqEffectSkinningInterface), and FreeAll on the
    // linear heap of the frame's render instances (ZqRenderInstManager::smRenderHeap).
    virtual void EffectSkinningResetSkinCache();
    virtual void EffectSkinningClearSkinCache();
    virtual void RenderInstanceHeapFreeAll();

    // --- the game window (built: GameWindow_Mac, made once and kept to the end of the process) ---
    virtual bool GameWindowExists();
    // Makes the game window (its constructor reads "Window Size" from the live preferences).
    virtual void GameWindowCreate();
    virtual unsigned long GameWindowGetHandle();
    virtual void GameWindowProcessMessage(unsigned long type, long a, long b, long c);
    virtual void GameWindowRenderOverlay();
    virtual void GameWindowRenderOverlayPostEndScene();

    // --- the render device (built: these call RenderDevice) ---
    virtual bool RenderDeviceInitialize(unsigned long hwnd);
    virtual bool RenderDeviceShutdown();
    virtual void RenderDeviceSetWindowed(bool windowed);
    virtual void RenderDeviceClearAll();
    virtual bool RenderDeviceBeginFrame();
    virtual void RenderDeviceEndFrame();
    virtual bool RenderDeviceBeginScene();
    virtual void RenderDeviceEndScene();
    virtual void RenderDevicePresent();
};
