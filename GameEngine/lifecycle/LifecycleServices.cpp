/*
 * Default bodies of the lifecycle step table: each virtual makes the one subsystem call it is
 * named after and passes its arguments and answer through unchanged. Steps that reach a subsystem
 * through a static instance pointer (the classic dialog manager, the dialog interface, the mail
 * object, the game window) do nothing while that pointer is null. The render device's frame steps
 * and the effects manager's preparation do nothing while RenderDevice::mDeviceIsInitialized is
 * false. The language database steps work through the database's handle rather than a plain call.
 */
#include "lifecycle/LifecycleServices.h"
#include "animation/ChoreInst.h"

#include "acting/Acting.h"
#include "acting/PaletteClassStatus.h"
#include "acting/StyleGuide.h"
#include "animation/AnimationManager.h"
#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "dialog/runtime/DlgManager.h"
#include "dlg/DialogManager.h"
#include "dlg/DialogResource.h"
#include "dlg/DialogUI.h"
#include "effects/ZqEffectsManager.h"
#include "effects/instances/ZqRenderInstManager.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "engine/EngineLanguageServices.h"
#include "game_state/GameLogic.h"
#include "game_state/Note.h"
#include "game_state/SaveLoadManager.h"
#include "game_state/VyxMail.h"
#include "input/Cursor.h"
#include "input/GameWindow.h"
#include "input/InputCodes.h"
#include "input/InputMapper.h"
#include "input/MoviePlayer.h"
#include "language/LanguageDatabase.h"
#include "language/LanguageResProxy.h"
#include "launcher/Launcher.h"
#include "lifecycle/GameRender.h"
#include "navcam/NavCam.h"
#include "playback/PlaybackController.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/Trigger.h"
#include "scene/render/RenderUtility.h"
#include "walking/Mover.h"
#include "walking/WalkAnimator.h"

// The answer is passed on so the frame can fall back to the path without after effects.
bool LifecycleServices::GameRenderRenderFXAfterEffects() { return GameRender::RenderFX_AfterEffects(); }

void LifecycleServices::GameRenderRenderFXNoAfterEffects(bool skipColorTintOverlays)
{
    // RenderFX_NoAfterEffects's answer is dropped; this step returns nothing.
    GameRender::RenderFX_NoAfterEffects(skipColorTintOverlays);
}

bool LifecycleServices::SoundSystemInitialize() { return SoundSystem::Initialize(); }

void LifecycleServices::SoundSystemUpdate() { SoundSystem::Update(); }

void LifecycleServices::SoundSystemMute(bool mute) { SoundSystem::Mute(mute); }

void LifecycleServices::SoundSystemShutdown() { SoundSystem::Shutdown(); }

void LifecycleServices::SoundPauseAll(bool pause) { Sound::PauseAll(pause); }

// Both dialog steps ask the EngineDialogServices instance, so a test that installs its own
// services changes which dialog system the lifecycle sees.
void LifecycleServices::DlgUtilsResetDialog20Enabled() { EngineDialogServices::Get().ResetDialog20Enabled(); }

bool LifecycleServices::DlgUtilsDialog20Enabled() { return EngineDialogServices::Get().Dialog20Enabled(); }

void LifecycleServices::DlgManagerInitialize() { DlgManager::Initialize(); }

void LifecycleServices::DlgManagerShutdown() { DlgManager::Shutdown(); }

void LifecycleServices::SaveLoadManagerInitialize() { SaveLoadManager::Initialize(); }

void LifecycleServices::SaveLoadManagerUpdate() { SaveLoadManager::Update(); }

void LifecycleServices::SaveLoadManagerShutdown() { SaveLoadManager::Shutdown(); }

void LifecycleServices::GameLogicInitialize() { GameLogic::Initialize(); }

void LifecycleServices::GameLogicShutdown() { GameLogic::Shutdown(); }

void LifecycleServices::MailShutdown()
{
    // Only a mail object that exists is shut down; with none, the step does nothing.
    if (VyxMail* mail = VyxMail::GetMailObj())
        mail->Shutdown();
}

// Empties the static category container directly, with no call into NoteCategory.
void LifecycleServices::NoteCategoriesClear() { NoteCategory::msCategories.clear(); }

void LifecycleServices::DialogManagerInitialize() { DialogManager::Initialize(); }

void LifecycleServices::DialogManagerPeriodicCall()
{
    // The three manager steps share this guard, so each may run whether or not a classic dialog
    // manager instance has been made.
    if (DialogManager::msDialogManager)
        DialogManager::msDialogManager->PeriodicCall();
}

void LifecycleServices::DialogManagerDeleteAll()
{
    if (DialogManager::msDialogManager)
        DialogManager::msDialogManager->DeleteAll();
}

