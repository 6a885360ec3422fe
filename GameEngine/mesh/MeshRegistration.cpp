// The mesh classes at start-up (meta/TypeRegistry.h), with the animated values of meshes, fonts
// and vertices (the animated values lie beside the mesh resources, so they are joined here); the
// factory through which the renderable agent module makes its mesh objects, the culling modes,
// every scene's shadow-light manager and the material context of mesh objects, installed in the
// start-up's service step.

#include "animated_values/AnimatedValueTypes.h"
#include "animated_values/AnimationMixer.h"
#include "effects/EffectServices.h"
#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqCullingModes.h"
#include "mesh/ZqMeshShadowLightManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render_resources/D3DMesh.h"
#include "render_resources/Font.h"
#include "render_resources/ZqVertexBufferSample.h"
#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/RenderableModules.h"

namespace {

void RegisterMeshClasses()
{
    MetaClassDescription_Typed<RenderObject_Mesh::TextureInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<RenderObject_Mesh::TextureInstance>>::GetMetaClassDescription();
    MetaClassDescription_Typed<RenderObject_Mesh>::GetMetaClassDescription();
}

void RegisterMeshAnimatedResources()
{
    RegisterAnimatedResourceHandle<D3DMesh>();
    RegisterAnimatedResourceHandle<Font>();
}

// Mesh swaps and vertex animation.
void RegisterMeshAnimatedValueTypes()
{
    RegisterAnimatedValueType<Handle<D3DMesh>>();
    RegisterAnimatedValueType<ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>>();
    RegisterAnimatedValueType<ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>>();
    // The samples' mixers (operation 7); they have no free-standing computed value (48).
    CreateAnimMixer_IntrinsicMetaOp<ZqVertexBufferSample<ZqPositionSampleData, ZqHeapAllocator>>::Install();
    CreateAnimMixer_IntrinsicMetaOp<ZqVertexBufferSample<ZqNormalSampleData, ZqHeapAllocator>>::Install();
}

// Mesh objects from their class pool, made in the agent's scene and hung on the agent's node,
// which deletes them through their description.
class MeshSceneServices final : public SceneMeshServices {
public:
    RenderObjectInterface* NewMeshObject(const Ptr<Scene>& scene) override { return new RenderObject_Mesh(scene); }
    void AttachObject(Agent& agent, RenderObjectInterface* object) override
    {
        auto* mesh = static_cast<RenderObject_Mesh*>(object);
        // An agent without a node has nowhere to keep it.
        if (!agent.mpNode)
            delete mesh;
        else
            AttachAgentModule(agent, mesh);
    }
};

// The material context of mesh objects, and every new scene's shadow-light manager.
class MeshEffectServices : public EffectMeshServices {
public:
    bool GetMeshMaterialContext(RenderObject_Mesh* mesh, ZqMaterialContext& context) override;
    ZqRenderShadowLightManager* CreateShadowLightManager(Scene* scene) override
    {
        return new ZqMeshShadowLightManager(scene);
    }
};

MeshSceneServices sSceneServices;
SceneMeshServices* spSceneServicesBefore = nullptr;
MeshEffectServices sEffectServices;
EffectMeshServices* spEffectServicesBefore = nullptr;

void InstallMeshServices()
{
    spSceneServicesBefore = SceneMeshServices::Install(&sSceneServices);
    InstallCullingModes();
    // Every scene made from now on owns a shadow-light manager.
    spEffectServicesBefore = EffectMeshServices::Install(&sEffectServices);
}

void RemoveMeshServices()
{
    EffectMeshServices::Restore(&sEffectServices, spEffectServicesBefore);
    RemoveCullingModes();
    SceneMeshServices::Restore(&sSceneServices, spSceneServicesBefore);
}

}  // namespace

bool MeshEffectServices::GetMeshMaterialContext(RenderObject_Mesh* mesh, ZqMaterialContext& context)
{
    context = ZqMaterialContext();
    if (!mesh)
        return false;
    context.mObjectShadowIntensity = mesh->mRecShadowsIntensity;
    context.mbObjectOverridesFog = mesh->mbFogOverride;
    context.mbObjectFogEnabled = mesh->mbFogEnabled;
    context.mObjectFogColor = mesh->mFogColor;
    context.mObjectFogMin = mesh->mFogMinDistance;
    context.mObjectFogMax = mesh->mFogMaxDistance;
    Agent* agent = mesh->GetAgent();
    if (const Scene* scene = agent ? agent->GetScene() : nullptr) {
        context.mbHasScene = true;
        context.mbSpecMultEnabled = scene->mbSpecMultEnabled;
        context.mSpecMultColor = scene->mSpecMultColor;
        context.mSpecMultIntensity = scene->mSpecMultIntensity;
        context.mSpecMultExponent = scene->mSpecMultExponent;
        context.mbSceneFogEnabled = scene->mbFogEnabled;
        context.mSceneFogColor = scene->mFogColor;
        context.mSceneFogMin = scene->mFogMinDistance;
        context.mSceneFogMax = scene->mFogMaxDistance;
    }
    return true;
}

extern const Meta::SubsystemRegistration gRegistration_mesh;
const Meta::SubsystemRegistration gRegistration_mesh = {
    .mpRegisterClasses = &RegisterMeshClasses,
    .mpRegisterResources = &RegisterMeshAnimatedResources,
    .mpRegisterAnimatedValues = &RegisterMeshAnimatedValueTypes,
    .mpInstallServices = &InstallMeshServices,
    .mpRemoveServices = &RemoveMeshServices,
};
