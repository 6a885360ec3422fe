// The mesh classes at start-up (meta/TypeRegistry.h); the factory through which the renderable
// agent module makes its mesh objects, the culling modes, every scene's shadow-light manager and
// the material context of mesh objects, installed in the start-up's service step. (The animated
// values of meshes, fonts and vertices are joined by the animation folder, below this one.)

#include "animated_values/AnimationValueInterface.h"
#include "animation/AnimationTargets.h"
#include "effects/EffectServices.h"
#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqCullingModes.h"
#include "mesh/ZqMeshShadowLightManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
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

// The agent's mesh object as the animation manager's target of texture and vertex values.
class MeshAnimationServices final : public AnimationMeshServices {
public:
    bool HasMesh(Agent& agent) override { return GetAgentModule<RenderObject_Mesh>(agent) != nullptr; }
    bool AddAnimatedTextureValue(Agent& agent, Ptr<PlaybackController>& controller,
                                 Ptr<AnimationValueInterfaceBase> value) override
    {
        RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(agent);
        return mesh && mesh->AddAnimatedTextureValue(controller, value);
    }
    bool AddAnimatedVertexValue(Agent& agent, Ptr<PlaybackController>& controller,
                                Ptr<AnimationValueInterfaceBase> value) override
    {
        RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(agent);
        return mesh && mesh->AddAnimatedVertexValue(controller, value);
    }
    void RemoveAnimation(Agent& agent, PlaybackController* controller) override
    {
        if (RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(agent))
            mesh->RemoveAnimation(controller);
    }
    void UpdateAnimation(Agent& agent) override
    {
        if (RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(agent))
            mesh->UpdateAnimation();
    }
    void PrepareToRender(Agent& agent) override
    {
        if (RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(agent))
            mesh->PrepareToRender();
    }
    const Map<Symbol, float>* GetVertexAnimationGroups(Agent& agent, const Symbol& name) override
    {
        RenderObject_Mesh* mesh = GetAgentModule<RenderObject_Mesh>(agent);
        D3DMesh* data = mesh ? mesh->mhD3DMesh.ObjectPointer() : nullptr;
        D3DMesh::VertexAnimation* animation = data ? data->GetVertexAnimationByName(name) : nullptr;
        return animation ? &animation->mResourceGroupMembership : nullptr;
    }
};

MeshSceneServices sSceneServices;
SceneMeshServices* spSceneServicesBefore = nullptr;
MeshEffectServices sEffectServices;
EffectMeshServices* spEffectServicesBefore = nullptr;
MeshAnimationServices sAnimationServices;
AnimationMeshServices* spAnimationServicesBefore = nullptr;

void InstallMeshServices()
{
    spSceneServicesBefore = SceneMeshServices::Install(&sSceneServices);
    InstallCullingModes();
    // Every scene made from now on owns a shadow-light manager.
    spEffectServicesBefore = EffectMeshServices::Install(&sEffectServices);
    spAnimationServicesBefore = AnimationMeshServices::Install(&sAnimationServices);
}

void RemoveMeshServices()
{
    AnimationMeshServices::Restore(&sAnimationServices, spAnimationServicesBefore);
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
    .mpInstallServices = &InstallMeshServices,
    .mpRemoveServices = &RemoveMeshServices,
};
