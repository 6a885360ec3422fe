#include "lifecycle/LifecycleServices.h"

#include "effects/ZqEffectParameterSets.h"
#include "effects/ZqEffectsManager.h"
#include "effects/ZqRenderInstManager.h"
#include "launcher/Launcher.h"
#include "render/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Scene.h"

namespace {

LifecycleServices sDefaults;
LifecycleServices* spInstalled = nullptr;

}  // namespace

LifecycleServices& LifecycleServices::Get() { return spInstalled ? *spInstalled : sDefaults; }

LifecycleServices* LifecycleServices::Install(LifecycleServices* services)
{
    LifecycleServices* previous = spInstalled;
    spInstalled = services;
    return previous;
}

bool LifecycleServices::LauncherGo(int mode) { return Launcher::Go(mode); }

void LifecycleServices::InitializeAgentModules() { ::InitializeAgentModules(); }

void LifecycleServices::ShutdownAgentModules() { ::ShutdownAgentModules(); }

void LifecycleServices::AgentSetupNewAgents() { Agent::SetupNewAgents(); }

void LifecycleServices::SceneUpdateScenes() { Scene::UpdateScenes(); }

void LifecycleServices::SceneShutdownAll() { Scene::ShutdownAll(); }

bool LifecycleServices::RenderDeviceInitialize(unsigned long hwnd) { return RenderDevice::Initialize(hwnd); }

bool LifecycleServices::RenderDeviceShutdown() { return RenderDevice::Shutdown(); }

void LifecycleServices::RenderDeviceSetWindowed(bool windowed) { RenderDevice::SetWindowed(windowed); }

void LifecycleServices::RenderDeviceClearAll() { RenderDevice::ClearAll(); }

bool LifecycleServices::RenderDeviceBeginFrame() { return RenderDevice::BeginFrame(); }

void LifecycleServices::RenderDeviceEndFrame() { RenderDevice::EndFrame(); }

bool LifecycleServices::RenderDeviceBeginScene() { return RenderDevice::BeginScene(); }

void LifecycleServices::RenderDeviceEndScene() { RenderDevice::EndScene(); }

void LifecycleServices::RenderDevicePresent() { RenderDevice::Present(); }

void LifecycleServices::EffectsManagerPrepareToRender() { ZqEffectsManager::PrepareToRender(); }

void LifecycleServices::CameraShutdown() { Camera::Shutdown(); }

void LifecycleServices::EffectSkinningResetSkinCache() { ZqEffectSkinningInterface::ResetSkinCache(); }

void LifecycleServices::EffectSkinningClearSkinCache() { ZqEffectSkinningInterface::ClearSkinCache(); }

void LifecycleServices::RenderInstanceHeapFreeAll() { ZqRenderInstManager::smRenderHeap.FreeAll(); }