void LifecycleServices::DialogManagerShutdown()
{
    if (DialogManager::msDialogManager)
        DialogManager::msDialogManager->Shutdown();
}

void LifecycleServices::DialogResourceInitialize() { DialogResource::Initialize(); }

void LifecycleServices::DialogUIInitialize()
{
    // Initialize and ShutDown are both skipped when no dialog interface instance exists.
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->Initialize();
}

void LifecycleServices::DialogUIShutDown()
{
    if (DialogUI::msDialogUI)
        DialogUI::msDialogUI->ShutDown();
}

bool LifecycleServices::LauncherGo(int mode) { return Launcher::Go(mode); }

// The global qualifier is required: unqualified, the name finds this member first and the step
// would call itself without end.
void LifecycleServices::InitializeAgentModules() { ::InitializeAgentModules(); }

// Same qualifier, for the same reason as the initialise step.
void LifecycleServices::ShutdownAgentModules() { ::ShutdownAgentModules(); }

void LifecycleServices::AgentSetupNewAgents() { Agent::SetupNewAgents(); }

void LifecycleServices::CursorInitialize() { Cursor::Initialize(); }

void LifecycleServices::CursorReleaseCursorResources() { Cursor::ReleaseCursorResources(); }

void LifecycleServices::CursorShutdown() { Cursor::Shutdown(); }

void LifecycleServices::NavCamUpdateNavCams() { NavCam::UpdateNavCams(); }

void LifecycleServices::TriggerUpdateTriggers() { Trigger::UpdateTriggers(); }

void LifecycleServices::SceneUpdateScenes() { Scene::UpdateScenes(); }

void LifecycleServices::PlaybackControllerUpdatePlaybackControllers(float gameTime, float realTime)
{
    PlaybackController::UpdatePlaybackControllers(gameTime, realTime);
}

void LifecycleServices::PlaybackControllerSetTimeJumpAll() { PlaybackController::SetTimeJumpAll(); }

void LifecycleServices::PlaybackControllerTerminateAll() { PlaybackController::TerminateAll(); }

void LifecycleServices::PlaybackControllerGarbageCollect() { PlaybackController::GarbageCollect(); }

void LifecycleServices::ChoreInstUpdateChoreInstances() { ChoreInst::UpdateChoreInstances(); }

void LifecycleServices::AnimationManagerUpdateAnimationManagers(int flags)
{
    AnimationManager::UpdateAnimationManagers(flags);
}

void LifecycleServices::MoverUpdateMovers(float dt) { Mover::UpdateMovers(dt); }

void LifecycleServices::WalkAnimatorUpdateWalkAnimators(float dt) { WalkAnimator::UpdateWalkAnimators(dt); }

void LifecycleServices::SceneShutdownAll() { Scene::ShutdownAll(); }

void LifecycleServices::ScenesPrepareToRender()
{
    for (Scene* scene : Scene::msActiveSceneList) {
        // Hidden scenes get no preparation here, although ScenesRenderEnd still calls RenderEnd on
        // them.
        if (!scene->IsHidden())
            scene->PrepareToRender();
    }
}

void LifecycleServices::ScenesRenderEnd()
{
    // No hidden check: every scene of the active list ends its render, prepared or not.
    for (Scene* scene : Scene::msActiveSceneList)
        scene->RenderEnd();
}

// The window handle travels as an unsigned long, the form GameWindowGetHandle returns.
bool LifecycleServices::RenderDeviceInitialize(unsigned long hwnd) { return RenderDevice::Initialize(hwnd); }

bool LifecycleServices::RenderDeviceShutdown() { return RenderDevice::Shutdown(); }

void LifecycleServices::RenderDeviceSetWindowed(bool windowed) { RenderDevice::SetWindowed(windowed); }

// A device that did not start draws nothing: its frame steps skip the GL calls.
void LifecycleServices::RenderDeviceClearAll()
{
    if (RenderDevice::mDeviceIsInitialized)
        RenderDevice::ClearAll();
}

bool LifecycleServices::RenderDeviceBeginFrame()
{
    // The && short-circuits: with no initialised device BeginFrame is never called and the step
    // answers false, as a failed begin would.
    return RenderDevice::mDeviceIsInitialized && RenderDevice::BeginFrame();
}

void LifecycleServices::RenderDeviceEndFrame()
{
    if (RenderDevice::mDeviceIsInitialized)
        RenderDevice::EndFrame();
}

bool LifecycleServices::RenderDeviceBeginScene()
{
    // Same short-circuit as the frame's begin: false without calling BeginScene while the device
    // is not initialised.
    return RenderDevice::mDeviceIsInitialized && RenderDevice::BeginScene();
}

void LifecycleServices::RenderDeviceEndScene()
{
    if (RenderDevice::mDeviceIsInitialized)
        RenderDevice::EndScene();
}

