// The scene subsystem's classes at start-up (meta/TypeRegistry.h): agents, scene entries and
// their list, the add requests, cameras, the scene, viewport and after-effect modules, the reverb
// choice of the scene keys, and the scene resource with its handles.

#include "animated_values/AnimatedValueTypes.h"
#include "effects/instances/RenderObjectInterface.h"
#include "effects/sets/ZqEffectParameterSets.h"
#include "engine/SoundReverbPreset.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SceneScript.h"
#include "scene/SceneSound.h"
#include "scene/modules/AfterEffectModule.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/Camera.h"
#include "scene/modules/LightInstance.h"
#include "scene/modules/RenderableModules.h"
#include "scene/modules/Rollover.h"
#include "scene/modules/Selectable.h"
#include "scene/modules/Trigger.h"
#include "scene/modules/ViewCameraPicking.h"
#include "scene/modules/Viewport.h"
#include "scene/render/SceneEffectServices.h"

namespace {

// Asking for each description puts these classes in place at start-up; the DCArray of add requests
// needs its own entry besides its element type.
void RegisterSceneClasses()
{
    MetaClassDescription_Typed<Agent>::GetMetaClassDescription();
    MetaClassDescription_Typed<Camera>::GetMetaClassDescription();
    MetaClassDescription_Typed<Scene::AgentInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<Scene::AgentList>::GetMetaClassDescription();
    MetaClassDescription_Typed<Scene::AddSceneInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Scene::AddSceneInfo>>::GetMetaClassDescription();
    MetaClassDescription_Typed<SceneInstData>::GetMetaClassDescription();
    MetaClassDescription_Typed<RenderObject_Viewport>::GetMetaClassDescription();
    MetaClassDescription_Typed<AfterEffect>::GetMetaClassDescription();
    MetaClassDescription_Typed<SoundReverbPreset>::GetMetaClassDescription();
    MetaClassDescription_Typed<LightType>::GetMetaClassDescription();
    MetaClassDescription_Typed<LightInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<RenderObjectInterface>::GetMetaClassDescription();
    MetaClassDescription_Typed<ZTestFunction>::GetMetaClassDescription();
    MetaClassDescription_Typed<CameraFacingTypes>::GetMetaClassDescription();
    MetaClassDescription_Typed<Selectable>::GetMetaClassDescription();
}

// The scene is registered as an animated resource handle, along with the HandleLock forms of it
// used by referenced scenes.
void RegisterSceneResources()
{
    RegisterAnimatedResourceHandle<Scene>();
    MetaClassDescription_Typed<HandleLock<Scene>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<HandleLock<Scene>>>::GetMetaClassDescription();
}

// The scene's answers to the effects and to the render device.
SceneEffectServices sEffectServices;
// These service objects are statics, so the pointers handed to Install stay valid for the life of
// the program.
SceneRenderServices sRenderServices;

// The previously installed services are kept so that RemoveSceneServices can hand them back.
EffectSceneServices* spEffectServicesBefore = nullptr;
RenderSceneServices* spRenderServicesBefore = nullptr;

// The modules this subsystem sets up (the others are installed from the folders above).
const AgentModule kSceneModules[] = {eModuleScene,    eModuleCamera,     eModuleViewport, eModuleAfterEffect,
                                     eModuleLight,    eModuleRenderable, eModuleText,     eModuleSelectable,
                                     eModuleRollover, eModuleTrigger,    eModuleDialog};
// Picking looks through the scenes' own view cameras.
ViewCameraPicking sViewCameras;
PickCameraServices* spPickCamerasBefore = nullptr;
// Agents and scenes as the script host sees them.
SceneScriptServices sScriptServices;
ScriptSceneServices* spScriptServicesBefore = nullptr;
// The reverb keys of each scene's own agent, for the playing sounds.
SceneSoundServices sSoundServices;
SoundSceneServices* spSoundServicesBefore = nullptr;

void InstallSceneServices()
{
    // Modules with an InstallModule set themselves up; the four below get their setup callbacks
    // set directly.
    Scene::InstallModule();
    Camera::InstallModule();
    Viewport::InstallModule();
    AfterEffect::InstallModule();
    Light::InstallModule();
    Renderable::InstallModule();
    Text::InstallModule();
    SetAgentModuleSetup(eModuleSelectable, &Selectable::OnSetupAgent);
    SetAgentModuleSetup(eModuleRollover, &Rollover::OnSetupAgent);
    SetAgentModuleSetup(eModuleTrigger, &Trigger::OnSetupAgent);
    SetAgentModuleSetup(eModuleDialog, &Dialog::OnSetupAgent);
    // Each Install answers the service it replaces, which is stored for Restore.
    spPickCamerasBefore = PickCameraServices::Install(&sViewCameras);
    spScriptServicesBefore = ScriptSceneServices::Install(&sScriptServices);
    spEffectServicesBefore = EffectSceneServices::Install(&sEffectServices);
    spRenderServicesBefore = RenderSceneServices::Install(&sRenderServices);
    spSoundServicesBefore = SoundSceneServices::Install(&sSoundServices);
}

void RemoveSceneServices()
{
    // Services are restored in the reverse order of installation.
    SoundSceneServices::Restore(&sSoundServices, spSoundServicesBefore);
    RenderSceneServices::Restore(&sRenderServices, spRenderServicesBefore);
    EffectSceneServices::Restore(&sEffectServices, spEffectServicesBefore);
    ScriptSceneServices::Restore(&sScriptServices, spScriptServicesBefore);
    PickCameraServices::Restore(&sViewCameras, spPickCamerasBefore);
    // All eleven modules in kSceneModules lose their setup callback, including those installed
    // through InstallModule.
    for (AgentModule module : kSceneModules)
        SetAgentModuleSetup(module, nullptr);
}

}  // namespace

// The extern declaration gives this const object external linkage, which a namespace-scope const
// would otherwise lack.
extern const Meta::SubsystemRegistration gRegistration_scene;
// These are the four hooks the type registry calls for this subsystem: classes, resources, service
// install and service removal.
const Meta::SubsystemRegistration gRegistration_scene = {
    .mpRegisterClasses = &RegisterSceneClasses,
    .mpRegisterResources = &RegisterSceneResources,
    .mpInstallServices = &InstallSceneServices,
    .mpRemoveServices = &RemoveSceneServices,
};
