#pragma once
// Mesh objects over real agents, property sets and scenes built in memory: the renderable module
// installed with the mesh folder's factory, and meshes made in memory and registered in the
// cache under a name (no file, no GL buffers).

#include "mesh/RenderObject_Mesh.h"
#include "meta/ops/ContainerMetaOps.h"
#include "render/textures/ZqTexture.h"
#include "resources/cache/ObjCacheMgr.h"
#include "scene/Node.h"
#include "scene/SceneTestHelpers.h"
#include "scene/modules/AgentModules.h"
#include "scene/modules/RenderableModules.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace zqtest {

// What one triangle set of a test mesh holds.
struct SetSpec {
    Color ambient = Color(0.0f, 0.0f, 0.0f, 1.0f);
    int alphaMode = 0;
    float glow = 0.0f;
    bool selfIlluminated = false;
    const char* lightMap = nullptr;
    int diffuseIndex = -1;
};

struct MeshSpec {
    std::vector<SetSpec> sets = {};
    std::vector<const char*> diffuse = {};
    std::vector<const char*> lightMaps = {};
    std::vector<const char*> vertexAnimations = {};
    bool deformable = false;
    BoundingBox box = BoundingBox(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 1.0f));
    Sphere sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), 1.7320508f);
};

// A mesh registered in the cache under `name`.
inline D3DMesh* AddTestMesh(ObjCacheMgr& cache, const char* name, const MeshSpec& spec)
{
    // Made as the cache makes objects (the engine heap), since the cache deletes it.
    auto* mesh = static_cast<D3DMesh*>(MetaClassDescription_Typed<D3DMesh>::New());
    mesh->mName = name;
    mesh->mbDeformable = spec.deformable;
    mesh->mBoundingBox = spec.box;
    mesh->mBoundingSphere = spec.sphere;
    for (const SetSpec& s : spec.sets) {
        D3DMesh::TriangleSet* set = mesh->mTriangleSets.Push_Back();
        set->mAmbientColor = s.ambient;
        set->mAlphaMode = s.alphaMode;
        set->mGlowIntensity = s.glow;
        set->mbSelfIlluminated = s.selfIlluminated;
        set->mDiffuseTextureIndex = s.diffuseIndex;
        if (s.lightMap)
            set->mhLightMap = Handle<ZqTexture>(s.lightMap);
    }
    for (const char* n : spec.diffuse)
        mesh->mDiffuseTextureNames.Push_Back(String(n));
    for (const char* n : spec.lightMaps)
        mesh->mLightmapTextureNames.Push_Back(String(n));
    for (const char* n : spec.vertexAnimations)
        mesh->mVertexAnimations.Push_Back()->mName = Symbol(n);
    cache.AddCachedObject<D3DMesh>(name, mesh);
    return mesh;
}

class MeshAgentTest : public SceneTest {
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        mModule = NewSet("module_renderable.prop");
        InitializeAgentModules();
        mpScene = NewScene("yard.scene");
    }
    void TearDown() override
    {
        SceneTest::TearDown();
        ShutdownAgentModules();
    }

    D3DMesh* AddMesh(const char* name, const MeshSpec& spec) { return AddTestMesh(*mpCache, name, spec); }

    // An agent of the yard whose class set derives from the renderable module and holds `keys`,
    // set up (so given its mesh object by the module).
    template <class F>
    Agent* NewMeshAgent(const char* name, F keys)
    {
        Handle<PropertySet> classSet = NewSet(std::string(name) + ".prop", {mModule});
        keys(*classSet.ObjectPointer());
        Agent* agent = NewAgent(name, mpScene, {classSet});
        Agent::SetupNewAgents();
        return agent;
    }
    Agent* NewMeshAgent(const char* name)
    {
        return NewMeshAgent(name, [](PropertySet&) {});
    }
    static RenderObject_Mesh* MeshOf(Agent* agent) { return GetAgentModule<RenderObject_Mesh>(*agent); }
    static PropertySet& Runtime(Agent* agent) { return *agent->GetRuntimeProperties(); }

    // Marks the object prepared for the mesh its handle yields now, as preparing does.
    static void MarkPrepared(RenderObject_Mesh& object)
    {
        object.mbPreparedToDraw = true;
        object.mRenderMeshID = object.mhD3DMesh.ObjectPointer() ? object.mhD3DMesh.ObjectPointer()->mRenderID : -1;
    }

    int RenderObjectCount() const
    {
        int n = 0;
        for (RenderObjectInterface* o = mpScene->mRenderObjects.mpHead; o;
             o = o->ListNode<RenderObjectInterface, 0>::mpNext)
            ++n;
        return n;
    }

    Handle<PropertySet> mModule;
    Scene* mpScene = nullptr;
};

}  // namespace zqtest