void LifecycleServices::RenderDevicePresent()
{
    if (RenderDevice::mDeviceIsInitialized)
        RenderDevice::Present();
}

// The step's name and the called function's spelling differ; the call is made to
// DisplaySlashScreens as it stands.
void LifecycleServices::RenderUtilityDisplaySplashScreens() { RenderUtility::DisplaySlashScreens(); }

void LifecycleServices::EffectsManagerPrepareToRender()
{
    // Guarded like the device's frame steps: no effects preparation while the device is not
    // initialised.
    if (RenderDevice::mDeviceIsInitialized)
        ZqEffectsManager::PrepareToRender();
}

void LifecycleServices::PlatformInputMapperInitialize() { PlatformInputMapper::Initialize(); }

void LifecycleServices::InputMapperProcessEvents() { InputMapper::ProcessEvents(); }

void LifecycleServices::InputMapperShutdown() { InputMapper::Shutdown(); }

void LifecycleServices::MoviePlayerUpdateMoviePlayers() { MoviePlayer::UpdateMoviePlayers(); }

void LifecycleServices::LanguageResProxyInitialize() { LanguageResProxy::Initialize(); }

void LifecycleServices::LanguageResProxyShutdown() { LanguageResProxy::Shutdown(); }

void LifecycleServices::LanguageDatabaseLoadGameLangDB()
{
    Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
    // A handle that names no database ends the step before anything is resolved.
    if (game.GetObjectName().empty())
        return;
    // ObjectPointer resolves the handle; Initialize runs only when that yields an object, so a
    // named database that does not resolve leaves LanguageDatabase uninitialised.
    if (game.ObjectPointer())
        LanguageDatabase::Initialize();
}

void LifecycleServices::LanguageDatabaseReleaseGameLangDB()
{
    Handle<LanguageDatabase> game = LanguageDatabase::GetGameLangDB();
    // The unlock happens only for a named handle whose object is present; Clear runs in every
    // case.
    if (!game.GetObjectName().empty() && game.HasObject())
        game.GetHandleObjectInfo()->LockAsNotUnloadable(false);
    game.Clear();
}

void LifecycleServices::LanguageDatabaseShutdown() { LanguageDatabase::Shutdown(); }

void LifecycleServices::MoviePlayerPauseAll(bool pause) { MoviePlayer::PauseAll(pause); }

bool LifecycleServices::GameWindowExists() { return GameWindow::smpGameWin != nullptr; }

void LifecycleServices::GameWindowCreate()
{
    // A second call while smpGameWin is set makes nothing; the pointer returned by new is not kept
    // by this step.
    if (!GameWindow::smpGameWin)
        new GameWindow_Mac();
}

unsigned long LifecycleServices::GameWindowGetHandle()
{
    // Answers 0 when no window exists, otherwise the window's handle cast to unsigned long.
    return GameWindow::smpGameWin ? (unsigned long)GameWindow::smpGameWin->GetHandle() : 0;
}

void LifecycleServices::GameWindowProcessMessage(unsigned long type, long a, long b, long c)
{
    // The downcast takes the window to be a GameWindow_Mac, the type GameWindowCreate makes; with
    // no window the message is dropped.
    if (GameWindow_Mac* window = static_cast<GameWindow_Mac*>(GameWindow::smpGameWin))
        window->ProcessMessage(type, a, b, c);
}

void LifecycleServices::GameWindowRenderOverlay()
{
    // Both overlay steps do nothing without a window; the second draws the overlay meant for after
    // the scene has ended.
    if (GameWindow::smpGameWin)
        GameWindow::smpGameWin->RenderOverlay();
}

void LifecycleServices::GameWindowRenderOverlayPostEndScene()
{
    if (GameWindow::smpGameWin)
        GameWindow::smpGameWin->RenderOverlayPostEndScene();
}

void LifecycleServices::CameraShutdown() { Camera::Shutdown(); }

void LifecycleServices::ActingPaletteClassDeleteAllPaletteClassStatus()
{
    ActingPaletteClass::DeleteAllPaletteClassStatus();
}

void LifecycleServices::ActingShutdown() { Acting::Shutdown(); }

void LifecycleServices::StyleGuideShutdown() { StyleGuide::Shutdown(); }

void LifecycleServices::EffectSkinningResetSkinCache() { ZqEffectSkinningInterface::ResetSkinCache(); }

void LifecycleServices::EffectSkinningClearSkinCache() { ZqEffectSkinningInterface::ClearSkinCache(); }

// Frees the whole linear heap of render instances in one call, so no render instance from it may
// be used after this step.
void LifecycleServices::RenderInstanceHeapFreeAll() { ZqRenderInstManager::smRenderHeap.FreeAll(); }
