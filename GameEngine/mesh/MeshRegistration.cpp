// The mesh classes at start-up (meta/TypeRegistry.h), and the factory through which the
// renderable agent module makes its mesh objects.

#include "mesh/RenderObject_Mesh.h"
#include "mesh/ZqMeshShadowLightManager.h"
#include "meta/TypeRegistry.h"
#include "meta/ops/ContainerMetaOps.h"
#include "scene/Agent.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/RenderableModules.h"

namespace {

void RegisterMeshClasses()
{
    MetaClassDescription_Typed<RenderObject_Mesh::TextureInstance>::GetMetaClassDescription();
    MetaClassDescription_Typed<DCArray<RenderObject_Mesh::TextureInstance>>::GetMetaClassDescription();
    MetaClassDescription_Typed<RenderObject_Mesh>::GetMetaClassDescription();
}

const Meta::ClassRegistration kRegistration = {"mesh", nullptr, &RegisterMeshClasses, nullptr, nullptr};
const Meta::ClassRegistrar sRegistrar(kRegistration);

// Mesh objects from their class pool, made in the agent's scene and hung on the agent's node,
// which deletes them through their description.
class MeshFactory final : public MeshObjectFactory {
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

struct InstallMeshFactory {
    MeshFactory mFactory;
    InstallMeshFactory()
    {
        MeshObjectFactory::Install(&mFactory);
        ZqMeshShadowLightManager::Install();  // every scene made from now on owns one
    }
};
const InstallMeshFactory sInstall;

}  // namespace
