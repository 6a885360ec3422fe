// The scene subsystem's classes at start-up (meta/TypeRegistry.h): agents, scene entries and
// their list, the add requests, cameras, and the scene resource with its handles.

#include "meta/ContainerMetaOps.h"
#include "meta/TypeRegistry.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Scene.h"
#include "scene/SceneEffectServices.h"

namespace {

void RegisterSceneClasses()
{
    MetaClassDescription_Typed<Agent>::GetMetaClassDescription();
    MetaClassDescription_Typed<Camera>::GetMetaClassDescription();
    MetaClassDescription_Typed<Scene::AgentInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<Scene::AgentList>::GetMetaClassDescription();
    MetaClassDescription_Typed<Scene::AddSceneInfo>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<Scene::AddSceneInfo>>::GetMetaClassDescription();
}

void RegisterSceneResources()
{
    MetaClassDescription_Typed<Scene>::GetMetaClassDescription();
    MetaClassDescription_Typed<Handle<Scene>>::GetMetaClassDescription();
    MetaClassDescription_Typed<HandleLock<Scene>>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<HandleLock<Scene>>>::GetMetaClassDescription();
}

const Meta::ClassRegistration kRegistration = {"scene", nullptr, &RegisterSceneClasses, &RegisterSceneResources,
                                               nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

// The camera module's set-up in the module table, and the scene's answers to the effect sets and
// the render device (the render device's services keep the effect system's: they derive from them).
SceneEffectServices sEffectServices;
SceneRenderServices sRenderServices;

struct InstallSceneServices {
    InstallSceneServices()
    {
        Camera::InstallModule();
        ZqEffectSceneServices::Install(&sEffectServices);
        // The game window's services derive from these: when they came first, they stay.
        if (!dynamic_cast<SceneRenderServices*>(&RenderServices::Get()))
            RenderServices::Install(&sRenderServices);
    }
};
const InstallSceneServices sInstall;

}  // namespace
